// Encoder: the frame hook, task bookkeeping, preview pictures and the worker threads' priority.
#include "EncoderSupport.h"
#include "MediaFixtures.h"
#include "media/FFDecoder.h"
#include "media/FFEncoder.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace media;
using namespace enctest;

namespace {
QString outFile(const QString &name) {
  QDir().mkpath(fixtures::dir() + QStringLiteral("/hook"));
  const QString path = fixtures::dir() + QStringLiteral("/hook/") + name;
  QFile::remove(path);
  return path;
}

QColor colourAt(const QString &file, int64_t at, int x, int y) {
  FFDecoder dec;
  if (!dec.LoadFile(file) || !dec.Seek(at) || !dec.Decode(-1)) return QColor();
  return QColor(dec.picture(QImage::Format_RGB32).pixel(x, y));
}
} // namespace

TEST(FFEncoderHook, HookedFramesAreBgrAtTheUprightSourceSizeOneCallAtATime) {
  struct Seen {
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    std::vector<qint64> times;
    std::vector<std::thread::id> frameThreads;
    int starts = 0;
    std::thread::id startThread;
    size_t framesBeforeStart = 0;
  };
  std::mutex seenMutex;
  std::map<int, Seen> seen;
  std::atomic<int> inside{0}, maxInside{0};
  std::atomic<int> nice{-100};
  FFEncoder enc;
  enc.setThreadPriority(0);
  enc.setVideoInputHook([&](int task, QImage &frame, qint64 pts) {
    const int now = ++inside;
    maxInside = std::max(maxInside.load(), now);
    nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    {
      std::lock_guard<std::mutex> lock(seenMutex);
      Seen &s = seen[task];
      s.size = frame.size();
      s.format = frame.format();
      s.times.push_back(pts);
      s.frameThreads.push_back(std::this_thread::get_id());
    }
    // Paint a green block into the frame's own buffer.
    QPainter p(&frame);
    p.fillRect(0, 0, 32, 32, Qt::green);
    p.end();
    QThread::usleep(500);
    --inside;
  });
  // Once per hooked task, on the thread that then hooks its frames, before the first of them.
  enc.setTaskStartHook([&](int task) {
    std::lock_guard<std::mutex> lock(seenMutex);
    Seen &s = seen[task];
    ++s.starts;
    s.startThread = std::this_thread::get_id();
    s.framesBeforeStart = s.times.size();
  });
  const QString rotatedOut = outFile(QStringLiteral("rotated.mp4"));
  const QString seekOut = outFile(QStringLiteral("seek.mp4"));
  const QString plainOut = outFile(QStringLiteral("plain.mp4"));
  ASSERT_EQ(enc.AddTask(fixtures::rotatedMp4()), 0);
  ASSERT_EQ(enc.SetOutput(0, rotatedOut, QStringLiteral("-c:v libx264"), 0, true), 0)
      << enc.LastErrMsg().toStdString();
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4(), QStringLiteral("-ss 0.5")), 1);
  ASSERT_EQ(enc.SetOutput(1, seekOut, QStringLiteral("-t 1 -s 80x60 -c:v libx264 -an"), 0, true), 1);
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 2);
  ASSERT_EQ(enc.SetOutput(2, plainOut, QStringLiteral("-c:v libx264 -an")), 2); // no hook
  EXPECT_TRUE(enc.outputVideoInputHook(0));
  EXPECT_FALSE(enc.outputVideoInputHook(2));
  const RunLog log = runToEnd(enc, 3);
  ASSERT_EQ(log.terminations.size(), 4u);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(log.terminations[i].finished) << log.terminations[i].message.toStdString();

  EXPECT_EQ(maxInside.load(), 1);
  EXPECT_EQ(nice.load(), FFEncoder::niceValue(0));
  EXPECT_EQ(seen.count(2), 0u);
  for (int task : {0, 1}) {
    const Seen &s = seen[task];
    EXPECT_EQ(s.starts, 1) << task;
    EXPECT_EQ(s.framesBeforeStart, 0u) << task;
    ASSERT_FALSE(s.frameThreads.empty()) << task;
    for (const std::thread::id id : s.frameThreads)
      EXPECT_EQ(id, s.startThread) << task;
  }
  // The rotated source (160x96, a quarter turn) comes upright, before the scaling to -s.
  EXPECT_EQ(seen[0].size, QSize(96, 160));
  EXPECT_EQ(seen[0].format, QImage::Format_BGR888);
  EXPECT_EQ(seen[0].times.size(), 25u);
  EXPECT_EQ(seen[1].size, QSize(160, 120));
  ASSERT_EQ(seen[1].times.size(), 25u);
  // Times count from the output start (the file's clock, which the audio's priming may shift a little),
  // frame by frame.
  EXPECT_GE(seen[1].times[0], 0);
  EXPECT_LT(seen[1].times[0], 40000);
  for (size_t i = 0; i < seen[1].times.size(); ++i)
    EXPECT_EQ(seen[1].times[i] - seen[1].times[0], qint64(i) * 40000);

  // The painting shows in the output; the output of the rotated source is upright.
  const QJsonArray streams = probeStreams(rotatedOut);
  ASSERT_EQ(streams.size(), 1);
  EXPECT_EQ(streams[0].toObject().value("width").toInt(), 96);
  EXPECT_EQ(streams[0].toObject().value("height").toInt(), 160);
  const QColor c = colourAt(rotatedOut, 400000, 10, 10);
  EXPECT_GT(c.green(), 180);
  EXPECT_LT(c.red(), 80);
  const QColor s = colourAt(seekOut, 200000, 5, 5);
  EXPECT_GT(s.green(), 180);
  const QColor p = colourAt(plainOut, 200000, 5, 5);
  EXPECT_FALSE(p.green() > 180 && p.red() < 80 && p.blue() < 80);
}

