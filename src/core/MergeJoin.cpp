// The common settings of a merge group's parts and the join's options, on option tokens.
#include "core/MergeJoin.h"

#include "core/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// The value after the first `option` token; null when there is none.
const QString *firstValue(const QStringList &tokens, const QString &option) {
  const qsizetype i = tokens.indexOf(option);
  return i >= 0 && i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
}

// A bitrate value in kbit/s: "3200k" (the builder's form), "2M", or plain bit/s.
int64_t kiloBits(const QString &text) {
  QString t = text.trimmed();
  // kbit/s per unit of a suffixed number; a number without a suffix is bit/s.
  int64_t suffixFactor = 0;
  if (t.endsWith(u'k') || t.endsWith(u'K')) suffixFactor = 1;
  if (t.endsWith(u'm') || t.endsWith(u'M')) suffixFactor = 1000;
  const bool suffixed = suffixFactor != 0;
  if (suffixed) t.chop(1);
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v) || v < 0) return 0;
  return suffixed ? int64_t(v * double(suffixFactor)) : int64_t(v / 1000);
}

int integer(const QString &text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : 0;
}

// A frame rate: "num/den" as the fraction, else the number (0 when neither reads).
double rateValue(const QString &text) {
  const qsizetype slash = text.indexOf(u'/');
  if (slash >= 0) {
    bool numOk = false, denOk = false;
    const double num = text.left(slash).trimmed().toDouble(&numOk);
    const double den = text.mid(slash + 1).trimmed().toDouble(&denOk);
    return numOk && denOk && den > 0 && std::isfinite(num / den) ? num / den : 0;
  }
  return ReadNumber(text, 0);
}

// Rounds halves to the even neighbour, as the run's sizes do.
int64_t roundEven(double v) { return int64_t(std::nearbyint(v)); }

int64_t floorEven(int64_t v) { return v - (((v % 2) + 2) % 2); }

// Takes out the first `option` and the value after it.
void removeFirst(QStringList &tokens, const QString &option) {
  const qsizetype i = tokens.indexOf(option);
  if (i < 0) return;
  tokens.remove(i, std::min<qsizetype>(2, tokens.size() - i));
}

// Takes out the first `option` whose value is `value`.
void removeFirstPair(QStringList &tokens, const QString &option, const QString &value) {
  for (qsizetype i = 0; i + 1 < tokens.size(); ++i)
    if (tokens[i] == option && tokens[i + 1] == value) {
      tokens.remove(i, 2);
      return;
    }
}

} // namespace

MergeValues Get5vluae_xp(const QStringList &tokens) {
  MergeValues v;
  if (const QString *s = firstValue(tokens, QStringLiteral("-b:v"))) v.videoBitrate = kiloBits(*s);
  if (const QString *s = firstValue(tokens, QStringLiteral("-b:a"))) v.audioBitrate = kiloBits(*s);
  if (const QString *s = firstValue(tokens, QStringLiteral("-ac"))) v.channels = integer(*s);
  if (const QString *s = firstValue(tokens, QStringLiteral("-ar"))) v.sampleRate = integer(*s);
  if (const QString *s = firstValue(tokens, QStringLiteral("-r"))) {
    v.frameRate = rateValue(*s);
    if (v.frameRate > 0) v.frameRateText = s->trimmed();
  }
  return v;
}

QString MergeOptions(const std::vector<MergeValues> &parts) {
  int64_t sum = 0, audio = 0;
  int channels = 0, sampleRate = 0;
  const MergeValues *fastest = nullptr;
  for (const MergeValues &p : parts) {
    sum += p.videoBitrate;
    audio = std::max(audio, p.audioBitrate);
    channels = std::max(channels, p.channels);
    sampleRate = std::max(sampleRate, p.sampleRate);
    if (p.frameRate > 0 && (!fastest || p.frameRate > fastest->frameRate)) fastest = &p;
  }
  int64_t average = parts.empty() ? 0 : sum / int64_t(parts.size());
  if (average < 1) average = 1000;
  if (audio < 1) audio = 128;
  if (channels > 2 || channels < 1) channels = 2;
  if (sampleRate < 1) sampleRate = 44100;
  QString text = QStringLiteral("-b:v %1k -b:a %2k -ac %3 -ar %4 ")
                     .arg(average)
                     .arg(audio)
                     .arg(channels)
                     .arg(sampleRate);
  if (fastest) {
    // A fraction stays as written: its decimal form would not be the same rate.
    const QString rate =
        fastest->frameRateText.contains(u'/') ? fastest->frameRateText : FloatToDotStr(fastest->frameRate);
    text += QStringLiteral("-r ") + rate + QLatin1Char(' ');
  }
  return text;
}

