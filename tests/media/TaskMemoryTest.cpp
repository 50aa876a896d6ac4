// The memory a conversion task may hold: estimated from its plan before it runs, refused beyond the
// budget, and tasks that together would pass the budget run one after another.
#include "EncoderSupport.h"
#include "MediaFixtures.h"
#include "PeakMemory.h"
#include "ScopedVariable.h"
#include "TestSupport.h"
#include "media/FFEncoder.h"
#include "media/MemoryBudget.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace media;
using namespace enctest;
using fixtures::filesIn;
using fixtures::freshFolder;

namespace {

// Built from a 64-bit one, so that products stay 64-bit: 2048 * kMiB is 2^31, one more than a
// 32-bit int can hold.
constexpr int64_t kMiB = int64_t(1) << 20;

// The estimate of a task converting `source` with `options` (0 when it cannot be planned).
int64_t estimateOf(const QString &source, const QString &options) {
  // The encoder is never started; the plan made by SetOutput is enough for an estimate. Being new,
  // it gives its first task the index 0, so any other result from the two calls means failure.
  FFEncoder enc;
  const QString out = freshFolder(QStringLiteral("estimate-out"));
  if (enc.AddTask(source) != 0 || enc.SetOutput(0, out + QStringLiteral("/out.mkv"), options) != 0) return 0;
  return enc.memoryEstimate(0);
}

} // namespace

// The two sides of a pair differ in one setting only, so a wrong order points at that setting.
// Only the order is checked, which leaves the exact figures free to change. For example, ultrafast
// and zerolatency turn x264's look-ahead off, and yuv444p takes 3 bytes a pixel where 4:2:0 takes
// 1.5.
TEST(TaskMemory, TheEstimateFollowsFrameSizeLookAheadAndThreads) {
  const QString clip = fixtures::clipMp4();
  struct Case {
    const char *smaller, *larger;
  } cases[] = {
      {"-c:v libx264 -s 320x240", "-c:v libx264 -s 1920x1080"},
      {"-c:v libx264 -preset ultrafast -s 1280x720", "-c:v libx264 -s 1280x720"},
      {"-c:v libx264 -s 1280x720", "-c:v libx264 -rc-lookahead 120 -s 1280x720"},
      {"-c:v libx264 -threads 1 -s 1280x720", "-c:v libx264 -threads 16 -s 1280x720"},
      {"-c:v libx264 -tune zerolatency -s 1280x720", "-c:v libx264 -s 1280x720"},
      {"-c:v mpeg4 -s 1280x720", "-c:v libx265 -s 1280x720"},
      {"-c:v libx264 -s 1280x720", "-c:v libx264 -pix_fmt yuv444p -s 1280x720"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.smaller) + " < " + c.larger);
    const int64_t smaller = estimateOf(clip, QString::fromLatin1(c.smaller));
    const int64_t larger = estimateOf(clip, QString::fromLatin1(c.larger));
    // Without this a plan that failed, estimated as 0, would pass as the smaller one.
    ASSERT_GT(smaller, 0);
    EXPECT_LT(smaller, larger);
  }
  // A 1080p frame of 4:2:0 takes 3 MB; x264's default look-ahead alone keeps forty of them twice over.
  EXPECT_GT(estimateOf(clip, QStringLiteral("-c:v libx264 -s 1920x1080")), 240 * kMiB);
  // The sound alone holds no frames: only the task's own overhead.
  EXPECT_LT(estimateOf(clip, QStringLiteral("-vn -c:a aac")), 128 * kMiB);
}

TEST(TaskMemory, TheDefaultBudgetComesFromTheMachineAndTheEnvironmentCanLowerIt) {
  EXPECT_GE(machineMemoryBudget(), 2048 * kMiB);
  {
    // The braces end this variable's life before the loop below tries its own values.
    testsupport::ScopedVariable budget("VANTIRO_MEMORY_BUDGET_MB", "300");
    EXPECT_EQ(conversionMemoryBudget(), 300 * kMiB);
    // Created while the variable is set, the encoder takes 300 MiB as its budget; a later
    // setMemoryBudget call replaces that figure.
    FFEncoder enc;
    EXPECT_EQ(enc.memoryBudget(), 300 * kMiB);
    enc.setMemoryBudget(5 * kMiB);
    EXPECT_EQ(enc.memoryBudget(), 5 * kMiB);
  }
  // Zero, a negative number and text that is no number all fall back to the machine's budget
  // instead of giving a budget of nothing.
  for (const char *ignored : {"0", "-5", "many"}) {
    testsupport::ScopedVariable budget("VANTIRO_MEMORY_BUDGET_MB", ignored);
    EXPECT_EQ(conversionMemoryBudget(), machineMemoryBudget()) << ignored;
  }
}

