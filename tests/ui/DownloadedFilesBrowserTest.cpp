// The downloaded-files browser beside the real main window, driven by mouse presses on its rows and
// by its row menu: the folder scan with its failure message, adding a file to the task list once,
// deleting rows with and without their files, the files that are never deleted, the source page,
// the preview and the scrolling.
#include "ui/download/DownloadedFilesBrowser.h"

#include "ConvertFixtures.h"
#include "FreshHome.h"
#include "HeldHook.h"
#include "RecordingShell.h"
#include "ScriptedPrompt.h"
#include "StandInDownloader.h"
#include "TestSupport.h"
#include "WidgetInput.h"
#include "WindowDriving.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/SkinScrollBar.h"
#include "core/DownloadRecords.h"
#include "media/FFEncoder.h"
#include "media/FFPlayer.h"
#include "platform/IniFile.h"
#include "ui/mainwindow/MainWindowRun.h"
#include "ui/preview/PreviewWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <optional>

using testsupport::waitFor;
using Area = DownloadedFiles::Area;
using AddResult = TForm_downloadfile::AddResult;

namespace {

QString clipFolder() {
  static QTemporaryDir dir;
  return dir.path();
}

// A small clip with sound, made once.
QString goodClip() { return convtest::makeClip(clipFolder(), "good", 2, true); }

// A point inside an area of row `row` (scroll position 0).
QPoint pointIn(int row, Area area) {
  const int top = DownloadedFiles::rowTop(row, 0);
  switch (area) {
  case Area::Thumbnail:
    return {50, top + 40};
  case Area::Delete:
    return {860, top + 13};
  case Area::OpenFolder:
    return {812, top + 43};
  case Area::Convert:
    return {769, top + 43};
  case Area::None:
    break;
  }
  return {400, top + 70};
}

class DownloadedFilesBrowserTest : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  testsupport::ScopedShell shell;
  std::unique_ptr<THaldorin> w;
  std::optional<testsupport::HeldSettingsDialog> dialog;
  std::unique_ptr<TForm_downloadfile> browser;
  QString folder;

  void SetUp() override {
    w = std::make_unique<THaldorin>();
    ASSERT_TRUE(w->FormCreate());
    dialog.emplace(*w);
    browser = std::make_unique<TForm_downloadfile>(*w);
    folder = w->state().DataFolder + "Download_Video/";
    ASSERT_TRUE(QDir(folder).exists());
  }
  void TearDown() override {
    browser.reset();
    dialog.reset();
    w.reset();
  }

  // The folder of the checks: a good clip, a broken one, a text file, Download.ini, a sub-folder
  // named like a video holding a good clip.
  void fillFolder() {
    ASSERT_TRUE(QFile::copy(goodClip(), folder + "good.mkv"));
    ASSERT_TRUE(testsupport::writeFile(folder + "broken.mp4", QByteArray(4096, 'x')));
    ASSERT_TRUE(testsupport::writeFile(folder + "notes.txt", "not a video\n"));
    IniFile ini(folder + "Download.ini");
    ASSERT_TRUE(ini.writeString("Download", "good.mkv", "https://example.org/watch?v=1"));
    ASSERT_TRUE(ini.writeString("Download", "other.mp4", "https://example.org/watch?v=2"));
    ASSERT_TRUE(QDir(folder).mkpath("inner.mp4"));
    ASSERT_TRUE(QFile::copy(goodClip(), folder + "inner.mp4/hidden.mkv"));
  }

  // Shows the browser as the main window's menu does (without its modal loop) and waits for the scan.
  bool showAndScan() {
    testsupport::Count scans(browser.get(), &TForm_downloadfile::scanFinished);
    browser->show();
    return waitFor([&] { return scans.count() > 0; });
  }

  void press(int row, Area area, Qt::MouseButton button = Qt::LeftButton) {
    testsupport::press(*browser->PaintBox1, pointIn(row, area), button);
    testsupport::release(*browser->PaintBox1, pointIn(row, area), button);
  }