QSize CommonMergeSize(const std::vector<MemberSize> &members) {
  int wMax = 0, hMax = 0, hMin = 100000;
  for (const MemberSize &m : members) {
    if (m.width <= 0) continue;
    wMax = std::max(wMax, m.width);
    hMax = std::max(hMax, m.height);
    hMin = std::min(hMin, m.height);
  }
  if (wMax <= 0 || hMax <= 0) return {};
  const int64_t h = roundEven((double(hMax) + hMin) / 2);
  const int64_t w = roundEven(double(wMax) * double(h) / hMax);
  return QSize(int(floorEven(w)), int(floorEven(h)));
}

std::vector<QStringList> GroupMergeParts(const QStringList &partFiles) {
  std::vector<QStringList> groups;
  QString current;
  for (const QString &file : partFiles) {
    const QString name = QFileInfo(file).fileName();
    // "Merge_Temp" + group + "-" + part + extension
    const QString group = name.mid(10, name.indexOf(u'-', 10) - 10);
    if (groups.empty() || group != current) {
      groups.emplace_back();
      current = group;
    }
    groups.back() << file;
  }
  return groups;
}

QSize JoinFrameSize(const QStringList &partOptions) {
  int width = 720, height = 480;
  if (const QString *s = firstValue(partOptions, QStringLiteral("-s"))) {
    qsizetype digits = 0;
    while (digits < s->size() && s->at(digits).isDigit())
      ++digits;
    bool ok = false;
    const int w = s->left(digits).toInt(&ok);
    if (ok && w > 0) width = w;
    const int h = digits < s->size() ? s->mid(digits + 1).toInt(&ok) : 0;
    if (ok && h > 0) height = h;
  }
  return QSize(width, height);
}

QStringList JoinOutputOptions(const QString &mergeOptions, const QStringList &partOptions, QSize frame) {
  QStringList tokens = partOptions;
  // The common values come from the merge options; a trim, a stream choice, a filter or an aspect
  // of one part has no meaning for the joined stream. The channels go too: the parts all have the
  // common count, and the last one written would win.
  for (const char *option : {"-b:v", "-b:a", "-ac", "-ar", "-r", "-aspect", "-t", "-map", "-map", "-vf"})
    removeFirst(tokens, QLatin1String(option));
  const bool large = frame.width() > 1920 || frame.height() > 1080;
  for (QString &t : tokens) {
    if (t == QLatin1String("hevc_qsv") || t == QLatin1String("hevc_nvenc")) t = QStringLiteral("libx265");
    if (t == QLatin1String("h264_qsv") || t == QLatin1String("h264_nvenc")) t = QStringLiteral("libx264");
  }
  // libx264 takes no frame above full HD at the levels the players read.
  if (large)
    for (QString &t : tokens)
      if (t == QLatin1String("libx264")) t = QStringLiteral("mpeg4");
  QStringList options = mergeOptions.split(u' ', Qt::SkipEmptyParts) + tokens;
  removeFirstPair(options, QStringLiteral("-c:v"), QStringLiteral("copy"));
  removeFirstPair(options, QStringLiteral("-c:a"), QStringLiteral("copy"));
  return options;
}

QString JoinOutputExtension(const QString &ext) {
  if (!ext.isEmpty() && QStringLiteral(".dvd").contains(ext) && ext != QLatin1String(".dv"))
    return QStringLiteral(".vob");
  return ext;
}

QString SilentAudioSeconds(int64_t duration) {
  return FloatToDotStr(double(std::max<int64_t>(duration, 0) + 2000000) / 1000000);
}

QStringList MergePartOptions(const QString &mergeOptions, const QStringList &partOptions, int videoStream,
                             const QString &silentLength) {
  QStringList tokens = partOptions;
  for (const char *option : {"-b:v", "-b:a", "-ac", "-ar", "-r"})
    removeFirst(tokens, QLatin1String(option));
  if (!silentLength.isEmpty()) {
    // A member without sound maps only its picture, if anything: that map stays the only one.
    if (!tokens.contains(QLatin1String("-map")))
      tokens << QStringLiteral("-map") << QStringLiteral("0:%1").arg(std::max(videoStream, 0));
    tokens << QStringLiteral("-map") << QStringLiteral("1:0");
    if (!tokens.contains(QLatin1String("-t"))) tokens << QStringLiteral("-t") << silentLength;
  }
  return mergeOptions.split(u' ', Qt::SkipEmptyParts) + tokens;
}

int ClearMergeFolder(const QString &mergeFolder) {
  if (mergeFolder.isEmpty()) return 0;
  int failed = 0;
  const QDir dir(mergeFolder);
  for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("Merge_Temp*"), QStringLiteral("temp*.wav")},
                                              QDir::Files | QDir::Hidden | QDir::System))
    if (!QFile::remove(f.absoluteFilePath())) ++failed;
  return failed;
}
