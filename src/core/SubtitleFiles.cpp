#include "core/SubtitleFiles.h"

#include "core/TextHelpers.h"
#include "model/Task.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iconv.h>

namespace {

constexpr qsizetype MaxLineBytes = 65535;

// `raw` from `codePage` to UTF-8 through iconv; false when the bytes are not of that code page.
bool fromCodePage(const QByteArray &raw, const QByteArray &codePage, QString &out) {
  iconv_t cd = iconv_open("UTF-8", codePage.constData());
  if (cd == iconv_t(-1)) return false;
  QByteArray utf8(raw.size() * 4 + 16, Qt::Uninitialized);
  char *in = const_cast<char *>(raw.constData());
  size_t inLeft = size_t(raw.size());
  char *dst = utf8.data();
  size_t outLeft = size_t(utf8.size());
  const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
  const bool ok = r != size_t(-1) && iconv(cd, nullptr, nullptr, &dst, &outLeft) != size_t(-1);
  iconv_close(cd);
  if (!ok) return false;
  utf8.truncate(utf8.size() - qsizetype(outLeft));
  out = QString::fromUtf8(utf8);
  return true;
}

bool isSrtNumber(const QString &line) {
  bool ok = false;
  return line.trimmed().toLongLong(&ok) >= 0 && ok;
}

// Removes every block from `open` to the next `close` after it; an `open` with no `close` after it
// goes alone.
void removeBlocks(QString &text, QChar open, QChar close) {
  qsizetype p;
  while ((p = text.indexOf(open)) >= 0) {
    const qsizetype q = text.indexOf(close, p + 1);
    text.remove(p, q >= 0 ? q - p + 1 : 1);
  }
}

// "<b>"/"</b>" and the like: when present the font takes the style and the tags go, any letter case.
void takeStyleTag(QString &text, QChar letter, bool &flag) {
  const QString on = QStringLiteral("<%1>").arg(letter);
  if (!text.contains(on, Qt::CaseInsensitive)) return;
  flag = true;
  text.remove(on, Qt::CaseInsensitive);
  text.remove(QStringLiteral("</%1>").arg(letter), Qt::CaseInsensitive);
}

// Override blocks "{...}" are removed, the block opened last before the first close going first, so
// nested blocks go from the inside out. A "{" that no "}" closes is removed together with the text
// after it up to the first character beyond ASCII (a tag that was cut off before text of a script
// that needs no braces), or to the end of the text.
QString removeOverrides(QString text) {
  for (;;) {
    qsizetype open = -1, close = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] == u'{') {
        open = i;
      } else if (text[i] == u'}' && open >= 0) {
        close = i;
        break;
      }
    }
    if (open < 0) return text;
    if (close >= 0) {
      text.remove(open, close - open + 1);
      continue;
    }
    qsizetype end = open + 1;
    while (end < text.size() && text[end].unicode() <= 127)
      ++end;
    text.remove(open, end - open);
  }
}

TSubFont srtFont() {
  TSubFont f;
  f.Name = QString::fromUtf16(u"微软雅黑");
  f.Color = QColor(255, 255, 255);
  f.Size = 20;
  return f;
}

// A channel of an ASS colour text ("&HAABBGGRR"): the two hexadecimal digits that end `fromEnd`
// characters before the end (red 2, green 4, blue 6); 255 when unreadable.
int colourChannel(const QString &colour, int fromEnd) {
  if (colour.size() < fromEnd) return 255;
  bool ok = false;
  const int v = colour.mid(colour.size() - fromEnd, 2).toInt(&ok, 16);
  return ok ? v : 255;
}

// The column of `name` in a "Format:" line: the commas before its first occurrence.
int columnOf(const QString &format, const QString &name) {
  const qsizetype at = format.indexOf(name);
  return at < 0 ? 0 : CountCommas(format.left(at));
}

// The text after a "Key:" prefix, without the blanks that follow it.
QString afterKey(const QString &line, qsizetype keyLength) {
  qsizetype i = keyLength;
  while (i < line.size() && line[i] == u' ')
    ++i;
  return line.mid(i);
}

void sortByStart(TMySubList &cues) {
  std::stable_sort(cues.begin(), cues.end(),
                   [](const TMySub &a, const TMySub &b) { return a.Start < b.Start; });
}

} // namespace

QString DecodeSubLine(const QByteArray &raw, const QByteArray &codePage) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(raw);
  if (!utf8.hasError()) return text;
  QString decoded;
  if (fromCodePage(raw, codePage, decoded)) return decoded;
  return text;
}

