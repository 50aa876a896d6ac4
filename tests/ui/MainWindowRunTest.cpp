// Converting from the main window: added files, the start button, progress, the end of the run.
#include "ui/mainwindow/MainWindowRun.h"

#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "FtpTestServer.h"
#include "HeldHook.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WidgetInput.h"
#include "WindowDriving.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/SkinComboBox.h"
#include "core/SetupOptions.h"
#include "core/TaskListMouse.h"
#include "media/FFEncoder.h"
#include "model/TaskList.h"
#include "platform/IniFile.h"
#include "platform/ProtectedStore.h"
#include "ui/mainwindow/AddSources.h"
#include "ui/notices/EndNotice.h"
#include "ui/settings/OptionsDialog.h"
#include "ui/upload/FtpUploadDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 60000) { return testsupport::waitFor(done, ms); }

// The output of a clip made by makeClip converted with the default profile, as ffprobe sees it:
// H.264 video of the clip's size, AAC stereo sound, the clip's duration. Empty when it matches.
QString defaultProfileMismatches(const QString &file, double seconds) {
  const QJsonObject probed = testsupport::probeMedia(file);
  const QJsonObject video = convtest::firstStream(probed, "video");
  const QJsonObject audio = convtest::firstStream(probed, "audio");
  QStringList problems;
  if (video["codec_name"].toString() != "h264") problems << "video " + video["codec_name"].toString();
  if (video["width"].toInt() != 160 || video["height"].toInt() != 120) problems << "frame size";
  if (audio["codec_name"].toString() != "aac" || audio["channels"].toInt() != 2)
    problems << "audio " + audio["codec_name"].toString();
  const double duration = probed["format"].toObject()["duration"].toString().toDouble();
  if (std::abs(duration - seconds) > 0.2) problems << "duration " + QString::number(duration);
  return problems.join("; ");
}

class MainWindowRunTest : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  QTemporaryDir media;

  bool add(THaldorin &w, const QStringList &files) { return testsupport::addAndWait(w, files); }
};

} // namespace

TEST_F(MainWindowRunTest, ThreeAddedFilesConvertIntoTheOutputFolder) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  auto *control = w.runControl();
  ASSERT_NE(control, nullptr);
  QStringList files;
  for (const char *n : {"one", "two", "three"})
    files << convtest::makeClip(media.path(), n, 0.6, true);
  ASSERT_TRUE(add(w, files));
  ASSERT_EQ(w.TaskList->count(), 3);
  const QString out = media.path() + "/made/deeper";
  w.Edit1->setText(out);

  w.run_button->click();
  ASSERT_NE(control->run(), nullptr);
  ASSERT_TRUE(control->run()->running());
  EXPECT_TRUE(control->Timer1->isActive());
  EXPECT_FALSE(w.Clear_button->isEnabled()); // controls are locked while running
  ASSERT_TRUE(waitFor([&] { return !control->run()->running(); }));

  EXPECT_FALSE(w.run_button->isHidden());
  EXPECT_TRUE(w.run_button->isEnabled());
  EXPECT_TRUE(w.cancel_button->isHidden());
  EXPECT_FALSE(control->Timer1->isActive());
  EXPECT_TRUE(w.Clear_button->isEnabled());
  const QStringList made = QDir(out).entryList(QDir::Files);
  EXPECT_EQ(made.size(), 3) << qPrintable(made.join(", "));
  for (const TEncodeJob &j : control->run()->jobs()) {
    EXPECT_EQ(j.State, JobState::Finished);
    EXPECT_GT(QFileInfo(j.OutputFile).size(), 0);
    EXPECT_EQ(QFileInfo(j.OutputFile).absolutePath(), QFileInfo(out).absoluteFilePath());
  }
  for (const PDVDItem &t : *w.TaskList) {
    EXPECT_TRUE(t->done);
    EXPECT_EQ(t->Progress, 100);
  }
  EXPECT_TRUE(QFileInfo::exists(w.state().LastOutputFile));
  EXPECT_EQ(IniFile(w.state().settingsFile()).readString("Setup", "OutputDIR"),
            out); // the made folder is remembered
}

