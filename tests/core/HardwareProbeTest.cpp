// The hardware-encoder probe: what it asks of the encoder and when an encoder counts as usable.
#include "core/HardwareProbe.h"
#include "TestSupport.h"
#include "media/FFEncoder.h"
#include "media/FFLogger.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// An encoder that records the calls and plays back a scripted run with queued events.
class FakeEncoder : public ProbeEncoder {
public:
  // The three refusals each fail one step: AddTask and SetOutput return -1, Start returns false.
  bool refuseTask = false;
  bool refuseOutput = false;
  bool refuseStart = false;
  bool endRun = true;       // the run ends on its own
  bool taskFinished = true; // the task's termination
  bool taskException = false;
  QStringList logDuringRun; // lines the logger reports while running
  QString error = QStringLiteral("Error: cannot open the input");

  // The arguments of the latest calls. They are stored before a refusal is decided, so a refused
  // call is recorded too.
  QString input, inputOptions, output, outputOptions;
  int tasks = 0;
  int started = 0, stopped = 0, removed = 0;
  bool errorsOnly = false;

  // Returns the count before the increment, so the first task gets index 0, the index that Start
  // later reports as terminated.
  int AddTask(const QString &f, const QString &o) override {
    input = f;
    inputOptions = o;
    if (refuseTask) return -1;
    return tasks++;
  }
  // A refusal here leaves the added task in place, so the probe has to take it out itself.
  int SetOutput(int task, const QString &f, const QString &o) override {
    output = f;
    outputOptions = o;
    return refuseOutput ? -1 : task;
  }
  // The count drops on each call whatever the index, so a missing or doubled removal shows up as a
  // TasksCount other than 0.
  bool RemoveTask(int) override {
    ++removed;
    --tasks;
    return true;
  }
  // Leaves `removed` alone, which lets a test tell clearing from removing a single task.
  void ClearTasks() override { tasks = 0; }
  int TasksCount() const override { return tasks; }
  // Returns before any event is sent, so checkGPU must let the event loop run to learn the
  // outcome.
  bool Start(int maxParallel) override {
    EXPECT_EQ(maxParallel, 1);
    if (refuseStart) return false;
    ++started;
    // Events arrive later, in the order the real encoder sends them.
    QTimer::singleShot(0, this, [this] {
      for (const QString &line : logDuringRun)
        emit logLine(line);
      // With endRun false the log lines still arrive, but neither terminated signal does.
      if (!endRun) return;
      // The task's own result comes first, then index -1 for the end of the run. That second
      // signal carries finished = false even after a success, so the verdict has to come from the
      // task's signal.
      emit terminated(0, taskFinished, taskException,
                      taskFinished ? QString() : QStringLiteral("Error: failed"));
      emit terminated(-1, false, false, QString());
    });
    return true;
  }
  // Only counts: no terminated signal follows, so a probe that waited for one after stopping would
  // hang.
  void Stop() override { ++stopped; }
  QString LastErrMsg() const override { return error; }
  void setErrorsOnly(bool on) override { errorsOnly = on; }
};

} // namespace

