/*
 * Checks how a conversion run turns encoder reports into task states, calls on the windows,
 * renamed files and thumbnails. The pure rules come first, as tables of inputs and results. Then
 * runs are started with follow() and fed by hand through onProgress, onPreview, tick and
 * onTerminated, where job index -1 ends the whole run. The last group uses start() and converts
 * tiny clips for real, then probes the files written. A recording host keeps the order of the
 * calls it gets, and a scoped prompt collects the message texts.
 */
#include "core/ConversionRun.h"

#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "HeldHook.h"
#include "ProbeFixtures.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "media/FFEncoder.h"
#include "model/TaskList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using testsupport::ScopedPrompt;

namespace {

// A host that records what the run asks of the windows.
struct RecordingHost : ConversionHost {
  // Holds the calls in order of arrival, so tests can compare positions as well as presence. The
  // two const queries at the end are not recorded.
  QStringList calls;
  QString notice;
  // These two are the prepared answers to the queries below: the first makes the run ask before it
  // opens the output, the second adds the GPU advice to a failure message.
  bool askTips = false;
  bool hint = false;
  void showRunning() override { calls << "running"; }
  void runEnded() override { calls << "ended"; }
  void outputFinished(const QString &file) override { calls << "upload " + QFileInfo(file).fileName(); }
  void uploadOutputs() override { calls << "upload all"; }
  void playCompletionSound() override { calls << "sound"; }
  void closeSoon() override { calls << "close"; }
  void powerOff(bool reboot) override { calls << (reboot ? "restart" : "shutdown"); }
  void showEndNotice(const QString &text) override {
    calls << "notice";
    notice = text;
  }
  void openOutput(const QString &lastFile) override { calls << "open " + QFileInfo(lastFile).fileName(); }
  bool endTipsAsk() const override { return askTips; }
  bool gpuHint() const override { return hint; }
};

// The path need not exist, because runs started with follow() are fed reports and never open the
// source.
PDVDItem plainTask(const QString &name) {
  auto t = std::make_shared<TDVDItem>();
  t->check = true;
  t->S_file = "/nowhere/" + name;
  t->OUTPUT = name;
  return t;
}

} // namespace

// The list choice is only a wish. It is lowered to 2 for H.264 and H.265 encoders, for MP4 without
// a named encoder, without a first job, or with too many threads, but a choice already below 2 is
// kept.
TEST(ConversionLimits, BatchSizeTable) {
  struct Case {
    // Most rows use 0 threads to keep the thread limit out of play. That limit compares the total
    // with twice the processors: with 8 of them, 16 passes and 17 does not.
    int combo, threads, cpus;
    bool first;
    QStringList opts;
    QString lastEnc, lastFourCC;
    int want;
  } cases[] = {
      {0, 0, 8, true, {"-c:v", "mpeg4"}, "mpeg4", "AVI", 10},    // "オート" is 10
      {0, 0, 8, true, {"-c:v", "libx264"}, "h264", "MP4", 2},    // software H.264
      {0, 0, 8, true, {"-c:v", "libx265"}, "h265", "MKV", 2},    // software H.265
      {0, 0, 8, true, {"-c:v", "h264_nvenc"}, "h264", "MP4", 2}, // hardware H.264
      {1, 0, 8, true, {"-c:v", "libx264"}, "h264", "MP4", 1},    // a choice of 1 stays 1
      {3, 0, 8, true, {"-vcodec", "mpeg4"}, "mpeg4", "AVI", 3},  // the list's own value
      {5, 17, 8, true, {"-c:v", "mpeg4"}, "mpeg4", "AVI", 2},    // threads above twice the processors
      {5, 16, 8, true, {"-c:v", "mpeg4"}, "mpeg4", "AVI", 5},    // exactly twice is allowed
      {4, 0, 8, false, {}, "mpeg4", "AVI", 2},                   // no first job
      {4, 0, 8, true, {"-c:v", "mpeg4"}, "", "MP4", 2},          // MP4 with the muxer's encoder
      {4, 0, 8, true, {"-i", "x264.mp4", "-c:v", "mpeg4"}, "", "AVI", 4},   // a file name never limits
      {0, 0, 8, true, {"-c:v", "libx264", "-c:v", "mpeg4"}, "", "AVI", 10}, // the last encoder wins
  };
  for (const Case &c : cases) {
    BatchInputs in;
    in.comboIndex = c.combo;
    in.threadTotal = c.threads;
    in.cpuCount = c.cpus;
    in.hasFirstJob = c.first;
    in.firstJobOptions = c.opts;
    in.lastVideoEncoder = c.lastEnc;
    in.lastFourCC = c.lastFourCC;
    EXPECT_EQ(BatchSize(in), c.want) << qPrintable(c.opts.join(' ')) << " combo " << c.combo;
  }
  // The smaller of the two numbers counts, and the result is at least 1, so a run can always
  // advance.
  EXPECT_EQ(ParallelTasks(3, 10), 3);
  EXPECT_EQ(ParallelTasks(3, 2), 2);
  EXPECT_EQ(ParallelTasks(0, 2), 1);
}

