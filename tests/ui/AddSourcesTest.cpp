/*
 * Drives AddSources with real media fixtures and checks which files become tasks, what the user is
 * told and how the window is locked meanwhile. Each run test builds a prompt that records
 * messages, a small window, a task list and a fake host, then hands the last three to the adder.
 * Adding is asynchronous: a call only starts or queues a batch, and waitIdle must spin the event
 * loop before results can be checked. Two message tests need none of this, as they call static
 * helpers directly.
 */
#include "ui/mainwindow/AddSources.h"

#include "ProbeFixtures.h"
#include "ScriptedPrompt.h"
#include "controls/BusyBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fx = probefixtures;

// Supplies the profile for new tasks and records each callback in call order, so a test can check
// how often and with which task the window was told something.
class FakeHost : public AddSourcesHost {
public:
  NewTaskInputs inputs;
  std::vector<CompressionState> states;
  std::vector<PDVDItem> appended;
  std::vector<PDVDItem> refreshed;
  // Runs in the middle of a batch, when a task has just been appended. This is where a test can
  // look at the locked window, since the lock is gone once waitIdle returns.
  std::function<void()> onAppend;

  NewTaskInputs newTaskInputs() override { return inputs; }
  void applyCompressionState(const CompressionState &s) override { states.push_back(s); }
  void taskAppended(const PDVDItem &t) override {
    appended.push_back(t);
    if (onAppend) onAppend();
  }
  void afterAdding(const PDVDItem &t) override { refreshed.push_back(t); }
};

// A main window with the kinds of children the add routine meets.
struct Window {
  QWidget w;
  // Plain pointers for lookup by object name; the widgets themselves belong to w as their Qt
  // parent.
  std::map<QString, QWidget *> c;
  Window() {
    auto button = [&](const char *name, bool enabled) {
      auto *b = new QPushButton(&w);
      b->setObjectName(QString::fromLatin1(name));
      b->setEnabled(enabled);
      c[b->objectName()] = b;
    };
    button("ADD_VIDEO", true);
    // Disabled from the start, like compress_button, so a lock that simply enabled everything
    // afterwards would be noticed.
    button("run_button", false);
    button("KroButton_trun1", true);
    button("compress_button", false);
    button("PRO_MENU", true);
    button("main_back", true);
    button("Edit3", true);
    auto *label = new QLabel(QStringLiteral("label"), &w);
    label->setObjectName(QStringLiteral("Label1"));
    c[label->objectName()] = label;
  }
  // Own enabled flags of every child, by name.
  std::map<QString, bool> flags() const {
    std::map<QString, bool> f;
    // isEnabled() would also turn false through a disabled parent. This attribute is set only by
    // disabling the widget itself, so the snapshot shows what was done to each child.
    for (const auto &[name, widget] : c)
      f[name] = !widget->testAttribute(Qt::WA_ForceDisabled);
    return f;
  }
};

// Runs the event loop until the adder has nothing running or queued.
bool waitIdle(AddSources &adder, int timeoutMs = 120000) {
  // Without this early return an adder that is already idle would emit no further finished signal,
  // and the loop would sit until the timeout.
  if (!adder.isRunning() && adder.queuedCount() == 0) return true;
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  // finished comes once per batch, so the queue is checked too: with one batch still waiting the
  // loop must go on. Using the loop as context drops the connection when it goes out of scope.
  QObject::connect(&adder, &AddSources::finished, &loop, [&] {
    if (!adder.isRunning() && adder.queuedCount() == 0) loop.quit();
  });
  timeout.start(timeoutMs);
  loop.exec();
  // Asked again because the loop may also have ended by the timeout, which then gives false
  // instead of a hanging test.
  return !adder.isRunning() && adder.queuedCount() == 0;
}

NewTaskInputs mp4Profile() {
  NewTaskInputs in;
  in.profile.Name = QStringLiteral("MP4 H.264/AAC");
  in.profile.Format = QStringLiteral(".mp4");
  in.profile.FourCC = QStringLiteral("MP4");
  in.profile.Width = 640;
  in.profile.Height = 480;
  in.profile.Video_Bitrate = -1;
  in.profile.Audio_Bitrate = 128000;
  in.profile.VideoEncoder = QStringLiteral("libx264");
  in.profileIndex = 5;
  // Position 5 is expected to arrive in the task as an Audio_Volume of 50.
  in.volumePosition = 5;
  return in;
}

} // namespace

