/*
 * Holds the conversion tasks as shared pointers beside one selected row number, and reports
 * changes to the window through a host object. Inserting, taking and deleting by file name
 * remember the selected task by pointer and look its row up again afterwards, so the selection
 * follows the task when rows shift. Downloads that are removed or cleared are asked to stop
 * through their flag, and their records live on while another holder has a reference. Host calls
 * run inside guarded(), so an exception from one does not cut a removal short.
 */
#include "model/TaskList.h"

#include "platform/Prompt.h"

#include <QtGlobal>
#include <algorithm>
#include <exception>

namespace {

// Stands in when no host is set, so callers of host() need no null check.
TaskListHost &nullHost() {
  static TaskListHost host;
  return host;
}

// A failing window step is logged and skipped; the rest of the command still runs.
template <typename F> void guarded(const char *step, F &&f) {
  try {
    f();
  } catch (const std::exception &e) {
    qWarning("task list: %s failed: %s", step, e.what());
  } catch (...) {
    qWarning("task list: %s failed", step);
  }
}

} // namespace

TaskList::TaskList(TaskListHost *host) : host_(host) {}

TaskList::~TaskList() { freeAll(); }

void TaskList::setHost(TaskListHost *host) { host_ = host; }

TaskListHost &TaskList::host() const { return host_ ? *host_ : nullHost(); }

// An index out of range gives an empty pointer, so a selection of -1 reads as no task.
PDVDItem TaskList::at(int index) const {
  if (index < 0 || index >= count()) return {};
  return items_[size_t(index)];
}

int TaskList::indexOf(const TDVDItem *item) const {
  for (int i = 0; i < count(); ++i)
    if (items_[size_t(i)].get() == item) return i;
  return -1;
}

void TaskList::append(PDVDItem item) {
  if (item) items_.push_back(std::move(item));
}

void TaskList::insert(int index, PDVDItem item) {
  if (!item) return;
  const PDVDItem keep = selected();
  // A negative index inserts at the front, one past the end appends.
  index = std::clamp(index, 0, count());
  items_.insert(items_.begin() + index, std::move(item));
  select(keep.get(), SelectedTaskIndex);
}

PDVDItem TaskList::take(int index) {
  PDVDItem item = at(index);
  if (!item) return {};
  const PDVDItem keep = selected();
  items_.erase(items_.begin() + index);
  // When the selected task itself was taken, its old row number is the fallback: taking row 2 of
  // three leaves two rows and selects row 1.
  select(keep.get(), SelectedTaskIndex);
  return item;
}

// Keeps `keep` selected when it is still listed, else the row number `fallback` clamped to the list.
void TaskList::select(const TDVDItem *keep, int fallback) {
  const int i = keep ? indexOf(keep) : -1;
  if (i >= 0)
    SelectedTaskIndex = i;
  else
    SelectedTaskIndex = std::clamp(fallback, -1, count() - 1);
}

// Needs a non-null item and leaves items_ alone; the caller erases the row, before or after this
// call.
void TaskList::detach(const PDVDItem &item, bool fromMergeEditor) {
  if (item->isDown) {
    // The download thread sees the flag and ends; it keeps the record alive until then.
    requestDownloadStop(*item);
    return;
  }
  if (!fromMergeEditor) return;
  if (item->Merge) {
    QStringList members;
    for (const PDVDItem &m : item->MergeItem)
      if (m) members << m->S_file;
    guarded("removing the merge pack", [&] { host().removeMergePack(item->Merge_index, members); });
  } else
    guarded("removing the merge tile", [&] { host().removeMergeTile(item->S_file); });
}

bool TaskList::removeSelected() {
  const int i = SelectedTaskIndex;
  const PDVDItem item = at(i);
  if (!item) return false;
  const bool download = item->isDown;
  // Only the answer 2 lets a running download be removed; any other keeps the row and returns
  // false.
  if (download && item->isDownloadWork &&
      Prompt::tips(1, QStringLiteral("ダウンロード中です。削除を確認します?")) != 2)
    return false;

  detach(item, true);
  // A merge group's members go with it: they are only referenced from its MergeItem.
  items_.erase(items_.begin() + i);

  if (SelectedTaskIndex > count() - 1) --SelectedTaskIndex;
  SelectedTaskIndex = std::clamp(SelectedTaskIndex, -1, count() - 1);
  // The row was valid, so -1 here means the list is now empty.
  if (SelectedTaskIndex < 0) {
    guarded("showing the logo", [&] { host().showLogo(); });
    if (!download) clear();
  }
  guarded("repainting the list", [&] { host().repaintList(); });
  return true;
}

int TaskList::delete_list_item(const QString &filename) {
  bool converting = false;
  // If the host throws, converting stays false and the deletion goes ahead.
  guarded("asking for a running conversion", [&] { converting = host().isConverting(); });
  if (converting) return 0;

  const PDVDItem keep = selected();
  int removed = 0;
  for (size_t i = 0; i < items_.size();) {
    if (items_[i]->S_file == filename) {
      // This copy keeps the record alive for detach() after the erase; i stays put because the
      // next row has moved into its place.
      const PDVDItem item = items_[i];
      items_.erase(items_.begin() + long(i));
      detach(item, true);
      ++removed;
    } else {
      ++i;
    }
  }
  select(keep.get(), SelectedTaskIndex);

  if (items_.empty() && removed > 0) {
    clear();
    guarded("showing the logo", [&] { host().showLogo(); });
    guarded("disabling the clear button", [&] { host().setClearEnabled(false); });
  }
  guarded("repainting the list", [&] { host().repaintList(); });
  return removed;
}

void TaskList::clear() {
  TaskListHost &h = host();
  guarded("stopping the player", [&] { h.stopPlayer(); });
  for (const PDVDItem &item : items_)
    if (item->isDown) requestDownloadStop(*item);
  items_.clear();
  SelectedTaskIndex = -1;

  guarded("emptying the merge editor", [&] { h.clearMergeArrangements(); });
  guarded("showing the logo", [&] { h.showLogo(); });
  guarded("repainting the list", [&] { h.repaintList(); });
  guarded("disabling the task commands", [&] { h.disableTaskCommands(); });
  guarded("disabling the settings controls", [&] { h.disableSettingsControls(); });
  guarded("resetting the quality controls", [&] { h.resetQualityControls(); });
  guarded("resetting the compression", [&] { h.resetCompression(); });
  guarded("resetting the downloads", [&] { h.resetDownloads(); });
  guarded("resetting the joiner", [&] { h.resetJoiner(); });
}

void TaskList::clearIfEnabled() {
  bool enabled = false;
  guarded("asking for the clear button", [&] { enabled = host().isClearEnabled(); });
  if (enabled) clear();
}

// Unlike clear(), this makes no host calls, so the destructor can drop the tasks without touching
// the window.
void TaskList::freeAll() {
  for (const PDVDItem &item : items_)
    if (item->isDown) requestDownloadStop(*item);
  items_.clear();
  SelectedTaskIndex = -1;
}