TEST(ConversionTexts, ProgressSplitAndRemainingTime) {
  // A total of 0 is what a job reports before its length is known to anyone, so it must give 0
  // instead of a division by zero.
  EXPECT_EQ(SplitProgress(0, 0).percent, 0);
  // 1234 of 10000 is 12.34 %: whole part 12, first decimal 3, the rest cut off and not rounded.
  EXPECT_EQ(SplitProgress(1234, 10000).percent, 12);
  EXPECT_EQ(SplitProgress(1234, 10000).tenth, 3);
  EXPECT_EQ(SplitProgress(10000, 10000).percent, 100);
  EXPECT_EQ(SplitProgress(20000, 10000).percent, 100); // an overshoot is clamped

  struct Case {
    int progress;
    // Microseconds spent so far. The estimate is elapsed x (100 - progress) / progress: 3 s at 25
    // % gives 3 x 75 / 25 = 9 s. Progress 0 is taken as 1, so 1 s gives 99 s, shown as 00:01:39.
    int64_t elapsed;
    const char *want;
  } cases[] = {
      {50, 10000000, "00:00:10"},     // half done after 10 s: 10 s left
      {25, 3000000, "00:00:09"},      // 3 s for a quarter: 9 s left
      {0, 1000000, "00:01:39"},       // below 1 counts as 1
      {99, 1500000, "00:00:00"},      // 15 ms left: the milliseconds are cut off
      {1, 900000000, "24h+"},         // 99 x 900 s is more than a day
      {10, -1000000, "Analyzing..."}, // a negative estimate
      {30, 1234567, "00:00:02"},      // 2.880 s: ".880" removed
  };
  for (const Case &c : cases)
    EXPECT_EQ(RemainingTime(c.progress, c.elapsed), QString::fromUtf8(c.want))
        << c.progress << " " << c.elapsed;
  EXPECT_EQ(RemainingTimeText(50, 10000000), QStringLiteral("残り時間: 00:00:10"));
}

TEST(ConversionCompletion, ActionsAndNoticeTexts) {
  using A = CompletionAction;
  // The arguments are the completion choice, whether the run was cancelled, and how many tasks
  // succeeded. A cancel or a count of 0 overrides the choice, so a failed batch cannot shut the
  // machine down.
  EXPECT_EQ(DecideCompletion(0, false, 3), A::None);
  EXPECT_EQ(DecideCompletion(1, false, 3), A::Close);
  EXPECT_EQ(DecideCompletion(2, false, 3), A::EndNotice);
  EXPECT_EQ(DecideCompletion(3, false, 3), A::OpenAndClose);
  EXPECT_EQ(DecideCompletion(4, false, 3), A::Restart);
  EXPECT_EQ(DecideCompletion(5, false, 3), A::ShutDown);
  EXPECT_EQ(DecideCompletion(5, true, 3), A::None);  // cancelled
  EXPECT_EQ(DecideCompletion(4, false, 0), A::None); // nothing succeeded
  EXPECT_EQ(EndNoticeCountText(false, 0), QString());
  // The count of one has its own text without a space after the number, so the two wordings must
  // be compared separately.
  EXPECT_EQ(EndNoticeCountText(false, 1), QStringLiteral("1タスクが終了しました。"));
  EXPECT_EQ(EndNoticeCountText(false, 3), QStringLiteral("3 タスクが終了しました。"));
  EXPECT_EQ(EndNoticeCountText(true, 3), QStringLiteral("タスクはマージしました!"));
}

TEST(ConversionRenames, RingtoneAndAudiobookMoves) {
  QTemporaryDir dir;
  const QString d = dir.path() + '/';
  // Each file holds its own name as content, which gives the moved file bytes to check.
  auto write = [&](const QString &name) {
    QFile f(d + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(name.toUtf8());
  };
  write("song.m4r.m4a");
  // The encoder wrote under a double extension; finishing drops the trailing .m4a and leaves the
  // extension the user asked for.
  RenameResult r = FinishRename(d + "song.m4r.m4a");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.file, d + "song.m4r");
  EXPECT_FALSE(QFile::exists(d + "song.m4r.m4a"));

  // The name is taken: a random suffix, and the first file is left alone.
  write("song.m4r.m4a");
  r = FinishRename(d + "song.m4r.m4a");
  EXPECT_TRUE(r.ok);
  // The suffix is random, so only the start and the end of the name can be checked.
  EXPECT_TRUE(r.file.startsWith(d + "song_") && r.file.endsWith(".m4r")) << qPrintable(r.file);
  EXPECT_TRUE(QFile::exists(r.file));
  QFile first(d + "song.m4r");
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  EXPECT_EQ(first.readAll(), QByteArray("song.m4r.m4a"));

  write("book.m4b.m4a");
  EXPECT_EQ(FinishRename(d + "book.m4b.m4a").file, d + "book.m4b");
  write("plain.m4a");
  // A plain .m4a has no inner extension to restore, so the file keeps its name and the call
  // returns it unchanged.
  EXPECT_EQ(FinishRename(d + "plain.m4a").file, d + "plain.m4a");
  EXPECT_TRUE(QFile::exists(d + "plain.m4a"));

  // A file that cannot be moved is reported, not passed off as renamed.
  r = FinishRename(d + "gone.m4r.m4a");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
}