// Rows 9 and 10 sit on either side of the limit: nine names end with a plain line break, while a
// tenth is replaced by the dots and not named.
TEST(AddSourcesMessage, FirstNineNames) {
  const QString head = QStringLiteral("ファイルがインポートできません。\r\r");
  struct Row {
    int count;
    QString tail;
  } rows[] = {
      {1, QStringLiteral("f1\r")},
      {9, QStringLiteral("f1\rf2\rf3\rf4\rf5\rf6\rf7\rf8\rf9\r")},
      {10, QStringLiteral("f1\rf2\rf3\rf4\rf5\rf6\rf7\rf8\rf9\r......")},
      {12, QStringLiteral("f1\rf2\rf3\rf4\rf5\rf6\rf7\rf8\rf9\r......")},
  };
  for (const Row &r : rows) {
    QStringList names;
    for (int i = 1; i <= r.count; ++i)
      names << QStringLiteral("f%1").arg(i);
    EXPECT_EQ(AddSources::failureMessage(names), head + r.tail) << r.count;
  }
}

// Only local files are taken from a drop, in their order: the web address in the middle is left
// out, and a null mime pointer gives an empty list.
TEST(AddSourcesMessage, DroppedFiles) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.mkv")),
                QUrl(QStringLiteral("https://x.org/v.mp4")),
                QUrl::fromLocalFile(QStringLiteral("/tmp/c.mp3"))});
  EXPECT_EQ(AddSources::droppedFiles(&mime), QStringList({"/tmp/a b.mkv", "/tmp/c.mp3"}));
  EXPECT_TRUE(AddSources::droppedFiles(nullptr).isEmpty());
}

TEST(AddSourcesRun, DialogFilesBecomeTasks) {
  testsupport::ScopedPrompt prompt;
  Window win;
  TaskList tasks;
  FakeHost host;
  host.inputs = mp4Profile();
  TForm_wait wait;
  TForm_wait *previousWait = Form_wait;
  // The global wait form is pointed at a local one so its visibility can be read during the run,
  // and put back once the run is over.
  Form_wait = &wait;

  std::vector<std::map<QString, bool>> during;
  std::vector<bool> waitShown;
  host.onAppend = [&] {
    during.push_back(win.flags());
    waitShown.push_back(wait.isVisible());
  };
  const auto before = win.flags();

  // Declared after the window, list and host it works on, so it is destroyed before them.
  AddSources adder(&win.w, tasks, &host);
  // Good and bad files alternate: indexes 1 and 3 fail, so 0, 2 and 4 must become tasks 0, 1 and 2
  // in the same order.
  const QStringList files{fx::multiTrackMkv(), fx::truncatedMp4(), fx::audioMp3(), fx::textFile(),
                          fx::rotatedMp4()};
  for (const QString &f : files)
    ASSERT_FALSE(f.isEmpty());
  QStringList filtersSeen;
  QString selected;
  QFileDialog dialog;
  const QStringList filters{"All (*.mkv *.mp4 *.mp3)", "Video (*.mkv *.mp4)", "Audio (*.mp3)", "Any (*)"};
  dialog.setNameFilters(filters);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Counts from 1, so 3 must preselect filters[2].
  adder.filterIndex = 3;
  AddSources::setDialogHook([&](QFileDialog &d) {
    filtersSeen = d.nameFilters();
    selected = d.selectedNameFilter();
    EXPECT_EQ(d.fileMode(), QFileDialog::ExistingFiles);
    return files;
  });
  adder.addFromDialog(dialog);
  // The hook is static and captures locals of this test, so it is cleared as soon as the dialog
  // call returns.
  AddSources::setDialogHook({});
  EXPECT_TRUE(adder.isRunning()); // the probing runs on its own thread
  ASSERT_TRUE(waitIdle(adder));
  Form_wait = previousWait;

  EXPECT_EQ(filtersSeen, filters);
  EXPECT_EQ(selected, filters[2]);

  ASSERT_EQ(tasks.count(), 3);
  EXPECT_EQ(tasks.at(0)->S_file, files[0]);
  EXPECT_EQ(tasks.at(1)->S_file, files[2]);
  EXPECT_EQ(tasks.at(2)->S_file, files[4]);
  for (const PDVDItem &t : tasks) {
    EXPECT_EQ(t->PROFILE, QStringLiteral("MP4 H.264/AAC"));
    EXPECT_EQ(t->Index, 5);
    EXPECT_EQ(t->EXT, QStringLiteral(".mp4"));
    EXPECT_EQ(t->Audio_Volume, 50);
    EXPECT_EQ(t->State, QStringLiteral("Ready"));
    EXPECT_EQ(t->EndTime, t->FDuration);
    EXPECT_GT(t->FDuration, 900000);
    EXPECT_EQ(t->ico.size(), QSize(130, 99));
    EXPECT_FALSE(t->Size_t.isEmpty());
  }
  // One state per task added; the two failed files cause none.
  EXPECT_EQ(host.states.size(), 3u);
  EXPECT_TRUE(host.states.back().switchEnabled);

  // The failed files, with their folders, in one message.
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_EQ(prompt->last().kind, Prompt::Kind::Tips);
  EXPECT_EQ(prompt->last().tag, 0);
  EXPECT_EQ(prompt->last().text, AddSources::failureMessage({files[1], files[3]}));

  // The last task is selected, ticked and handed to the window.
  EXPECT_EQ(tasks.SelectedTaskIndex, 2);
  // The refresh comes once for the whole batch, not once per task.
  ASSERT_EQ(host.refreshed.size(), 1u);
  EXPECT_EQ(host.refreshed[0], tasks.at(2));

  // Locked while adding: every child but labels and the five kept ones; afterwards exactly as before.
  ASSERT_FALSE(during.empty());
  for (const auto &flags : during) {
    EXPECT_FALSE(flags.at(QStringLiteral("ADD_VIDEO")));
    EXPECT_FALSE(flags.at(QStringLiteral("run_button")));
    for (const char *kept : {"Label1", "PRO_MENU", "main_back", "Edit3", "KroButton_trun1"})
      EXPECT_TRUE(flags.at(QString::fromLatin1(kept))) << kept;
    EXPECT_FALSE(flags.at(QStringLiteral("compress_button"))); // disabled before, not by the lock
  }
  EXPECT_EQ(win.flags(), before);
  for (bool shown : waitShown)
    EXPECT_TRUE(shown);
  EXPECT_FALSE(wait.isVisible());
}

