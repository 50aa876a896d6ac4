#pragma once
// `FFEncoder`: runs conversion tasks (inputs, one output, options in FFmpeg's syntax) on worker threads.
// Events reach the encoder's thread queued: progress, one termination per task, then one with index -1.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include "media/TaskFailure.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

struct EncoderTask;

class FFEncoder : public QObject {
  Q_OBJECT
public:
  // Called on a worker thread for each decoded frame of a hooked task (24-bit B,G,R, the frame's own
  // buffer) with the frame's time from the output start in microseconds. Calls never overlap.
  // The hook may draw into the picture or replace it (another size is scaled to the output size).
  using VideoHook = std::function<void(int task, QImage &frame, qint64 pts)>;
  // Called on the worker thread that takes a hooked task, before its input is opened: the place for
  // the per-thread preparation the video hook needs, so its first frames find it done.
  using TaskStartHook = std::function<void(int task)>;

  explicit FFEncoder(QObject *parent = nullptr);
  ~FFEncoder() override;

  // Options come as tokens (one per argument, as the option builder makes them) or as option
  // text in FFmpeg's command-line syntax, which is split into tokens first.

  // A task for an input file; its index, or -1 (see LastErrMsg).
  int AddTask(const QString &fileName, const QStringList &inputOptions);
  int AddTask(const QString &fileName, const QString &inputOptions = QString());
  // A further input of a task; the input's index (1, 2, ...) or -1.
  int AddInput(int task, const QString &fileName, const QStringList &inputOptions);
  int AddInput(int task, const QString &fileName, const QString &inputOptions = QString());
  // The task's output; the task index or -1. An existing non-empty file is kept unless `overwrite`.
  int SetOutput(int task, const QString &fileName, const QStringList &options, int tag = 0,
                bool videoInputHook = false, bool overwrite = false);
  int SetOutput(int task, const QString &fileName, const QString &options, int tag = 0,
                bool videoInputHook = false, bool overwrite = false);
  bool RemoveTask(int task);
  void ClearTasks();
  int TasksCount() const;

  QString outputFileName(int task) const;
  // After the task's termination: the name its finished file was given (the output's name, or the
  // first free "_1", "_2", ... form of it when the name was taken meanwhile), and why it failed.
  QString writtenFile(int task) const;
  TaskFailure failure(int task) const;
  QString outputOptions(int task) const; // as text, for logs
  int outputTag(int task) const;
  bool outputVideoInputHook(int task) const;
  // Preview pictures of one task (on by default; the encoder-wide switch must be on too).
  void setTaskPreview(int task, bool on);

  // Bytes the task may hold in memory at once, estimated from its plan (0 before its output is set).
  int64_t memoryEstimate(int task) const;
  // The memory the tasks of a run may hold at once; 0 (the default) takes conversionMemoryBudget()
  // at each start. A task estimated beyond it fails as OutOfMemory without starting; a task that
  // would take the running ones beyond it waits until enough of them have ended.
  void setMemoryBudget(int64_t bytes);
  int64_t memoryBudget() const;

  // Runs the tasks, at most `maxParallel` at once; false when already working or there is no task.
  bool Start(int maxParallel);
  // Stops the run and waits for its threads; the termination events follow.
  void Stop();
  // Asks the run to stop and returns at once. The tasks end as Stopped through the usual queued
  // termination events; the encoder works until the run's own termination (index -1).
  void requestStop();
  bool isWorking() const;

  // 0 idle, 1 lowest, 2 lower, 3 normal, 4 higher, 5 highest (nice 19, 15, 10, 5, -5, -10;
  // normal below the GUI thread, which the codec threads must not crowd out).
  void setThreadPriority(int priority);
  int ThreadPriority() const;
  static int niceValue(int priority);

  void setPreviewBitmap(bool on);
  bool PreviewBitmap() const;
  // Previews come stretched to exactly this size as 24-bit R,G,B pictures, scaled on the worker
  // thread; an empty size (the default) fits them into 160 x 120 with the frame's aspect.
  void setPreviewSize(QSize size);
  QSize previewSize() const;

  void setVideoInputHook(VideoHook hook);
  void setTaskStartHook(TaskStartHook hook);

  QString LastErrMsg() const;
  // Why the last SetOutput refused its output, when the cause is known.
  TaskFailure LastFailure() const;

signals:
  // Times in microseconds; `total` 0 when unknown.
  void progress(int task, qint64 current, qint64 total, double fps);
  // task -1: the end of the run. A stopped task has neither `finished` nor `exception`.
  void terminated(int task, bool finished, bool exception, const QString &message);
  void previewBitmap(int task, const QImage &picture);

private:
  struct RunState;
  void worker(std::shared_ptr<RunState> run);
  void joinThreads();
  bool validTask(int task) const;

  std::vector<std::shared_ptr<EncoderTask>> m_tasks;
  std::vector<std::thread> m_threads;
  std::shared_ptr<RunState> m_run;
  std::atomic<bool> m_working{false};
  std::atomic<int> m_priority{3};
  std::atomic<bool> m_preview{false};
  QSize m_previewSize;
  int64_t m_memoryBudget = 0;
  std::mutex m_hookMutex;
  VideoHook m_hook;
  TaskStartHook m_startHook;
  QString m_lastError;
  TaskFailure m_lastFailure = TaskFailure::Unknown;
};

} // namespace media