TEST_F(MainWindowRunTest, AutomaticUploadPutsTheConvertedFilesOnTheServer) {
  testsupport::FtpTestServer server;
  ASSERT_TRUE(server.running());
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  testsupport::RunWindows windows(w);
  // The account as the upload dialog's OK stores it, with the automatic switch on.
  IniFile ini(w.state().settingsFile());
  ini.writeString(SetupKey::Section, SetupKey::FtpHostname, server.host());
  ini.writeString(SetupKey::Section, SetupKey::FtpPort, QString::number(server.port()));
  ini.writeString(SetupKey::Section, SetupKey::Ftpusername, server.user());
  ini.writeString(SetupKey::Section, SetupKey::Ftppassword, ProtectedStore::protect(server.password()));
  ini.writeBool(SetupKey::Section, SetupKey::AutoFtp, true);
  TForm_Network dialog(w.state().settingsFile());
  TForm_Network *savedDialog = Form_Network;
  Form_Network = &dialog;
  // An entry of an earlier run: the start clears the queue.
  dialog.QueueUploadFile(media.filePath("earlier.mp4"));

  QStringList files;
  for (const char *n : {"up1", "up2"})
    files << convtest::makeClip(media.path(), n, 0.6, true);
  ASSERT_TRUE(add(w, files));
  w.Edit1->setText(media.path() + "/out");
  // The dialog opens by itself at the run's end and uploads; once that is over it is closed.
  bool opened = false;
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (!dialog.inModalLoop()) return;
    opened = true;
    if (!dialog.UploadRunning && dialog.UploadStatus == QByteArray(2, TForm_Network::Done))
      dialog.KroButton2->click();
  });
  closer.start();
  const ConversionRun *run = testsupport::runAndWait(w);
  closer.stop();
  Form_Network = savedDialog;
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(opened);
  QStringList outputs;
  for (const TEncodeJob &j : run->jobs()) {
    ASSERT_EQ(j.State, JobState::Finished);
    outputs << j.OutputFile;
  }
  // Queued in the order the jobs ended, which parallel jobs do not fix.
  QStringList queued = dialog.queuedPaths();
  queued.sort();
  outputs.sort();
  EXPECT_EQ(queued, outputs);
  EXPECT_EQ(dialog.UploadStatus, QByteArray(2, TForm_Network::Done));
  EXPECT_TRUE(prompt->texts().contains(TForm_Network::successText()));
  ASSERT_EQ(QDir(server.root()).entryList(QDir::Files).size(), 2);
  for (const QString &out : outputs) {
    EXPECT_EQ(defaultProfileMismatches(server.remoteFile(QFileInfo(out).fileName()), 0.6), QString());
    EXPECT_EQ(testsupport::readFile(server.remoteFile(QFileInfo(out).fileName())),
              testsupport::readFile(out));
  }
}

TEST_F(MainWindowRunTest, ASecondStartConvertsAgainUnderNewNamesAndCountsOnlyItsOwnTasks) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  testsupport::RunWindows windows(w);
  ASSERT_EQ(windows.options.ComboBox1->currentIndex(), 2); // the end notice
  auto *control = w.runControl();
  const QStringList files{convtest::makeClip(media.path(), "one", 0.6, true),
                          convtest::makeClip(media.path(), "two", 0.6, true)};
  ASSERT_TRUE(add(w, files));
  ASSERT_EQ(w.TaskList->count(), 2);
  const QString out = media.path() + "/out";
  w.Edit1->setText(out);

  // The first run converts both files. The notice's fonts are made ready while it goes on, and the
  // notice shows after the run's last events, apart from the main window's repaint.
  w.run_button->click();
  ASSERT_TRUE(control->run() && control->run()->running());
  EXPECT_TRUE(windows.notice.preparingText());
  bool shownWithTheEnd = false;
  QObject::connect(control->run(), &ConversionRun::runFinished, &windows.notice,
                   [&] { shownWithTheEnd = windows.notice.isVisible(); });
  ASSERT_TRUE(waitFor([&] { return !control->run()->running() && windows.notice.isVisible(); }));
  EXPECT_FALSE(shownWithTheEnd);
  EXPECT_FALSE(windows.notice.preparingText());
  EXPECT_TRUE(windows.notice.Label1->text().startsWith(QStringLiteral("2 タスクが終了しました。\n")))
      << qPrintable(windows.notice.Label1->text());
  windows.notice.kwosys_max->click();
  QStringList first;
  for (const TEncodeJob &j : control->run()->jobs())
    first << j.OutputFile;
  ASSERT_EQ(first.size(), 2);
  QList<QByteArray> firstBytes;
  for (const QString &f : first) {
    EXPECT_EQ(defaultProfileMismatches(f, 0.6), "") << qPrintable(f);
    firstBytes << testsupport::readFile(f);
  }

  // The second task is unticked with its box in the list; the second start converts the first task
  // again, though it is done, into a file of its own.
  const int secondRow = TaskListMouse::rowTop(1, w.listScrollPosition());
  testsupport::click(*w.PaintBox1, TaskListMouse::areaRect(TaskListMouse::Area::Tick, secondRow).center());
  ASSERT_FALSE(w.TaskList->at(1)->check);
  ASSERT_TRUE(w.TaskList->at(0)->done);
  const qsizetype promptsBefore = prompt.get()->texts().size();
  w.run_button->click();
  EXPECT_EQ(prompt.get()->texts().size(), promptsBefore) << qPrintable(prompt.get()->texts().join(" | "));
  ASSERT_TRUE(control->run()->running());
  ASSERT_TRUE(waitFor([&] { return !control->run()->running() && windows.notice.isVisible(); }));
  ASSERT_EQ(control->run()->jobs().size(), 1u);
  const TEncodeJob &again = control->run()->jobs()[0];
  EXPECT_EQ(again.State, JobState::Finished);
  EXPECT_FALSE(first.contains(again.OutputFile)) << qPrintable(again.OutputFile);
  EXPECT_EQ(defaultProfileMismatches(again.OutputFile, 0.6), "") << qPrintable(again.OutputFile);
  EXPECT_TRUE(w.TaskList->at(0)->done);
  EXPECT_EQ(w.TaskList->at(0)->Progress, 100);
  // The first run's outputs are untouched.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(testsupport::readFile(first[i]), firstBytes[i]) << qPrintable(first[i]);
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 3);
  // Only this run's task counts.
  EXPECT_TRUE(windows.notice.Label1->text().startsWith(QStringLiteral("1タスクが終了しました。\n")))
      << qPrintable(windows.notice.Label1->text());
  windows.notice.kwosys_max->click();
}