TEST(AddSourcesRun, DropsRefuseTextFilesAndNameWithoutFolder) {
  testsupport::ScopedPrompt prompt;
  Window win;
  TaskList tasks;
  FakeHost host;
  host.inputs = mp4Profile();
  AddSources adder(&win.w, tasks, &host);

  // A real video named .txt is refused when dropped, but probed when chosen in the dialog.
  const QString videoAsText = fx::copyAs(fx::rotatedMp4(), QStringLiteral("clip.txt"));
  adder.addDropped({videoAsText, fx::multiTrackMkv()});
  ASSERT_TRUE(waitIdle(adder));
  ASSERT_EQ(tasks.count(), 1);
  EXPECT_EQ(tasks.at(0)->S_file, fx::multiTrackMkv());
  // A drop reports the bare file name, whereas the dialog run above expects whole paths.
  EXPECT_EQ(prompt->last().text, AddSources::failureMessage({QStringLiteral("clip.txt")}));
  EXPECT_EQ(host.refreshed.size(), 1u);

  adder.AddSourceFiles({videoAsText}, AddSources::Origin::Dialog);
  ASSERT_TRUE(waitIdle(adder));
  ASSERT_EQ(tasks.count(), 2);
  EXPECT_EQ(tasks.at(1)->S_EXT, QStringLiteral("TXT"));
  // Still the one message from the drop; the second batch succeeded and added none.
  EXPECT_EQ(prompt->count(), 1);
}

TEST(AddSourcesRun, AllDroppedFilesFailing) {
  testsupport::ScopedPrompt prompt;
  Window win;
  TaskList tasks;
  FakeHost host;
  host.inputs = mp4Profile();
  AddSources adder(&win.w, tasks, &host);
  // One good file first, so there is a task whose selection and tick the failing batch could
  // disturb.
  adder.addDropped({fx::audioMp3()});
  ASSERT_TRUE(waitIdle(adder));
  ASSERT_EQ(tasks.count(), 1);
  // Set to the opposite of what a refresh leaves behind, so a wrongly made refresh would show in
  // the checks below.
  tasks.SelectedTaskIndex = -1;
  tasks.at(0)->check = false;

  QStringList twelve, names;
  for (int i = 1; i <= 12; ++i) {
    twelve << fx::copyAs(fx::truncatedMp4(), QStringLiteral("broken%1.mp4").arg(i));
    names << QStringLiteral("broken%1.mp4").arg(i);
  }
  adder.addDropped(twelve);
  ASSERT_TRUE(waitIdle(adder));
  EXPECT_EQ(tasks.count(), 1);
  const QString text = prompt->last().text;
  EXPECT_EQ(text, AddSources::failureMessage(names));
  EXPECT_TRUE(text.contains(QStringLiteral("broken9.mp4\r......")));
  EXPECT_FALSE(text.contains(QStringLiteral("broken10.mp4")));
  // No refresh: the selection and the tick stay as they were.
  EXPECT_EQ(host.refreshed.size(), 1u);
  EXPECT_EQ(tasks.SelectedTaskIndex, -1);
  EXPECT_FALSE(tasks.at(0)->check);
}