TEST(HardwareProbe, AsksForTheScreenCaptureAndTheEncoder) {
  struct Case {
    const char *code;
    const char *options;
  };
  const Case cases[] = {
      {"h264_qsv", "-c:v h264_qsv -b:v 500k -t 0.1 -look_ahead 0 "},
      {"hevc_qsv", "-c:v hevc_qsv -b:v 500k -t 0.1"},
      {"h264_nvenc", "-c:v h264_nvenc -b:v 500k -t 0.1"},
      {"hevc_nvenc", "-c:v hevc_nvenc -b:v 500k -t 0.1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    FakeEncoder enc;
    HardwareProbe probe(enc);
    EXPECT_TRUE(probe.checkGPU(c.code, "/data/OutputVideo/temp.mp4"));
    EXPECT_EQ(enc.input, "desktop");
    EXPECT_EQ(enc.inputOptions, "-f gdigrab -s 320x240 -r 15");
    // The comparison is exact, so the trailing blank in the h264_qsv options matters.
    EXPECT_EQ(enc.outputOptions, c.options);
    EXPECT_EQ(enc.output, "/data/OutputVideo/temp.mp4");
    EXPECT_EQ(enc.started, 1);
    EXPECT_EQ(enc.TasksCount(), 0); // the encoder is left without tasks
    EXPECT_FALSE(probe.ProbeRunning);
    EXPECT_FALSE(probe.ProbeTaskPending);
  }
}

TEST(HardwareProbe, UsableOnlyWhenTheTaskSucceededAndTheLogHasNoError) {
  struct Case {
    const char *name;
    bool finished;
    bool exception;
    QStringList log;
    bool usable;
  };
  // Columns are finished, exception, log and usable. The two "error" rows differ in case:
  // lower-case "error" in a finished run still passes, while "Error" fails it although the task
  // finished.
  const Case cases[] = {
      {"clean run", true, false, {}, true},
      {"warnings only", true, false, {"[h264_nvenc] some note"}, true},
      {"lower-case error", true, false, {"[h264_nvenc] error while probing, retrying"}, true},
      {"Error in the log", true, false, {"[h264_nvenc] Error initializing output stream"}, false},
      {"task failed, quiet log", false, true, {}, false},
      {"task stopped, quiet log", false, false, {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeEncoder enc;
    enc.taskFinished = c.finished;
    enc.taskException = c.exception;
    enc.logDuringRun = c.log;
    HardwareProbe probe(enc);
    EXPECT_EQ(probe.checkGPU("h264_nvenc", "/tmp/temp.mp4"), c.usable);
    // QStringList::contains compares whole entries, so each logged line must be in Memo1 unaltered
    // and as its own entry.
    for (const QString &line : c.log)
      EXPECT_TRUE(probe.Memo1.contains(line)) << qPrintable(line);
  }
}

TEST(HardwareProbe, RefusalsLeaveTheOpenErrorInTheLog) {
  struct Case {
    const char *name;
    bool refuseTask, refuseOutput, refuseStart;
    int removed;
  };
  // The last column counts RemoveTask calls. A refused input leaves no task to remove, and a
  // refused output needs one removal. After a refused start the count is 0, yet TasksCount must be
  // 0 too, so the task has to go through ClearTasks.
  const Case cases[] = {
      {"input refused", true, false, false, 0},
      {"output refused", false, true, false, 1},
      {"start refused", false, false, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeEncoder enc;
    enc.refuseTask = c.refuseTask;
    enc.refuseOutput = c.refuseOutput;
    enc.refuseStart = c.refuseStart;
    enc.error = "Unknown input format 'gdigrab'";
    HardwareProbe probe(enc);
    EXPECT_FALSE(probe.checkGPU("hevc_qsv", "/tmp/temp.mp4"));
    // The whole log is compared: the error text from LastErrMsg with one empty entry before and
    // after it.
    EXPECT_EQ(probe.Memo1, QStringList({"", "***File open error: Unknown input format 'gdigrab'", ""}));
    EXPECT_EQ(enc.removed, c.removed);
    EXPECT_EQ(enc.TasksCount(), 0);
    EXPECT_FALSE(probe.ProbeRunning);
  }
}

TEST(HardwareProbe, ARunThatNeverEndsIsStoppedAndFails) {
  FakeEncoder enc;
  enc.endRun = false;
  HardwareProbe probe(enc);
  // Short, to keep the test fast; the 5000 ms bound below leaves ample room for a slow machine.
  probe.timeoutMs = 50;
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(probe.checkGPU("h264_qsv", "/tmp/temp.mp4"));
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_GE(enc.stopped, 1);
  EXPECT_FALSE(probe.ProbeRunning);
  EXPECT_FALSE(probe.ProbeTaskPending);
}

TEST(HardwareProbe, LinesLoggedBeforeTheProbeAreNotCounted) {
  FakeEncoder enc;
  HardwareProbe probe(enc);
  // A line queued before the probe starts (e.g. a previous probe's refusal).
  QTimer::singleShot(0, &enc, [&enc] { emit enc.logLine("Error: stale"); });
  // Nothing runs the event loop before this call, so the stale line is delivered inside checkGPU.
  // If it were counted, its "Error" would turn this clean run into a failure.
  EXPECT_TRUE(probe.checkGPU("hevc_nvenc", "/tmp/temp.mp4"));
  EXPECT_FALSE(probe.Memo1.contains("Error: stale"));
}

TEST(HardwareProbe, RealEncoderWithTheCaptureSource) {
  // Declared first and so destroyed last: the directory is deleted only after the encoder that
  // writes into it is gone.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  media::FFEncoder encoder;
  media::FFLogger logger;
  FFEncoderProbe enc(encoder, logger);
  enc.setErrorsOnly(true);
  HardwareProbe probe(enc);

  // A software encoder passes the same test the hardware ones get: the capture input really runs.
  const QString out = dir.filePath("temp.mp4");
  EXPECT_TRUE(probe.checkGPU("libx264", out)) << qPrintable(probe.Memo1.join('\n'));
  QProcess ffprobe;
  // csv=p=0 leaves out the section name, so the output is one line of bare values. The ffprobe
  // program must be on the search path.
  ffprobe.start("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                            "stream=codec_name,width,height,r_frame_rate", "-of", "csv=p=0", out});
  ASSERT_TRUE(ffprobe.waitForFinished(30000));
  // Size and rate match the capture options 320x240 and 15, which shows that the file came from
  // the capture input.
  EXPECT_EQ(QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed(), "h264,320,240,15/1");
  EXPECT_EQ(encoder.TasksCount(), 0);
  // A second probe replaces the scratch file.
  EXPECT_TRUE(probe.checkGPU("libx264", out)) << qPrintable(probe.Memo1.join('\n'));

  // An encoder that does not exist is refused.
  EXPECT_FALSE(probe.checkGPU("no_such_encoder", out));
  // The refusal must leave some explanation in the log; its wording is not fixed here.
  EXPECT_FALSE(probe.Memo1.isEmpty());
  EXPECT_EQ(encoder.TasksCount(), 0);
  EXPECT_FALSE(encoder.isWorking());
}

TEST(HardwareProbe, ProgramEncoderWithoutTheHardwareFailsQuickly) {
  QTemporaryDir dir;
  media::FFEncoder encoder;
  media::FFLogger logger;
  FFEncoderProbe enc(encoder, logger);
  HardwareProbe probe(enc);
  // One clock covers all four probes, so the 20000 ms limit allows about 5 seconds each on
  // average.
  QElapsedTimer clock;
  clock.start();
  // Only a machine with a GPU device could pass a probe.
  const bool gpu = QFileInfo::exists("/dev/nvidia0") || QFileInfo::exists("/dev/dri/renderD128");
  for (const char *code : {"h264_qsv", "hevc_qsv", "h264_nvenc", "hevc_nvenc"}) {
    const bool usable = probe.checkGPU(code, dir.filePath("temp.mp4"));
    // With a device present either result is accepted, since the GPU may support only some of
    // these encoders; the time limit and the empty task list are still checked.
    if (!gpu) {
      EXPECT_FALSE(usable) << code;
      // The entries are joined first so that "Error" is found anywhere inside a line, not just as
      // a whole entry.
      EXPECT_TRUE(probe.Memo1.join('\n').contains("Error")) << code;
    }
  }
  EXPECT_LT(clock.elapsed(), 20000);
  EXPECT_EQ(encoder.TasksCount(), 0);
}
