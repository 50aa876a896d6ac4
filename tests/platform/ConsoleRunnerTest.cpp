/*
 * Checks how external programs are run and how their console output is cut into lines, using short
 * real runs of sh and printf. ConsoleRunner::run returns when the program has ended and passes
 * batches of lines to a callback, while dos_command::start works in the background and fills a
 * ConsoleMemo on the memo's own thread. Both watch a stop flag that the starter may set. The
 * background form also clears a work flag at its end, so tests wait for that flag, pumping events
 * meanwhile, before they read the memo and the result.
 */
#include "platform/ConsoleRunner.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The stop flag is never set here, so the run lasts until the program exits; appending joins the
// batches again.
ConsoleResult runCollecting(const ConsoleCommand &command, QStringList &lines) {
  std::atomic<bool> stop{false};
  return ConsoleRunner::run(command, stop, [&](const QStringList &more) { lines += more; });
}

} // namespace

// Joins what feed() returns for each chunk with what finish() adds. For "a\r" followed by "\nb\n"
// the CR already ends "a", so the LF opening the next chunk must count as part of the same line
// end, or an empty line would appear before "b".
TEST(ConsoleRunner, LinesSplitOnEitherEndAndDecodeWhole) {
  struct Case {
    const char *name;
    std::vector<QByteArray> chunks;
    QStringList lines; // after finish()
  };
  const QByteArray e9 = QString::fromUtf8("é").toUtf8();    // two bytes
  const QByteArray kana = QString::fromUtf8("動").toUtf8(); // three bytes
  const Case cases[] = {
      {"newline lines", {"a\nb\n"}, {"a", "b"}},
      {"carriage-return progress",
       {"time=00:00:01.00\rtime=00:00:02.00\r"},
       {"time=00:00:01.00", "time=00:00:02.00"}},
      {"crlf is one end", {"a\r\nb\r\n"}, {"a", "b"}},
      {"crlf split between reads", {"a\r", "\nb\n"}, {"a", "b"}},
      {"empty line kept", {"a\n\nb\n"}, {"a", "", "b"}},
      {"tail without an end", {"a\nrest"}, {"a", "rest"}},
      {"two-byte char split", {"x" + e9.left(1), e9.mid(1) + "y\n"}, {QString::fromUtf8("xéy")}},
      {"three-byte char split twice",
       {"[download] Destination: /d/" + kana.left(1), kana.mid(1, 1), kana.mid(2) + ".mp4\n"},
       {QString::fromUtf8("[download] Destination: /d/動.mp4")}},
  };
  for (const Case &c : cases) {
    // A new splitter for each case, as it carries an open line or half a character from one feed()
    // to the next.
    ConsoleRunner::LineSplitter splitter;
    QStringList got;
    for (const QByteArray &chunk : c.chunks)
      got += splitter.feed(chunk);
    got += splitter.finish();
    EXPECT_EQ(got, c.lines) << c.name;
  }
}

// printf repeats its format for the arguments left over, so one run prints each argument on its
// own line. A shell in between would run the touch commands and create the marker file.
TEST(ConsoleRunner, ArgumentsReachTheProgramAsGivenWithoutAShell) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString marker = dir.filePath(QStringLiteral("made"));
  const QString longArgument(5000, QLatin1Char('L'));
  const QStringList arguments = {
      QStringLiteral("with blank"),        QStringLiteral("$(touch %1)").arg(marker),
      QStringLiteral("; touch ") + marker, QStringLiteral("\"quoted\" 'single'"),
      QString::fromUtf8("名前.mp4"),       longArgument};
  QStringList lines;
  const ConsoleResult r = runCollecting(
      {QStringLiteral("printf"), QStringList{QStringLiteral("%s\\n")} + arguments, {}, {}}, lines);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(lines, arguments); // the 5,000-character argument arrives whole
  EXPECT_FALSE(QFile::exists(marker));
}

// One script tests several rules: both channels arrive in the order written, only the first =
// splits VT_PROBE from its value, read fails at once because there is no input, and pwd shows the
// working directory. Exit code 3 gives a run that started but did not succeed.
TEST(ConsoleRunner, MergesChannelsReportsExitStatusAndEnvironment) {
  QStringList lines;
  const ConsoleResult r =
      runCollecting({QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("echo out; echo err >&2; echo \"$VT_PROBE\"; read x || echo no-input; "
                                     "pwd; exit 3")},
                     QStringLiteral("/"),
                     {QStringLiteral("VT_PROBE=a=b")}},
                    lines);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_FALSE(r.succeeded());
  EXPECT_EQ(lines, (QStringList{"out", "err", "a=b", "no-input", "/"}));

  QStringList none;
  const ConsoleResult missing = runCollecting({QStringLiteral("/nonexistent/engine"), {}, {}, {}}, none);
  EXPECT_FALSE(missing.started);
  EXPECT_FALSE(missing.succeeded());
  EXPECT_FALSE(missing.error.isEmpty());
}

// The shell prints the process id of its background sleep and then waits, so the callback's stop
// comes while both are alive. Ending well below the sleep's 30 seconds shows that the stop took
// effect.
TEST(ConsoleRunner, StopKillsTheWholeProcessGroup) {
  std::atomic<bool> stop{false};
  qint64 childPid = 0;
  QElapsedTimer clock;
  clock.start();
  const ConsoleResult r = ConsoleRunner::run(
      {QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $!; wait")}, {}, {}},
      stop, [&](const QStringList &lines) {
        childPid = lines.first().toLongLong();
        stop = true;
      });
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.succeeded());
  ASSERT_GT(childPid, 0);
  EXPECT_TRUE(testsupport::waitFor([&] { return !testsupport::processRunning(childPid); }, 5000))
      << "the program's own child survived the stop";
}