QString ReadSubLine(QIODevice &file, const QByteArray &codePage) {
  if (file.atEnd()) return SubLineEnd;
  QByteArray raw;
  for (;;) {
    char c = 0;
    if (!file.getChar(&c)) {
      if (!file.atEnd()) return QString(); // a read error
      break;
    }
    if (c == '\n') break;
    if (c == '\r') {
      char next = 0;
      if (file.peek(&next, 1) == 1 && next == '\n') file.getChar(&next);
      break;
    }
    if (raw.size() < MaxLineBytes) raw.append(c);
  }
  return DecodeSubLine(raw, codePage);
}

int CountCommas(const QString &text) { return int(text.count(u',')); }

QString GetCommaField(const QString &line, int n, bool rest) {
  qsizetype start = 0;
  for (int k = 0; k < n; ++k) {
    const qsizetype comma = line.indexOf(u',', start);
    if (comma < 0) return QString();
    start = comma + 1;
  }
  if (rest) return line.mid(start);
  const qsizetype end = line.indexOf(u',', start);
  return end < 0 ? line.mid(start) : line.mid(start, end - start);
}

QStringList ReadSubtitleLines(const QString &path, bool *ok, const QByteArray &codePage) {
  *ok = false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray head = file.peek(6);
  if (head.isEmpty() && file.size() != 0) return {};
  *ok = true;
  const bool marked = head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") ||
                      head.startsWith("\xEF\xBB\xBF") || head.startsWith(QByteArray("\0\0\xFE\xFF", 4));
  QStringList lines;
  if (marked) {
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError) {
      *ok = false;
      return {};
    }
    const auto encoding = QStringConverter::encodingForData(all);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = decoder(all);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  while (!file.atEnd()) {
    lines << ReadSubLine(file, codePage);
    if (file.error() != QFileDevice::NoError) {
      *ok = false;
      return {};
    }
  }
  return lines;
}

TMySubList ParseSrtLines(const QStringList &lines) {
  TMySubList cues;
  const qsizetype n = lines.size();
  qsizetype i = 0;
  while (i < n) {
    if (!isSrtNumber(lines[i])) {
      ++i;
      continue;
    }
    ++i;
    while (i < n && !lines[i].contains(QLatin1String("-->")))
      ++i;
    if (i >= n) break;
    QString timing = lines[i];
    timing.replace(u',', u'.');
    const qsizetype arrow = timing.indexOf(QLatin1String("-->"));
    TMySub cue;
    cue.Start = ParsePlayTime(timing.left(arrow));
    cue.Ends = ParsePlayTime(timing.mid(arrow + 3).left(255));
    cue.Font = srtFont();
    cue.Alignment = 2;
    cue.scale = 0;
    ++i;
    // The text runs up to an empty line that is followed by the next cue's number or the end.
    QString text;
    while (i < n && !(lines[i].trimmed().isEmpty() && (i + 1 >= n || isSrtNumber(lines[i + 1])))) {
      text += lines[i] + QStringLiteral("\r\n");
      ++i;
    }
    takeStyleTag(text, u'b', cue.Font.Bold);
    takeStyleTag(text, u'i', cue.Font.Italic);
    takeStyleTag(text, u'u', cue.Font.Underline);
    removeBlocks(text, u'<', u'>');
    removeBlocks(text, u'{', u'}');
    cue.Text = text;
    cues.push_back(std::move(cue));
    ++i;
  }
  sortByStart(cues);
  return cues;
}

