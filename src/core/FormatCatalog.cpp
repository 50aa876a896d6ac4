#include "core/FormatCatalog.h"

#include "platform/BoundedRead.h"

#include <QFile>
#include <QStringDecoder>
#include <climits>
#include <map>

namespace FormatCatalog {
namespace {

// Walks the catalogue lines by the fixed layout; the first fault stops it with a message.
class Reader {
public:
  explicit Reader(const QStringList &lines) : lines_(lines) {}

  // `sorted` gets the profiles the catalogue sorts, `placedLast` those whose profile line asks to stand
  // behind all of them.
  bool read(std::vector<TFormat> &sorted, std::vector<TFormat> &placedLast) {
    for (;;) {
      if (!have("a profile line or the end line \"</Product>\"")) return false;
      if (lines_[pos_].contains(QLatin1String("</Product>"))) break;
      TFormat f;
      bool last = false;
      if (!readProfile(f, last)) return false;
      (last ? placedLast : sorted).push_back(std::move(f));
    }
    if (sorted.empty() && placedLast.empty())
      return fail(pos_, QStringLiteral("the catalogue holds no profiles"));
    return true;
  }

  const QString &error() const { return error_; }

private:
  bool fail(qsizetype line, const QString &what) {
    error_ = QStringLiteral("format.dat line %1: %2").arg(line + 1).arg(what);
    return false;
  }

  bool have(const QString &expected) {
    if (pos_ < lines_.size()) return true;
    return fail(pos_, QStringLiteral("the file ends where %1 should stand").arg(expected));
  }

  bool skip(const char *what) {
    if (!have(QString::fromLatin1(what))) return false;
    ++pos_;
    return true;
  }

  // The text after the line's first ">" up to the next "<".
  bool text(const char *field, QString &out) {
    if (!have(QStringLiteral("the %1 line").arg(QLatin1String(field)))) return false;
    const QString &line = lines_[pos_];
    const qsizetype gt = line.indexOf(QLatin1Char('>'));
    const qsizetype lt = gt < 0 ? -1 : line.indexOf(QLatin1Char('<'), gt + 1);
    if (lt < 0)
      return fail(pos_,
                  QStringLiteral("%1 is not a value line \"<...>value<...>\"").arg(QLatin1String(field)));
    out = line.mid(gt + 1, lt - gt - 1);
    ++pos_;
    return true;
  }

  bool toInt(const QString &s, qsizetype line, const char *field, int &out, int min = INT_MIN,
             int max = INT_MAX) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok, 10);
    if (!ok) return fail(line, QStringLiteral("%1 \"%2\" is not an integer").arg(QLatin1String(field), s));
    if (v < min || v > max)
      return fail(
          line, QStringLiteral("%1 %2 is outside %3..%4").arg(QLatin1String(field)).arg(v).arg(min).arg(max));
    out = v;
    return true;
  }

  // A profile number: -1 ("as the source", "not set") up to `max`.
  bool integer(const char *field, int &out, int max) {
    QString s;
    if (!text(field, s)) return false;
    return toInt(s, pos_ - 1, field, out, -1, max);
  }

  template <typename T> bool integer64(const char *field, T &out, int max) {
    int v = 0;
    if (!integer(field, v, max)) return false;
    out = v;
    return true;
  }

  // An optional "<Tag>value</Tag>" or "<Tag/>" line; anything else is left for the next step.
  bool optionalText(const char *tag, QString &out) {
    if (pos_ >= lines_.size()) return true;
    const QString &line = lines_[pos_];
    if (line.contains(QStringLiteral("<%1/>").arg(QLatin1String(tag)))) {
      ++pos_;
      return true;
    }
    if (line.contains(QStringLiteral("<%1>").arg(QLatin1String(tag)))) return text(tag, out);
    return true;
  }

  bool optionalInteger(const char *tag, int &out) {
    if (pos_ >= lines_.size() || !lines_[pos_].contains(QStringLiteral("<%1>").arg(QLatin1String(tag))))
      return true;
    return integer(tag, out, ProfileLimits::MaxChoice);
  }

