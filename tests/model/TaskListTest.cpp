/*
 * Checks how the task list removes, clears, takes and inserts tasks, what becomes of the selected
 * row, and which window steps each command asks for. The list talks to a host object; here that is
 * a recorder which writes every step down as a line of text, so a test can compare steps and their
 * order, or make one of them throw. Questions to the user go to a scripted prompt whose answer
 * must be queued before the command that asks. Ownership is checked through shared and weak
 * pointers: a removed task must be freed, unless a download worker still holds it.
 */
#include "model/TaskList.h"
#include "ScriptedPrompt.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Asks in Japanese whether to delete while a download is running. It is compared whole with the
// text the prompt received.
const QString DownloadQuestion = QStringLiteral("ダウンロード中です。削除を確認します?");

// Records what the list asked of the windows, in order.
class FakeHost : public TaskListHost {
public:
  bool converting = false;
  bool clearEnabled = true;
  // Matched against the start of the recorded line, so "removeMergeTile" fails for every file;
  // empty means that nothing fails.
  std::string failOn; // a call that throws
  mutable std::vector<std::string> calls;

  // The two state queries are not recorded, so a test can expect an empty record even when the
  // list has looked at the state.
  bool isConverting() const override { return converting; }
  bool isClearEnabled() const override { return clearEnabled; }
  void stopPlayer() override { note("stopPlayer"); }
  // Gives "removeMergePack 4 m1,m2"; without members the line ends after the number, with no
  // trailing space.
  void removeMergePack(int mergeIndex, const QStringList &members) override {
    note("removeMergePack " + std::to_string(mergeIndex) +
         (members.isEmpty() ? "" : " " + members.join(",").toStdString()));
  }
  void removeMergeTile(const QString &file) override { note("removeMergeTile " + file.toStdString()); }
  void clearMergeArrangements() override { note("clearMergeArrangements"); }
  void showLogo() override { note("showLogo"); }
  void repaintList() override { note("repaintList"); }
  void setClearEnabled(bool enabled) override { note(enabled ? "setClearEnabled 1" : "setClearEnabled 0"); }
  void disableTaskCommands() override { note("disableTaskCommands"); }
  void disableSettingsControls() override { note("disableSettingsControls"); }
  void resetQualityControls() override { note("resetQualityControls"); }
  void resetCompression() override { note("resetCompression"); }
  void resetDownloads() override { note("resetDownloads"); }
  void resetJoiner() override { note("resetJoiner"); }

  // Compares whole lines: a step with an argument is found only together with it, as in
  // "removeMergeTile only".
  bool called(const std::string &c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
  int times(const std::string &c) const { return int(std::count(calls.begin(), calls.end(), c)); }

private:
  void note(const std::string &c) {
    // Recorded before the throw, so a step that fails still shows that it was asked for.
    calls.push_back(c);
    // The test for an empty failOn is needed because every text starts with the empty string.
    if (c.rfind(failOn, 0) == 0 && !failOn.empty()) throw std::runtime_error("window gone");
  }
};

// The window steps of a full clearing, in order.
const std::vector<std::string> ClearingCalls = {
    "stopPlayer",           "clearMergeArrangements", "showLogo",
    "repaintList",          "disableTaskCommands",    "disableSettingsControls",
    "resetQualityControls", "resetCompression",       "resetDownloads",
    "resetJoiner"};

// Fills in more than the name, such as the picture, so that a test can tell whether a removed
// record was left whole.
PDVDItem task(const QString &file) {
  auto t = std::make_shared<TDVDItem>();
  t->S_file = file;
  t->outname = file;
  t->Audio_list << QStringLiteral("なし");
  t->ico = QImage(130, 99, QImage::Format_RGB32);
  return t;
}

PDVDItem download(const QString &file, bool running) {
  auto t = task(file);
  t->isDown = true;
  t->isDownloadWork = running;
  return t;
}

std::vector<QString> files(const TaskList &list) {
  std::vector<QString> out;
  for (const auto &t : list)
    out.push_back(t->S_file);
  return out;
}

// The host is declared before the list that points to it, so it is also destroyed after it.
struct TaskListTest : ::testing::Test {
  FakeHost host;
  TaskList list{&host};
  testsupport::ScopedPrompt prompt;

