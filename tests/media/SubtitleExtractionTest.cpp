// One subtitle stream written out as an ASS script: text streams are written whole, picture streams
// and other streams are refused, and a refused or stopped extraction leaves the target as it was.
#include "media/SubtitleExtraction.h"
#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using media::SubtitleExtraction;
using Result = SubtitleExtraction::Result;

TEST(SubtitleExtraction, TextStreamsBecomeAScriptWithTheComment) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString target = out.filePath("subs.ass");
  // multiTrackMkv: video, two audio tracks, then the SRT stream.
  int calls = 0;
  const SubtitleExtraction x = media::extractSubtitleStream(fixtures::multiTrackMkv(), 3, target, "key: a\nb",
                                                            [&](int64_t pos, int64_t total) {
                                                              ++calls;
                                                              EXPECT_GE(pos, 0);
                                                              EXPECT_GT(total, 0);
                                                              return true;
                                                            });
  ASSERT_EQ(x.result, Result::Written) << x.error.toStdString();
  EXPECT_GT(x.cues, 0);
  EXPECT_EQ(calls, x.cues);
  const QString script = QString::fromUtf8(testsupport::readFile(target));
  EXPECT_TRUE(script.startsWith("[Script Info]\r\n; key: a b\r\n")) << script.left(80).toStdString();
  EXPECT_EQ(script.count("\nDialogue: "), x.cues);
  EXPECT_TRUE(script.contains("[Events]"));
  // Only the script is in the folder: the name it was written under is gone.
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"subs.ass"});
}

TEST(SubtitleExtraction, RefusedStreamsLeaveTheTargetAlone) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString target = out.filePath("kept.ass");
  ASSERT_TRUE(testsupport::writeFile(target, "earlier"));
  const struct {
    const char *name;
    QString source;
    int stream;
    Result want;
  } cases[] = {
      {"picture subtitle", fixtures::dvdSubtitleMkv(), 1, Result::Bitmap},
      {"video stream", fixtures::dvdSubtitleMkv(), 0, Result::NotText},
      {"no such stream", fixtures::multiTrackMkv(), 12, Result::NotText},
      {"negative stream", fixtures::multiTrackMkv(), -1, Result::NotText},
      {"missing source", out.filePath("none.mkv"), 1, Result::Failed},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const SubtitleExtraction x = media::extractSubtitleStream(c.source, c.stream, target, "k");
    EXPECT_EQ(x.result, c.want);
    EXPECT_TRUE(x.error.contains("Error")) << x.error.toStdString();
  }
  // Stopped at the first report.
  const SubtitleExtraction stopped = media::extractSubtitleStream(fixtures::multiTrackMkv(), 3, target, "k",
                                                                  [](int64_t, int64_t) { return false; });
  EXPECT_EQ(stopped.result, Result::Stopped);
  EXPECT_EQ(testsupport::readFile(target), "earlier");
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"kept.ass"});
}
