/*
 * Checks how printed download lines become a bar position, a size and speed text and a remaining
 * time. Each sample goes through readProgressLine with a Stage, which sets the part of the bar
 * that the line's percent fills and the megabytes already counted. Other lines must give an empty
 * optional, and destinationOf takes the file path out of one kind of them. The join estimate is
 * tested apart, from elapsed microseconds and a percent.
 */
#include "core/DownloadProgress.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

namespace {

using namespace DownloadProgress;

// Sizes in text are in MB whatever unit the line uses, with 1024 between units: 1.02GiB becomes
// 1044.48MB, and 50% of it 522.24MB.
struct LineCase {
  const char *what;
  Stage stage;
  const char *line;
  int progress;
  const char *text;
  const char *time; // nullptr: the line has no ETA
};

TEST(DownloadProgress, ProgressLinesGiveBarTextAndTime) {
  // The video stage fills the first 80 points, so 50% gives 40. audioStage(80, 100) starts at 80
  // with 100 MB done, so 50% of 4 MiB gives 80 + 20 * 0.5 = 90 and 102MB of 104MB.
  const LineCase cases[] = {
      {"whole file", ordinaryStage(), "[download] 100% of 45.67MiB", 100, "Downloading...  45.67MB / 45.67MB",
       nullptr},
      {"estimated GiB total", ordinaryStage(), "[download]  50.0% of ~1.02GiB", 50,
       "Downloading...  522.24MB / 1044.48MB", nullptr},
      {"speed and time", ordinaryStage(), "[download]  12.5% of   10.00MiB at    2.50MiB/s ETA 00:04", 12,
       "Downloading...  1.25MB / 10MB    2.50MiB/s", " 00:04"},
      {"halves go to even", ordinaryStage(), "[download]  13.5% of 8.00MiB", 14,
       "Downloading...  1.08MB / 8MB", nullptr},
      {"kibibytes", ordinaryStage(), "[download]  50.0% of 512.00KiB at 100.00KiB/s ETA 00:02", 50,
       "Downloading...  0.25MB / 0.5MB    100.00KiB/s", " 00:02"},
      {"bytes", ordinaryStage(), "[download] 100.0% of 524288B", 100, "Downloading...  0.5MB / 0.5MB",
       nullptr},
      {"no total", ordinaryStage(), "[download]  30.0% at 1.00MiB/s", 30,
       "Downloading...  0MB / 0MB    1.00MiB/s", nullptr},
      {"video part", videoStage(), "[download]  50.0% of 100.00MiB", 40, "Downloading...  50MB / 100MB",
       nullptr},
      {"audio part", audioStage(80, 100), "[download]  50.0% of 4.00MiB at 1.00MiB/s ETA 00:01", 90,
       "Downloading...  102MB / 104MB    1.00MiB/s", " 00:01"},
      {"audio part ends", audioStage(80, 100), "[download] 100% of 4.00MiB", 100,
       "Downloading...  104MB / 104MB", nullptr},
      // A garbled line from a fuzzer's input: more than 100 % fills the bar and the total, no more.
      {"past the end", ordinaryStage(), "[download] 1005% of   10.00MiB at    2.550.0% o", 100,
       "Downloading...  10MB / 10MB", nullptr},
      {"audio part past the end", audioStage(80, 100), "[download] 250% of 4.00MiB", 100,
       "Downloading...  104MB / 104MB", nullptr},
      {"unknown time", ordinaryStage(), "[download]   5.0% of ~ 20.00MiB at Unknown B/s ETA Unknown", 5,
       "Downloading...  1MB / 20MB    B/s", " Unknown"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = readProgressLine(QString::fromUtf8(c.line), c.stage);
    // Leaves the test on an empty optional, because r-> below needs a value.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->progress, c.progress);
    EXPECT_EQ(r->text, QString::fromUtf8(c.text));
    EXPECT_EQ(r->hasTime, c.time != nullptr);
    if (c.time) {
      EXPECT_EQ(r->timeText, QStringLiteral("残り時間: ") + QString::fromUtf8(c.time));
    }
  }
}

TEST(DownloadProgress, OnlyLinesThatBeginWithAPercentAreProgress) {
  const char *lines[] = {
      "[download] Destination: /home/u/Down 100% sure.mp4",
      "[download] /home/u/50% off.mp4 has already been downloaded",
      "[download] Downloading item 1 of 2",
      "[youtube] 50% of 10.00MiB",
      "[download]",
      "50% of 10.00MiB",
  };
  for (const char *l : lines) {
    SCOPED_TRACE(l);
    EXPECT_FALSE(readProgressLine(QString::fromUtf8(l), ordinaryStage()).has_value());
  }
  EXPECT_EQ(destinationOf(QStringLiteral("[download] Destination: /d/Down 100% sure.mp4")),
            QStringLiteral("/d/Down 100% sure.mp4"));
  EXPECT_FALSE(destinationOf(QStringLiteral("[download]  50.0% of 10.00MiB")).has_value());
}

TEST(DownloadProgress, NumbersUseADotWhateverTheLocale) {
  const QLocale saved;
  // Copied into a string because a later setlocale call may overwrite the buffer this pointer
  // refers to.
  const std::string savedC = std::setlocale(LC_NUMERIC, nullptr);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Where this locale is not installed the call changes nothing, and only Qt's default is German.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const auto r = readProgressLine(QStringLiteral("[download]  25.5% of 1.50GiB"), ordinaryStage());
  const QString remaining = joinRemainingText(3'000'000, 50);
  // Both locales go back before the first ASSERT, which returns on failure and would leave German
  // set for later tests.
  QLocale::setDefault(saved);
  std::setlocale(LC_NUMERIC, savedC.c_str());
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->progress, 26);
  EXPECT_EQ(r->text, QStringLiteral("Downloading...  391.68MB / 1536MB"));
  EXPECT_EQ(remaining, QStringLiteral("残り時間: 00:00:03"));
}

TEST(DownloadProgress, JoinRemainingTime) {
  EXPECT_EQ(joinRemainingText(0, 0), QStringLiteral("待つ..."));
  EXPECT_EQ(joinRemainingText(5'000'000, 0), QStringLiteral("待つ..."));
  EXPECT_EQ(joinRemainingText(5'000'000, 100), QStringLiteral("待つ..."));
  // 10 s for 10% leaves 10 * 90 / 10 = 90 s. At 0 or 100 percent the waiting text stands instead,
  // and hours run past 24 without becoming days.
  EXPECT_EQ(joinRemainingText(10'000'000, 10), QStringLiteral("残り時間: 00:01:30"));
  EXPECT_EQ(joinRemainingText(3'600'000'000, 1), QStringLiteral("残り時間: 99:00:00"));
  EXPECT_EQ(joinRemainingText(3'600'000'000LL * 2, 1), QStringLiteral("残り時間: 198:00:00"));
}

} // namespace