TEST(FFEncoderHook, AHookThatTurnsTheFrameIsScaledToTheOutputSize) {
  FFEncoder enc;
  std::atomic<int> calls{0};
  enc.setVideoInputHook([&](int, QImage &frame, qint64) {
    ++calls;
    // A quarter turn: a new picture of another size, with a red marker at its top left.
    QImage turned = frame.transformed(QTransform().rotate(90));
    QPainter p(&turned);
    p.fillRect(0, 0, 40, 40, Qt::red);
    p.end();
    frame = turned;
  });
  const QString out = outFile(QStringLiteral("turned.mp4"));
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
  ASSERT_EQ(enc.SetOutput(0, out, QStringLiteral("-s 160x120 -c:v libx264 -an"), 0, true), 0);
  const RunLog log = runToEnd(enc, 1);
  ASSERT_EQ(log.terminations.size(), 2u);
  EXPECT_TRUE(log.terminations[0].finished) << log.terminations[0].message.toStdString();
  EXPECT_EQ(calls.load(), 50);
  const QJsonArray streams = probeStreams(out);
  ASSERT_EQ(streams.size(), 1);
  EXPECT_EQ(streams[0].toObject().value("width").toInt(), 160);
  EXPECT_EQ(streams[0].toObject().value("height").toInt(), 120);
  EXPECT_EQ(streams[0].toObject().value("nb_read_frames").toString(), "50");
  // 40x40 of a 120x160 picture scaled to 160x120: the marker covers about 53x30 at the top left.
  const QColor c = colourAt(out, 1000000, 20, 12);
  EXPECT_GT(c.red(), 180);
  EXPECT_LT(c.green(), 80);
}

TEST(FFEncoderHook, TaskListBookkeeping) {
  FFEncoder enc;
  EXPECT_FALSE(enc.Start(2));
  EXPECT_TRUE(enc.LastErrMsg().contains(QLatin1String("Error")));
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
  ASSERT_EQ(enc.AddTask(fixtures::audioMp3()), 1);
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 2);
  EXPECT_EQ(enc.TasksCount(), 3);
  EXPECT_EQ(enc.AddInput(7, fixtures::clipMp4()), -1);
  EXPECT_EQ(enc.SetOutput(9, outFile("x.mp4"), QString()), -1);
  EXPECT_FALSE(enc.RemoveTask(3));
  // Removing a task moves the later ones up, as the callers' job lists expect.
  ASSERT_TRUE(enc.RemoveTask(1));
  EXPECT_EQ(enc.TasksCount(), 2);
  ASSERT_EQ(enc.SetOutput(1, outFile(QStringLiteral("b.mp3")), QStringLiteral("-vn -t 0.5"), 42), 1);
  EXPECT_EQ(enc.outputTag(1), 42);
  EXPECT_EQ(enc.outputFileName(1), outFile(QStringLiteral("b.mp3")));
  EXPECT_EQ(enc.outputOptions(1), QStringLiteral("-vn -t 0.5"));
  // A task without an output fails at the run; the others go on.
  enc.setPreviewBitmap(true);
  enc.setTaskPreview(1, false);
  const RunLog log = runToEnd(enc, 2);
  ASSERT_EQ(log.terminations.size(), 3u);
  std::map<int, Termination> byTask;
  for (const Termination &t : log.terminations)
    byTask[t.task] = t;
  EXPECT_TRUE(byTask[0].exception);
  EXPECT_TRUE(byTask[1].finished);
  EXPECT_EQ(log.terminations.back().task, -1);
  EXPECT_EQ(log.previews, 0); // the finished task is an audio one with previews off

  enc.ClearTasks();
  EXPECT_EQ(enc.TasksCount(), 0);
  // Normal encoders yield to the GUI thread (nice 0).
  EXPECT_EQ(FFEncoder::niceValue(3), 5);
  EXPECT_EQ(FFEncoder::niceValue(5), -10);
  enc.setThreadPriority(9);
  EXPECT_EQ(enc.ThreadPriority(), 5);
}