// The states of a run, driven through the encoder's reports.
TEST(ConversionStates, ProgressFinishStopAndFailure) {
  ScopedPrompt prompt(Prompt::Answer{2, false, {}});
  ::TaskList list;
  for (const char *n : {"a", "b", "c", "d"})
    list.append(plainTask(n));
  media::FFEncoder encoder;
  RecordingHost host;
  // Declared after the list, encoder and host it works on, so that it is destroyed before them.
  ConversionRun run(list, encoder, host);
  RunSettings settings;
  // Choice 2 is the end notice, whose text is checked at the end.
  settings.completionIndex = 2;
  settings.sound = true;
  EncodeJobList jobs(4);
  // Reports carry a job index; TaskIndex leads from the job to the row of the list that shows it.
  for (int i = 0; i < 4; ++i)
    jobs[i].TaskIndex = i;
  run.follow(jobs, {list.at(0), list.at(1), list.at(2), list.at(3)}, settings);

  // With no progress reported there is nothing to estimate from, so the row shows the waiting
  // text.
  run.tick();
  EXPECT_EQ(list.at(0)->TimeString, QStringLiteral("お待ちください"));
  // 99.9 % and then a report of 100 % before the end: 99.9 both times, never back to 99.0.
  run.onProgress(0, 999, 1000, 25);
  EXPECT_EQ(list.at(0)->Progress, 99);
  EXPECT_EQ(list.at(0)->_converter, "9");
  run.onProgress(0, 1000, 1000, 25);
  EXPECT_EQ(list.at(0)->Progress, 99);
  EXPECT_EQ(list.at(0)->_converter, "9");
  run.onProgress(1, 500, 1000, 25);
  EXPECT_EQ(list.at(1)->Progress, 50);
  EXPECT_EQ(list.at(1)->_converter, "0");
  EXPECT_TRUE(host.calls.contains("running"));
  run.tick();
  // A tick adds one second. The earlier tick did not count for this task because it had no
  // progress then, so after two ticks it has 1 s, and half done leaves 1 s.
  EXPECT_EQ(list.at(1)->Etime, 1000000);
  EXPECT_EQ(list.at(1)->TimeString, QStringLiteral("残り時間: 00:00:01"));

  // The two flags after the job index are success and failure. Both false means stopped, which
  // resets the progress but raises no message.
  run.onTerminated(0, true, false, {});
  EXPECT_TRUE(list.at(0)->done);
  EXPECT_EQ(list.at(0)->Progress, 100);
  EXPECT_EQ(run.jobs()[0].State, JobState::Finished);
  run.onTerminated(1, false, false, {}); // stopped
  EXPECT_EQ(run.jobs()[1].State, JobState::Stopped);
  EXPECT_FALSE(list.at(1)->done);
  EXPECT_EQ(list.at(1)->Progress, 0);
  run.onTerminated(2, false, true, "Error: broken"); // failed
  EXPECT_EQ(run.jobs()[2].State, JobState::Failed);
  EXPECT_FALSE(list.at(2)->done);
  EXPECT_EQ(list.at(2)->Progress, 0);
  EXPECT_EQ(list.at(2)->TimeString, QString());
  ASSERT_FALSE(prompt.get()->texts().isEmpty());
  EXPECT_TRUE(prompt.get()->texts().last().startsWith("Title "));
  EXPECT_TRUE(prompt.get()->texts().last().endsWith(
      QStringLiteral("\r\r 変換できません。「OK」をクリックして、継続してください。")));
  // A later tick leaves ended tasks alone.
  run.tick();
  EXPECT_EQ(list.at(2)->TimeString, QString());
  EXPECT_EQ(list.at(3)->TimeString, QStringLiteral("お待ちください"));
  run.onTerminated(3, true, false, {});
  // The sound belongs to each finished job and not to the run: jobs 0 and 3 play it, the stopped
  // and the failed one do not. Checked before the run ends to show that.
  EXPECT_EQ(host.calls.count("sound"), 2);

  // The only report that ends the run; until it comes, run.running() stays true even though all
  // four jobs are over.
  run.onTerminated(-1, false, false, {});
  EXPECT_FALSE(run.running());
  EXPECT_EQ(run.succeeded(), 2);
  // The automatic upload comes after the window is back and before the completion action.
  ASSERT_TRUE(host.calls.contains("upload all"));
  EXPECT_GT(host.calls.indexOf("upload all"), host.calls.indexOf("ended"));
  EXPECT_LT(host.calls.indexOf("upload all"), host.calls.indexOf("notice"));
  // Only the two finished tasks are counted.
  EXPECT_EQ(
      host.notice,
      QStringLiteral(
          "2 "
          "タスクが終了しました。\r「保存先を開く」をクリックして、変換されたファイルを確認してください。"));
}

// The chosen action is shutting down, and the only job fails. The run must still give the window
// back, but leave the machine on.
TEST(ConversionStates, NothingSucceededRunsNoAction) {
  ScopedPrompt prompt(Prompt::Answer{2, false, {}});
  ::TaskList list;
  list.append(plainTask("a"));
  media::FFEncoder encoder;
  RecordingHost host;
  host.hint = true;
  ConversionRun run(list, encoder, host);
  RunSettings settings;
  settings.completionIndex = 5;
  run.follow(EncodeJobList(1), {list.at(0)}, settings);
  run.onTerminated(0, false, true, "Error");
  // The advice about GPU acceleration is in the failure text because the host's hint is on.
  EXPECT_TRUE(prompt.get()->texts().last().contains(QStringLiteral("GPUアクセラレーション")));
  run.onTerminated(-1, false, false, {});
  EXPECT_TRUE(run.lastOutputFile().isEmpty());
  EXPECT_FALSE(host.calls.contains("shutdown"));
  EXPECT_TRUE(host.calls.contains("ended"));
}