TEST(TaskMemory, ATaskBeyondTheBudgetFailsBeforeWritingAndTheOthersRun) {
  const QString out = freshFolder(QStringLiteral("budget-out"));
  FFEncoder enc;
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
  ASSERT_EQ(enc.SetOutput(0, out + QStringLiteral("/big.mkv"), QStringLiteral("-c:v libx264 -s 1920x1080")),
            0);
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 1);
  ASSERT_EQ(enc.SetOutput(1, out + QStringLiteral("/small.mkv"), QStringLiteral("-t 0.5 -c:v libx264 -an")),
            1);
  // Between the two estimates: the small one runs, the big one never starts.
  enc.setMemoryBudget((enc.memoryEstimate(0) + enc.memoryEstimate(1)) / 2);
  // With estimates of 400 and 100 MiB the budget would be 250. These two checks make sure that it
  // really lies between them; otherwise the run below would not show one task refused and one let
  // through.
  ASSERT_GT(enc.memoryEstimate(0), enc.memoryBudget());
  ASSERT_LT(enc.memoryEstimate(1), enc.memoryBudget());
  const RunLog log = runToEnd(enc, 2);
  ASSERT_FALSE(log.timedOut);
  ASSERT_EQ(log.terminations.size(), 3u);
  // Picks the reports by task number, since the order in which the tasks end is not part of the
  // rule. The third report, for the run as a whole, is passed over.
  for (const Termination &t : log.terminations)
    if (t.task == 0) {
      // A refusal for memory counts as a failure, unlike a stop, which leaves this flag false.
      EXPECT_TRUE(t.exception);
      EXPECT_TRUE(t.message.contains(QLatin1String("memory"))) << t.message.toStdString();
    } else if (t.task == 1) {
      EXPECT_TRUE(t.finished) << t.message.toStdString();
    }
  EXPECT_EQ(enc.failure(0), TaskFailure::OutOfMemory);
  // The exact listing shows that the refused task did not even create its file.
  EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("small.mkv")});
  EXPECT_EQ(probeStreams(out + QStringLiteral("/small.mkv")).size(), 1);
}

TEST(TaskMemory, TasksThatTogetherPassTheBudgetRunOneAfterAnother) {
  const QString out = freshFolder(QStringLiteral("budget-queue-out"));
  FFEncoder enc;
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), k);
    ASSERT_EQ(enc.SetOutput(k, out + QStringLiteral("/%1.mkv").arg(k), QStringLiteral("-c:v libx264 -an")),
              k);
  }
  // Room for one task at a time, though three threads are there.
  enc.setMemoryBudget(enc.memoryEstimate(0) * 3 / 2);
  // A task's reports come between its first progress and its end; no other task reports meanwhile.
  std::vector<std::pair<int, bool>> events; // task, ended
  // As the receiver, this object makes Qt run both handlers in the test's own thread, so the
  // vector needs no lock. Declared after the vector, it is destroyed first, which cuts the
  // connections while the vector still exists.
  QObject context;
  QObject::connect(&enc, &FFEncoder::progress, &context, [&](int task, qint64, qint64, double) {
    events.push_back({task, false});
  });
  QObject::connect(&enc, &FFEncoder::terminated, &context, [&](int task, bool, bool, const QString &) {
    events.push_back({task, true});
  });
  const RunLog log = runToEnd(enc, 3);
  ASSERT_FALSE(log.timedOut);
  ASSERT_EQ(log.terminations.size(), 4u);
  for (const Termination &t : log.terminations)
    if (t.task >= 0) EXPECT_TRUE(t.finished) << t.task << ": " << t.message.toStdString();
  // The task now between its first report and its end, or -1. Progress of 0, end of 0, progress of
  // 1 takes it through 0, -1 and 1. Had task 1 reported before the end of 0, it would still be 0
  // and the check below would fail.
  int running = -1;
  std::map<int, int> ends;
  for (const auto &[task, ended] : events) {
    // A negative number marks the end of the whole run, which belongs to no task.
    if (task < 0) continue;
    if (ended) {
      ++ends[task];
      // A task can end without having reported progress; its end must not clear the mark of
      // another one.
      if (running == task) running = -1;
      continue;
    }
    // Looking up a task that has not ended yet adds it to the map with 0, so its first reports
    // pass.
    EXPECT_EQ(ends[task], 0) << "task " << task << " reported after its end";
    if (running == -1) running = task;
    EXPECT_EQ(running, task) << "task " << task << " ran beside task " << running;
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ends[k], 1);
    EXPECT_EQ(probeStreams(out + QStringLiteral("/%1.mkv").arg(k)).size(), 1);
  }
}

