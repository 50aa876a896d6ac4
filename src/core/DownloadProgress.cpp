/*
 * Picks numbers out of the downloader's console lines and turns them into row texts.
 * `readProgressLine()` does the main work: it reads the percent, scales it by the stage's weight
 * and base, then looks further along the same line for total, speed and ETA. The functions keep no
 * state of their own; what the audio run needs from the video run comes in through its Stage.
 */
#include "core/DownloadProgress.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace DownloadProgress {

namespace {

const QString DownloadTag = QStringLiteral("[download] ");
const QString DestinationTag = QStringLiteral("[download] Destination: ");

bool isNumberChar(QChar c) { return c.isDigit() || c == u'.'; }

// "." is the decimal point whatever the user's locale says.
double readNumber(const QString &text, bool *ok = nullptr) { return QLocale::c().toDouble(text, ok); }

double roundTwoDecimals(double v) { return std::round(v * 100.0) / 100.0; }

// Halves go to the even neighbour.
int roundHalfEven(double v) { return int(std::nearbyint(v)); }

// The total after "of " (one "~" skipped, blanks, digits and dots), scaled by its unit; 0 when absent.
double totalAfter(const QString &line, qsizetype from) {
  // The search starts at `from`, the percent sign, so nothing before it can match.
  const qsizetype of = line.indexOf(QStringLiteral("of "), from);
  if (of < 0) return 0;
  qsizetype i = of + 3;
  if (i < line.size() && line[i] == u'~') ++i;
  const qsizetype start = i;
  // Blanks are taken along with the digits and trimmed below: "of ~ 45.67MiB" gives "45.67" and
  // the unit "MiB".
  while (i < line.size() && (line[i] == u' ' || isNumberChar(line[i])))
    ++i;
  const QString number = line.mid(start, i - start).trimmed();
  qsizetype u = i;
  while (u < line.size() && line[u].isLetter())
    ++u;
  return roundTwoDecimals(sizeInMB(number, line.mid(i, u - i)));
}

} // namespace

Stage ordinaryStage() { return {1.0, 0, 0}; }
Stage videoStage() { return {0.8, 0, 0}; }
// With the video part at 80, an audio part at 50% shows 0.2 * 50 + 80 = 90.
Stage audioStage(int videoPercent, double videoTotal) { return {0.2, videoPercent, videoTotal}; }

std::optional<QString> destinationOf(const QString &line) {
  if (!line.startsWith(DestinationTag)) return std::nullopt;
  return line.mid(DestinationTag.size());
}

double sizeInMB(const QString &number, const QString &unit) {
  bool ok = false;
  const double v = readNumber(number, &ok);
  if (!ok) return 0;
  const QString u = unit.toLower();
  // Bytes must match the whole unit; the larger units go by their first letter, so "KiB" and "kB"
  // both divide by 1024 (512 becomes 0.5).
  if (u == QLatin1String("b")) return v / (1024.0 * 1024.0);
  if (u.startsWith(u'k')) return v / 1024.0;
  if (u.startsWith(u'g')) return v * 1024.0;
  if (u.startsWith(u't')) return v * 1024.0 * 1024.0;
  return v; // MiB, and a number without unit
}

QString formatUpToTwoDecimals(double value) {
  // The fixed two decimals guarantee a point, so stripping zeros stops there: "100.00" becomes
  // "100." and then "100", not "1".
  QString s = QString::number(roundTwoDecimals(value), 'f', 2);
  while (s.endsWith(u'0'))
    s.chop(1);
  if (s.endsWith(u'.')) s.chop(1);
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s;
}

QString formatShortest(double value) {
  return QString::number(roundTwoDecimals(value), 'g', QLocale::FloatingPointShortest);
}

std::optional<Reading> readProgressLine(const QString &line, const Stage &stage) {
  if (!line.startsWith(DownloadTag) || line.startsWith(DestinationTag)) return std::nullopt;
  // The percent must be the line's first word: a path or a title that contains "%" never counts.
  qsizetype i = DownloadTag.size();
  while (i < line.size() && line[i] == u' ')
    ++i;
  const qsizetype start = i;
  while (i < line.size() && isNumberChar(line[i]))
    ++i;
  if (i == start || i >= line.size() || line[i] != u'%') return std::nullopt;
  const qsizetype percentAt = i;

  Reading r;
  // 0 when unreadable; a garbled percent beyond 100 fills the bar, never more.
  const double percent = std::clamp(readNumber(line.mid(start, i - start)), 0.0, 100.0);
  // 50% of a video part shows as 40. A half goes to the even number: 62.5% of an ordinary download
  // shows as 62.
  r.progress = roundHalfEven(percent * stage.weight) + stage.base;
  r.total = totalAfter(line, percentAt);
  // The audio part counts on from the video's size: 40 MB of video and half of 10 MB of audio read
  // "45MB / 50MB".
  r.text = QStringLiteral("Downloading...  ") +
           formatUpToTwoDecimals(percent / 100.0 * r.total + stage.videoTotal) + QStringLiteral("MB / ") +
           formatShortest(r.total + stage.videoTotal) + QStringLiteral("MB");

  const qsizetype perSecond = line.indexOf(QStringLiteral("/s"), percentAt);
  if (perSecond >= 0) {
    // The speed is the word that ends in "/s"; without a blank after the percent it starts right
    // behind the "%".
    const qsizetype blank = line.lastIndexOf(u' ', perSecond);
    const qsizetype from = blank > percentAt ? blank + 1 : percentAt + 1;
    r.text += QStringLiteral("    ") + line.mid(from, perSecond - from) + QStringLiteral("/s");
  }
  const qsizetype eta = line.indexOf(QStringLiteral("ETA"), percentAt);
  if (eta >= 0) {
    r.hasTime = true;
    r.timeText = QStringLiteral("残り時間: ") + line.mid(eta + 3);
  }
  return r;
}

QString joinRemainingText(int64_t elapsed, int percent) {
  int64_t remaining = 0;
  // The rest is assumed to run at the pace so far: 10 seconds at 25% leave 30. At 0 there is no
  // pace to go by, and dividing would fail.
  if (percent > 0 && percent < 100)
    remaining = int64_t(std::nearbyint(double(elapsed) / percent * (100 - percent)));
  if (remaining <= 0) return QStringLiteral("待つ...");
  // Parts of a second are dropped; 90061 seconds read 25:01:01.
  const int64_t seconds = remaining / 1000000;
  return QStringLiteral("残り時間: ") + QString::asprintf("%.2lld:%.2lld:%.2lld", (long long)(seconds / 3600),
                                                          (long long)(seconds / 60 % 60),
                                                          (long long)(seconds % 60));
}

} // namespace DownloadProgress