  // Appending asks nothing of the windows, so a test may expect an empty record straight after
  // filling.
  void fill(std::initializer_list<const char *> names) {
    for (const char *n : names)
      list.append(task(QString::fromUtf8(n)));
  }
};

TEST_F(TaskListTest, RemovingKeepsTheSelectionOnTheRowThatMovesUp) {
  const struct {
    int selected;
    std::vector<QString> left;
    int selectedAfter;
  } cases[] = {
      {1, {"a", "c"}, 1}, // the middle row: the next one moves into its place
      {2, {"a", "b"}, 1}, // the last row: the selection moves up
      {0, {"b", "c"}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.selected);
    // Every row starts from an empty list. Freeing it makes no window calls, and the clearing
    // after it drops those of the row before.
    list.freeAll();
    host.calls.clear();
    fill({"a", "b", "c"});
    // Put together before the removal, while the row can still be read from the list.
    const std::string removed = "removeMergeTile " + list.at(c.selected)->S_file.toStdString();
    list.SelectedTaskIndex = c.selected;
    EXPECT_TRUE(list.removeSelected());
    EXPECT_EQ(files(list), c.left);
    EXPECT_EQ(list.SelectedTaskIndex, c.selectedAfter);
    EXPECT_TRUE(host.called(removed));
    // The logo and the resets belong to a list that has become empty; two tasks are left here.
    EXPECT_FALSE(host.called("showLogo"));
    EXPECT_FALSE(host.called("resetCompression"));
    EXPECT_EQ(prompt->count(), 0);
  }
}

TEST_F(TaskListTest, RemovingTheLastRowShowsTheLogoAndClears) {
  fill({"only"});
  // A weak reference does not keep the task alive, so it expires only if the list has let go of
  // the last owner.
  std::weak_ptr<TDVDItem> gone = list.at(0);
  list.SelectedTaskIndex = 0;
  EXPECT_TRUE(list.removeSelected());
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.SelectedTaskIndex, -1);
  EXPECT_TRUE(gone.expired());
  // The removed task's own tile goes first, before the steps that clear the windows.
  EXPECT_EQ(host.calls.front(), "removeMergeTile only");
  EXPECT_TRUE(host.called("showLogo"));
  for (const auto &c : ClearingCalls)
    EXPECT_TRUE(host.called(c)) << c;
}