// With the tips question on, the run asks through the prompt whether to open the folder, and the
// prepared answer opens it once.
TEST(ConversionStates, EndTipsAskBeforeOpening) {
  ScopedPrompt prompt(Prompt::Answer{2, false, {}});
  ::TaskList list;
  list.append(plainTask("a"));
  media::FFEncoder encoder;
  RecordingHost host;
  host.askTips = true;
  ConversionRun run(list, encoder, host);
  RunSettings settings;
  settings.completionIndex = 2;
  run.follow(EncodeJobList(1), {list.at(0)}, settings);
  run.onTerminated(0, true, false, {});
  run.onTerminated(-1, false, false, {});
  ASSERT_FALSE(prompt.get()->texts().isEmpty());
  EXPECT_EQ(prompt.get()->texts().last(),
            QStringLiteral("1タスクが終了しました。\r出力フォルダを開きますか?"));
  EXPECT_EQ(host.calls.filter("open").size(), 1);
}

using testsupport::waitFor;

// Row thumbnails: a picture of the thumbnail size is swapped in at once; any other is scaled off
// the GUI thread and swapped in from the event loop; at most one per 5 s.
TEST(ConversionPreview, ThumbnailsAreSwappedInReadyOrScaledElsewhere) {
  // Whether a picture can be used at once depends on its size alone: the RGB32 one is only
  // converted to RGB888, which is done in the call.
  struct Case {
    QSize size;
    QImage::Format format;
    QColor colour;
    bool atOnce;
  } cases[] = {
      {QSize(130, 100), QImage::Format_RGB888, QColor(200, 30, 40), true},
      {QSize(130, 100), QImage::Format_RGB32, QColor(20, 180, 40), true},
      {QSize(1280, 720), QImage::Format_RGB888, QColor(30, 60, 220), false},
      {QSize(64, 48), QImage::Format_ARGB32, QColor(250, 250, 10), false},
  };
  ASSERT_EQ(ConversionRun::ThumbnailSize, QSize(130, 100));
  for (const Case &c : cases) {
    ::TaskList list;
    list.append(plainTask("a"));
    media::FFEncoder encoder;
    RecordingHost host;
    ConversionRun run(list, encoder, host);
    run.follow(EncodeJobList(1), {list.at(0)}, RunSettings());
    int ready = 0;
    QObject::connect(&run, &ConversionRun::thumbnailReady, [&](int task) {
      EXPECT_EQ(task, 0);
      ++ready;
    });
    QImage picture(c.size, c.format);
    picture.fill(c.colour);
    run.onPreview(0, picture);
    // Tested before the event loop turns, so a picture that needs scaling cannot have arrived yet.
    EXPECT_EQ(!list.at(0)->ico.isNull(), c.atOnce) << c.size.width();
    ASSERT_TRUE(waitFor([&] { return ready == 1; })) << c.size.width();
    const QImage &ico = list.at(0)->ico;
    EXPECT_EQ(ico.size(), ConversionRun::ThumbnailSize);
    EXPECT_EQ(ico.format(), QImage::Format_RGB888);
    // Opposite corners both have the picture's colour, so the scaling fills the whole 130 x 100
    // area. A 1280 x 720 source gets no bars although its shape differs.
    EXPECT_EQ(ico.pixelColor(0, 0), c.colour) << c.size.width();
    EXPECT_EQ(ico.pixelColor(129, 99), c.colour) << c.size.width();

    // Within 5 s a second picture is ignored, whatever its size.
    QImage other(c.size, c.format);
    other.fill(Qt::black);
    run.onPreview(0, other);
    // The order matters: wait for the pool to finish any scaling, then turn the event loop again
    // so that a result it posted would be delivered. Without that last pass a wrongly accepted
    // picture would go unseen.
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(list.at(0)->ico.pixelColor(60, 50), c.colour);
  }
}

// A scaled picture comes back later than the request, and by then the run may have ended, been
// replaced or been destroyed. In all three cases the late result has to be thrown away.
TEST(ConversionPreview, AThumbnailScaledAfterTheRunEndedIsDropped) {
  ::TaskList list;
  list.append(plainTask("a"));
  EncodeJobList jobs(2);
  // Two jobs with two tasks, so that a thumbnail for the merge part would show up in the second
  // row.
  jobs[1].IsMergePart = true;
  list.append(plainTask("b"));
  media::FFEncoder encoder;
  RecordingHost host;
  ConversionRun run(list, encoder, host);
  run.follow(jobs, {list.at(0), list.at(1)}, RunSettings());
  int ready = 0;
  QObject::connect(&run, &ConversionRun::thumbnailReady, [&] { ++ready; });
  QImage big(1280, 720, QImage::Format_RGB888);
  big.fill(Qt::red);
  run.onPreview(1, big); // merge parts get no thumbnail
  run.onPreview(0, big);
  // No events are processed between the preview and this end, so the scaled result must still be
  // waiting, however quick the worker is.
  run.onTerminated(-1, false, false, {}); // before the scaled picture can come back
  QThreadPool::globalInstance()->waitForDone(5000);
  QCoreApplication::processEvents();
  EXPECT_EQ(ready, 0);
  EXPECT_TRUE(list.at(0)->ico.isNull());
  EXPECT_TRUE(list.at(1)->ico.isNull());

  // Nor does one reach a later run, or a run that is gone.
  run.follow(EncodeJobList(1), {list.at(0)}, RunSettings());
  run.onPreview(0, big);
  // The same object follows the same task anew, so a check on running() alone would let the old
  // picture in; the result has to be tied to the run that asked for it.
  run.follow(EncodeJobList(1), {list.at(0)}, RunSettings());
  QThreadPool::globalInstance()->waitForDone(5000);
  QCoreApplication::processEvents();
  EXPECT_EQ(ready, 0);
  EXPECT_TRUE(list.at(0)->ico.isNull());
  auto gone = std::make_unique<ConversionRun>(list, encoder, host);
  gone->follow(EncodeJobList(1), {list.at(0)}, RunSettings());
  gone->onPreview(0, big);
  // The worker may still be scaling when its owner goes. Its result must reach neither the freed
  // object nor the list.
  gone.reset();
  QThreadPool::globalInstance()->waitForDone(5000);
  QCoreApplication::processEvents();
  EXPECT_TRUE(list.at(0)->ico.isNull());
}