  // Presses a row's convert button and waits for the add to end.
  std::optional<AddResult> convert(int row) {
    std::optional<AddResult> result;
    const QMetaObject::Connection c = QObject::connect(browser.get(), &TForm_downloadfile::convertFinished,
                                                       [&](AddResult r) { result = r; });
    press(row, Area::Convert);
    waitFor([&] { return result.has_value(); }, 60000);
    QObject::disconnect(c);
    return result;
  }

  int tasksOf(const QString &file) const {
    int n = 0;
    for (const PDVDItem &t : *w->TaskList)
      n += t->S_file == file;
    return n;
  }
};

TEST_F(DownloadedFilesBrowserTest, ScanGivesOneRowAndListsTheFailures) {
  fillFolder();
  ASSERT_TRUE(showAndScan());
  ASSERT_EQ(browser->DownloadFileList.count(), 1);
  const PDVDItem row = browser->DownloadFileList.at(0);
  EXPECT_EQ(row->S_file, folder + "good.mkv");
  EXPECT_EQ(row->S_EXT, "MKV");
  EXPECT_EQ(row->length, "00:00:02");
  EXPECT_EQ(row->S_WIDTH, 160);
  EXPECT_EQ(browser->DownloadFileIndex, 0);
  EXPECT_EQ(browser->DownloadFolder, folder);
  // The broken file and the text file are named; the sub-folder and the .ini are not looked at.
  EXPECT_EQ(prompt->texts(), QStringList{"認識ファイル (2):\r\rbroken.mp4\rnotes.txt\r"});
  EXPECT_TRUE(browser->KroScrollBar1->isHidden());

  // A second activation while open does nothing; closing and showing again scans once more and
  // keeps the row it has.
  browser->FormActivate();
  EXPECT_FALSE(browser->scanning());
  prompt->clearRequests();
  ASSERT_TRUE(QFile::copy(goodClip(), folder + "second.mkv"));
  browser->kwosys_max->click();
  EXPECT_FALSE(browser->isVisible());
  EXPECT_FALSE(browser->FolderScanned);
  ASSERT_TRUE(showAndScan());
  ASSERT_EQ(browser->DownloadFileList.count(), 2);
  EXPECT_EQ(browser->DownloadFileList.at(1)->S_file, folder + "second.mkv");
  EXPECT_EQ(browser->DownloadFileIndex, 1);
  EXPECT_EQ(prompt->texts(), QStringList{"認識ファイル (2):\r\rbroken.mp4\rnotes.txt\r"});
}

TEST_F(DownloadedFilesBrowserTest, AnEmptyFolderGivesNoMessage) {
  ASSERT_TRUE(showAndScan());
  EXPECT_TRUE(browser->DownloadFileList.isEmpty());
  EXPECT_EQ(prompt->count(), 0);
  EXPECT_EQ(browser->DownloadFileIndex, -1);
}

TEST_F(DownloadedFilesBrowserTest, ConvertAddsOnceAndRefusesTheDuplicate) {
  fillFolder();
  ASSERT_TRUE(showAndScan());
  // Two tasks listed before: the new one is the third.
  ASSERT_TRUE(testsupport::addAndWait(*w, {convtest::makeClip(clipFolder(), "a", 1, false),
                                           convtest::makeClip(clipFolder(), "b", 1, false)}));
  ASSERT_EQ(w->TaskList->count(), 2);
  prompt->clearRequests();

  ASSERT_EQ(convert(0), AddResult::Added);
  ASSERT_EQ(w->TaskList->count(), 3);
  const PDVDItem task = w->TaskList->at(2);
  EXPECT_EQ(task->S_file, folder + "good.mkv");
  EXPECT_EQ(task->outname, "good_mkv_Output_3");
  EXPECT_EQ(task->OUTPUT, "good_mkv_Output_3");
  EXPECT_TRUE(task->check);
  EXPECT_EQ(w->TaskList->SelectedTaskIndex, 2);
  EXPECT_GT(task->FDuration, 1900000);
  EXPECT_TRUE(w->run_button->isEnabled());
  EXPECT_EQ(prompt->texts(), QStringList{TForm_downloadfile::addedText()});

  // The second press is refused with the duplicate question; its OK scans the folder again,
  // which keeps the one row.
  prompt->clearRequests();
  ASSERT_EQ(convert(0), AddResult::Duplicate);
  EXPECT_EQ(tasksOf(folder + "good.mkv"), 1);
  ASSERT_TRUE(waitFor([&] { return !browser->scanning(); }));
  ASSERT_GE(prompt->count(), 1);
  EXPECT_EQ(prompt->requests()[0].text, TForm_downloadfile::duplicateText());
  EXPECT_EQ(prompt->requests()[0].tag, 1);
  EXPECT_EQ(browser->DownloadFileList.count(), 1);
}