TEST(AddSourcesRun, SameFileOnceAndQueuedAdds) {
  testsupport::ScopedPrompt prompt;
  Window win;
  TaskList tasks;
  FakeHost host;
  host.inputs = mp4Profile();
  AddSources adder(&win.w, tasks, &host);
  int finishedCount = 0;
  QObject::connect(&adder, &AddSources::finished, [&] { ++finishedCount; });

  // A second add while the first runs waits for it.
  adder.AddSourceFiles({fx::multiTrackMkv(), fx::multiTrackMkv()}, AddSources::Origin::Dialog);
  // Both kinds of duplicate are covered: the same file twice within one batch, and again in a
  // batch that was queued before the first had finished.
  adder.addDropped({fx::audioMp3(), fx::multiTrackMkv()});
  EXPECT_TRUE(adder.isRunning());
  EXPECT_EQ(adder.queuedCount(), 1);
  ASSERT_TRUE(waitIdle(adder));
  // The queued add runs as a batch of its own, with its own finished signal and its own refresh,
  // and is not merged into the first.
  EXPECT_EQ(finishedCount, 2);
  ASSERT_EQ(tasks.count(), 2);
  EXPECT_EQ(tasks.at(0)->S_file, fx::multiTrackMkv());
  EXPECT_EQ(tasks.at(1)->S_file, fx::audioMp3());
  EXPECT_EQ(prompt->count(), 0); // duplicates are skipped silently
  EXPECT_EQ(host.refreshed.size(), 2u);
  EXPECT_EQ(tasks.SelectedTaskIndex, 1);

  // The same file later again: nothing added, nothing said, the list refreshed.
  adder.AddSourceFiles({fx::audioMp3()}, AddSources::Origin::Dialog);
  ASSERT_TRUE(waitIdle(adder));
  EXPECT_EQ(tasks.count(), 2);
  EXPECT_EQ(prompt->count(), 0);
  // The lock must be lifted even when a batch added nothing.
  EXPECT_EQ(win.flags().at(QStringLiteral("ADD_VIDEO")), true);
}

TEST(AddSourcesRun, CancelledDialogDoesNothing) {
  testsupport::ScopedPrompt prompt;
  Window win;
  TaskList tasks;
  FakeHost host;
  AddSources adder(&win.w, tasks, &host);
  QFileDialog dialog;
  AddSources::setDialogHook([](QFileDialog &) { return QStringList(); });
  adder.addFromDialog(dialog);
  AddSources::setDialogHook({});
  // Checked without waiting, because an empty choice must not start a batch at all.
  EXPECT_FALSE(adder.isRunning());
  EXPECT_EQ(tasks.count(), 0);
  EXPECT_TRUE(host.refreshed.empty());
  EXPECT_EQ(prompt->count(), 0);
}

TEST(AddSourcesRun, DestroyedWhileRunning) {
  testsupport::ScopedPrompt prompt;
  Window win;
  TaskList tasks;
  FakeHost host;
  host.inputs = mp4Profile();
  const auto before = win.flags();
  {
    // The inner scope destroys the adder right after the start, without giving the test's event
    // loop a turn in between.
    AddSources adder(&win.w, tasks, &host);
    adder.AddSourceFiles({fx::multiTrackMkv(), fx::audioMp3(), fx::rotatedMp4()}, AddSources::Origin::Dialog);
    EXPECT_TRUE(adder.isRunning());
  }
  // Delivers whatever is still queued for this thread; none of it may bring the lock back after
  // the adder is gone.
  QCoreApplication::processEvents();
  EXPECT_EQ(win.flags(), before); // the lock is undone
  // Only an upper bound, since how many files get through before the destruction is left open.
  EXPECT_LE(tasks.count(), 3);
  // Override cursors belong to the application, so one left behind would outlive the adder.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
