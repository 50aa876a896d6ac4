// The main window's top bar and close as the user meets them: the questions before closing during a
// conversion and during downloads, the information menu, the options, help and about windows, and
// the two output-folder buttons.
#include "ConvertFixtures.h"
#include "RecordingShell.h"
#include "ScriptedPrompt.h"
#include "ShellWindows.h"
#include "StandInDownloader.h"
#include "WindowDriving.h"
#include "controls/PictureButton.h"
#include "core/ConversionRun.h"
#include "media/FFEncoder.h"
#include "model/TaskList.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "ui/mainwindow/MainWindowRun.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

using testsupport::ShellWindows;

namespace {

const char16_t *kConvertingQuestion = u"変換中です。終了を確定します?";
const char16_t *kDownloadQuestion =
    u"あるタスクをダウンロードしています。すべてのタスクを削除しますか？未完のタスクが正しく保存されません。";

// A download started the way the download dialog starts one, against the stand-in downloader of
// `dl`: format code `code` runs its script.
TDownloadThread *startDownload(THaldorin &w, const testsupport::StandInDownloader &dl, const QString &folder,
                               const QString &code) {
  auto t = std::make_shared<TDVDItem>();
  t->isDown = true;
  t->isDownloadWork = true;
  t->outname = code;
  t->S_EXT = QStringLiteral("mp4");
  t->SourcePage = QStringLiteral("http://127.0.0.1:8000/page.html");
  return w.downloads()->start(t, QDir(folder).filePath(code + ".mp4"), t->SourcePage, dl.programFolder(),
                              code, QStringLiteral("mp4"), QString(), false);
}

} // namespace

TEST(MainWindowShell, CloseDuringAConversionAsksAndOnlyOkStopsIt) {
  QTemporaryDir media;
  ShellWindows shell("http://127.0.0.1:1", false);
  ASSERT_TRUE(shell.created);
  THaldorin &w = shell.w();
  ASSERT_TRUE(testsupport::addAndWait(w, {convtest::makeClip(media.path(), "long", 20, true)}));
  const PDVDItem task = w.TaskList->at(0);
  task->x1 = 0, task->x2 = 160, task->y1 = 0, task->y2 = 120;
  task->light = 60; // an effect: its frames pass the hook, which slows them
  std::atomic<qint64> lastFrameTime{0};
  w.FFEncoder->setVideoInputHook([&](int, QImage &, qint64 pts) {
    lastFrameTime = pts;
    QThread::msleep(20);
  });
  w.Edit1->setText(media.path() + "/out");
  w.show();
  w.run_button->click();
  ASSERT_TRUE(testsupport::waitFor([&] { return !w.cancel_button->isHidden(); }, 60000));
  ConversionRun *run = w.runControl()->run();

  // Cancel: the window stays, the run goes on, nothing is marked as stopping.
  shell.prompt->queueCode(1);
  w.kwosys_max->click();
  ASSERT_EQ(shell.prompt->count(), 1);
  EXPECT_EQ(shell.prompt->last().text, QString::fromUtf16(kConvertingQuestion));
  EXPECT_EQ(shell.prompt->last().tag, 1);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(run->running());
  EXPECT_FALSE(run->stopRequested());
  EXPECT_FALSE(w.state().StopRequested);
  EXPECT_TRUE(w.runControl()->Timer1->isActive());

  // OK: the run stops, its progress timer with it, and the window closes.
  shell.prompt->queueCode(2);
  w.kwosys_max->click();
  EXPECT_EQ(shell.prompt->count(), 2);
  EXPECT_TRUE(w.state().StopRequested);
  EXPECT_TRUE(run->stopRequested());
  EXPECT_FALSE(w.runControl()->Timer1->isActive());
  EXPECT_FALSE(w.isVisible());
  ASSERT_TRUE(testsupport::waitFor([&] { return !run->running(); }, 30000));
  EXPECT_EQ(run->jobs()[0].State, JobState::Stopped);
  EXPECT_LT(lastFrameTime.load(), 19'000'000);
}