TEST_F(DownloadedFilesBrowserTest, AFileThatBecameUnreadableGetsTheReadFailureNotTheDuplicate) {
  fillFolder();
  ASSERT_TRUE(showAndScan());
  ASSERT_EQ(browser->DownloadFileList.count(), 1);
  // Spoiled after the scan: the row stays, the add must say that it cannot read it.
  ASSERT_TRUE(testsupport::writeFile(folder + "good.mkv", QByteArray(2048, '\0')));
  prompt->clearRequests();
  ASSERT_EQ(convert(0), AddResult::Unreadable);
  EXPECT_TRUE(w->TaskList->isEmpty());
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_TRUE(prompt->last().text.startsWith("ファイルがインポートできません。"))
      << prompt->last().text.toStdString();
  EXPECT_FALSE(prompt->texts().contains(TForm_downloadfile::duplicateText()));
  // Deleted outside the program: the same.
  QFile::remove(folder + "good.mkv");
  prompt->clearRequests();
  ASSERT_EQ(convert(0), AddResult::Unreadable);
  EXPECT_FALSE(prompt->texts().contains(TForm_downloadfile::duplicateText()));
}

TEST_F(DownloadedFilesBrowserTest, DeleteFollowsTheAnswerAndTheBox) {
  const struct {
    const char *name;
    int code;
    bool ticked;
    bool rowGone, fileGone, keyGone, taskGone;
  } cases[] = {
      {"OK with the box ticked", 2, true, true, true, true, true},
      {"OK with the box cleared", 2, false, true, false, false, false},
      {"Cancel", 1, true, false, false, false, false},
  };
  fillFolder();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    browser->DownloadFileList.freeAll();
    browser->DownloadFileIndex = -1;
    if (!QFile::exists(folder + "good.mkv")) ASSERT_TRUE(QFile::copy(goodClip(), folder + "good.mkv"));
    IniFile(folder + "Download.ini").writeString("Download", "good.mkv", "https://example.org/watch?v=1");
    browser->hide();
    ASSERT_TRUE(showAndScan());
    ASSERT_EQ(browser->DownloadFileList.count(), 1);
    if (tasksOf(folder + "good.mkv") == 0) ASSERT_EQ(convert(0), AddResult::Added);

    prompt->clearRequests();
    prompt->queueCode(c.code, c.ticked);
    press(0, Area::Delete);
    ASSERT_GE(prompt->count(), 1);
    EXPECT_EQ(prompt->requests()[0].text, TForm_downloadfile::deleteQuestion());
    EXPECT_EQ(prompt->requests()[0].tag, 2);
    EXPECT_EQ(browser->DownloadFileList.isEmpty(), c.rowGone);
    EXPECT_EQ(!QFile::exists(folder + "good.mkv"), c.fileGone);
    IniFile ini(folder + "Download.ini");
    EXPECT_EQ(!ini.valueExists("Download", "good.mkv"), c.keyGone);
    EXPECT_EQ(ini.readString("Download", "other.mp4"), "https://example.org/watch?v=2");
    EXPECT_EQ(tasksOf(folder + "good.mkv") == 0, c.taskGone);
  }
}