TEST(TaskMemory, ATaskWaitingForMemoryEndsStoppedWhenTheRunStops) {
  const QString out = freshFolder(QStringLiteral("budget-stop-out"));
  FFEncoder enc;
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), k);
    // Slow enough to be stopped while it runs.
    ASSERT_EQ(enc.SetOutput(k, out + QStringLiteral("/%1.mkv").arg(k),
                            QStringLiteral("-c:v libx264 -preset veryslow -s 1280x720 -an")),
              k);
  }
  // Room for one and a half tasks: if each needs 200 MiB the budget is 300, and the second must
  // wait until the first gives its share back.
  enc.setMemoryBudget(enc.memoryEstimate(0) * 3 / 2);
  TerminationRecorder ends(enc);
  bool progressed = false;
  QObject context;
  QObject::connect(&enc, &FFEncoder::progress, &context, [&](int, qint64, qint64, double) {
    // Asks for the stop at the first report only. At that point one task is at work and the other
    // is still held back by the budget.
    if (!progressed) enc.requestStop();
    progressed = true;
  });
  // Two threads for two tasks, so only the memory budget can keep the second one waiting.
  ASSERT_TRUE(enc.Start(2));
  ASSERT_TRUE(testsupport::waitFor([&] { return ends.runEnded(); }, 60000));
  // The waiting task must get an end report of its own too: two tasks and the run make three.
  ASSERT_EQ(ends.ends.size(), 3u);
  for (const Termination &t : ends.ends)
    if (t.task >= 0) EXPECT_TRUE(!t.finished && !t.exception) << t.task << ": " << t.message.toStdString();
  EXPECT_EQ(filesIn(out), QStringList());
}

TEST(TaskMemory, TheEstimateBoundsWhatATaskTakes) {
  // 3 s of 1280x720: x264's look-ahead fills and its threads all work.
  const QString source =
      testsupport::makeOnce(fixtures::dir(), QStringLiteral("hd-3s.mp4"),
                            testsupport::testPattern(3.0, 1280, 720) + testsupport::x264Fast());
  ASSERT_FALSE(source.isEmpty());
  const QString out = freshFolder(QStringLiteral("estimate-peak-out"));
  struct Case {
    const char *options;
  } cases[] = {{"-c:v libx264 -an"}, {"-c:v libx264 -threads 1 -an"}, {"-c:v libx265 -preset ultrafast -an"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    FFEncoder enc;
    ASSERT_EQ(enc.AddTask(source), 0);
    // The options contain spaces, so a number made from them names the file; each row gets its
    // own.
    ASSERT_EQ(enc.SetOutput(0, out + QStringLiteral("/%1.mkv").arg(qHash(QString::fromLatin1(c.options))),
                            QString::fromLatin1(c.options)),
              0);
    const int64_t estimate = enc.memoryEstimate(0);
    // Reset right before each run, because the peak otherwise still holds what making the source
    // or an earlier row took.
    if (!testsupport::resetPeakMemory()) GTEST_SKIP() << "the peak memory cannot be reset here";
    const qint64 before = testsupport::residentMemoryKb();
    const RunLog log = runToEnd(enc, 1);
    ASSERT_FALSE(log.timedOut);
    // A task that broke off early would take little memory and meet the bound without proving it.
    ASSERT_TRUE(log.terminations.front().finished) << log.terminations.front().message.toStdString();
    // Only the growth counts, turned from KB into the bytes of the estimate: a peak of 260000 KB
    // over 60000 KB before gives 204800000 bytes, about 195 MiB.
    const int64_t used = (testsupport::peakMemoryKb() - before) * 1024;
    EXPECT_LT(used, estimate);
    std::printf("%s: peak %lld MiB, estimate %lld MiB\n", c.options, (long long)(used >> 20),
                (long long)(estimate >> 20));
  }
}
