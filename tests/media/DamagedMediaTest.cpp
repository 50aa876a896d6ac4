// Damaged media through the decoder and through a whole conversion run: files cut short, empty,
// noise under a media name, a header promising a huge frame, a wrong extension, and a real frame too
// large to convert. Each ends with a message, never a crash or a hang, and leaves no output; the
// run's other tasks still finish.
#include "DamagedMedia.h"
#include "EncoderSupport.h"
#include "MediaFixtures.h"
#include "PeakMemory.h"
#include "TestSupport.h"
#include "media/FFDecoder.h"
#include "media/FFEncoder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <vector>

using namespace media;
using namespace enctest;
using fixtures::filesIn;
using fixtures::freshFolder;

using Outcome = testsupport::DamagedOutcome;
using testsupport::DamagedFile;

namespace {

std::vector<DamagedFile> damagedFiles() { return testsupport::damagedFiles(fixtures::dir()); }

} // namespace

TEST(DamagedMedia, TheDecoderReadsEachDamagedFileToAnEndWithoutHarm) {
  const std::vector<DamagedFile> table = damagedFiles();
  ASSERT_FALSE(table.empty());
  for (const DamagedFile &d : table) {
    SCOPED_TRACE(d.label.toStdString());
    ASSERT_FALSE(d.path.isEmpty());
    FFDecoder dec;
    QElapsedTimer clock;
    clock.start();
    if (!dec.LoadFile(d.path)) {
      EXPECT_NE(d.outcome, Outcome::Converts);
      EXPECT_FALSE(dec.LastErrMsg().isEmpty());
      continue;
    }
    // Every frame of the first stream that can be read is read, then the reading ends.
    int frames = 0;
    while (dec.Decode(-1) && frames < 1000)
      ++frames;
    EXPECT_LT(frames, 1000);
    EXPECT_LT(clock.elapsed(), 20000);
    if (d.outcome == Outcome::Converts) EXPECT_GT(frames, 0);
    // A picture that was decoded fits what the file could hold, never the header's promise.
    EXPECT_LE(int64_t(dec.pictureWidth()) * dec.pictureHeight(), kMaxFramePixels);
  }
}

TEST(DamagedMedia, ARunOfDamagedFilesFailsThemAloneAndLeavesNoOutput) {
  const std::vector<DamagedFile> table = damagedFiles();
  ASSERT_FALSE(table.empty());
  const QString out = freshFolder(QStringLiteral("damaged-out"));
  const QString options = QStringLiteral("-c:v libx264 -preset ultrafast -c:a aac");
  FFEncoder enc;
  std::vector<const DamagedFile *> added;
  for (const DamagedFile &d : table) {
    SCOPED_TRACE(d.label.toStdString());
    const int task = enc.AddTask(d.path);
    if (task < 0) {
      // Refused when added: a message, never for a whole file.
      EXPECT_NE(d.outcome, Outcome::Converts);
      EXPECT_TRUE(enc.LastErrMsg().contains(QLatin1String("Error"))) << enc.LastErrMsg().toStdString();
      continue;
    }
    const QString target = out + QStringLiteral("/%1.mkv").arg(task);
    if (enc.SetOutput(task, target, options) < 0) {
      EXPECT_NE(d.outcome, Outcome::Converts) << enc.LastErrMsg().toStdString();
      enc.RemoveTask(task);
      continue;
    }
    added.push_back(&d);
  }
  // A good file among them.
  const int good = enc.AddTask(fixtures::clipMp4());
  ASSERT_EQ(good, int(added.size()));
  ASSERT_EQ(enc.SetOutput(good, out + QStringLiteral("/good.mkv"), options), good);

  const RunLog log = runToEnd(enc, 2);
  ASSERT_FALSE(log.timedOut);
  ASSERT_EQ(log.terminations.size(), added.size() + 2);
  for (const Termination &t : log.terminations) {
    if (t.task < 0) continue;
    const QString target = enc.outputFileName(t.task);
    if (t.task == good) {
      EXPECT_TRUE(t.finished) << t.message.toStdString();
      EXPECT_EQ(probeStreams(target).size(), 2);
      continue;
    }
    const DamagedFile &d = *added[size_t(t.task)];
    SCOPED_TRACE(d.label.toStdString());
    if (t.finished) {
      EXPECT_NE(d.outcome, Outcome::Refused);
      EXPECT_FALSE(probeStreams(target).isEmpty());
    } else {
      EXPECT_NE(d.outcome, Outcome::Converts) << t.message.toStdString();
      EXPECT_TRUE(t.exception);
      EXPECT_TRUE(t.message.contains(QLatin1String("Error"))) << t.message.toStdString();
      EXPECT_NE(enc.failure(t.task), TaskFailure::Unknown) << t.message.toStdString();
      EXPECT_FALSE(QFileInfo::exists(target));
    }
  }
  // Nothing but finished files: no partial file is left.
  for (const QString &name : filesIn(out))
    EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
}

TEST(DamagedMedia, AFrameTooLargeToConvertIsRefusedWithoutTakingItsSizeInMemory) {
  const QString huge = testsupport::hugeFrameAvi(fixtures::dir(), 16000, 16000);
  ASSERT_FALSE(huge.isEmpty());
  ASSERT_LT(QFileInfo(huge).size(), 4 * 1024 * 1024);
  if (!testsupport::resetPeakMemory()) GTEST_SKIP() << "the peak memory cannot be reset here";
  const qint64 before = testsupport::residentMemoryKb();
  // A decoded 16000 x 16000 frame alone takes 375 MB; its picture copies several times that.
  const qint64 allowedKb = 200 * 1024;

  {
    FFDecoder dec;
    ASSERT_TRUE(dec.LoadFile(huge)) << dec.LastErrMsg().toStdString();
    EXPECT_EQ(dec.FirstVideoStreamInfo().width, 16000);
    EXPECT_FALSE(dec.Decode(-1));
    EXPECT_EQ(dec.pictureWidth(), 0);
    EXPECT_TRUE(dec.fittedPicture(QSize(130, 99), QImage::Format_RGB32).isNull());
  }
  EXPECT_LT(testsupport::peakMemoryKb() - before, allowedKb);

  const QString out = freshFolder(QStringLiteral("huge-out"));
  FFEncoder enc;
  ASSERT_EQ(enc.AddTask(huge), 0) << enc.LastErrMsg().toStdString();
  ASSERT_EQ(enc.SetOutput(0, out + QStringLiteral("/huge.mp4"), QStringLiteral("-c:v libx264")), 0);
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 1);
  ASSERT_EQ(enc.SetOutput(1, out + QStringLiteral("/clip.mp4"), QStringLiteral("-t 0.5 -c:v libx264 -an")),
            1);
  const RunLog log = runToEnd(enc, 2);
  ASSERT_EQ(log.terminations.size(), 3u);
  for (const Termination &t : log.terminations)
    if (t.task == 0) {
      EXPECT_TRUE(t.exception);
      EXPECT_TRUE(t.message.contains(QLatin1String("16000x16000"))) << t.message.toStdString();
    } else if (t.task == 1) {
      EXPECT_TRUE(t.finished) << t.message.toStdString();
    }
  EXPECT_EQ(enc.failure(0), TaskFailure::FrameTooLarge);
  EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("clip.mp4")});
  EXPECT_EQ(probeStreams(out + QStringLiteral("/clip.mp4")).size(), 1);
  EXPECT_LT(testsupport::peakMemoryKb() - before, allowedKb);
}