TEST(MainWindowShell, CloseDuringDownloadsAsksOnceAndOkEndsThemAndTheirProcesses) {
  for (const int answer : {1, 2}) {
    SCOPED_TRACE(answer == 2 ? "OK" : "Cancel");
    ShellWindows shell("http://127.0.0.1:1", false);
    ASSERT_TRUE(shell.created);
    THaldorin &w = shell.w();
    w.show();
    QTemporaryDir folder;
    // Two downloads whose downloaders hang, each with a child of its own, and one that has failed.
    testsupport::StandInDownloader dl;
    const QStringList codes{"18", "22"};
    for (const QString &code : codes) {
      dl.script(code, {"say [download] Destination: {out}", "child 60", "pid", "sleep 60"});
      startDownload(w, dl, folder.path(), code);
    }
    dl.script("5", {"exit 1"});
    startDownload(w, dl, folder.path(), "5");
    std::vector<qint64> processes;
    for (const QString &code : codes) {
      ASSERT_TRUE(testsupport::waitFor([&] { return dl.pid(code) > 0; }, 20000));
      processes.push_back(dl.pid(code));
      processes.push_back(dl.childPid(code));
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return w.downloads()->activeCount() == 2; }, 20000));

    shell.prompt->queueCode(answer);
    QElapsedTimer clock;
    clock.start();
    w.kwosys_max->click();
    const qint64 closing = clock.elapsed();
    ASSERT_EQ(shell.prompt->count(), 1);
    EXPECT_EQ(shell.prompt->last().text, QString::fromUtf16(kDownloadQuestion));
    EXPECT_EQ(shell.prompt->last().tag, 1);
    if (answer == 1) {
      EXPECT_TRUE(w.isVisible());
      EXPECT_FALSE(w.state().StopRequested);
      EXPECT_EQ(w.downloads()->activeCount(), 2);
      for (const qint64 pid : processes)
        EXPECT_TRUE(testsupport::processRunning(pid)) << pid;
      for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(downloadStopRequested(*w.TaskList->at(i)));
    } else {
      EXPECT_FALSE(w.isVisible());
      EXPECT_TRUE(w.state().StopRequested);
      // Ended before the close returned, within its one bounded wait: downloaders, their children
      // and the download threads.
      EXPECT_LT(closing, 5000);
      // Killed by then; a killed process at background priority may take a moment to be scheduled
      // for its exit.
      for (const qint64 pid : processes)
        EXPECT_TRUE(testsupport::waitFor([&] { return !testsupport::processRunning(pid); }, 2000)) << pid;
      for (TDownloadThread *t : w.downloads()->DownloadThreadList())
        EXPECT_TRUE(t->wait(0));
      for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(downloadStopRequested(*w.TaskList->at(i)));
    }
    w.hide();
  }
}

TEST(MainWindowShell, CloseWithoutWorkAsksNothing) {
  ShellWindows shell("http://127.0.0.1:1", false);
  ASSERT_TRUE(shell.created);
  THaldorin &w = shell.w();
  w.show();
  // A download that has ended does not hold the window.
  QTemporaryDir folder;
  testsupport::StandInDownloader dl;
  dl.script("18", {"exit 1"});
  startDownload(w, dl, folder.path(), "18");
  ASSERT_TRUE(testsupport::waitFor([&] { return w.downloads()->RunningDownloads == 0; }, 20000));
  ASSERT_EQ(w.TaskList->count(), 1);
  w.kwosys_max->click();
  EXPECT_EQ(shell.prompt->count(), 0);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.state().StopRequested);
}

TEST(MainWindowShell, InformationMenuAndTopBarWindows) {
  testsupport::ScopedShell desktop;
  const QString site = "http://127.0.0.1:1";
  ShellWindows shell(site, false);
  ASSERT_TRUE(shell.created);
  THaldorin &w = shell.w();
  w.show();

  // Each menu item opens its page or a new mail.
  const std::pair<QAction *, QString> pages[] = {
      {w.EmailSupport1, site + "/vantiro/index.html"},
      {w.ProductInfo1, "mailto:support@quorvanesoft.com"},
      {w.CheckUpdate1, "https://twitter.com/quorvanesoft"},
      {w.CheckUpdateLog1, site + "/vantiro/update-log.html"},
  };
  for (const auto &[action, target] : pages) {
    const int before = desktop->count();
    action->trigger();
    ASSERT_EQ(desktop->count(), before + 1) << qPrintable(action->objectName());
    EXPECT_EQ(desktop->last().what, "openUrl");
    EXPECT_EQ(desktop->last().target, target);
  }

  // The menu drops down just below its button.
  w.KroButton1->click();
  EXPECT_TRUE(w.PopupMenu_info->isVisible());
  const QRect wanted(w.KroButton1->mapToGlobal(QPoint(0, 20)), w.PopupMenu_info->sizeHint());
  if (w.screen()->availableGeometry().contains(wanted)) // else the menu is moved onto the screen
    EXPECT_EQ(w.PopupMenu_info->pos(), wanted.topLeft());
  w.PopupMenu_info->hide();

  // The about, help and options windows, centred over the main window and modal.
  struct Opened {
    FramelessWindow *window;
    std::function<void()> open;
  };
  const Opened windows[] = {
      {shell.about.get(), [&] { w.About1->trigger(); }},
      {shell.help.get(), [&] { w.KroButton2->click(); }},
      {shell.options.get(), [&] { w.KroButton3->click(); }},
  };
  for (const Opened &o : windows) {
    SCOPED_TRACE(qPrintable(o.window->objectName()));
    QPoint at;
    testsupport::ModalWatch watch(*o.window, [&] { at = o.window->pos(); });
    o.open();
    EXPECT_EQ(watch.shows, 1);
    EXPECT_EQ(at, QPoint(w.x() + w.width() / 2 - o.window->width() / 2,
                         w.y() + w.height() / 2 - o.window->height() / 2));
  }
  // The about window carries the version the check compares; the help window opens the guide.
  EXPECT_EQ(shell.about->ver->text(), "16.3");
  EXPECT_EQ(shell.about->size(), QSize(500, 330));
  EXPECT_TRUE(shell.about->roundedOutline());
  EXPECT_EQ(shell.about->KroButton1->geometry(), QRect(470, 1, 24, 24));
  EXPECT_EQ(shell.help->KroButton2->geometry(), QRect(204, 218, 239, 50));
  shell.help->KroButton2->click();
  EXPECT_EQ(desktop->last().target, site + "/vantiro/guide.html");
  EXPECT_EQ(shell.prompt->count(), 0);
  w.hide();
}