// Real runs through the encoder on tiny clips.
class ConversionRunReal : public ::testing::Test {
protected:
  // Declared first and so destroyed last: the encoder is gone before the folder with its files is
  // removed.
  QTemporaryDir out;
  ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  ::TaskList list;
  media::FFEncoder encoder;
  RecordingHost host;

  // Outputs and work data both go below the temporary folder, and completion choice 2 leaves a
  // notice text the tests can read.
  RunSettings settings() {
    RunSettings s;
    s.options.outputFolder = out.path() + '/';
    s.options.dataFolder = out.path() + "/data/";
    s.completionIndex = 2;
    return s;
  }
  // The run advances through events on this thread, so the wait has to process them and cannot
  // just sleep. Returns false when the scaled time is up.
  bool waitEnd(ConversionRun &run, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (run.running() && t.elapsed() < testsupport::scaledMs(ms))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !run.running();
  }
  // Runs the list to its end and checks that it made `jobs` jobs that all finished; their output
  // files, empty when the run did not start, did not end or made another number of jobs.
  QStringList runFinished(size_t jobs) {
    // Local to this call, so only the file names outlive it. The job count is looked at after the
    // end has been reached, thanks to the order of the conditions.
    ConversionRun run(list, encoder, host);
    if (run.start(settings()) != ConversionRun::StartResult::Started || !waitEnd(run) ||
        run.jobs().size() != jobs) {
      // Marks the test as failed without leaving it, so callers also assert on the size of the
      // returned list before indexing.
      ADD_FAILURE() << "the run did not make " << jobs << " jobs";
      return {};
    }
    QStringList outputs;
    for (const TEncodeJob &j : run.jobs()) {
      EXPECT_EQ(j.State, JobState::Finished) << prompt.get()->texts().join('\n').toStdString();
      outputs << j.OutputFile;
    }
    return outputs;
  }
};

// A source that disappears between adding and starting is reported once and left out, and the
// other tasks must neither fail with it nor overwrite each other's output.
TEST_F(ConversionRunReal, VanishedInputFailsAloneOthersFinishWithUniqueNames) {
  const TFormat avi = convtest::profileByExtension(".avi");
  ASSERT_FALSE(avi.Format.isEmpty());
  // Three tasks of the same source name: each gets its own output file.
  const QString src = convtest::makeClip(out.path() + "/src", "same", 1.0, true);
  const QString gone = convtest::makeClip(out.path() + "/src2", "same", 1.0, true);
  for (const QString &s : {src, gone, src})
    list.append(convtest::taskFor(s, avi));
  // Removed after probing: the task itself is complete, and the loss can only be noticed at the
  // start.
  QFile::remove(gone);
  ConversionRun run(list, encoder, host);
  ASSERT_EQ(run.start(settings()), ConversionRun::StartResult::Started);
  EXPECT_TRUE(prompt.get()->texts().filter(QStringLiteral("タイトルオープンエラー: ")).size() == 1);
  // Tasks 0 and 2 remain, so job 1 belongs to row 2 here and job and row indices must not be mixed
  // up.
  ASSERT_EQ(run.jobs().size(), 2u);
  EXPECT_NE(run.jobs()[0].OutputFile, run.jobs()[1].OutputFile);
  ASSERT_TRUE(waitEnd(run));
  EXPECT_TRUE(list.at(0)->done);
  EXPECT_FALSE(list.at(1)->done);
  EXPECT_EQ(list.at(1)->Progress, 0);
  EXPECT_TRUE(list.at(2)->done);
  for (const TEncodeJob &j : run.jobs()) {
    EXPECT_EQ(j.State, JobState::Finished);
    EXPECT_GT(QFileInfo(j.OutputFile).size(), 0) << qPrintable(j.OutputFile);
  }
  EXPECT_TRUE(run.jobs()[1].OutputFile.endsWith("same_1.avi")) << qPrintable(run.jobs()[1].OutputFile);
  EXPECT_EQ(run.lastOutputFile().isEmpty(), false);
  EXPECT_TRUE(host.notice.startsWith(QStringLiteral("2 タスクが終了しました。")));

  // A second run converts the done tasks again and keeps away from the files the first one wrote.
  QFile::remove(gone);
  ConversionRun again(list, encoder, host);
  ASSERT_EQ(again.start(settings()), ConversionRun::StartResult::Started);
  ASSERT_TRUE(waitEnd(again));
  // The first run left two files on disk, the second of them with the suffix _1, so the next free
  // numbers are 2 and 3.
  EXPECT_TRUE(again.jobs()[0].OutputFile.endsWith("same_2.avi")) << qPrintable(again.jobs()[0].OutputFile);
  EXPECT_TRUE(again.jobs()[1].OutputFile.endsWith("same_3.avi")) << qPrintable(again.jobs()[1].OutputFile);
  for (const TEncodeJob &j : again.jobs())
    EXPECT_EQ(j.State, JobState::Finished);
  EXPECT_TRUE(list.at(0)->done);
  EXPECT_TRUE(list.at(2)->done);
}