  // The first five double-quoted values: ID, Format, FourCC, Icon, categoryid; a sixth value "last"
  // places the profile behind the sorted ones.
  bool profileLine(TFormat &f, bool &last) {
    const QString &line = lines_[pos_];
    QString values[5];
    qsizetype from = 0;
    for (auto &value : values) {
      const qsizetype open = line.indexOf(QLatin1Char('"'), from);
      const qsizetype close = open < 0 ? -1 : line.indexOf(QLatin1Char('"'), open + 1);
      if (close < 0)
        return fail(pos_, QStringLiteral("a profile line needs five double-quoted values "
                                         "(ID, Format, FourCC, Icon, categoryid)"));
      value = line.mid(open + 1, close - open - 1);
      from = close + 1;
    }
    if (!toInt(values[0], pos_, "ID", f.ID) ||
        !toInt(values[4], pos_, "categoryid", f.categoryid, -1, ProfileLimits::MaxChoice))
      return false;
    f.Format = values[1];
    f.FourCC = values[2];
    f.Icon = values[3];
    const qsizetype open = line.indexOf(QLatin1Char('"'), from);
    const qsizetype close = open < 0 ? -1 : line.indexOf(QLatin1Char('"'), open + 1);
    last = close > 0 && QStringView(line).mid(open + 1, close - open - 1) == QLatin1String("last");
    ++pos_;
    return true;
  }

  // Thousandths of a frame per second: -1000 (the source's rate) up to the highest rate.
  bool frameRateThousandths(int &out) {
    QString s;
    if (!text("Frame_Rate", s)) return false;
    constexpr int max = int(ProfileLimits::MaxFrameRate * 1000);
    if (!toInt(s, pos_ - 1, "Frame_Rate", out, -1000, max)) return false;
    if (out < 0 && out != -1000) return fail(pos_ - 1, QStringLiteral("Frame_Rate %1 is below 0").arg(out));
    return true;
  }

  bool readProfile(TFormat &f, bool &last) {
    using namespace ProfileLimits;
    int frameRate = 0;
    const bool ok =
        profileLine(f, last) && text("Name", f.Name) && skip("the line after Name") &&
        text("Description", f.Description) && text("Resolution", f.Resolution) &&
        text("FrameRate", f.FrameRate) && text("VideoBitrate", f.VideoBitrate) &&
        text("AudioBitrate", f.AudioBitrate) && text("SampleRate", f.SampleRate) &&
        text("Channel", f.Channel) && optionalText("AudioEnclist", f.AudioEnclist) &&
        optionalText("VideoEnclist", f.VideoEnclist) && skip("the line before Width") &&
        integer("Width", f.Width, MaxWidth) && skip("the line before Height") &&
        integer("Height", f.Height, MaxHeight) && integer64("Video_Bitrate", f.Video_Bitrate, INT_MAX) &&
        frameRateThousandths(frameRate) && integer64("Sample_Rate", f.Sample_Rate, MaxSampleRate) &&
        integer64("Audio_Bitrate", f.Audio_Bitrate, MaxAudioBitrate) &&
        integer("Channels", f.Channels, MaxChannels) &&
        integer("Interpolation", f.Interpolation, MaxChoice) &&
        integer("ResizeStyle", f.ResizeStyle, MaxChoice) && integer("Zoom", f.Zoom, MaxChoice) &&
        optionalText("AudioEncoder", f.AudioEncoder) && optionalText("VideoEncoder", f.VideoEncoder) &&
        optionalInteger("Norm", f.Norm) && optionalInteger("Formate", f.Formate) &&
        skip("the closing lines of a profile") && skip("the closing lines of a profile");
    if (!ok) return false;
    f.Frame_Rate = frameRate / 1000.0; // the catalogue gives thousandths
    f.VBR = -1;
    f.best = false;
    f.Deinterlace = false;
    return true;
  }

