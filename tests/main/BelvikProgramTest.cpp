// The belvik program as Vantiro meets it: started as its own process, it answers on its socket,
// "quit" ends it, and a second copy runs beside the first without taking its socket.
#include "RuntimeFolder.h"
#include "TestSupport.h"
#include "platform/CompanionLink.h"

#include <QElapsedTimer>
#include <QProcess>
#include <future>
#include <gtest/gtest.h>

namespace {
// A started copy of the program, ended by the test if still running.
struct Copy {
  QProcess process;
  explicit Copy(const QString &runtimeFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeFolder);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(VANTIRO_BIN_DIR "/belvik"), {});
  }
  bool running() { return process.state() == QProcess::Running; }
  ~Copy() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};

// Asks from another thread while this one keeps its events going.
bool ask(bool (*call)(const QString &, int)) {
  auto answer =
      std::async(std::launch::async, [call] { return call(CompanionLink::companionTitle(), 2000); });
  testsupport::waitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                       5000);
  return answer.get();
}
} // namespace

TEST(BelvikProgram, QuitOnTheSocketEndsItWithinTwoSeconds) {
  RuntimeFolder rt;
  Copy belvik(rt.dir.path());
  ASSERT_TRUE(belvik.process.waitForStarted(10000));
  // It answers once its phone choice is up.
  ASSERT_TRUE(testsupport::waitFor(
      [] { return CompanionLink::isRunning(CompanionLink::companionTitle(), 200); }, 20000));
  EXPECT_TRUE(ask(&CompanionLink::raise));
  EXPECT_TRUE(belvik.running());
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(ask(&CompanionLink::quit));
  EXPECT_TRUE(belvik.process.waitForFinished(2000 - int(clock.elapsed())));
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_EQ(belvik.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(belvik.process.exitCode(), 0);
  EXPECT_FALSE(CompanionLink::isRunning(CompanionLink::companionTitle(), 200));
}

TEST(BelvikProgram, TwoCopiesRunAndTheSocketStaysTheFirsts) {
  RuntimeFolder rt;
  Copy first(rt.dir.path());
  ASSERT_TRUE(testsupport::waitFor(
      [] { return CompanionLink::isRunning(CompanionLink::companionTitle(), 200); }, 20000));
  Copy second(rt.dir.path());
  ASSERT_TRUE(second.process.waitForStarted(10000));
  // The second copy comes up and stays, each with its own phone choice.
  testsupport::waitFor([] { return false; }, 1500);
  EXPECT_TRUE(second.running());
  EXPECT_TRUE(first.running());
  // "quit" reaches the first copy only; the second one goes on.
  EXPECT_TRUE(ask(&CompanionLink::quit));
  EXPECT_TRUE(first.process.waitForFinished(2000));
  testsupport::waitFor([] { return false; }, 500);
  EXPECT_TRUE(second.running());
}
