/*
 * Checks what may be handed to the desktop: web addresses, folders, files and programs. The Shell
 * functions check and tidy their input first, then pass it to the installed backend, whose result
 * they return. Most tests install a recorder for a scope and read its count and last call, so a
 * refusal shows as an unchanged count; the final test runs the real desktop backend.
 */
#include "platform/Shell.h"
#include "RecordingShell.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

TEST(Shell, OnlyWebAddressesAreOpened) {
  struct Case {
    QString address;
    QString reached; // empty: refused
  };
  // The second case shows what is tidied: scheme and host become lower case, while path and query
  // stay as typed. The third loses its outer blanks. Refused are other schemes, addresses lacking
  // a scheme or a host, and those with a control character inside.
  const Case cases[] = {
      {"http://www.example.com/vantiro/guide.html", "http://www.example.com/vantiro/guide.html"},
      {"HTTPS://Example.com/download/vantiro-setup.exe?x=1",
       "https://example.com/download/vantiro-setup.exe?x=1"},
      {"  https://example.com/vantiro/update-log.html  ", "https://example.com/vantiro/update-log.html"},
      {"https://example.com/動画", "https://example.com/動画"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"ftp://example.com/", ""},
      {"mailto:someone@example.com", ""},
      {"smb://server/share", ""},
      {"/home/u/Videos", ""},
      {"example.com", ""},
      {"http://", ""},
      {"http:/nohost", ""},
      {"https://exa\nmple.com/", ""},
      {"https://example.com/\x01", ""},
      {"", ""},
  };
  testsupport::ScopedShell shell;
  for (const Case &c : cases) {
    // One recorder serves all the cases, so each is judged by the change in count: one more when
    // opened, none when refused.
    const int before = shell->count();
    const bool opened = Shell::openUrl(c.address);
    EXPECT_EQ(opened, !c.reached.isEmpty()) << qPrintable(c.address);
    if (c.reached.isEmpty()) {
      EXPECT_EQ(shell->count(), before) << qPrintable(c.address);
    } else {
      ASSERT_EQ(shell->count(), before + 1);
      EXPECT_EQ(shell->last().what, QStringLiteral("openUrl"));
      EXPECT_EQ(shell->last().target, c.reached);
    }
  }
}

TEST(Shell, FoldersAndFilesReachTheBackendAsAbsolutePaths) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("Output Video"));
  const QString folder = dir.filePath("Output Video");
  const QString file = folder + "/clip 1.mp4";
  ASSERT_TRUE(testsupport::writeFile(file, "x"));

  testsupport::ScopedShell shell;
  // The trailing slash is dropped before the backend sees the path.
  EXPECT_TRUE(Shell::openFolder(folder + "/"));
  EXPECT_EQ(shell->last().what, QStringLiteral("openFolder"));
  EXPECT_EQ(shell->last().target, folder);

  // The ".." step is resolved too, so the backend gets the plain path of the clip.
  EXPECT_TRUE(Shell::showInFileManager(folder + "/../Output Video/clip 1.mp4"));
  EXPECT_EQ(shell->last().what, QStringLiteral("showInFileManager"));
  EXPECT_EQ(shell->last().target, file);

  // A file that is gone shows its folder; a folder that is gone shows nothing.
  EXPECT_TRUE(Shell::showInFileManager(folder + "/gone.mp4"));
  EXPECT_EQ(shell->last().what, QStringLiteral("openFolder"));
  EXPECT_EQ(shell->last().target, folder);
  // The four calls below must be refused before they reach the backend, so the count may not move.
  const int before = shell->count();
  EXPECT_FALSE(Shell::openFolder(dir.filePath("missing")));
  EXPECT_FALSE(Shell::openFolder(file)); // a file is not a folder
  EXPECT_FALSE(Shell::showInFileManager(dir.filePath("missing/gone.mp4")));
  EXPECT_FALSE(Shell::openFolder(""));
  EXPECT_EQ(shell->count(), before);

  const QString previous = QDir::currentPath();
  // A relative path is resolved against the working directory. That directory belongs to the whole
  // process, so it is put back right after the call.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  EXPECT_TRUE(Shell::openFolder("Output Video"));
  QDir::setCurrent(previous);
  EXPECT_EQ(shell->last().target, folder);
}

TEST(Shell, ProgramsGetTheirArgumentsUntouched) {
  testsupport::ScopedShell shell;
  // Each entry holds something a command line would split, expand or lose: blanks, a semicolon, a
  // command substitution, an empty argument. The list must arrive with the same five entries.
  const QStringList args{"-i", "my clip; rm -rf ~.mp4", "$(id)", "", "名前 with spaces"};
  EXPECT_TRUE(Shell::startProgram("/opt/vantiro/belvik", args));
  EXPECT_EQ(shell->last().what, QStringLiteral("startProgram"));
  EXPECT_EQ(shell->last().target, QStringLiteral("/opt/vantiro/belvik"));
  EXPECT_EQ(shell->last().arguments, args);
  // A failing backend is still called, which brings the count to 2; the blank program name further
  // down is refused earlier and leaves it at 2.
  shell->result = false;
  EXPECT_FALSE(Shell::startProgram("belvik"));
  EXPECT_EQ(shell->count(), 2);
  EXPECT_FALSE(Shell::startProgram("  "));
  EXPECT_EQ(shell->count(), 2);
}

TEST(Shell, ScopesRestoreTheDesktopBackend) {
  EXPECT_EQ(Shell::current(), Shell::desktopBackend());
  {
    testsupport::ScopedShell outer;
    {
      testsupport::ScopedShell inner;
      Shell::openUrl("https://example.com/");
      EXPECT_EQ(inner->count(), 1);
    }
    EXPECT_EQ(outer->count(), 0);
    // Leaving the inner scope brings back the outer recorder, not the desktop backend.
    EXPECT_NE(Shell::current(), Shell::desktopBackend());
  }
  EXPECT_EQ(Shell::current(), Shell::desktopBackend());
  const auto fake = std::make_shared<testsupport::RecordingShell>();
  Shell::install(fake);
  // install() returns the backend it replaces, and null selects the desktop backend again.
  EXPECT_EQ(Shell::install(nullptr), fake);
  EXPECT_EQ(Shell::current(), Shell::desktopBackend());
}

TEST(Shell, DesktopBackendStartsProgramsWithoutAShell) {
  // The real backend, with a harmless program: the marker file proves the argv arrived whole.
  QTemporaryDir dir;
  // Blanks and a semicolon in the name: a shell given this unquoted would end the command at the
  // semicolon, and the file would not appear under its full name.
  const QString marker = dir.filePath("it ran; really");
  qint64 pid = 0;
  ASSERT_TRUE(Shell::desktopBackend()->startProgram("touch", {marker}, &pid));
  EXPECT_GT(pid, 0);
  // startProgram() does not wait for the program to end, so the file may appear later. Polling 200
  // times at 10 ms allows about two seconds.
  for (int i = 0; i < 200 && !QFileInfo::exists(marker); ++i)
    QThread::msleep(10);
  EXPECT_TRUE(QFileInfo::exists(marker));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("it ran")));
  // A program that cannot be started is reported as false, and the pid pointer may be null.
  EXPECT_FALSE(Shell::desktopBackend()->startProgram(dir.filePath("no-such-program"), {}, nullptr));
}