// Two refusals that must happen before the encoder gets any task: the caller says it is busy, or
// no row is checked.
TEST_F(ConversionRunReal, BusyAndEmptyRunsDoNotStart) {
  const TFormat avi = convtest::profileByExtension(".avi");
  list.append(convtest::taskFor(convtest::makeClip(out.path(), "x", 0.5, false), avi));
  ConversionRun run(list, encoder, host);
  EXPECT_EQ(run.start(settings(), true), ConversionRun::StartResult::Busy);
  EXPECT_EQ(encoder.TasksCount(), 0);
  list.at(0)->check = false;
  EXPECT_EQ(run.start(settings()), ConversionRun::StartResult::NoTask);
  EXPECT_EQ(prompt.get()->texts().last(), QStringLiteral("せめて一つのタスクを選択してください!"));
}

// Cancelling only asks. The test blocks the first job inside a frame to prove that cancel()
// returns meanwhile, then lets it go and checks that the end is reached as stopped.
TEST_F(ConversionRunReal, CancelReturnsAtOnceAndTheRunEndsStoppedWhenTheJobsHaveEnded) {
  const TFormat avi = convtest::profileByExtension(".avi");
  const QString src = convtest::makeClip(out.path() + "/src", "long", 8.0, false);
  for (int i = 0; i < 3; ++i) {
    PDVDItem t = convtest::taskFor(src, avi);
    ASSERT_TRUE(t);
    // The rectangle spans the whole 160 x 120 picture, so nothing is cut away.
    t->x1 = 0, t->x2 = 160, t->y1 = 0, t->y2 = 120;
    t->light = 60; // hooked frames
    list.append(t);
  }
  ConversionRun run(list, encoder, host);
  RunSettings s = settings();
  // One job at a time: while the first is held, the second and third cannot have begun, which
  // covers stopping jobs that never ran.
  s.batchIndex = 1;
  // Shutdown and sound are chosen on purpose, as both have to be suppressed by the cancel.
  s.completionIndex = 5;
  s.sound = true;
  ASSERT_EQ(run.start(s), ConversionRun::StartResult::Started);
  EXPECT_EQ(run.parallel(), 1);
  testsupport::HeldHook held;
  // Installed after the start, so the job needs frames still to come; 8 s at 25 fps give 200.
  encoder.setVideoInputHook([&](int, QImage &, qint64) { held.hold(); });
  ASSERT_TRUE(waitFor([&] { return held.entered.load(); }));

  run.cancel();
  // The job is still held in its frame: the cancel did not wait for it, and the run goes on.
  EXPECT_TRUE(held.inside);
  EXPECT_TRUE(run.stopRequested());
  EXPECT_TRUE(run.running());
  // A turn of the event loop must not end the run either while its job is alive.
  QCoreApplication::processEvents();
  EXPECT_TRUE(run.running());
  EXPECT_FALSE(host.calls.contains("ended"));

  // The job can notice the stop only once its frame is let go, so this has to precede the wait.
  held.release();
  ASSERT_TRUE(waitEnd(run));
  // Shows that the hold ended through the release and not by its own time limit, which would make
  // the checks above meaningless.
  EXPECT_FALSE(held.timedOut);
  EXPECT_EQ(host.calls.count("ended"), 1);
  EXPECT_FALSE(host.calls.contains("shutdown"));
  EXPECT_FALSE(host.calls.contains("sound"));
  EXPECT_FALSE(host.calls.contains("upload all")); // a stopped run uploads nothing
  EXPECT_TRUE(run.lastOutputFile().isEmpty());
  EXPECT_EQ(run.succeeded(), 0);
  // Each task makes one job in list order, so k serves both. Stopping also removes the partly
  // written output.
  for (size_t k = 0; k < run.jobs().size(); ++k) {
    EXPECT_EQ(run.jobs()[k].State, JobState::Stopped) << k;
    EXPECT_FALSE(list.at(int(k))->done) << k;
    EXPECT_EQ(list.at(int(k))->Progress, 0) << k;
    EXPECT_FALSE(QFileInfo::exists(run.jobs()[k].OutputFile)) << k;
  }
  EXPECT_FALSE(encoder.isWorking());
}