TEST_F(DownloadedFilesBrowserTest, DeletingTheLastRowSelectsTheNewLastRow) {
  for (const char *name : {"one.mkv", "two.mkv", "three.mkv"})
    ASSERT_TRUE(QFile::copy(goodClip(), folder + name));
  ASSERT_TRUE(showAndScan());
  ASSERT_EQ(browser->DownloadFileList.count(), 3);
  ASSERT_EQ(browser->DownloadFileIndex, 2);
  prompt->queueCode(2, false);
  press(2, Area::Delete);
  EXPECT_EQ(browser->DownloadFileList.count(), 2);
  EXPECT_EQ(browser->DownloadFileIndex, 1);
  // The row menu's remove works on the row the last press selected.
  press(0, Area::None);
  EXPECT_EQ(browser->DownloadFileIndex, 0);
  prompt->queueCode(2, false);
  browser->Remove1->trigger();
  ASSERT_EQ(browser->DownloadFileList.count(), 1);
  EXPECT_EQ(browser->DownloadFileList.at(0)->S_file, folder + "three.mkv");
  // Clear with the box ticked empties the list and deletes the files still listed.
  prompt->queueCode(2, true);
  browser->Clear1->trigger();
  EXPECT_TRUE(browser->DownloadFileList.isEmpty());
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"one.mkv", "two.mkv"}));
}

TEST_F(DownloadedFilesBrowserTest, TheSourceOfARunningTaskOrThePlayedFileIsNeverDeleted) {
  ASSERT_TRUE(QFile::copy(convtest::makeClip(clipFolder(), "long", 20, true), folder + "long.mkv"));
  ASSERT_TRUE(showAndScan());
  ASSERT_EQ(browser->DownloadFileList.count(), 1);
  ASSERT_EQ(convert(0), AddResult::Added);

  // The file plays: it stays.
  ASSERT_TRUE(w->FFPlayer->Open(folder + "long.mkv", nullptr, true));
  prompt->clearRequests();
  prompt->queueCode(2, true);
  press(0, Area::Delete);
  ASSERT_TRUE(QFile::exists(folder + "long.mkv"));
  ASSERT_EQ(browser->DownloadFileList.count(), 1);
  EXPECT_EQ(prompt->texts().last().left(TForm_downloadfile::inUseText().size()),
            TForm_downloadfile::inUseText());
  w->FFPlayer->Stop(true);

  // A conversion of it runs: it stays too, and so does its task.
  const PDVDItem task = w->TaskList->at(0);
  task->x1 = 0, task->x2 = 160, task->y1 = 0, task->y2 = 120;
  task->light = 60; // an effect: the job's frames pass the hook
  // Its next frame is held, likely before the run's first progress report.
  testsupport::HeldHook held;
  w->Edit1->setText(clipFolder() + "/out");
  w->run_button->click();
  w->FFEncoder->setVideoInputHook([&](int, QImage &, qint64) { held.hold(); });
  ASSERT_TRUE(waitFor([&] { return held.entered.load(); }));
  prompt->clearRequests();
  prompt->queueCode(2, true);
  press(0, Area::Delete);
  ASSERT_TRUE(QFile::exists(folder + "long.mkv"));
  ASSERT_EQ(browser->DownloadFileList.count(), 1);
  EXPECT_EQ(w->TaskList->count(), 1);
  ASSERT_EQ(prompt->count(), 2);
  EXPECT_TRUE(prompt->texts().last().startsWith(TForm_downloadfile::inUseText()));
  w->cancel_buttonClick();
  held.release();
  ASSERT_TRUE(waitFor([&] { return !w->runControl()->run()->running(); }));

  // After the run the same press deletes it.
  prompt->queueCode(2, true);
  press(0, Area::Delete);
  EXPECT_FALSE(QFile::exists(folder + "long.mkv"));
  EXPECT_TRUE(browser->DownloadFileList.isEmpty());
  EXPECT_TRUE(w->TaskList->isEmpty());
}

