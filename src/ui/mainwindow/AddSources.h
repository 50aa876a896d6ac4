#pragma once
// `AddSources`: the add routine of the main window: files from the add dialog or dropped on the window are
// probed on a worker thread and become tasks of the task list, one add after the other.
#include "core/SourceProbe.h"
#include "model/TaskList.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QFileDialog;
class QMimeData;
class QThread;

// What adding needs of the main window; the main window implements it.
class AddSourcesHost {
public:
  virtual ~AddSourcesHost() = default;
  // The current profile, its index, TrackBar1's position and the estimate switches, read as each
  // new task is made.
  virtual NewTaskInputs newTaskInputs() = 0;
  // The compression switch KroButton_trun1 and compress_button after a task's estimate.
  virtual void applyCompressionState(const CompressionState &state) {}
  // A task was appended to the list.
  virtual void taskAppended(const PDVDItem &task) {}
  // The end of an add that leaves tasks in the list: `selected` (the last task) is already the
  // selected row and ticked. The window hides LOGO_IMAGE, repaints the list, takes the task as
  // CurrentItemFile and CurrentItemDuration, shows its duration in the preview window, stops the
  // player, enables Clear_button, Clear1, run_button and the settings dialog's controls and fills
  // the dialog from the task.
  virtual void afterAdding(const PDVDItem &selected) {}
};

class AddSources : public QObject {
  Q_OBJECT
public:
  enum class Origin { Dialog, Drop };

  // `window` is the main window whose direct child controls are locked while adding.
  AddSources(QWidget *window, TaskList &tasks, AddSourcesHost *host, QObject *parent = nullptr);
  ~AddSources() override;

  // The add dialog's filter, 1-based: 1 all supported formats, 2 video, 3 audio (ADD_VIDEO's
  // mouse down sets 1, the menu items 2 and 3).
  int filterIndex = 1;

  // ADD_VIDEOClick: runs the window's add dialog (OpenDialog2, set up with its filters) at
  // filterIndex, then its files are added. Nothing when it is cancelled.
  void addFromDialog(QFileDialog &dialog);
  // The files dropped on the window.
  void addDropped(const QStringList &paths);
  // Adds files; while an add runs the new one waits for it.
  void AddSourceFiles(const QStringList &paths, Origin origin);

  // The local files of a drop.
  static QStringList droppedFiles(const QMimeData *mime);

  bool isRunning() const { return m_running; }
  int queuedCount() const { return int(m_queue.size()); }

  // Controls that adding never locks (besides labels).
  static const QStringList &unlockedControls();

  // Tests answer the dialog here: the hook gets the prepared dialog and returns the chosen files
  // (none = cancelled).
  using DialogHook = std::function<QStringList(QFileDialog &)>;
  static void setDialogHook(DialogHook hook);

  // The failure message of an add: the text, the failed names one per line, the first nine only.
  static QString failureMessage(const QStringList &failedNames);

signals:
  // One add ended (after its message, if any).
  void finished();

private:
  struct Batch {
    QStringList paths;
    Origin origin = Origin::Dialog;
  };
  struct Locked {
    QPointer<QWidget> control;
    bool enabled = true;
  };

  void startNext();
  void lockWindow();
  void unlockWindow();
  void probed(const QString &path, bool refused, ProbeOutcome outcome);
  void batchDone();
  void fail(const QString &path);

  QPointer<QWidget> m_window;
  TaskList &m_tasks;
  AddSourcesHost *m_host;
  QImage m_music;

  std::deque<Batch> m_queue;
  bool m_running = false;
  Batch m_current;
  QStringList m_failed;
  std::vector<Locked> ControlEnabledBackup;
  QThread *m_thread = nullptr;
  std::shared_ptr<std::atomic<bool>> m_cancel;
};