TEST_F(TaskListTest, RemovingWithoutAValidSelectionDoesNothing) {
  fill({"a", "b"});
  // No selection, one past the last row, and far outside: each is refused before any window is
  // touched.
  for (int sel : {-1, 2, 99}) {
    list.SelectedTaskIndex = sel;
    EXPECT_FALSE(list.removeSelected());
    EXPECT_EQ(list.count(), 2);
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(TaskListTest, RemovingAMergeGroupFreesItsMembers) {
  fill({"a"});
  auto group = task(QStringLiteral("Merge 1"));
  group->Merge = true;
  group->Merge_index = 4;
  std::vector<std::weak_ptr<TDVDItem>> members;
  for (const char *n : {"m1", "m2"}) {
    auto m = task(QString::fromUtf8(n));
    members.push_back(m);
    // Moved into the group, so the test keeps no owning reference that would hold the member
    // alive; the group itself is moved into the list for the same reason.
    group->MergeItem.push_back(std::move(m));
  }
  std::weak_ptr<TDVDItem> groupRef = group;
  list.append(std::move(group));
  list.SelectedTaskIndex = 1;
  EXPECT_TRUE(list.removeSelected());
  EXPECT_EQ(files(list), std::vector<QString>{"a"});
  // Row 1 was the last one, so the selection moves up to row 0.
  EXPECT_EQ(list.SelectedTaskIndex, 0);
  // A group leaves through this one call, with its own index and the names of its members, and not
  // through the tile call used for a single file.
  EXPECT_TRUE(host.called("removeMergePack 4 m1,m2"));
  EXPECT_FALSE(host.called("removeMergeTile Merge 1"));
  EXPECT_TRUE(groupRef.expired());
  for (const auto &m : members)
    EXPECT_TRUE(m.expired());
}

TEST_F(TaskListTest, ARunningDownloadIsRemovedOnlyAfterOk) {
  // The answer 1 keeps the download and 2 removes it.
  const struct {
    int answer;
    bool removed;
  } cases[] = {{1, false}, {2, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    list.freeAll();
    host.calls.clear();
    // Drops the question of the row before, so that the count of one below belongs to this row.
    prompt->clearRequests();
    fill({"a"});
    PDVDItem worker = download(QStringLiteral("dl.mp4"), true); // the download thread's own reference
    list.append(worker);
    list.SelectedTaskIndex = 1;
    // Must be queued first: removeSelected asks and uses the answer before it returns.
    prompt->queueCode(c.answer);
    EXPECT_EQ(list.removeSelected(), c.removed);
    ASSERT_EQ(prompt->count(), 1);
    EXPECT_EQ(prompt->last().kind, Prompt::Kind::Tips);
    EXPECT_EQ(prompt->last().tag, 1);
    EXPECT_EQ(prompt->last().text, DownloadQuestion);
    EXPECT_EQ(list.count(), c.removed ? 1 : 2);
    // Setting this flag goes with the removal; a refused question leaves the download untouched.
    EXPECT_EQ(worker->isDownloadStop, c.removed);
    // The list and the worker hold one reference each; after the removal only the worker's is
    // left.
    EXPECT_EQ(worker.use_count(), c.removed ? 1 : 2);
    // The record stays whole for the thread that still holds it.
    EXPECT_EQ(worker->S_file, "dl.mp4");
    EXPECT_EQ(worker->ico.width(), 130);
    EXPECT_FALSE(host.called("removeMergeTile dl.mp4"));
  }
}

// Unlike an ordinary last task, a last download brings back the logo but leaves the player and the
// controls as they are. The stop flag is set even though the download is not running.
TEST_F(TaskListTest, RemovingTheLastDownloadShowsTheLogoWithoutClearing) {
  PDVDItem worker = download(QStringLiteral("dl.mp4"), false);
  list.append(worker);
  list.SelectedTaskIndex = 0;
  EXPECT_TRUE(list.removeSelected());
  EXPECT_EQ(prompt->count(), 0); // not running: no question
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.SelectedTaskIndex, -1);
  EXPECT_TRUE(worker->isDownloadStop);
  EXPECT_TRUE(host.called("showLogo"));
  EXPECT_FALSE(host.called("resetDownloads"));
  EXPECT_FALSE(host.called("stopPlayer"));
}

TEST_F(TaskListTest, DeleteListItemRemovesEveryTaskOfTheName) {
  fill({"/v/a.mp4", "/v/b.mp4", "/v/a.mp4", "/v/A.mp4"});
  list.SelectedTaskIndex = 3;
  // The name must match exactly, including case, so "/v/A.mp4" stays. The result is the number of
  // tasks removed.
  EXPECT_EQ(list.delete_list_item(QStringLiteral("/v/a.mp4")), 2);
  EXPECT_EQ(files(list), (std::vector<QString>{"/v/b.mp4", "/v/A.mp4"}));
  // Rows 0 and 2 went, both above the selected row 3, so it moves up by two.
  EXPECT_EQ(list.SelectedTaskIndex, 1); // still the same task
  EXPECT_EQ(host.times("removeMergeTile /v/a.mp4"), 2);
  EXPECT_EQ(host.calls.back(), "repaintList");
  EXPECT_FALSE(host.called("showLogo"));

  EXPECT_EQ(list.delete_list_item(QStringLiteral("/v/none.mp4")), 0);
  EXPECT_EQ(list.count(), 2);
}

// Here the selected task itself goes; the old row 2 no longer exists and the last remaining row is
// taken.
TEST_F(TaskListTest, DeleteListItemClampsALostSelection) {
  fill({"x", "y", "z"});
  list.SelectedTaskIndex = 2;
  EXPECT_EQ(list.delete_list_item(QStringLiteral("z")), 1);
  EXPECT_EQ(list.SelectedTaskIndex, 1);
}

// Removal by name does not ask, even while the download runs, but it sets the stop flag just as
// removeSelected does.
TEST_F(TaskListTest, DeleteListItemStopsAMatchingDownload) {
  PDVDItem worker = download(QStringLiteral("/d/v.mp4"), true);
  list.append(worker);
  fill({"/d/w.mp4"});
  EXPECT_EQ(list.delete_list_item(QStringLiteral("/d/v.mp4")), 1);
  EXPECT_EQ(prompt->count(), 0);
  EXPECT_TRUE(worker->isDownloadStop);
  EXPECT_EQ(worker.use_count(), 1);
  EXPECT_EQ(files(list), std::vector<QString>{"/d/w.mp4"});
}

// While a conversion runs the call returns 0 and changes nothing; not even a repaint is asked for.
TEST_F(TaskListTest, DeleteListItemDoesNothingWhileConverting) {
  fill({"a", "a"});
  list.SelectedTaskIndex = 1;
  host.converting = true;
  EXPECT_EQ(list.delete_list_item(QStringLiteral("a")), 0);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.SelectedTaskIndex, 1);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(TaskListTest, DeleteListItemEmptyingTheListClears) {
  fill({"a", "a"});
  list.SelectedTaskIndex = 0;
  EXPECT_EQ(list.delete_list_item(QStringLiteral("a")), 2);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.SelectedTaskIndex, -1);
  for (const auto &c : ClearingCalls)
    EXPECT_TRUE(host.called(c)) << c;
  // Comes on top of the usual clearing steps, which do not include it. The repaint checked next is
  // a further one, after those steps.
  EXPECT_TRUE(host.called("setClearEnabled 0"));
  EXPECT_EQ(host.calls.back(), "repaintList");
}

TEST_F(TaskListTest, ClearingReleasesEveryTaskAndResetsTheControls) {
  fill({"a", "b"});
  PDVDItem worker = download(QStringLiteral("dl"), true);
  list.append(worker);
  std::weak_ptr<TDVDItem> first = list.at(0);
  list.SelectedTaskIndex = 2;
  list.clear();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.SelectedTaskIndex, -1);
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(worker->isDownloadStop);
  EXPECT_EQ(worker.use_count(), 1);
  EXPECT_EQ(prompt->count(), 0); // clearing does not ask
  // Compares the whole record, so an extra step fails too: clear makes no tile call for each task
  // and does not switch the clear button.
  EXPECT_EQ(host.calls, ClearingCalls);
}

