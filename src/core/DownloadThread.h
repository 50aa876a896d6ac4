#pragma once
// `TDownloadThread`: one online download: runs the downloader, follows its progress lines, joins a
// split download's video and audio parts and turns the placeholder task into an ordinary task.
// `DownloadThreads`: the running downloads (`DownloadThreadList`, `RunningDownloads`), their joins
// and the stop of them all when the program closes.
//
// Threads: the downloader runs and its lines are read on the download's own worker thread. The
// worker never writes a task field: it publishes the row's values and the GUI thread copies them
// into the task and repaints. Joins, Download.ini and the new task are handled on the GUI thread.
#include "core/DownloadProgress.h"
#include "core/NewTaskDefaults.h"
#include "core/SourceProbe.h"
#include "model/Task.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class TaskList;
struct ProgramState;
class DownloadThreads;
class DownloadJoins;

// What downloads need of the main window; the main window implements it.
class DownloadHost {
public:
  virtual ~DownloadHost() = default;
  // Repaints the task list (its paint box, PaintBox1).
  virtual void repaintList() {}
  // The current profile and switches a new task follows.
  virtual NewTaskInputs newTaskInputs() { return {}; }
  // The compression switch and knob after a new task's estimate.
  virtual void applyCompressionState(const CompressionState &state) {}
  // A finished download became an ordinary task: the settings dialog follows it and, when no
  // conversion runs, run_button is shown and enabled. The selection is not changed.
  virtual void downloadTaskAdded(const PDVDItem &task) {}
};

class TDownloadThread : public QObject {
  Q_OBJECT
public:
  // Made by DownloadThreads::start; the download starts at once.
  // `_savePath`: the download folder and the downloader's name template; `_Page`: the page address
  // (http or https); `_Apppath`: the program folder (the downloader is Data/dl in it); `_code`: the
  // downloader's format code (empty: its own choice); `_ext`: the chosen format's extension;
  // `_audio_code`: the audio format of a split download; `_is_only_video`: the format has no sound.
  TDownloadThread(DownloadThreads &list, PDVDItem _ListItem, const QString &_savePath, const QString &_Page,
                  const QString &_Apppath, const QString &_code, const QString &_ext,
                  const QString &_audio_code, bool _is_only_video);
  ~TDownloadThread() override;

  const PDVDItem &ListItem() const { return m_item; }
  const QString &Page() const { return m_page; }
  // The path of the file being written, then of the finished file (GUI thread).
  QString savepath() const;
  // The work has ended on every path (GUI thread).
  bool isend() const { return m_ended; }
  // Ends the wait for a join early (the join is stopped).
  std::atomic<bool> isexit{false};

  // Asks the download to stop: its downloader's process group is killed and no later stage runs.
  void requestStop();
  // Waits up to `ms` for the worker; true when it has ended.
  bool wait(int ms);

  // The downloader's arguments for one run.
  static QStringList downloaderArguments(const QString &code, const QString &outputPath, const QString &page);
  // The files a running download works on: the one being written (its task's S_file) and the
  // two parts of a download fetched apart, which the join still reads.
  static QStringList filesInUse(const TDVDItem &task);
  // The join's output options: the video copied, and WebM for a VP8 or VP9 video.
  static QString joinOptions(const QString &videoCodec);

signals:
  // The work has ended (after the last change to the task).
  void ended();

private:
  friend class DownloadThreads;
  struct Stage;
  struct RowValues {
    QString outname, text, time;
    QString file; // the file being written: the task's S_file while the download runs
    int progress = 0;
    bool outnameSet = false, textSet = false, timeSet = false, progressSet = false, fileSet = false;
  };

  void work();
  Stage runStage(const QString &code, const DownloadProgress::Stage &weights, const QString &outputPath);
  bool stopRequested() const;
  // Publishes the row's values (worker thread); the GUI thread takes the latest set.
  void publish(const std::function<void(RowValues &)> &change);
  void takeRow();
  // Runs `fn` on the GUI thread, unless the download was let go by stopAll.
  void post(std::function<void()> fn);
  void finishStopped(const QStringList &partial);
  void finishFailed(const QString &text);
  void finishFile(const QString &path);
  void endWork();
  // GUI thread.
  void addFile(const QString &path, ProbeOutcome outcome);
  void setRow(const QString &text, const QString &time);

  QPointer<DownloadThreads> m_list;
  PDVDItem m_item;
  QString m_savepath, m_page, m_apppath, m_code, m_ext, m_audioCode;
  bool m_isOnlyVideo = false;
  QString m_template; // the path the dialog gave: folder and name template
  std::unique_ptr<QThread> m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_stalled{false};
  std::atomic<bool> m_inStage{false};
  std::atomic<int64_t> m_lastOutput{0}; // ms since epoch of the downloader's last line
  std::atomic<bool> m_letGo{false};     // stopAll gave up waiting: nothing more reaches the GUI
  mutable std::mutex m_rowMutex;
  RowValues m_row;
  bool m_rowPosted = false;
  bool m_ended = false;
  QString m_guiSavepath;
  int m_joinResult = -1; // -1 waiting, else a DownloadJoins::Outcome
  std::mutex m_joinMutex;
  std::condition_variable m_joinDone;
};

class DownloadThreads : public QObject {
  Q_OBJECT
public:
  DownloadThreads(TaskList &tasks, ProgramState &state, DownloadHost *host, QObject *parent = nullptr);
  ~DownloadThreads() override;

  // Starts a download of `placeholder`: the thread is listed, the placeholder (which the caller
  // filled) becomes its task and is appended to the task list, RunningDownloads grows by one.
  TDownloadThread *start(PDVDItem placeholder, const QString &savePath, const QString &page,
                         const QString &appPath, const QString &code, const QString &ext,
                         const QString &audioCode, bool isOnlyVideo);

  // Downloads started and not yet ended.
  int RunningDownloads = 0;
  // The listed threads whose work has not ended.
  int activeCount() const;
  const std::vector<TDownloadThread *> &DownloadThreadList() const { return m_threads; }

  // Closing: every download is asked to stop, its processes are killed and its thread is joined,
  // all within `waitMs`. True when every thread ended in time; a thread that did not is let go
  // (it reaches no window or task any more).
  bool stopAll(int waitMs = 5000);

  // A downloader that prints nothing for this long is ended and its download fails.
  void setStallTimeout(int ms) { m_stallMs = ms; }
  int stallTimeout() const { return m_stallMs; }

  // A join of downloaded parts runs or waits (a conversion start waits for it).
  bool joinBusy() const;
  DownloadJoins &joins() { return *m_joins; }

  TaskList &tasks() { return m_tasks; }
  ProgramState &state() { return m_state; }
  DownloadHost *host() const { return m_host; }

signals:
  // RunningDownloads dropped below one: the download-complete notice is due (Timer_download).
  void allEnded();
  // The last join ended; a conversion start that waits may go on.
  void joinsIdle();

private:
  friend class TDownloadThread;
  void ended(TDownloadThread *thread);
  void watch(); // every 100 ms: stop requests and silent downloaders

  TaskList &m_tasks;
  ProgramState &m_state;
  DownloadHost *m_host;
  std::unique_ptr<DownloadJoins> m_joins;
  std::vector<TDownloadThread *> m_threads;
  QTimer m_watch;
  int m_stallMs = 90'000;
};