// The run tells the encoder the thumbnail size, so pictures arrive ready to use and no scaling is
// left for the run. The 320 x 180 source makes sure that the encoder really had to resize.
TEST_F(ConversionRunReal, TheEncoderHandsOverPreviewsAtTheThumbnailSize) {
  const TFormat avi = convtest::profileByExtension(".avi");
  list.append(convtest::taskFor(convtest::makeClip(out.path() + "/src", "p", 1.0, false, 320, 180), avi));
  encoder.setPreviewBitmap(true);
  std::vector<QImage> handed;
  // Keeps each picture handed over, to compare the first with what the row shows.
  QObject::connect(&encoder, &media::FFEncoder::previewBitmap,
                   [&](int, const QImage &picture) { handed.push_back(picture); });
  ConversionRun run(list, encoder, host);
  ASSERT_EQ(run.start(settings()), ConversionRun::StartResult::Started);
  EXPECT_EQ(encoder.previewSize(), ConversionRun::ThumbnailSize);
  ASSERT_TRUE(waitEnd(run));
  ASSERT_FALSE(handed.empty());
  for (const QImage &p : handed) {
    EXPECT_EQ(p.size(), ConversionRun::ThumbnailSize);
    EXPECT_EQ(p.format(), QImage::Format_RGB888);
  }
  // The row took the first one as it was.
  EXPECT_EQ(list.at(0)->ico, handed.front());
}

namespace {
// Average brightness of the columns from x0 up to but not including x1, over all rows. The index
// modulo the width is the column; an empty range gives 0.
double mean(const QByteArray &px, int x0, int x1, int width) {
  double sum = 0;
  int n = 0;
  for (int i = 0; i < px.size(); ++i)
    if (i % width >= x0 && i % width < x1) {
      // A plain char may be signed, in which case a grey of 200 would count as -56.
      sum += uchar(px[i]);
      ++n;
    }
  return n ? sum / n : 0;
}
} // namespace

TEST_F(ConversionRunReal, HookedFramesCarryEachTasksEffectAndTurn) {
  const TFormat avi = convtest::profileByExtension(".avi");
  const QString src = convtest::makeClip(out.path() + "/src", "fx", 0.4, false);
  // Task 0 stays plain as the reference, task 1 is lightened and task 2 is turned, all from one
  // clip, so any difference comes from the settings.
  for (int i = 0; i < 3; ++i) {
    PDVDItem t = convtest::taskFor(src, avi);
    ASSERT_TRUE(t);
    t->x1 = 0, t->x2 = 160, t->y1 = 0, t->y2 = 120;
    if (i == 1) t->light = 120; // lighter
    if (i == 2) t->cw90 = 90;   // a quarter turn between black bars
    list.append(t);
  }
  ConversionRun run(list, encoder, host);
  ASSERT_EQ(run.start(settings()), ConversionRun::StartResult::Started);
  ASSERT_TRUE(waitEnd(run));
  ASSERT_EQ(run.jobs().size(), 3u);
  QByteArray frames[3];
  for (int i = 0; i < 3; ++i) {
    frames[i] = testsupport::greyFrames(run.jobs()[i].OutputFile, 1);
    // One byte per pixel, 160 x 120 = 19200: the turn must not swap width and height of the
    // output.
    ASSERT_EQ(frames[i].size(), 160 * 120) << i; // the frame keeps its size
  }
  EXPECT_GT(mean(frames[1], 0, 160, 160), mean(frames[0], 0, 160, 160) + 20);
  // Turned: the picture is 120 x 90 in the middle, the side bars are black.
  EXPECT_LT(mean(frames[2], 0, 15, 160), 24);
  EXPECT_LT(mean(frames[2], 145, 160, 160), 24);
  // The same columns of the unturned frame are bright, so the darkness above comes from the turn
  // and not from the source.
  EXPECT_GT(mean(frames[0], 0, 15, 160), 40);
}

// An MP3 with a cover picture converts its sound with the start profile (a video profile) and with an
// audio profile: the cover is not the source's video, so no build maps it.
TEST_F(ConversionRunReal, Mp3WithACoverPictureConvertsItsSound) {
  const QString src = probefixtures::coverArtMp3();
  ASSERT_FALSE(src.isEmpty());
  // Guards the index 5 used in the next statement.
  ASSERT_GT(convtest::catalogue().size(), 5u);
  const TFormat profiles[] = {convtest::catalogue()[5], convtest::profileByExtension(".mp3")};
  // Paired by index with the profiles, and so with the jobs, the rows and the probe reports
  // further down.
  const char *codecs[] = {"aac", "mp3"};
  for (const TFormat &p : profiles) {
    ASSERT_FALSE(p.Format.isEmpty());
    const PDVDItem t = convtest::taskFor(src, p);
    ASSERT_TRUE(t);
    list.append(t);
  }
  ConversionRun run(list, encoder, host);
  ASSERT_EQ(run.start(settings()), ConversionRun::StartResult::Started);
  ASSERT_TRUE(waitEnd(run));
  ASSERT_EQ(run.jobs().size(), 2u);
  QStringList outputs;
  for (const TEncodeJob &j : run.jobs())
    outputs << j.OutputFile;
  const std::vector<QJsonObject> reports = testsupport::probeMedia(outputs);
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(profiles[k].Name.toStdString());
    EXPECT_EQ(run.jobs()[k].State, JobState::Finished) << prompt.get()->texts().join('\n').toStdString();
    EXPECT_TRUE(list.at(int(k))->done);
    EXPECT_TRUE(outputs[k].endsWith(profiles[k].Format)) << outputs[k].toStdString();
    const QJsonObject audio = convtest::firstStream(reports[k], "audio");
    EXPECT_EQ(audio["codec_name"].toString(), codecs[k]);
    EXPECT_NEAR(reports[k]["format"].toObject()["duration"].toString().toDouble(), 2.0, 0.3);
    // Holds for the video profile too: with no real video in the source, its output carries sound
    // alone.
    EXPECT_TRUE(convtest::firstStream(reports[k], "video").isEmpty());
  }
}