TEST_F(DownloadedFilesBrowserTest, TheFileOfARunningDownloadIsNeverDeleted) {
  // The downloader writes the whole file, then holds on until the test lets it end.
  testsupport::StandInDownloader dl;
  const QString release = folder + ".release";
  dl.script({}, {"say [download] Destination: {out}", "copy " + goodClip(), "say [download] 100% of 1.00MiB",
                 "await " + release});
  auto placeholder = std::make_shared<TDVDItem>();
  placeholder->isDown = true;
  placeholder->SourcePage = QStringLiteral("http://127.0.0.1:8000/clip.html");
  const QString file = folder + "Clip-NA.mkv";
  w->downloads()->start(placeholder, file, placeholder->SourcePage, dl.programFolder(), {}, "mkv", {}, false);
  ASSERT_TRUE(waitFor([&] { return placeholder->download_progress == 100; }));
  EXPECT_EQ(placeholder->S_file, file);
  EXPECT_TRUE(placeholder->isDownloadWork);

  ASSERT_TRUE(showAndScan());
  ASSERT_EQ(browser->DownloadFileList.count(), 1);
  prompt->clearRequests();
  prompt->queueCode(2, true);
  press(0, Area::Delete);
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(browser->DownloadFileList.count(), 1);
  EXPECT_EQ(w->TaskList->count(), 1);
  ASSERT_EQ(prompt->count(), 2);
  EXPECT_EQ(prompt->texts().last(), TForm_downloadfile::inUseText() + "\r\rClip-NA.mkv");

  // Once the download has ended and become a task, the same press deletes the file, its task
  // and its page record.
  ASSERT_TRUE(testsupport::writeFile(release, ""));
  ASSERT_TRUE(waitFor([&] { return w->downloads()->RunningDownloads == 0; }));
  ASSERT_FALSE(placeholder->isDown);
  ASSERT_EQ(DownloadRecords::readPage(file), placeholder->SourcePage);
  prompt->queueCode(2, true);
  press(0, Area::Delete);
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_TRUE(browser->DownloadFileList.isEmpty());
  EXPECT_TRUE(w->TaskList->isEmpty());
  EXPECT_TRUE(DownloadRecords::readPage(file).isEmpty());
}

TEST_F(DownloadedFilesBrowserTest, SourcePageOpensOnlyWebAddresses) {
  fillFolder();
  ASSERT_TRUE(showAndScan());
  ASSERT_EQ(browser->DownloadFileList.count(), 1);
  IniFile ini(folder + "Download.ini");
  const struct {
    const char *value;
    bool opens;
  } cases[] = {
      {"https://example.org/watch?v=1", true}, {"http://127.0.0.1:8080/page.html", true},
      {"file:///etc/passwd", false},           {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},          {"", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(ini.writeString("Download", "good.mkv", c.value));
    const int before = shell->count();
    browser->GotoSourcePage1->trigger();
    ASSERT_EQ(shell->count(), before + (c.opens ? 1 : 0));
    if (c.opens) {
      EXPECT_EQ(shell->last().what, "openUrl");
      EXPECT_EQ(shell->last().target, QString::fromLatin1(c.value));
    }
    // Copy URL copies the text as it stands, whatever it is.
    browser->CopyURL1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(c.value));
  }
  ini.deleteKey("Download", "good.mkv");
  browser->CopyURL1->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "");

  // The open-folder button shows the file, and nothing once it is gone.
  const int before = shell->count();
  press(0, Area::OpenFolder);
  ASSERT_EQ(shell->count(), before + 1);
  EXPECT_EQ(shell->last().what, "showInFileManager");
  EXPECT_EQ(shell->last().target, folder + "good.mkv");
  QFile::remove(folder + "good.mkv");
  press(0, Area::OpenFolder);
  EXPECT_EQ(shell->count(), before + 1);
}