TEST(ConsoleRunner, RunnerThreadFillsTheMemoOnItsThreadBeforeWorkEnds) {
  ConsoleMemo memo;
  int changes = 0, ends = 0;
  bool offThread = false;
  bool workOnEnd = true;
  std::atomic<bool> work{true};
  // workOnEnd starts true and copies the flag when ended arrives, so false at the end proves that
  // work was cleared first.
  QObject::connect(&memo, &ConsoleMemo::ended, [&] {
    ++ends;
    workOnEnd = work.load();
  });
  QObject::connect(&memo, &ConsoleMemo::changed, [&] {
    ++changes;
    offThread = offThread || QThread::currentThread() != memo.thread();
  });
  std::atomic<bool> stop{false};
  ConsoleResult result;
  dos_command::start(
      {QStringLiteral("sh"),
       {QStringLiteral("-c"), QStringLiteral("for i in 1 2 3; do printf \"frame=$i time=00:00:0$i.50\\r\"; "
                                             "sleep 0.05; done; echo last; exit 2")},
       {},
       {}},
      &work, &stop, &memo, &result);
  // Nothing arrives while the memo's thread does not pump events.
  QThread::msleep(300);
  EXPECT_TRUE(memo.lines().isEmpty());
  // The lines are compared as soon as work falls, with no further wait: whoever sees the flag
  // cleared must find the memo complete.
  ASSERT_TRUE(testsupport::waitFor([&] { return !work.load(); }, 10000));
  EXPECT_EQ(memo.lines(), (QStringList{"frame=1 time=00:00:01.50", "frame=2 time=00:00:02.50",
                                       "frame=3 time=00:00:03.50", "last"}));
  EXPECT_GE(changes, 1);
  EXPECT_FALSE(offThread);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 2);
  // A program that ran and returned an error code leaves stop alone; one that cannot start sets
  // it.
  EXPECT_FALSE(stop.load());
  EXPECT_EQ(memo.lastTextLine(), QStringLiteral("last"));
  EXPECT_TRUE(testsupport::waitFor([&] { return ends == 1; }, 2000));
  EXPECT_FALSE(workOnEnd);
}

// A starter that goes away early: its memo is gone and its flags live in what the runner keeps.
TEST(ConsoleRunner, ARunnerOutlivesItsStarterAndStillStopsAndEnds) {
  struct Flags {
    std::atomic<bool> work{true};
    std::atomic<bool> stop{false};
    ConsoleResult result;
  };
  // The runner gets raw pointers into Flags and, as its last argument, a shared owner that keeps
  // them valid. Once the block has dropped the starter's own reference, this weak pointer expires
  // only when the runner lets go.
  std::weak_ptr<Flags> left;
  {
    auto flags = std::make_shared<Flags>();
    left = flags;
    auto memo = std::make_unique<ConsoleMemo>();
    dos_command::start(
        {QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo a; sleep 30")}, {}, {}},
        &flags->work, &flags->stop, memo.get(), &flags->result, flags);
    ASSERT_TRUE(testsupport::waitFor([&] { return !memo->lines().isEmpty(); }, 10000));
    // Set before the block ends, where memo is destroyed first and the starter's hold on flags
    // after it.
    flags->stop = true;
  }
  ASSERT_TRUE(testsupport::waitFor([&] { return left.expired(); }, 10000)) << "the runner never ended";
}

TEST(ConsoleRunner, ProgramThatCannotStartShowsTheFailureOnceAndSetsStop) {
  testsupport::ScopedPrompt prompt;
  ConsoleMemo memo;
  std::atomic<bool> work{true};
  std::atomic<bool> stop{false};
  ConsoleResult result;
  // Preset to the wrong value, so that false below shows the failed start wrote the result.
  result.started = true;
  dos_command::start({QStringLiteral("/nonexistent/QuorvaneEncodingEngine"), {}, {}, {}}, &work, &stop, &memo,
                     &result);
  ASSERT_TRUE(testsupport::waitFor([&] { return !work.load(); }, 10000));
  EXPECT_TRUE(stop.load());
  EXPECT_FALSE(result.started);
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_EQ(prompt->last().kind, Prompt::Kind::System);
  EXPECT_EQ(prompt->last().text, ConsoleRunner::failureText());
  EXPECT_TRUE(prompt->last().text.startsWith(QStringLiteral("Conversion failed!\r\r")));
}

TEST(ConsoleRunner, MemoLastTextLineSkipsOneTrailingEmptyLine) {
  ConsoleMemo memo;
  EXPECT_EQ(memo.lastTextLine(), QString());
  memo.appendLines({QStringLiteral("time=00:00:01.00"), QString()});
  EXPECT_EQ(memo.lastTextLine(), QStringLiteral("time=00:00:01.00"));
  memo.appendLines({QStringLiteral("done")});
  EXPECT_EQ(memo.lastTextLine(), QStringLiteral("done"));
  memo.clear();
  EXPECT_TRUE(memo.lines().isEmpty());
}