// The shipped ringtone and audiobook profiles: the run writes AAC in MP4 under the .m4r and .m4b names
// (through the intermediate .m4a names), and the ringtone stops at 40 s, or at the end of a shorter
// trim range.
TEST_F(ConversionRunReal, RingtoneAndAudiobookProfilesWriteTheirFiles) {
  const QString src = testsupport::makeOnce(out.path(), "talk.mp3",
                                            testsupport::sineTone(330, 45) + QStringList{"-b:a", "32k"});
  ASSERT_FALSE(src.isEmpty());
  // The source lasts 45 s. The ringtone is cut at 40, the audiobook keeps all 45, and the trimmed
  // ringtone runs from 5 s to 15 s and so lasts 10.
  const struct {
    const char *ext;
    double seconds;
    int64_t trimStart, trimEnd; // microseconds; 0, 0: no trim
  } rows[] = {{".m4r", 40, 0, 0}, {".m4b", 45, 0, 0}, {".m4r", 10, 5000000, 15000000}};
  for (const auto &row : rows) {
    const TFormat p = convtest::profileByExtension(row.ext);
    ASSERT_EQ(p.Format, row.ext);
    list.append(convtest::taskFor(src, p));
    // The row just appended, so the trim goes to this task and not to an earlier one.
    const PDVDItem task = list.at(list.count() - 1);
    ASSERT_TRUE(task);
    if (row.trimEnd > 0) {
      task->Clip = true;
      task->StartTime = row.trimStart;
      task->EndTime = row.trimEnd;
    }
  }
  const QStringList written = runFinished(std::size(rows));
  ASSERT_EQ(size_t(written.size()), std::size(rows));
  QStringList finals;
  for (const QString &file : written) {
    EXPECT_TRUE(file.endsWith(".m4a")) << file.toStdString();
    // The job keeps the intermediate name even after the rename. Dropping its last four
    // characters, ".m4a", gives the name the file really has now, as song.m4r.m4a becomes
    // song.m4r.
    finals << file.chopped(4);
    EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
  }
  const std::vector<QJsonObject> reports = testsupport::probeMedia(finals);
  for (size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].ext);
    EXPECT_TRUE(finals[k].endsWith(QString::fromLatin1(rows[k].ext))) << finals[k].toStdString();
    // The host is told the final name; the intermediate one would point to a file that no longer
    // exists.
    EXPECT_TRUE(host.calls.contains("upload " + QFileInfo(finals[k]).fileName()))
        << host.calls.join(", ").toStdString();
    const QJsonObject format = reports[k]["format"].toObject();
    // The probe reports this container as a comma separated list of names, so one entry is looked
    // for instead of comparing the whole string.
    EXPECT_TRUE(format["format_name"].toString().split(',').contains("mov"))
        << format["format_name"].toString().toStdString();
    EXPECT_EQ(convtest::firstStream(reports[k], "audio")["codec_name"].toString(), "aac");
    EXPECT_TRUE(convtest::firstStream(reports[k], "video").isEmpty());
    const double duration = format["duration"].toString().toDouble();
    // Tighter above than below: the cut must not run over, while an output slightly short is
    // accepted.
    EXPECT_LE(duration, rows[k].seconds + 0.1);
    EXPECT_GE(duration, rows[k].seconds - 0.5);
  }
}

// A Matroska task whose encoder makes H.265 or VP9 keeps that encoder, whatever its name.
TEST_F(ConversionRunReal, MatroskaKeepsAnH265OrVp9Encoder) {
  const TFormat mkv = convtest::profileByExtension(".mkv");
  ASSERT_EQ(mkv.Format, ".mkv");
  const QString src = convtest::makeClip(out.path() + "/src", "small", 0.4, false, 160, 120);
  ASSERT_FALSE(src.isEmpty());
  const struct { const char *encoder, *codec; } rows[] = {{"libx265", "hevc"}, {"libvpx-vp9", "vp9"}};
  for (const auto &row : rows) {
    const PDVDItem task = convtest::taskFor(src, mkv);
    ASSERT_TRUE(task);
    // Set after the profile has been applied, as the profile would otherwise decide the encoder.
    task->VideoEncoder = row.encoder;
    list.append(task);
  }
  const QStringList outputs = runFinished(std::size(rows));
  ASSERT_EQ(size_t(outputs.size()), std::size(rows));
  const std::vector<QJsonObject> reports = testsupport::probeMedia(outputs);
  for (size_t k = 0; k < std::size(rows); ++k) {
    EXPECT_TRUE(outputs[qsizetype(k)].endsWith(".mkv")) << outputs[qsizetype(k)].toStdString();
    // The probe names the coded format and not the encoder, so libx265 has to show up as hevc. A
    // silent change to another encoder would show here.
    EXPECT_EQ(convtest::firstStream(reports[k], "video")["codec_name"].toString(), rows[k].codec)
        << rows[k].encoder;
  }
}
