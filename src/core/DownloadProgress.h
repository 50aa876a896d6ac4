#pragma once
// `DownloadProgress`: reading the downloader's console lines (destination and progress lines) into the
// row texts of a download task. Numbers are read and written with "." whatever the locale.
#include <QString>
#include <cstdint>
#include <optional>

namespace DownloadProgress {

// One downloader run of a download: an ordinary download (weight 1, base 0), the video part of a split
// download (weight 0.8, base 0) or its audio part (weight 0.2, base = the video part's last percent,
// videoTotal = the video part's last total in MB, added to the audio part's sizes).
struct Stage {
  double weight = 1.0;
  int base = 0;
  double videoTotal = 0;
};
Stage ordinaryStage();
Stage videoStage();
Stage audioStage(int videoPercent, double videoTotal);

// The path after "[download] Destination: "; nothing for any other line.
std::optional<QString> destinationOf(const QString &line);

// What one progress line says.
struct Reading {
  int progress = 0;     // the row's bar, 0..100
  QString text;         // "Downloading...  12.5MB / 25MB", the speed appended when the line has one
  bool hasTime = false; // the line has an ETA
  QString timeText;     // "残り時間: " and the ETA text
  double total = 0;     // this run's total in MB (mebibytes), two decimals
};

// A "[download] " line whose first word is a number followed by "%"; nothing for any other line (a
// destination, "has already been downloaded", a path that happens to contain "%").
std::optional<Reading> readProgressLine(const QString &line, const Stage &stage);

// A size with its unit ("45.67MiB", "512KiB", "1.02GiB", "800B") in MB (mebibytes); 0 when unreadable.
double sizeInMB(const QString &number, const QString &unit);
// A number with "." as decimal point, up to two decimals, no trailing zeros ("0.##").
QString formatUpToTwoDecimals(double value);
// The shortest decimal text of `value` rounded to two decimals, with ".".
QString formatShortest(double value);

// The remaining-time text of a join after `elapsed` microseconds at `percent`: "待つ..." while nothing
// can be estimated, else "残り時間: hh:mm:ss" (hours not wrapped).
QString joinRemainingText(int64_t elapsed, int percent);

} // namespace DownloadProgress