TEST_F(MainWindowRunTest, TheClearButtonEmptiesTheListButNotDuringARun) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  auto *control = w.runControl();
  ASSERT_TRUE(add(w, {convtest::makeClip(media.path(), "long", 20, true)}));
  ASSERT_TRUE(w.Clear_button->isEnabled());
  const PDVDItem task = w.TaskList->at(0);
  task->x1 = 0, task->x2 = 160, task->y1 = 0, task->y2 = 120;
  task->light = 60; // an effect: the job's frames pass the hook
  testsupport::HeldHook held;
  w.Edit1->setText(media.path() + "/out");
  w.run_button->click();
  ASSERT_TRUE(control->run()->running());
  // Frames pass slowly until the cancel button is up, then the next one is held.
  std::atomic<bool> hold{false};
  w.FFEncoder->setVideoInputHook([&](int, QImage &, qint64) {
    if (hold)
      held.hold();
    else
      QThread::msleep(2);
  });
  // Refused from the start of the run (before its first progress report) and while it runs.
  ASSERT_TRUE(w.cancel_button->isHidden());
  w.Clear_buttonClick();
  EXPECT_EQ(w.TaskList->count(), 1);
  ASSERT_TRUE(waitFor([&] { return !w.cancel_button->isHidden(); }));
  hold = true;
  ASSERT_TRUE(waitFor([&] { return held.entered.load(); }));
  w.Clear_button->click();
  w.Clear_buttonClick();
  w.Clear1Click();
  EXPECT_EQ(w.TaskList->count(), 1);
  w.cancel_button->click();
  held.release();
  ASSERT_TRUE(waitFor([&] { return !control->run()->running(); }));
  EXPECT_FALSE(held.timedOut);
  ASSERT_TRUE(w.Clear_button->isEnabled());
  ASSERT_EQ(w.TaskList->count(), 1);

  // After the run the button clears the list and resets the window.
  ASSERT_TRUE(w.LOGO_IMAGE->isHidden());
  w.Clear_button->click();
  EXPECT_TRUE(w.TaskList->isEmpty());
  EXPECT_FALSE(w.LOGO_IMAGE->isHidden());
  EXPECT_FALSE(w.Clear_button->isEnabled());
  EXPECT_FALSE(w.Clear1->isEnabled());
  EXPECT_FALSE(w.run_button->isEnabled());
}

TEST_F(MainWindowRunTest, AnOutputFolderThatCannotBeMadeStopsTheStart) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  ASSERT_TRUE(add(w, {convtest::makeClip(media.path(), "a", 0.4, false)}));
  QFile blocker(media.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  w.Edit1->setText(media.path() + "/file/out");
  w.run_button->click();
  EXPECT_EQ(prompt.get()->texts().last(),
            QStringLiteral(
                "無効な出力パス!\r黄色のフォルダアイコンをクリックして、出力フォルダを選択してください。"));
  auto *control = w.runControl();
  EXPECT_TRUE(control->run() == nullptr || !control->run()->running());
  EXPECT_TRUE(w.run_button->isEnabled());
  EXPECT_FALSE(w.TaskList->at(0)->done);
}

