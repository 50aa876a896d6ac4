/*
 * Checks that one lock name can be held by one SingleInstance at a time, both inside a process and
 * between two. For the second process the test program starts itself again with an environment
 * variable set, and a static initialiser in that copy takes the lock instead of running tests. The
 * two talk over pipes: the copy prints one line with its result and waits until its input closes.
 * Tests make a RuntimeFolder first, since the lock path depends on XDG_RUNTIME_DIR and the copy
 * inherits the environment.
 */
#include "platform/SingleInstance.h"

#include "RuntimeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
const char kHolderVar[] = "VANTIRO_TEST_LOCK_HOLDER";

// Started as a second process by the tests below (before main runs): takes the lock, says
// "held" or "refused", keeps it until its input closes, then lets it go and exits.
const int holderHook = [] {
  // The variable is both the switch and the lock name: an ordinary test run finds it empty and
  // goes on to main.
  const QByteArray name = qgetenv(kHolderVar);
  if (name.isEmpty()) return 0;
  bool held = false;
  {
    // The block ends the instance's life before _Exit, which runs no destructors and would leave
    // the lock to be cleared up by others.
    SingleInstance instance(QString::fromUtf8(name));
    held = instance.tryAcquire();
    std::printf("%s\n", held ? "held" : "refused");
    // Output to a pipe is buffered in full, so without the flush the parent would wait for its
    // line in vain.
    std::fflush(stdout);
    char buf[64];
    while (::read(0, buf, sizeof buf) > 0) {
    }
  }
  // Leaving here keeps the copy from running the tests itself. The exit code repeats the answer: 0
  // for held, 3 for refused.
  std::_Exit(held ? 0 : 3);
}();

// A second copy of this test program acting as the other instance.
struct OtherInstance {
  QProcess process;
  explicit OtherInstance(const QString &name) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kHolderVar, name);
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), {});
  }
  QString firstLine() {
    if (!process.waitForStarted(10000)) return "not started";
    // Output can arrive in pieces, so this waits for a whole line; the 10 seconds count anew for
    // each piece.
    while (!process.canReadLine())
      if (!process.waitForReadyRead(10000)) return "no answer";
    return QString::fromUtf8(process.readLine()).trimmed();
  }
  // Closes its input: it releases the lock and exits on its own.
  int finish() {
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return process.exitCode();
  }
  // A failed ASSERT leaves the test before finish(), with the child still waiting on its input.
  ~OtherInstance() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10000);
    }
  }
};
} // namespace

TEST(SingleInstance, LockFileLivesInTheRuntimeFolder) {
  RuntimeFolder rt;
  SingleInstance a(QStringLiteral("Quorvane Vantiro"));
  EXPECT_EQ(a.lockFilePath(), rt.dir.filePath("Quorvane_Vantiro.lock"));
  EXPECT_FALSE(QFileInfo::exists(a.lockFilePath()));
  ASSERT_TRUE(a.tryAcquire());
  EXPECT_TRUE(QFileInfo::exists(a.lockFilePath()));
  a.release();
  EXPECT_FALSE(a.isHeld());
  EXPECT_FALSE(QFileInfo::exists(a.lockFilePath()));

  // A folder that does not exist counts like an unset variable. The temp folder is shared between
  // users, so the file name gains the user id there: user 1000 gets Quorvane_Vantiro-1000.lock.
  qputenv("XDG_RUNTIME_DIR", rt.dir.filePath("not-there").toLocal8Bit());
  EXPECT_EQ(SingleInstance::lockFolder(), QDir::tempPath());
  EXPECT_EQ(SingleInstance::lockFileName("Quorvane Vantiro"),
            QStringLiteral("Quorvane_Vantiro-%1.lock").arg(uint(::getuid())));
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstance::lockFolder(), QDir::tempPath());
}

TEST(SingleInstance, NamesBecomeDistinctSafeFileNames) {
  RuntimeFolder rt;
  // The two Japanese names hold the same characters in swapped order, so replacing each one by the
  // same filler would make them collide.
  const QString names[] = {"Quorvane Belvik", "../../etc/passwd", "変換", "換変", ".hidden", ""};
  QStringList files;
  for (const QString &n : names) {
    const QString f = SingleInstance::lockFileName(n);
    EXPECT_TRUE(f.endsWith(".lock")) << qPrintable(f);
    EXPECT_FALSE(f.contains('/')) << qPrintable(f);
    EXPECT_FALSE(f.startsWith('.')) << qPrintable(f);
    EXPECT_FALSE(files.contains(f)) << qPrintable(f);
    files << f;
  }
  EXPECT_EQ(files.first(), QStringLiteral("Quorvane_Belvik.lock"));
}

TEST(SingleInstance, HeldWithinOneProcessUntilTheHolderDies) {
  RuntimeFolder rt;
  auto first = std::make_unique<SingleInstance>("Quorvane Vantiro");
  SingleInstance second("Quorvane Vantiro");
  SingleInstance other("Quorvane Belvik");
  EXPECT_TRUE(first->tryAcquire());
  EXPECT_TRUE(first->tryAcquire()); // again: still ours
  EXPECT_FALSE(second.tryAcquire());
  EXPECT_TRUE(other.tryAcquire());
  // Destroying the holder is enough; no release() is called.
  first.reset();
  EXPECT_TRUE(second.tryAcquire());
}

TEST(SingleInstance, AnotherProcessHoldingTheLockRefusesUs) {
  RuntimeFolder rt;
  OtherInstance other("Quorvane Vantiro");
  ASSERT_EQ(other.firstLine(), QStringLiteral("held"));
  SingleInstance us("Quorvane Vantiro");
  EXPECT_FALSE(us.tryAcquire());
  EXPECT_TRUE(QFileInfo::exists(us.lockFilePath()));
  // finish() returns after the child has exited, so the lock is free by the next line.
  EXPECT_EQ(other.finish(), 0);
  EXPECT_TRUE(us.tryAcquire());
}

TEST(SingleInstance, AnotherProcessIsRefusedWhileWeHoldIt) {
  RuntimeFolder rt;
  SingleInstance us("Quorvane Vantiro");
  ASSERT_TRUE(us.tryAcquire());
  OtherInstance other("Quorvane Vantiro");
  EXPECT_EQ(other.firstLine(), QStringLiteral("refused"));
  EXPECT_EQ(other.finish(), 3);
  // The refused copy's clean-up must not take the lock from its holder.
  EXPECT_TRUE(us.isHeld());
}

TEST(SingleInstance, LockOfAKilledProcessIsTakenOver) {
  RuntimeFolder rt;
  OtherInstance other("Quorvane Vantiro");
  ASSERT_EQ(other.firstLine(), QStringLiteral("held"));
  other.process.kill(); // no chance to clean up
  // The takeover is tried only once the process is really gone.
  ASSERT_TRUE(other.process.waitForFinished(10000));
  SingleInstance us("Quorvane Vantiro");
  EXPECT_TRUE(QFileInfo::exists(us.lockFilePath())); // left behind
  EXPECT_TRUE(us.tryAcquire());
}
