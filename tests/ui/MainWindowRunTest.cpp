// Converting from the main window: added files, the start button, progress, the end of the run.
#include "ui/mainwindow/MainWindowRun.h"

#include "ConvertFixtures.h"
#include "FreshHome.h"
#include "HeldHook.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WindowDriving.h"
#include "controls/PictureButton.h"
#include "media/FFEncoder.h"
#include "model/TaskList.h"
#include "platform/IniFile.h"
#include "ui/mainwindow/AddSources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 60000) { return testsupport::waitFor(done, ms); }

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

  // Done tasks are not converted again.
  w.run_button->click();
  EXPECT_EQ(prompt.get()->texts().last(), QStringLiteral("せめて一つのタスクを選択してください!"));
  EXPECT_TRUE(w.run_button->isEnabled());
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