  const QStringList &lines_;
  qsizetype pos_ = 1; // line 0 is not read
  QString error_;
};

// Stable: neighbours swap only when the later one has the smaller category.
void sortByCategory(std::vector<TFormat> &formats) {
  const size_t n = formats.size();
  for (size_t pass = 1; pass < n; ++pass)
    for (size_t j = 0; j + 1 < n; ++j)
      if (formats[j + 1].categoryid < formats[j].categoryid) std::swap(formats[j], formats[j + 1]);
}

// Consecutive page numbers from 2 on; the first entry keeps its own category.
void renumberCategories(std::vector<TFormat> &formats) {
  if (formats.size() < 2) return;
  int page = 2, last = 0;
  for (size_t i = 1; i < formats.size(); ++i) {
    const int v = formats[i].categoryid;
    if (v != formats[i - 1].categoryid && v != last) {
      last = v;
      ++page;
    }
    if (formats[i].categoryid == last) formats[i].categoryid = page;
  }
}

// Lines end at CR LF, CR or LF; a final line end gives no empty line after it.
QStringList splitLines(const QString &text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines << text.mid(start, i - start);
    if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

// The first line (1-based) that is not valid UTF-8, 0 when all are.
qsizetype firstBadUtf8Line(const QByteArray &bytes) {
  qsizetype line = 1, start = 0;
  while (start <= bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0) end = bytes.size();
    QStringDecoder decoder(QStringConverter::Utf8);
    (void)QString(decoder(bytes.mid(start, end - start)));
    if (decoder.hasError()) return line;
    ++line;
    start = end + 1;
  }
  return 0;
}

} // namespace

Result parse(const QStringList &lines) {
  Result result;
  bool hasText = false;
  for (const QString &line : lines)
    hasText = hasText || !line.trimmed().isEmpty();
  if (!hasText) {
    result.error = QStringLiteral("format.dat is empty");
    return result;
  }
  std::vector<TFormat> formats, placedLast;
  Reader reader(lines);
  if (!reader.read(formats, placedLast)) {
    result.error = reader.error();
    return result;
  }
  sortByCategory(formats);
  std::vector<int> raw;
  for (const TFormat &f : formats)
    raw.push_back(f.categoryid);
  renumberCategories(formats);
  std::map<int, int> pageOf; // each category as renumbered
  for (size_t i = 0; i < formats.size(); ++i)
    pageOf[raw[i]] = formats[i].categoryid;
  // Profiles added to a shipped catalogue stand behind the others, so the profile indexes that settings
  // files keep (the current and recent profiles, the bases of user profiles) still name the same
  // profiles; each shows on the page of its category.
  for (TFormat &f : placedLast) {
    if (const auto page = pageOf.find(f.categoryid); page != pageOf.end()) f.categoryid = page->second;
    formats.push_back(std::move(f));
  }
  result.formats = std::move(formats);
  result.ok = true;
  return result;
}

Result readFile(const QString &path) {
  Result result;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    result.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return result;
  }
  const auto tooLarge = [&] {
    result.error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(MaxFileSize);
    return result;
  };
  // Checked before reading, so a huge file is not read at all, and again on what was read.
  if (file.size() > MaxFileSize) return tooLarge();
  const QByteArray bytes = readAtMost(file, MaxFileSize);
  if (bytes.size() > MaxFileSize) return tooLarge();
  if (file.error() != QFileDevice::NoError) {
    result.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return result;
  }
  const auto bom = QStringConverter::encodingForData(bytes);
  QStringDecoder decoder(bom.value_or(QStringConverter::Utf8));
  const QString text = decoder(bytes);
  if (decoder.hasError()) {
    const qsizetype line = bom ? 0 : firstBadUtf8Line(bytes);
    result.error = line > 0 ? QStringLiteral("format.dat line %1: not valid UTF-8 text").arg(line)
                            : QStringLiteral("format.dat is not valid text in its encoding");
    return result;
  }
  return parse(splitLines(text));
}

} // namespace FormatCatalog
