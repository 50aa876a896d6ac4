// Encoder: asking a run to stop without waiting for it, and preview pictures at the caller's size.
#include "EncoderSupport.h"
#include "HeldHook.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "media/FFEncoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

using namespace media;
using namespace enctest;

namespace {

using fixtures::filesIn;
using fixtures::freshFolder;

using testsupport::HeldHook;
using testsupport::waitFor;

} // namespace

TEST(FFEncoderStop, RequestStopReturnsWhileAWorkerIsStillBusyAndTheTasksEndStopped) {
  const QString folder = freshFolder(QStringLiteral("out-request-stop"));
  FFEncoder enc;
  HeldHook latch;
  enc.setVideoInputHook([&](int, QImage &, qint64) { latch.hold(); });
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), i);
    ASSERT_EQ(
        enc.SetOutput(i, folder + QStringLiteral("/r%1.mp4").arg(i), QStringLiteral("-c:v libx264"), 0, true),
        i);
  }
  TerminationRecorder recorder(enc);
  std::vector<Termination> &ends = recorder.ends;
  ASSERT_TRUE(enc.Start(2));
  ASSERT_TRUE(waitFor([&] { return latch.entered.load(); }));

  enc.requestStop();
  // The worker is still held inside its frame: the call did not wait for it.
  EXPECT_TRUE(latch.inside);
  EXPECT_TRUE(enc.isWorking());
  QCoreApplication::processEvents();
  EXPECT_TRUE(ends.empty() || ends.back().task != -1); // the run cannot have ended yet
  EXPECT_FALSE(enc.Start(2));                          // nor can another one begin

  latch.release();
  ASSERT_TRUE(waitFor([&] { return recorder.runEnded(); }));
  EXPECT_FALSE(latch.timedOut);
  EXPECT_FALSE(enc.isWorking());
  ASSERT_EQ(ends.size(), 4u);
  std::set<int> tasks;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(ends[i].finished) << ends[i].task;
    EXPECT_FALSE(ends[i].exception) << ends[i].task;
    tasks.insert(ends[i].task);
  }
  EXPECT_EQ(tasks, (std::set<int>{0, 1, 2}));
  EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(' ').toStdString();

  // The encoder runs again after a stopped run.
  enc.setVideoInputHook({});
  const RunLog again = runToEnd(enc, 3);
  ASSERT_EQ(again.terminations.size(), 4u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(again.terminations[i].finished) << again.terminations[i].message.toStdString();
}

TEST(FFEncoderStop, DestroyingAWorkingEncoderEndsItsThreads) {
  const QString folder = freshFolder(QStringLiteral("out-destroyed"));
  HeldHook latch;
  {
    FFEncoder enc;
    enc.setVideoInputHook([&](int, QImage &, qint64) { latch.hold(); });
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
    ASSERT_EQ(enc.SetOutput(0, folder + QStringLiteral("/d.mp4"), QStringLiteral("-c:v mpeg4"), 0, true), 0);
    ASSERT_TRUE(enc.Start(1));
    ASSERT_TRUE(waitFor([&] { return latch.entered.load(); }));
    enc.requestStop();
    latch.release();
  } // the destructor joins the worker; its queued events die with the encoder
  QCoreApplication::processEvents();
  EXPECT_FALSE(latch.timedOut);
  EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(' ').toStdString();
}

TEST(FFEncoderStop, PreviewsComeAtTheAskedSize) {
  struct Case {
    QSize asked;
    QSize want; // the picture's size
    QImage::Format format;
  } cases[] = {
      {QSize(130, 100), QSize(130, 100), QImage::Format_RGB888}, // stretched to the thumbnail
      {QSize(64, 48), QSize(64, 48), QImage::Format_RGB888},
      {QSize(), QSize(160, 120), QImage::Format_RGB32},        // fitted into 160 x 120 (a 4:3 clip)
      {QSize(5000, 9), QSize(1024, 9), QImage::Format_RGB888}, // bounded
  };
  for (const Case &c : cases) {
    const QString folder = freshFolder(QStringLiteral("out-preview"));
    FFEncoder enc;
    enc.setPreviewBitmap(true);
    enc.setPreviewSize(c.asked);
    EXPECT_EQ(enc.previewSize(), c.asked.isEmpty() ? QSize() : c.want);
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
    ASSERT_EQ(enc.SetOutput(0, folder + QStringLiteral("/p.avi"), QStringLiteral("-c:v mpeg4 -an")), 0);
    std::vector<QImage> pictures;
    QObject context;
    QObject::connect(&enc, &FFEncoder::previewBitmap, &context, [&](int task, const QImage &picture) {
      EXPECT_EQ(task, 0);
      pictures.push_back(picture);
    });
    const RunLog log = runToEnd(enc, 1);
    ASSERT_FALSE(log.timedOut);
    ASSERT_FALSE(pictures.empty()) << c.asked.width();
    for (const QImage &p : pictures) {
      EXPECT_EQ(p.size(), c.want) << c.asked.width();
      EXPECT_EQ(p.format(), c.format) << c.asked.width();
      // A picture of the test source, not an empty or one-coloured buffer.
      std::set<QRgb> colours;
      for (int y = 0; y < p.height(); y += 3)
        for (int x = 0; x < p.width(); x += 3)
          colours.insert(p.pixel(x, y));
      EXPECT_GT(colours.size(), 8u) << c.asked.width();
    }
  }
}
