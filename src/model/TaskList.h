#pragma once
// `TaskList`: the ordered list of conversion tasks shown as the main window's rows, with the
// selected row; `TaskListHost`: what its commands do to the windows around it.
#include "model/Task.h"

#include <QString>
#include <QStringList>
#include <vector>

// What the task list's commands do to the windows around it; the main window implements it.
// Every method does nothing by default.
class TaskListHost {
public:
  virtual ~TaskListHost() = default;
  // A conversion runs (the main window's cancel_button is visible).
  virtual bool isConverting() const { return false; }
  // Clear_button is enabled (Clear1 runs the clearing only then).
  virtual bool isClearEnabled() const { return true; }
  virtual void stopPlayer() {} // the shared FFPlayer
  // Form_merge DelBar: the pack and its members' tiles.
  virtual void removeMergePack(int mergeIndex, const QStringList &memberFiles) {}
  virtual void removeMergeTile(const QString &sourceFile) {} // Form_merge Delplayer
  virtual void clearMergeArrangements() {}                   // both arrangements of Form_merge
  virtual void showLogo() {}                                 // LOGO_IMAGE
  virtual void repaintList() {}                              // the task list's paint box
  virtual void setClearEnabled(bool enabled) {}              // Clear_button
  // Clear_button, Clear1 and run_button disabled; ListBox_item hidden.
  virtual void disableTaskCommands() {}
  // The settings dialog's output controls disabled, best_check unticked.
  virtual void disableSettingsControls() {}
  // QC_BUTTON back to the left end; it and QC_AUTO..QC_4K disabled.
  virtual void resetQualityControls() {}
  // Compression switch released and disabled, compress_button disabled at left 187, Label4 "0 %",
  // CompressPercent 100.
  virtual void resetCompression() {}
  // Timer_download's Tag and RunningDownloads back to 0.
  virtual void resetDownloads() {}
  virtual void resetJoiner() {} // FFJoiner1
};

class TaskList {
public:
  explicit TaskList(TaskListHost *host = nullptr);
  ~TaskList();
  TaskList(const TaskList &) = delete;
  TaskList &operator=(const TaskList &) = delete;

  void setHost(TaskListHost *host);

  // The selected row, -1 for none.
  int SelectedTaskIndex = -1;

  int count() const { return int(items_.size()); }
  bool isEmpty() const { return items_.empty(); }
  // The task at `index`; an empty pointer when out of range.
  PDVDItem at(int index) const;
  PDVDItem selected() const { return at(SelectedTaskIndex); }
  int indexOf(const TDVDItem *item) const;
  const std::vector<PDVDItem> &items() const { return items_; }
  std::vector<PDVDItem>::const_iterator begin() const { return items_.begin(); }
  std::vector<PDVDItem>::const_iterator end() const { return items_.end(); }

  void append(PDVDItem item);
  // Inserts before `index` (clamped to the list); the selected task stays selected.
  void insert(int index, PDVDItem item);
  // Takes a task out without releasing it (it moves into a merge group); the selection follows.
  PDVDItem take(int index);

  // " Remove": removes the selected task. A running download is asked about first. Returns
  // whether a task was removed.
  bool removeSelected();
  // Removes every task whose S_file equals `filename`; nothing while a conversion runs. Returns
  // how many were removed.
  int delete_list_item(const QString &filename);
  // The "clear" button: removes every task and resets the controls that depend on tasks.
  void clear();
  // The row menu's " Clear": clears when the clear button is enabled.
  void clearIfEnabled();
  // Releases every task without touching any window (main window destruction).
  void freeAll();

private:
  TaskListHost &host() const;
  // Lets go of a removed task: stops a download, takes its pack or tile off the merge editor.
  void detach(const PDVDItem &item, bool fromMergeEditor);
  void select(const TDVDItem *keep, int fallback);

  std::vector<PDVDItem> items_;
  TaskListHost *host_ = nullptr;
};
