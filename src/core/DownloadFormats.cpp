/*
 * Turns the text a downloader program prints into titles, a thumbnail address and a list of
 * formats, and builds the arguments for running it. ReadTitleRun handles the title output. For
 * formats, ParseFormatTable fills a vector, SortFormats orders it, FormatItems shows it and
 * ChooseFormat maps the picked item back to a format code. The functions share no state, so the
 * vector must keep the same order between FormatItems and ChooseFormat.
 */
#include "core/DownloadFormats.h"

#include "platform/Shell.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cstdint>

namespace DownloadFormats {

// Each forbidden character becomes one underscore, so the length stays the same: "a:b?" gives
// "a_b_".
QString MakeFileNameSafe(const QString &text) {
  QString out = text;
  for (QChar &c : out)
    if (QStringView(u"\\/:*?\"<>|").contains(c)) c = u'_';
  return out;
}

QString LineExtension(const QString &line) {
  const qsizetype dot = line.lastIndexOf(u'.');
  // A dot at the very end is no extension.
  if (dot < 0 || dot + 1 >= line.size()) return {};
  // A slash after the last dot means the dot belongs to a folder or host name: "a.b/c" has no
  // extension.
  if (line.lastIndexOf(u'/') > dot) return {};
  return line.mid(dot);
}

// Takes the extension from the path alone, so a query does not count: "pic.jpg?w=1" gives ".jpg".
// Empty when the address does not parse or the extension fails the pattern.
QString ThumbnailExtension(const QString &address) {
  const QUrl url(address.trimmed(), QUrl::TolerantMode);
  if (!url.isValid()) return {};
  const QString path = url.path();
  const QString ext = LineExtension(path).mid(1);
  // Only 1 to 5 lower-case letters or digits pass; "JPG" and an empty extension are refused.
  static const QRegularExpression allowed(QStringLiteral("^[a-z0-9]{1,5}$"));
  if (!allowed.match(ext).hasMatch()) return {};
  return u'.' + ext;
}

namespace {
// Both tests are needed: a title such as "Part 1.5" also seems to have an extension, but lacks
// "http".
bool isAddressLine(const QString &line) { return !LineExtension(line).isEmpty() && line.contains(u"http"); }
} // namespace

// Works from the end of the output: a last line that looks like a file address is the thumbnail,
// and the title is the line before it. With no line before it, the address itself serves as the
// title.
TitleRun ReadTitleRun(const QStringList &output) {
  TitleRun run;
  // Blank lines name nothing: they would count as titles of further videos.
  QStringList lines;
  for (const QString &line : output)
    if (!line.trimmed().isEmpty()) lines << line;
  if (lines.isEmpty()) return run;
  const QString &last = lines.back();
  if (!LineExtension(last).isEmpty() && last.startsWith(u"http")) {
    run.thumbnailUrl = last;
    run.thumbnailExt = ThumbnailExtension(last);
    run.videoTitle = lines.size() > 1 ? lines[lines.size() - 2] : last;
  } else {
    run.videoTitle = last;
  }
  // Only the line taken as title is tested. On an error its text is returned unaltered, for
  // display, and titleLines stays empty.
  if (run.videoTitle.startsWith(u"ERROR:")) {
    run.error = true;
    return run;
  }
  for (const QString &line : lines)
    if (!isAddressLine(line)) run.titleLines << MakeFileNameSafe(line);
  run.videoTitle = MakeFileNameSafe(run.videoTitle);
  return run;
}

namespace {

bool isHeader(const QString &line) {
  return line.contains(u"format code") && line.contains(u"extension") && line.contains(u"resolution");
}

// The column starts of a row (1-based positions of the blank before its second and third word);
// both 0 when it has fewer than three words.
struct Columns {
  qsizetype c1 = 0, c2 = 0;
  bool operator==(const Columns &) const = default;
};
// For "137  mp4  1920x1080" the blanks before the words are at 5 and 10, giving {5, 10}. A row
// with three words never yields 0, as its second and third words always follow a blank.
Columns columnsOf(const QString &row) {
  const QStringList words = row.split(u' ', Qt::SkipEmptyParts);
  if (words.size() < 3) return {};
  return {row.indexOf(u' ' + words[1]) + 1, row.indexOf(u' ' + words[2]) + 1};
}

// Pascal-style copy: `count` characters from 1-based `start`, nothing for a count below 1.
QString copy(const QString &s, qsizetype start, qsizetype count) {
  if (count < 1) return {};
  return s.mid(std::max<qsizetype>(start, 1) - 1, count);
}

// "12.50MiB" in the note gives "12.50MB", "1.02GiB" gives "1.02GB"; one blank otherwise.
QString sizeText(const QString &rest) {
  qsizetype unit = rest.indexOf(u"MiB");
  if (unit < 0) unit = rest.indexOf(u"GiB");
  if (unit < 0) return QStringLiteral(" ");
  qsizetype from = unit;
  // Walks back over digits and dots only, so a mark before the number, as in "~12.50MiB", is left
  // out.
  while (from > 0 && (rest[from - 1].isDigit() || rest[from - 1] == u'.'))
    --from;
  if (from == unit) return QStringLiteral(" ");
  return rest.mid(from, unit - from) + rest[unit] + u'B';
}

// `cols` must come from a row with at least three words, since c1 - 1 and c2 - 1 are used as
// offsets. `note` is the 1-based start of the note column, 0 when there is none.
TMYVideoFormat readRow(const QString &row, Columns cols, qsizetype note) {
  TMYVideoFormat f;
  f.code = row.left(cols.c1 - 1).trimmed();
  f.Format = copy(row, cols.c1, cols.c2 - cols.c1).trimmed();
  // Without a note column the resolution runs to the end of the row.
  f.resolution = (note > 0 ? copy(row, cols.c2, note - cols.c2) : row.mid(cols.c2 - 1)).trimmed();
  f.size = QStringLiteral(" ");
  if (f.resolution == u"audio only") {
    f.ID = 2;
    f.Note = QStringLiteral("Audio only");
    f.resolution = QStringLiteral(" ");
  }
  const qsizetype x = f.resolution.indexOf(u'x');
  if (x > 0) {
    // A page may claim any numbers: sizes beyond what a frame can have count as no size.
    const int64_t w = f.resolution.left(x).toLongLong();
    const int64_t h = f.resolution.mid(x + 1).toLongLong();
    constexpr int64_t Largest = INT32_MAX;
    // "1920x1080" gives 2073600. Text that is not a number converts to 0 and leaves pixs
    // untouched; the limit keeps the product within 64 bits.
    if (w > 0 && h > 0 && w <= Largest && h <= Largest) f.pixs = w * h;
  }
  const QString rest = note > 0 ? row.mid(note - 1).trimmed() : QString();
  if (rest.contains(u"video only")) {
    f.ID = 0;
    f.Note = QStringLiteral("Video only");
  }
  f.size = sizeText(rest);
  f.best = rest.contains(u"(best)");
  return f;
}

} // namespace

// A table is a header followed by rows whose columns start where the first row's do; the first
// line out of step ends it. Several tables may follow each other and are gathered into one list.
std::vector<TMYVideoFormat> ParseFormatTable(const QStringList &lines) {
  std::vector<TMYVideoFormat> out;
  qsizetype note = 0;
  qsizetype i = 0;
  while (i < lines.size()) {
    if (!isHeader(lines[i])) {
      ++i;
      continue;
    }
    const qsizetype noteAt = lines[i].indexOf(u"note");
    // A header without "note" keeps the column of the table before it.
    if (noteAt >= 0) note = noteAt + 1;
    ++i;
    if (i >= lines.size()) break;
    const Columns first = columnsOf(lines[i]);
    if (first.c1 == 0) continue; // not a row: it may be a header itself
    Columns cols = first;
    while (cols == first) {
      TMYVideoFormat f = readRow(lines[i], cols, note);
      // Formats with "rtmp" in their code are left out. A code seen before only raises the count
      // of its first entry.
      if (!f.code.contains(u"rtmp")) {
        auto seen =
            std::find_if(out.begin(), out.end(), [&](const TMYVideoFormat &o) { return o.code == f.code; });
        if (seen != out.end())
          ++seen->count;
        else
          out.push_back(std::move(f));
      }
      ++i;
      // Past the last line the empty Columns differ from `first`, whose c1 is not 0, so the loop
      // ends.
      cols = i < lines.size() ? columnsOf(lines[i]) : Columns{};
    }
    // The line that ended the table is looked at again: it may head the next table.
  }
  return out;
}

// The second sort must be stable and come last: it groups by ID and keeps the larger pictures
// first within each group.
void SortFormats(std::vector<TMYVideoFormat> &formats) {
  std::stable_sort(formats.begin(), formats.end(),
                   [](const TMYVideoFormat &a, const TMYVideoFormat &b) { return a.pixs > b.pixs; });
  std::stable_sort(formats.begin(), formats.end(),
                   [](const TMYVideoFormat &a, const TMYVideoFormat &b) { return a.ID < b.ID; });
}

QString FormatItemText(const TMYVideoFormat &f) {
  // Padding never cuts: a text longer than its column pushes the next one to the right.
  QString item = f.resolution.leftJustified(12) + f.Format.leftJustified(6) + f.size.leftJustified(12);
  if (f.count > 1) item += QStringLiteral(",x") + QString::number(f.count);
  return item;
}

QString RecommendedItemText(const std::vector<TMYVideoFormat> &formats) {
  QString item = QString::fromLatin1(RecommendedText);
  auto best = std::find_if(formats.rbegin(), formats.rend(), [](const TMYVideoFormat &f) { return f.best; });
  if (best != formats.rend())
    item += u'(' + best->resolution + u'/' + best->Format + u'/' + best->size + u')';
  return item;
}

// Item 0 is the recommendation, so format k stands at item k + 1; ChooseFormat relies on this.
QStringList FormatItems(const std::vector<TMYVideoFormat> &formats) {
  QStringList items{RecommendedItemText(formats)};
  for (const TMYVideoFormat &f : formats)
    items << FormatItemText(f);
  return items;
}

// An empty list or a negative index gives a default choice. An index beyond the list is treated
// like item 0.
FormatChoice ChooseFormat(const std::vector<TMYVideoFormat> &formats, int itemIndex) {
  FormatChoice c;
  if (formats.empty() || itemIndex < 0) return c;
  if (itemIndex > 0 && itemIndex <= int(formats.size())) {
    const TMYVideoFormat &f = formats[itemIndex - 1];
    c.code = f.code;
    c.ext = f.Format;
    c.note = f.Note;
  } else {
    // With a format marked best, the code stays empty and only extension and note are taken over.
    // With none marked, the last format is chosen by its code.
    auto best = std::find_if(formats.begin(), formats.end(), [](const TMYVideoFormat &f) { return f.best; });
    if (best != formats.end()) {
      c.ext = best->Format;
      c.note = best->Note;
    } else {
      c.code = formats.back().code;
      c.ext = formats.back().Format;
      c.note = formats.back().Note;
    }
  }
  if (c.ext.isEmpty()) c.ext = QStringLiteral("mp4");
  // The downloader's own choice (no code) fetches video and sound together, so only a chosen
  // video-only format is downloaded in two parts.
  if (c.note == u"Video only" && !c.code.isEmpty()) {
    c.videoOnly = true;
    auto audio = std::find_if(formats.rbegin(), formats.rend(),
                              [](const TMYVideoFormat &f) { return f.Note == u"Audio only"; });
    // Without an audio-only format audioCode is not set, though videoOnly is.
    if (audio != formats.rend()) c.audioCode = audio->code;
  }
  return c;
}

// Prepares a title for use inside an output template: control characters are dropped and "%" is
// doubled so that it is not read as a field. The result is at most 150 bytes of UTF-8, for example
// 50 characters of 3 bytes.
QString TemplateTitle(const QString &title) {
  constexpr qsizetype MaxBytes = 150;
  QString out;
  qsizetype bytes = 0;
  for (const char32_t cp : title.toUcs4()) {
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) continue;
    const QString piece = cp == U'%' ? QStringLiteral("%%") : QString::fromUcs4(&cp, 1);
    const qsizetype n = piece.toUtf8().size();
    // Stops before a piece that does not fit, so neither a character nor a doubled "%" is split.
    if (bytes + n > MaxBytes) break;
    out += piece;
    bytes += n;
  }
  return out;
}