TEST_F(DownloadedFilesBrowserTest, PagesOfNamesAnIniFileCannotHoldAsTheyAreAreFoundAndForgotten) {
  // Names page titles can give: recorded as the download records them, read back by the menu
  // and forgotten by the delete, the plain name's record kept.
  const QStringList names = {"[live] a=b 100%.mkv", "tab\there %25.mkv", "plain.mkv"};
  for (int i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(QFile::copy(goodClip(), folder + names[i]));
    ASSERT_TRUE(DownloadRecords::writePage(folder + names[i],
                                           QStringLiteral("http://127.0.0.1:8080/p%1.html").arg(i)));
  }
  ASSERT_TRUE(showAndScan());
  ASSERT_EQ(browser->DownloadFileList.count(), names.size());
  auto rowOf = [&](const QString &name) {
    for (int r = 0; r < browser->DownloadFileList.count(); ++r)
      if (browser->DownloadFileList.at(r)->S_file == folder + name) return r;
    return -1;
  };
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    const int row = rowOf(names[i]);
    ASSERT_GE(row, 0);
    press(row, Area::None);
    ASSERT_EQ(browser->DownloadFileIndex, row);
    const QString page = QStringLiteral("http://127.0.0.1:8080/p%1.html").arg(i);
    const int before = shell->count();
    browser->GotoSourcePage1->trigger();
    ASSERT_EQ(shell->count(), before + 1);
    EXPECT_EQ(shell->last().what, "openUrl");
    EXPECT_EQ(shell->last().target, page);
    browser->CopyURL1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page);
  }
  for (const QString &name : names.mid(0, 2)) {
    SCOPED_TRACE(name.toStdString());
    prompt->queueCode(2, true);
    press(rowOf(name), Area::Delete);
    EXPECT_EQ(rowOf(name), -1);
    EXPECT_FALSE(QFile::exists(folder + name));
    EXPECT_TRUE(DownloadRecords::readPage(folder + name).isEmpty());
  }
  const IniFile ini(folder + "Download.ini");
  EXPECT_EQ(ini.keys("Download"), QStringList{"plain.mkv"});
  EXPECT_EQ(ini.readString("Download", "plain.mkv"), "http://127.0.0.1:8080/p2.html");
}

TEST_F(DownloadedFilesBrowserTest, TheThumbnailPreviewsTheRowInThePreviewWindow) {
  fillFolder();
  ASSERT_TRUE(showAndScan());
  TForm_play preview(w->state(), *w->FFPlayer);
  TForm_play *saved = Form_play;
  Form_play = &preview;
  QString played, label;
  const bool ran = testsupport::driveModal(
      preview, [&] { press(0, Area::Thumbnail); },
      [&] { return w->FFPlayer->isOpen() && !preview.opening(); },
      [&] {
        played = w->FFPlayer->fileName();
        label = preview.Label7->text();
        preview.KroButton3->click();
      });
  Form_play = saved;
  EXPECT_TRUE(ran);
  EXPECT_EQ(played, folder + "good.mkv");
  EXPECT_EQ(label, "00:00:02");
  EXPECT_EQ(w->state().PreviewList, &browser->DownloadFileList);
  EXPECT_EQ(w->state().PreviewIndex, 0);
  EXPECT_NEAR(double(w->state().CurrentItemDuration), 2e6, 1e5);
}

