// The screen-capture input: a black source of the asked size and rate that only "desktop" opens.
#include "EncoderSupport.h"
#include "MediaFixtures.h"
#include "media/FFEncoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace media;
using namespace enctest;

namespace {

// Succeeds when the folder is already there, so every test can call it without caring which runs
// first.
QString captureFolder() {
  const QString path = fixtures::dir() + QStringLiteral("/capture");
  QDir().mkpath(path);
  return path;
}

// Deletes what an earlier run left under this name. Without that, a later check that the file
// exists, or does not, could be answered by an old result.
QString outFile(const QString &name) {
  const QString path = captureFolder() + u'/' + name;
  QFile::remove(path);
  return path;
}

// Turns a ratio text into a number: "30000/1001" gives about 29.97. Text without exactly one
// slash, or with a zero denominator, gives 0, which then fails the comparison with the asked rate.
double rateOf(const QString &text) {
  const QStringList p = text.split(u'/');
  return p.size() == 2 && p[1].toDouble() != 0 ? p[0].toDouble() / p[1].toDouble() : 0;
}

// Looks for the NVIDIA device node and the first DRM render node; either one is enough to count as
// a GPU.
bool gpuPresent() {
  return QFileInfo::exists(QStringLiteral("/dev/nvidia0")) ||
         QFileInfo::exists(QStringLiteral("/dev/dri/renderD128"));
}

} // namespace

TEST(ScreenCapture, GivesBlackFramesOfTheAskedSizeAndRate) {
  struct Case {
    const char *input;
    int width, height;
    double rate;
    const char *output;
    int frames; // frames written for the output's -t
  };
  // The rows mix both spellings of size and rate, a named size (qcif is 176x144) and a fractional
  // rate. The frame count is the number of frame times before the end of -t: at 15 fps they are 0,
  // 0.067 and 0.133 s, so 0.1 s holds two; at 30000/1001 the thirtieth frame starts at 0.968 s and
  // still fits into one second.
  const Case cases[] = {
      {"-f gdigrab -s 320x240 -r 15", 320, 240, 15, "-c:v libx264 -b:v 500k -t 0.1", 2},
      {"-f gdigrab -video_size 176x144 -framerate 10", 176, 144, 10, "-c:v libx264 -t 0.5", 5},
      {"-f gdigrab -framerate 30000/1001 -video_size 64x48", 64, 48, 30000.0 / 1001, "-c:v mpeg4 -t 1", 30},
      {"-f gdigrab -s qcif -r 25", 176, 144, 25, "-c:v libx264 -t 0.2", 5},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    // Keeps hook calls from changing the three values below at the same time. All of these are
    // declared before the encoder, so they outlive it and the hook's references stay valid.
    std::mutex m;
    QSize hookedSize;
    int hooked = 0;
    bool allBlack = true;
    FFEncoder enc;
    enc.setVideoInputHook([&](int, QImage &frame, qint64) {
      std::lock_guard<std::mutex> lock(m);
      hookedSize = frame.size();
      ++hooked;
      // Samples a grid instead of every pixel: 320x240 gives 35 rows of 64 points. A gray value up
      // to 2 still counts as black, which leaves room for rounding in a color conversion.
      for (int y = 0; y < frame.height(); y += 7)
        for (int x = 0; x < frame.width(); x += 5)
          if (qGray(frame.pixel(x, y)) > 2) allBlack = false;
    });
    const QString out = outFile(QStringLiteral("capture%1.mp4").arg(n++));
    const int task = enc.AddTask(QStringLiteral("desktop"), QString::fromLatin1(c.input));
    ASSERT_EQ(task, 0) << enc.LastErrMsg().toStdString();
    ASSERT_EQ(enc.SetOutput(task, out, QString::fromLatin1(c.output), 0, true), 0)
        << enc.LastErrMsg().toStdString();
    const RunLog log = runToEnd(enc, 1, 60000);
    ASSERT_FALSE(log.timedOut);
    // One task gives two reports: its own, which comes first, and one for the end of the whole
    // run.
    ASSERT_EQ(log.terminations.size(), 2u);
    EXPECT_TRUE(log.terminations[0].finished) << log.terminations[0].message.toStdString();
    EXPECT_FALSE(log.terminations[0].exception);

    const QJsonArray streams = probeStreams(out);
    ASSERT_EQ(streams.size(), 1);
    const QJsonObject v = streams[0].toObject();
    EXPECT_EQ(v.value("codec_type").toString(), "video");
    EXPECT_EQ(v.value("width").toInt(), c.width);
    EXPECT_EQ(v.value("height").toInt(), c.height);
    EXPECT_NEAR(rateOf(v.value("r_frame_rate").toString()), c.rate, 0.01);
    // ffprobe writes this count as text, so it goes through toString(); toInt() directly on a JSON
    // string would give 0.
    EXPECT_EQ(v.value("nb_read_frames").toString().toInt(), c.frames);
    EXPECT_EQ(hookedSize, QSize(c.width, c.height));
    // Only a lower bound, since the source may deliver frames that the output's -t then cuts off.
    // It also gives the next check its meaning: allBlack starts as true and would stay so if the
    // hook never ran.
    EXPECT_GE(hooked, c.frames);
    EXPECT_TRUE(allBlack);
  }
}