TEST_F(MainWindowRunTest, CancelReturnsAtOnceAndTheWindowIsRestoredWhenTheJobEnds) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  auto *control = w.runControl();
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(add(w, {convtest::makeClip(media.path(), "long", 20, true)}));
  // An effect: the job's frames pass the hook, which the test holds.
  const PDVDItem task = w.TaskList->at(0);
  task->x1 = 0, task->x2 = 160, task->y1 = 0, task->y2 = 120;
  task->light = 60;
  w.Edit1->setText(media.path() + "/out");
  w.run_button->click();
  ASSERT_TRUE(control->run()->running());
  // Frames pass slowly until the cancel button is up (it comes with the first progress report);
  // from then on the next frame is held.
  std::atomic<bool> hold{false};
  testsupport::HeldHook held;
  w.FFEncoder->setVideoInputHook([&](int, QImage &, qint64) {
    if (hold)
      held.hold();
    else
      QThread::msleep(2);
  });
  ASSERT_TRUE(waitFor([&] { return !w.cancel_button->isHidden(); }));
  hold = true;
  ASSERT_TRUE(waitFor([&] { return held.entered.load(); }));
  EXPECT_TRUE(w.run_button->isHidden());
  w.cancel_button->click();
  EXPECT_EQ(prompt.get()->texts().last(), QStringLiteral("変換をキャンセルしますか?"));
  // Back at once, with the job still held: the run goes on until it has really ended.
  EXPECT_TRUE(held.inside);
  EXPECT_TRUE(control->run()->running());
  EXPECT_TRUE(control->run()->stopRequested());
  EXPECT_FALSE(w.cancel_button->isEnabled());
  EXPECT_FALSE(w.Clear_button->isEnabled());
  EXPECT_TRUE(w.run_button->isHidden());
  w.run_button->click(); // no second run meanwhile
  EXPECT_TRUE(control->run()->stopRequested());

  held.release();
  ASSERT_TRUE(waitFor([&] { return !control->run()->running(); }));
  EXPECT_FALSE(held.timedOut);
  EXPECT_EQ(control->run()->jobs()[0].State, JobState::Stopped);
  EXPECT_FALSE(task->done);
  EXPECT_EQ(task->Progress, 0);
  EXPECT_TRUE(w.state().LastOutputFile.isEmpty());
  EXPECT_FALSE(w.run_button->isHidden());
  EXPECT_TRUE(w.run_button->isEnabled());
  EXPECT_TRUE(w.cancel_button->isHidden());
  EXPECT_FALSE(control->Timer1->isActive());
  EXPECT_TRUE(w.Clear_button->isEnabled());
  EXPECT_TRUE(QDir(media.path() + "/out").entryList(QDir::Files).isEmpty());
}

TEST_F(MainWindowRunTest, ClosingTheWindowDuringARunEndsItCleanly) {
  auto w = std::make_unique<THaldorin>();
  ASSERT_TRUE(w->FormCreate());
  ASSERT_TRUE(add(*w, {convtest::makeClip(media.path(), "long", 20, true)}));
  const PDVDItem task = w->TaskList->at(0);
  task->x1 = 0, task->x2 = 160, task->y1 = 0, task->y2 = 120;
  task->light = 60;
  w->Edit1->setText(media.path() + "/out");
  w->run_button->click();
  auto *control = w->runControl();
  ASSERT_TRUE(control && control->run() && control->run()->running());
  // Slow frames: the job would need 10 s and more to reach the end of its 20 s source by itself.
  std::atomic<int> frames{0};
  std::atomic<qint64> lastFrameTime{0};
  auto hookToken = std::make_shared<int>(0); // lives as long as someone holds the hook
  const std::weak_ptr<int> hookHeld = hookToken;
  w->FFEncoder->setVideoInputHook([&, token = std::move(hookToken)](int, QImage &, qint64 pts) {
    ++frames;
    lastFrameTime = pts;
    QThread::msleep(20);
  });
  ASSERT_TRUE(waitFor([&] { return frames > 3; }));
  w->show();
  w->close();
  w.reset(); // the run stops with its window; its late reports have nobody to reach
  // The run has ended: the stop ended the job, not the end of its source.
  EXPECT_LT(lastFrameTime.load(), 19'000'000);
  // No worker is left: nothing holds the hook any more, and no frame comes after the window.
  EXPECT_TRUE(hookHeld.expired());
  const int seen = frames;
  QCoreApplication::processEvents();
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_EQ(frames, seen);
  EXPECT_TRUE(QDir(media.path() + "/out").entryList(QDir::Files).isEmpty());
}