TMySubList ParseAssLines(const QStringList &lines) {
  TMySubList cues;
  const qsizetype n = lines.size();
  if (n == 0) return cues;
  QString first = lines[0];
  if (first.startsWith(u'?') || first.startsWith(QChar(0xFEFF))) first.remove(0, 1);
  if (first.trimmed() != QLatin1String("[Script Info]")) return cues;

  // Script info: the reference height of the script's sizes.
  qsizetype i = 1;
  int playResY = 0;
  for (; i < n && !lines[i].contains(QLatin1String(" Styles]")); ++i) {
    if (lines[i].startsWith(QLatin1String("PlayResY:"))) {
      bool ok = false;
      playResY = lines[i].mid(9).trimmed().toInt(&ok);
      if (!ok) playResY = 0;
    }
  }
  if (i >= n) return cues;

  // Styles.
  for (; i < n && !lines[i].startsWith(QLatin1String("Format:")); ++i)
    if (lines[i].startsWith(QLatin1String("[Events]"))) return cues;
  if (i >= n) return cues;
  const QString styleFormat = lines[i];
  const int cName = columnOf(styleFormat, QStringLiteral("Name"));
  const int cFont = columnOf(styleFormat, QStringLiteral("Fontname"));
  const int cSize = columnOf(styleFormat, QStringLiteral("Fontsize"));
  const int cColour = columnOf(styleFormat, QStringLiteral("PrimaryColour"));
  const int cBold = columnOf(styleFormat, QStringLiteral("Bold"));
  const int cItalic = columnOf(styleFormat, QStringLiteral("Italic"));
  const int cUnderline = columnOf(styleFormat, QStringLiteral("Underline"));
  const int cAlign = columnOf(styleFormat, QStringLiteral("Alignment"));
  ++i;
  if (i >= n || !lines[i].startsWith(QLatin1String("Style:"))) return cues;
  std::vector<TMySubStyle> styles;
  for (; i < n && lines[i].startsWith(QLatin1String("Style:")); ++i) {
    const QString s = afterKey(lines[i], 6).left(255);
    TMySubStyle style;
    style.name = GetCommaField(s, cName).trimmed();
    style.Style.Name = GetCommaField(s, cFont).trimmed();
    style.Style.Size = int(std::lround(ReadNumber(GetCommaField(s, cSize), 20)));
    const QString colour = GetCommaField(s, cColour).trimmed();
    style.Style.Color = QColor(colourChannel(colour, 2), colourChannel(colour, 4), colourChannel(colour, 6));
    style.Style.Bold = GetCommaField(s, cBold).trimmed() == QLatin1String("-1");
    style.Style.Italic = GetCommaField(s, cItalic).trimmed() == QLatin1String("-1");
    style.Style.Underline = GetCommaField(s, cUnderline).trimmed() == QLatin1String("-1");
    bool ok = false;
    // A code off the numeric keypad is as unreadable as no number.
    style.Alignment = GetCommaField(s, cAlign).trimmed().toInt(&ok);
    if (!ok || style.Alignment < 1 || style.Alignment > 9) style.Alignment = 2;
    styles.push_back(std::move(style));
  }

  // Events.
  while (i < n && !lines[i].startsWith(QLatin1String("[Events]")))
    ++i;
  if (i >= n) return cues;
  for (; i < n && !lines[i].startsWith(QLatin1String("Format:")); ++i)
    if (lines[i].startsWith(QLatin1String("Dialogue:"))) return cues;
  if (i >= n) return cues;
  const QString eventFormat = lines[i];
  const int cStart = columnOf(eventFormat, QStringLiteral("Start"));
  const int cEnd = columnOf(eventFormat, QStringLiteral("End"));
  const int cStyle = columnOf(eventFormat, QStringLiteral("Style"));
  const int cText = columnOf(eventFormat, QStringLiteral("Text"));
  while (i < n && !lines[i].startsWith(QLatin1String("Dialogue:")))
    ++i;
  // Empty lines and comments between the dialogue lines are passed over; any other line ends them.
  for (; i < n; ++i) {
    const QString &line = lines[i];
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1String("Comment:"))) continue;
    if (!line.startsWith(QLatin1String("Dialogue:"))) break;
    const QString d = afterKey(line, 9);
    TMySub cue;
    cue.Start = ParsePlayTime(GetCommaField(d, cStart).trimmed());
    cue.Ends = ParsePlayTime(GetCommaField(d, cEnd).trimmed());
    QString style = GetCommaField(d, cStyle).trimmed();
    if (style.startsWith(u'*')) style.remove(0, 1);
    cue.Style = style;
    // A style the script does not define: the SRT look, at the bottom centre.
    cue.Font = srtFont();
    cue.Alignment = 2;
    const auto known =
        std::find_if(styles.begin(), styles.end(), [&](const TMySubStyle &s) { return s.name == style; });
    if (known != styles.end()) {
      cue.Font = known->Style;
      cue.Alignment = known->Alignment;
    }
    QString text = GetCommaField(d, cText, true);
    if (text.endsWith(QLatin1String("{\\p0}"))) text.clear(); // a drawing
    text = removeOverrides(text);
    text.replace(QLatin1String("\\N"), QLatin1String("\r\n"));
    text.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    cue.Text = text;
    cue.scale = playResY;
    cues.push_back(std::move(cue));
  }
  sortByStart(cues);
  return cues;
}

SubCues ReadSubtitleFile(const QString &file, const QByteArray &codePage) {
  bool ok = false;
  const QStringList lines = ReadSubtitleLines(file, &ok, codePage);
  if (!ok || lines.isEmpty()) return std::make_shared<const TMySubList>();
  const bool srt = QFileInfo(file).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0;
  return std::make_shared<const TMySubList>(srt ? ParseSrtLines(lines) : ParseAssLines(lines));
}

bool MakeSub(const QString &file, TDVDItem &task, const QByteArray &codePage) {
  SubCues cues = ReadSubtitleFile(file, codePage);
  const bool any = !cues->empty();
  task.SubText.store(std::move(cues));
  return any;
}