TEST_F(DownloadedFilesBrowserTest, SevenRowsScrollByTheWheelAndSixDoNot) {
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(QFile::copy(goodClip(), folder + QStringLiteral("clip%1.mkv").arg(i)));
  ASSERT_TRUE(showAndScan());
  ASSERT_EQ(browser->DownloadFileList.count(), 6);
  browser->PaintBox1->grab();
  EXPECT_TRUE(browser->KroScrollBar1->isHidden());
  browser->wheelTurn(-120);
  EXPECT_EQ(browser->KroScrollBar1->Position(), 0);

  ASSERT_TRUE(QFile::copy(goodClip(), folder + "clip6.mkv"));
  browser->hide();
  ASSERT_TRUE(showAndScan());
  ASSERT_EQ(browser->DownloadFileList.count(), 7);
  browser->PaintBox1->grab();
  EXPECT_FALSE(browser->KroScrollBar1->isHidden());
  EXPECT_EQ(browser->KroScrollBar1->MaxHeight(), 600);
  browser->wheelTurn(-120);
  EXPECT_EQ(browser->KroScrollBar1->Position(), 29); // the range ends at 600 - 571
  browser->wheelTurn(120);
  EXPECT_EQ(browser->KroScrollBar1->Position(), 0);
}

TEST_F(DownloadedFilesBrowserTest, RowsAreDrawnWithTheirThumbnailsAndTheHoveredPlayMark) {
  fillFolder();
  ASSERT_TRUE(showAndScan());
  const QImage rest = browser->PaintBox1->grab().toImage();
  // Hovering the thumbnail fades the play mark in.
  testsupport::hover(*browser->PaintBox1, pointIn(0, Area::Thumbnail));
  EXPECT_EQ(browser->FileRowHoverRow, 0);
  EXPECT_TRUE(browser->FileRowFadeIn);
  for (int i = 0; i < 10; ++i)
    browser->ANi_TimerTimer();
  EXPECT_EQ(browser->FileRowHoverAlpha, 255);
  EXPECT_FALSE(browser->ANi_Timer->isActive());
  const QImage lit = browser->PaintBox1->grab().toImage();
  // Inside the mark's disc above its triangle the picture takes the disc's colour at full level.
  const QPoint disc(7 + 53, 5 + 2 + 25);
  auto offAccent = [](QRgb c) {
    return qAbs(qRed(c) - 0x2e) + qAbs(qGreen(c) - 0x9c) + qAbs(qBlue(c) - 0xf0);
  };
  EXPECT_LT(offAccent(lit.pixel(disc)), 30);
  EXPECT_GT(offAccent(rest.pixel(disc)), offAccent(lit.pixel(disc)) + 40);
  // The row shows the clip's thumbnail, not the card's empty bay.
  int coloured = 0;
  for (int x = 10; x < 110; x += 4)
    coloured += qAbs(qRed(rest.pixel(x, 20)) - qBlue(rest.pixel(x, 20))) > 40;
  EXPECT_GT(coloured, 3);
  // Hints over the buttons.
  testsupport::hover(*browser->PaintBox1, pointIn(0, Area::Convert));
  EXPECT_EQ(browser->hint(), "...に変換します");
  testsupport::hover(*browser->PaintBox1, pointIn(0, Area::OpenFolder));
  EXPECT_EQ(browser->hint(), "フォルダオープン");
  testsupport::hover(*browser->PaintBox1, pointIn(0, Area::Delete));
  EXPECT_EQ(browser->hint(), "Delete");
  testsupport::hover(*browser->PaintBox1, pointIn(0, Area::None));
  EXPECT_EQ(browser->hint(), "");
  EXPECT_FALSE(browser->FileRowFadeIn);
}

TEST_F(DownloadedFilesBrowserTest, TheMainWindowsDownloadMenuOpensTheBrowser) {
  ASSERT_TRUE(QFile::copy(goodClip(), folder + "good.mkv"));
  TForm_downloadfile *saved = Form_downloadfile;
  Form_downloadfile = browser.get();
  int rows = -1;
  const bool ran = testsupport::driveModal(
      *browser, [&] { w->DownloadedVideos1->trigger(); },
      [&] { return browser->FolderScanned && !browser->scanning(); },
      [&] {
        rows = browser->DownloadFileList.count();
        browser->kwosys_max->click();
      });
  Form_downloadfile = saved;
  EXPECT_TRUE(ran);
  EXPECT_EQ(rows, 1);
  EXPECT_FALSE(browser->isVisible());
  EXPECT_FALSE(browser->FolderScanned);
}

} // namespace
