// The main window's companion button and close with the real belvik program: the button starts it
// once and then brings it to the front, the window's close ends it, a missing program is reported.
#include "ScopedProgramFolder.h"
#include "ShellWindows.h"
#include "TestSupport.h"
#include "controls/PictureButton.h"
#include "platform/CompanionLink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <set>

using testsupport::ShellWindows;

namespace {

QString belvikProgram() { return QStringLiteral(VANTIRO_BIN_DIR "/belvik"); }

// The live copies of the build's belvik.
std::set<qint64> belvikCopies() {
  std::set<qint64> copies;
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    if (number && CompanionLink::isProcessOf(pid, belvikProgram()) && testsupport::processRunning(pid))
      copies.insert(pid);
  }
  return copies;
}

// Kills the copies the test saw started, should one still run at its end.
struct CopiesEnded {
  std::set<qint64> seen;
  void note(const std::set<qint64> &copies) { seen.insert(copies.begin(), copies.end()); }
  ~CopiesEnded() {
    for (const qint64 pid : seen)
      if (CompanionLink::isProcessOf(pid, belvikProgram())) ::kill(pid_t(pid), SIGKILL);
  }
};

bool answers() { return CompanionLink::isRunning(CompanionLink::companionTitle(), 200); }

} // namespace

TEST(CompanionButton, StartsBelvikOnceRaisesItThenTheCloseEndsIt) {
  ShellWindows shell("http://127.0.0.1:1", false);
  ASSERT_TRUE(shell.created);
  THaldorin &w = shell.w();
  w.show();
  const std::set<qint64> before = belvikCopies();
  CopiesEnded cleanup;
  // The copies that came up since the test began.
  const auto newCopies = [&] {
    std::set<qint64> now = belvikCopies();
    for (const qint64 pid : before)
      now.erase(pid);
    cleanup.note(now);
    return now;
  };
  ASSERT_FALSE(answers());

  // Two quick clicks: the second comes while the first copy is still coming up.
  w.KroButton8->click();
  const qint64 started = w.companionProcess();
  cleanup.note({started});
  ASSERT_GT(started, 0);
  EXPECT_TRUE(CompanionLink::isProcessOf(started, belvikProgram()));
  w.KroButton8->click();
  ASSERT_TRUE(testsupport::waitFor(answers, 20000));
  EXPECT_EQ(newCopies(), std::set<qint64>{started});

  // Once it answers, a click brings it to the front: no second copy.
  w.KroButton8->click();
  testsupport::waitFor([] { return false; }, 1000);
  EXPECT_EQ(newCopies(), std::set<qint64>{started});
  EXPECT_EQ(w.companionProcess(), started);
  EXPECT_EQ(shell.prompt->count(), 0);

  // The window's close ends it within 2 s.
  QElapsedTimer clock;
  clock.start();
  w.kwosys_max->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(testsupport::waitFor([&] { return !testsupport::processRunning(started); }, 2000));
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_FALSE(answers());
}

TEST(CompanionButton, MissingOrUnrunnableProgramIsReported) {
  struct Case {
    const char *what;
    QByteArray content; // empty: no file at all
  };
  for (const Case &c : {Case{"missing", {}}, Case{"not executable", "#!/bin/sh\n"}}) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("belvik"));
    if (!c.content.isEmpty()) {
      QFile file(program);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.content);
    }
    ShellWindows shell("http://127.0.0.1:1", false);
    ASSERT_TRUE(shell.created);
    THaldorin &w = shell.w();
    testsupport::ScopedProgramFolder programFolder(folder.path());
    w.KroButton8->click();
    ASSERT_EQ(shell.prompt->count(), 1);
    EXPECT_EQ(shell.prompt->last().tag, 0);
    EXPECT_TRUE(shell.prompt->last().text.contains(program)) << shell.prompt->last().text.toStdString();
    EXPECT_TRUE(shell.prompt->last().text.contains(QStringLiteral("Belvik")));
    EXPECT_EQ(w.companionProcess(), 0);
  }
}