TEST_F(TaskListTest, ClearMenuEntryFollowsTheClearButton) {
  fill({"a"});
  host.clearEnabled = false;
  list.clearIfEnabled();
  EXPECT_EQ(list.count(), 1);
  EXPECT_TRUE(host.calls.empty());
  host.clearEnabled = true;
  list.clearIfEnabled();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(host.calls, ClearingCalls);
}

TEST_F(TaskListTest, AFailingWindowStepDoesNotStopTheRest) {
  fill({"a", "b"});
  // The task must leave the list and the call must return true although its tile could not be
  // removed.
  host.failOn = "removeMergeTile";
  list.SelectedTaskIndex = 0;
  EXPECT_TRUE(list.removeSelected());
  EXPECT_EQ(files(list), std::vector<QString>{"b"});

  host.calls.clear();
  // The first clearing step throws, and the record must still show all the others in their usual
  // order.
  host.failOn = "stopPlayer";
  list.clear();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(host.calls, ClearingCalls);
}

// Like clear, this releases the tasks and flags downloads to stop, but it asks nothing of the
// host.
TEST_F(TaskListTest, FreeingTouchesNoWindow) {
  fill({"a", "b"});
  PDVDItem worker = download(QStringLiteral("dl"), true);
  list.append(worker);
  std::weak_ptr<TDVDItem> a = list.at(0);
  list.SelectedTaskIndex = 1;
  list.freeAll();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.SelectedTaskIndex, -1);
  EXPECT_TRUE(a.expired());
  EXPECT_TRUE(worker->isDownloadStop);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(TaskListTest, TakingAndInsertingKeepTheSelectedTask) {
  fill({"a", "b", "c"});
  list.SelectedTaskIndex = 2;
  PDVDItem taken = list.take(0);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->S_file, "a");
  // The row above the selected one left, so 2 becomes 1; putting it back at row 0 makes it 2
  // again.
  EXPECT_EQ(list.SelectedTaskIndex, 1); // still "c"
  list.insert(0, taken);
  EXPECT_EQ(files(list), (std::vector<QString>{"a", "b", "c"}));
  EXPECT_EQ(list.SelectedTaskIndex, 2);
  list.take(2); // the selected one leaves: clamped
  EXPECT_EQ(list.SelectedTaskIndex, 1);
  // An index outside the list gives an empty pointer from both take and at, not an error.
  EXPECT_FALSE(list.take(5));
  EXPECT_FALSE(list.at(-1));
  // Looked up by the object's address, so this also shows that insert put back the same task and
  // not a copy.
  EXPECT_EQ(list.indexOf(taken.get()), 0);
  EXPECT_TRUE(host.calls.empty()); // moving tasks is not removing them
}

// A list made without a host must skip the window steps. Removing "b" empties it, so the path that
// clears the windows is taken here as well.
TEST(TaskListWithoutHost, CommandsStillWork) {
  testsupport::ScopedPrompt prompt;
  TaskList list;
  list.append(task(QStringLiteral("a")));
  list.append(task(QStringLiteral("b")));
  list.SelectedTaskIndex = 0;
  EXPECT_TRUE(list.removeSelected());
  EXPECT_EQ(list.delete_list_item(QStringLiteral("b")), 1);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.SelectedTaskIndex, -1);
}

} // namespace