// Each row must be refused by AddTask itself, before there is an output. The name is matched
// exactly: neither another case nor a trailing space is forgiven.
TEST(ScreenCapture, OnlyTheDesktopWithGoodValuesIsAccepted) {
  struct Case {
    const char *name; // input name, "<clip>" for a real media file
    const char *options;
  };
  const Case cases[] = {
      {"Desktop", "-f gdigrab -s 320x240 -r 15"},
      {"desktop ", "-f gdigrab -s 320x240 -r 15"},
      {"title=Calculator", "-f gdigrab"},
      {"/dev/zero", "-f gdigrab -s 320x240"},
      {"<clip>", "-f gdigrab"},
      {"desktop", ""},                                  // a file of that name, which does not exist
      {"desktop", "-f rawvideo -s 320x240 -r 15"},      // other formats read files only
      {"desktop", "-f gdigrab -s 0x240 -r 15"},         // bad size
      {"desktop", "-f gdigrab -s 100000x100000 -r 15"}, // absurd size
      {"desktop", "-f gdigrab -video_size wide -r 15"}, // not a size
      {"desktop", "-f gdigrab -s 320x240 -framerate 0"},
      {"desktop", "-f gdigrab -s 320x240 -framerate -5"},
      {"desktop", "-f gdigrab -s 320x240 -framerate 100000"},
  };
  // The current folder belongs to the whole process, so it is put back after the loop. The checks
  // in the loop are all EXPECT, which do not leave the test early and skip that step.
  const QString oldCurrent = QDir::currentPath();
  QDir::setCurrent(captureFolder()); // "desktop" as a plain file name is looked for here
  for (const Case &c : cases) {
    // The clip's path is known only at run time, hence the placeholder. Being a real file, it
    // shows that the refusal does not come from a missing input.
    const QString name = QString::fromLatin1(c.name) == QLatin1String("<clip>") ? fixtures::clipMp4()
                                                                                : QString::fromLatin1(c.name);
    SCOPED_TRACE(std::string(c.name) + " / " + c.options);
    // A new encoder for each row, so the error text and the task count cannot stem from the row
    // before.
    FFEncoder enc;
    EXPECT_EQ(enc.AddTask(name, QString::fromLatin1(c.options)), -1);
    EXPECT_TRUE(enc.LastErrMsg().contains(QLatin1String("Error"))) << enc.LastErrMsg().toStdString();
    EXPECT_EQ(enc.TasksCount(), 0);
  }
  QDir::setCurrent(oldCurrent);
}

// A missing device may show at two points: SetOutput refuses the encoder, or the task starts and
// then fails. Both ways must give an error text, end in time and leave no file.
TEST(ScreenCapture, HardwareEncodersFailCleanlyWithoutTheDevice) {
  if (gpuPresent()) GTEST_SKIP() << "a GPU device is present";
  for (const char *code : {"h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv"}) {
    SCOPED_TRACE(code);
    const QString out = outFile(QStringLiteral("%1.mp4").arg(code));
    FFEncoder enc;
    const int task = enc.AddTask(QStringLiteral("desktop"), QStringLiteral("-f gdigrab -s 320x240 -r 15"));
    ASSERT_EQ(task, 0) << enc.LastErrMsg().toStdString();
    // Started before SetOutput, so the limit below covers the time spent there as well as the run.
    QElapsedTimer clock;
    clock.start();
    if (enc.SetOutput(task, out, QStringLiteral("-c:v %1 -b:v 500k -t 0.1").arg(code)) < 0) {
      // An encoder this FFmpeg lacks is refused at once.
      EXPECT_TRUE(enc.LastErrMsg().contains(QLatin1String("Error"))) << enc.LastErrMsg().toStdString();
    } else {
      const RunLog log = runToEnd(enc, 1, 30000);
      EXPECT_FALSE(log.timedOut);
      ASSERT_EQ(log.terminations.size(), 2u);
      EXPECT_FALSE(log.terminations[0].finished);
      EXPECT_TRUE(log.terminations[0].message.contains(QLatin1String("Error")))
          << log.terminations[0].message.toStdString();
    }
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_FALSE(QFileInfo::exists(out));
  }
}

// The output has no -t, so nothing but Stop ends this task.
TEST(ScreenCapture, RunsLikeALiveSourceUntilStopped) {
  const QString out = outFile(QStringLiteral("endless.mkv"));
  FFEncoder enc;
  const int task = enc.AddTask(QStringLiteral("desktop"), QStringLiteral("-f gdigrab -s 64x48 -r 25"));
  ASSERT_EQ(task, 0) << enc.LastErrMsg().toStdString();
  ASSERT_EQ(enc.SetOutput(task, out, QStringLiteral("-c:v mpeg4")), 0) << enc.LastErrMsg().toStdString();
  std::atomic<qint64> written{0};
  QObject::connect(&enc, &FFEncoder::progress, &enc,
                   [&](int, qint64 current, qint64, double) { written = current; });
  // Stop once the source has given more than any file of its own could hold.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &enc, [&] {
    // The value stays above the limit once it is passed, so further ticks may call Stop again
    // until the run has ended.
    if (written > 3000000) enc.Stop();
  });
  poll.start(20);
  const RunLog log = runToEnd(enc, 1, 60000);
  EXPECT_FALSE(log.timedOut);
  ASSERT_EQ(log.terminations.size(), 2u);
  // Neither finished nor exception is how a stopped task differs from a complete one and from a
  // failed one.
  EXPECT_FALSE(log.terminations[0].finished);
  EXPECT_FALSE(log.terminations[0].exception);
  EXPECT_GT(written.load(), 3000000);
  EXPECT_FALSE(QFileInfo::exists(out));
}