TEST(MainWindowShell, OpenOutputFolderButton) {
  struct Row {
    const char *what;
    bool lastFileExists;
    bool lastFileSet;
    QString
        storedFolder;   // "" none stored; "file" a plain file; "dir" an existing folder; "gone" a missing one
    QString expectWhat; // "" nothing opened
  };
  const Row rows[] = {
      {"the last output is selected", true, true, "dir", "showInFileManager"},
      {"a gone last output opens the stored folder", false, true, "dir", "openFolder"},
      {"without a last output the stored folder opens", false, false, "dir", "openFolder"},
      {"a stored plain file is not opened", false, false, "file", ""},
      {"a stored folder that is gone is not opened", false, false, "gone", ""},
      {"nothing stored: the data folder's output folder", false, false, "", "openFolder"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    testsupport::ScopedShell desktop;
    ShellWindows shell("http://127.0.0.1:1", false);
    ASSERT_TRUE(shell.created);
    THaldorin &w = shell.w();
    const QString dir = shell.home.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString lastFile = dir + "/clip.mp4";
    if (row.lastFileExists) ASSERT_TRUE(testsupport::writeFile(lastFile, "x"));
    if (row.lastFileSet) w.state().LastOutputFile = lastFile;
    QString stored;
    if (row.storedFolder == "dir") stored = dir;
    if (row.storedFolder == "file") {
      stored = shell.home.path() + "/plain.txt";
      ASSERT_TRUE(testsupport::writeFile(stored, "x"));
    }
    if (row.storedFolder == "gone") stored = shell.home.path() + "/gone";
    IniFile ini(w.state().settingsFile());
    if (stored.isEmpty())
      ini.deleteKey("Setup", "OutputDIR");
    else
      ini.writeString("Setup", "OutputDIR", stored);
    w.KroButton5->click();
    if (row.expectWhat.isEmpty()) {
      EXPECT_EQ(desktop->count(), 0);
      continue;
    }
    ASSERT_EQ(desktop->count(), 1);
    EXPECT_EQ(desktop->last().what, row.expectWhat);
    const QString expected = row.expectWhat == "showInFileManager" ? lastFile
                             : stored.isEmpty()                    ? shell.home.dataFolder() + "OutputVideo"
                                                                   : dir;
    EXPECT_EQ(QDir::cleanPath(desktop->last().target), QDir::cleanPath(expected));
    EXPECT_EQ(shell.prompt->count(), 0);
  }
}

TEST(MainWindowShell, ChooseOutputFolderButton) {
  ShellWindows shell("http://127.0.0.1:1", false);
  ASSERT_TRUE(shell.created);
  THaldorin &w = shell.w();
  const QString settings = w.state().settingsFile();
  const QString before = w.Edit1->text();

  // Cancelled: nothing changes. The picker starts at the stored folder (the default while none is).
  IniFile(settings).deleteKey("Setup", "OutputDIR");
  shell.prompt->queueText(QString(), 1);
  w.KroButton7->click();
  ASSERT_EQ(shell.prompt->count(), 1);
  EXPECT_EQ(shell.prompt->last().kind, Prompt::Kind::Folder);
  EXPECT_EQ(shell.prompt->last().title, QString::fromUtf16(u"パスを選択してください:"));
  EXPECT_EQ(shell.prompt->last().text, shell.home.dataFolder() + "OutputVideo/");
  EXPECT_EQ(w.Edit1->text(), before);
  EXPECT_FALSE(IniFile(settings).valueExists("Setup", "OutputDIR"));

  // Chosen: the box and the settings file hold it at once; the next pick starts there.
  const QString chosen = shell.home.path() + "/Chosen Folder";
  ASSERT_TRUE(QDir().mkpath(chosen));
  shell.prompt->queueText(chosen, 2);
  w.KroButton7->click();
  EXPECT_EQ(w.Edit1->text(), chosen);
  EXPECT_EQ(IniFile(settings).readString("Setup", "OutputDIR"), chosen);
  shell.prompt->queueText(QString(), 1);
  w.KroButton7->click();
  EXPECT_EQ(shell.prompt->last().text, chosen);
  EXPECT_EQ(w.Edit1->text(), chosen);
}