// With two or more titles the downloader fills in each video's own title; otherwise the known
// title is fixed in the name.
QString OutputTemplate(const QString &videoTitle, int titleLineCount) {
  if (titleLineCount >= 2) return QStringLiteral("%(title)s.%(ext)s");
  return TemplateTitle(videoTitle) + QStringLiteral("-%(playlist_index)s.%(ext)s");
}

bool IsAcceptedPageAddress(const QString &address) { return Shell::webUrl(address).isValid(); }

QString DownloaderProgram(const QString &programFolder) {
  return QDir(programFolder).filePath(QStringLiteral("Data/dl"));
}

// The "--" ends the options, so an address beginning with "-" is not read as one.
QStringList TitleRunArguments(const QString &address) {
  return {QStringLiteral("--get-title"), QStringLiteral("--get-thumbnail"), QStringLiteral("--"), address};
}

QStringList ThumbnailRunArguments(const QString &outputFile, const QString &address) {
  return {QStringLiteral("--write-thumbnail"),
          QStringLiteral("--skip-download"),
          QStringLiteral("-o"),
          outputFile,
          QStringLiteral("--"),
          address};
}

QStringList FormatRunArguments(const QString &address) {
  return {QStringLiteral("--list-formats"), QStringLiteral("--"), address};
}

} // namespace DownloadFormats
