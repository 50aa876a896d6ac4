// Conversion tasks run on worker threads with queued events.
#include "media/FFEncoder.h"

#include "media/FFLogger.h"
#include "media/MemoryBudget.h"
#include "media/OptionText.h"
#include "media/internal/Transcode.h"

#include <QMetaObject>

#include <condition_variable>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace media {

// Keeps a list of conversion tasks and runs them on a set of threads. Adding an input or setting
// an output checks it at once, and these calls are refused while a run is on. Start copies the
// task pointers and the settings into a run state that its threads share. A thread takes the next
// index from an atomic counter, reserves the task's memory estimate, converts, posts the result
// and gives the memory back. Results are stored on the encoder's own thread by queued calls, so
// reading them needs no lock. The last thread to leave posts the end of the run.
struct EncoderTask {
  std::vector<std::unique_ptr<TaskInput>> inputs;
  TaskOutput output;
  bool hasOutput = false;
  bool preview = true;
  // Of the last run, set on the encoder's thread with the task's termination.
  QString writtenFile;
  // Stays Unknown until a termination event has been delivered.
  TaskFailure failure = TaskFailure::Unknown;
};

// Held by the encoder, the run's threads and its last event, so it lives as long as one of them
// needs it. The settings are copies made by Start: a later change of priority, preview or budget
// counts for the next run.
struct FFEncoder::RunState {
  std::vector<std::shared_ptr<EncoderTask>> tasks;
  // Index of the next task to hand out. The atomic increment gives an index to one thread; at the
  // end it runs past the task count, by one for each thread.
  std::atomic<int> next{0};
  // Threads that have not left worker() yet. The one that brings it to 0 posts the end of the run.
  std::atomic<int> active{0};
  std::atomic<bool> stop{false};
  int priority = 3;
  bool preview = false;
  QSize previewSize;
  // The memory the running tasks have taken of the run's budget; a task waits for its share.
  int64_t memoryBudget = 0;
  // Guards memoryInUse. `stop` is atomic and is read without it elsewhere.
  std::mutex memoryMutex;
  std::condition_variable memoryFreed;
  int64_t memoryInUse = 0;

  // Waits until `bytes` more fit the budget (or nothing else runs); false when the run stops first.
  bool reserve(int64_t bytes) {
    std::unique_lock<std::mutex> lock(memoryMutex);
    // With a budget of 1000 MB and 700 MB in use, a task of 400 MB waits, since 1100 is over it;
    // once the 700 MB are released it goes on. The test for 0 lets a task through whenever nothing
    // else holds memory, so the run cannot stall on an estimate.
    memoryFreed.wait(lock, [&] { return stop || memoryInUse == 0 || memoryInUse + bytes <= memoryBudget; });
    // The wait also ends for a stop. Nothing has been added then, so the caller must not release.
    if (stop) return false;
    memoryInUse += bytes;
    return true;
  }
  void release(int64_t bytes) {
    {
      // The inner block drops the lock before the notification, so a woken thread can take it at
      // once.
      std::lock_guard<std::mutex> lock(memoryMutex);
      memoryInUse -= bytes;
    }
    // All waiters are woken because their needs differ: a single one might still not fit while
    // another would.
    memoryFreed.notify_all();
  }
  // Stops the run; tasks waiting for memory wake and end as stopped.
  void halt() {
    // The flag is set without the lock, so the mutex is taken and dropped before the notification.
    // A thread that has just found `stop` false is then already asleep and gets the wake-up;
    // without this step it could miss it and sleep on.
    stop = true;
    { std::lock_guard<std::mutex> lock(memoryMutex); }
    memoryFreed.notify_all();
  }
};

FFEncoder::FFEncoder(QObject *parent) : QObject(parent) {}

// The threads use `this`, so they must have ended before the members go. Events still queued for
// the encoder are dropped by Qt together with the object.
FFEncoder::~FFEncoder() {
  if (m_run) m_run->halt();
  joinThreads();
}

bool FFEncoder::validTask(int task) const { return task >= 0 && task < int(m_tasks.size()); }

int FFEncoder::AddTask(const QString &fileName, const QString &inputOptions) {
  return AddTask(fileName, tokenizeOptions(inputOptions));
}

int FFEncoder::AddTask(const QString &fileName, const QStringList &inputOptions) {
  if (m_working) {
    m_lastError = QStringLiteral("Error: the encoder is working");
    return -1;
  }
  QString error;
  // The input is made before the task, so a refused file leaves the list and its indexes as they
  // were.
  std::unique_ptr<TaskInput> input = openTaskInput(fileName, inputOptions, &error);
  if (!input) {
    m_lastError = error;
    FFLogger::post(AV_LOG_ERROR, error);
    return -1;
  }
  // Shared because a run and its queued events hold the task too: after Stop the list may be
  // cleared before those events arrive.
  auto task = std::make_shared<EncoderTask>();
  task->inputs.push_back(std::move(input));
  m_tasks.push_back(task);
  return int(m_tasks.size()) - 1;
}

int FFEncoder::AddInput(int task, const QString &fileName, const QString &inputOptions) {
  return AddInput(task, fileName, tokenizeOptions(inputOptions));
}

int FFEncoder::AddInput(int task, const QString &fileName, const QStringList &inputOptions) {
  if (m_working || !validTask(task)) {
    m_lastError = m_working ? QStringLiteral("Error: the encoder is working")
                            : QStringLiteral("Error: no task %1").arg(task);
    return -1;
  }
  QString error;
  std::unique_ptr<TaskInput> input = openTaskInput(fileName, inputOptions, &error);
  if (!input) {
    m_lastError = error;
    FFLogger::post(AV_LOG_ERROR, error);
    return -1;
  }
  EncoderTask &t = *m_tasks[task];
  // A plan made by an earlier SetOutput does not know this input. Without the plan memoryEstimate
  // gives 0, and worker() calls planOutput again.
  t.inputs.push_back(std::move(input));
  t.output.plan.reset(); // worked out again at the start
  return int(t.inputs.size()) - 1;
}

int FFEncoder::SetOutput(int task, const QString &fileName, const QString &options, int tag,
                         bool videoInputHook, bool overwrite) {
  return SetOutput(task, fileName, tokenizeOptions(options), tag, videoInputHook, overwrite);
}

int FFEncoder::SetOutput(int task, const QString &fileName, const QStringList &options, int tag,
                         bool videoInputHook, bool overwrite) {
  if (m_working || !validTask(task)) {
    m_lastError = m_working ? QStringLiteral("Error: the encoder is working")
                            : QStringLiteral("Error: no task %1").arg(task);
    return -1;
  }
  EncoderTask &t = *m_tasks[task];
  // Built aside and moved in at the end, so a refused call keeps the task's earlier output and
  // plan.
  TaskOutput out;
  out.fileName = fileName;
  out.optionTokens = options;
  out.tag = tag;
  out.videoInputHook = videoInputHook;
  out.overwrite = overwrite;
  QString error;
  m_lastFailure = TaskFailure::Unknown;
  if (!planOutput(t.inputs, out, &error, &m_lastFailure)) {
    m_lastError = error;
    FFLogger::post(AV_LOG_ERROR, error);
    return -1;
  }
  t.output = std::move(out);
  t.hasOutput = true;
  return task;
}

// The tasks behind the removed one move down: after RemoveTask(1) the old task 2 answers to index
// 1.
bool FFEncoder::RemoveTask(int task) {
  if (m_working || !validTask(task)) return false;
  m_tasks.erase(m_tasks.begin() + task);
  return true;
}

void FFEncoder::ClearTasks() {
  if (m_working) return;
  m_tasks.clear();
}

int FFEncoder::TasksCount() const { return int(m_tasks.size()); }

QString FFEncoder::outputFileName(int task) const {
  return validTask(task) ? m_tasks[task]->output.fileName : QString();
}
QString FFEncoder::outputOptions(int task) const {
  return validTask(task) ? joinOptionTokens(m_tasks[task]->output.optionTokens) : QString();
}
QString FFEncoder::writtenFile(int task) const {
  return validTask(task) ? m_tasks[task]->writtenFile : QString();
}
TaskFailure FFEncoder::failure(int task) const {
  return validTask(task) ? m_tasks[task]->failure : TaskFailure::Unknown;
}
int64_t FFEncoder::memoryEstimate(int task) const {
  return validTask(task) && m_tasks[task]->output.plan ? planMemoryEstimate(*m_tasks[task]->output.plan) : 0;
}
void FFEncoder::setMemoryBudget(int64_t bytes) { m_memoryBudget = std::max<int64_t>(0, bytes); }
// The default is asked for at each call; Start stores the answer, which then holds for the whole
// run.
int64_t FFEncoder::memoryBudget() const {
  return m_memoryBudget > 0 ? m_memoryBudget : conversionMemoryBudget();
}
int FFEncoder::outputTag(int task) const { return validTask(task) ? m_tasks[task]->output.tag : 0; }
bool FFEncoder::outputVideoInputHook(int task) const {
  return validTask(task) && m_tasks[task]->output.videoInputHook;
}

// Accepted during a run too. The switch is read when a thread takes the task, so it changes
// nothing for a task already converting.
void FFEncoder::setTaskPreview(int task, bool on) {
  if (validTask(task)) m_tasks[task]->preview = on;
}

bool FFEncoder::isWorking() const { return m_working; }

int FFEncoder::niceValue(int priority) {
  // Normal encoders sit a few steps below the GUI thread (nice 0): a run's codec threads can fill
  // every processor, and the window must still be served at once. An otherwise idle machine gives
  // them all of it all the same.
  static const int values[] = {19, 15, 10, 5, -5, -10};
  // Clamped so that every int is a valid index: -2 gives 19 and 9 gives -10.
  return values[std::clamp(priority, 0, 5)];
}

void FFEncoder::setThreadPriority(int priority) { m_priority = std::clamp(priority, 0, 5); }
int FFEncoder::ThreadPriority() const { return m_priority; }
void FFEncoder::setPreviewBitmap(bool on) { m_preview = on; }
bool FFEncoder::PreviewBitmap() const { return m_preview; }

// The bounds act on each side alone, without regard to the aspect: 4000 x 1 becomes 1024 x 2,
// while 0 x 90 counts as no size.
void FFEncoder::setPreviewSize(QSize size) {
  // Thumbnails, not frames: both sides within 2..1024, or no size at all.
  m_previewSize = size.isEmpty() ? QSize() : size.boundedTo({1024, 1024}).expandedTo({2, 2});
}
QSize FFEncoder::previewSize() const { return m_previewSize; }

// The mutex is held while the hook runs, so this waits for a call in progress, and the old hook is
// not running once it returns. For the same reason the hook itself must not call this.
void FFEncoder::setVideoInputHook(VideoHook hook) {
  std::lock_guard<std::mutex> lock(m_hookMutex);
  m_hook = std::move(hook);
}

void FFEncoder::setTaskStartHook(TaskStartHook hook) {
  std::lock_guard<std::mutex> lock(m_hookMutex);
  m_startHook = std::move(hook);
}

QString FFEncoder::LastErrMsg() const { return m_lastError; }
TaskFailure FFEncoder::LastFailure() const { return m_lastFailure; }

// Needed after a run that ended by itself too: destroying a std::thread that is still joinable
// ends the program. It must not be called from one of these threads.
void FFEncoder::joinThreads() {
  for (std::thread &t : m_threads)
    if (t.joinable()) t.join();
  m_threads.clear();
}

bool FFEncoder::Start(int maxParallel) {
  if (m_working) {
    m_lastError = QStringLiteral("Error: the encoder is working");
    return false;
  }
  if (m_tasks.empty()) {
    m_lastError = QStringLiteral("Error: there is no task to run");
    return false;
  }
  joinThreads();
  auto run = std::make_shared<RunState>();
  run->tasks = m_tasks;
  run->priority = m_priority;
  run->preview = m_preview;
  run->previewSize = m_previewSize;
  run->memoryBudget = memoryBudget();
  // No more threads than tasks and at least one: 8 asked for 3 tasks gives 3, and 0 gives 1.
  const int threads = std::clamp(maxParallel, 1, int(m_tasks.size()));
  // Set before the first thread starts; a quick thread would otherwise count down from 0 and the
  // end of the run would be missed.
  run->active = threads;
  m_run = run;
  m_working = true;
  for (int i = 0; i < threads; ++i)
    m_threads.emplace_back([this, run] { worker(run); });
  return true;
}

void FFEncoder::Stop() {
  if (m_run) m_run->halt();
  joinThreads();
  // Cleared at once, so a new Start is possible before the queued events of this run have arrived.
  m_working = false;
}

void FFEncoder::requestStop() {
  if (m_run) m_run->halt();
}

void FFEncoder::worker(std::shared_ptr<RunState> run) {
  // Threads the codecs start inherit this nice value.
  const int nice = niceValue(run->priority);
  // On Linux the nice value belongs to a thread, and passing the thread's id changes this one
  // alone. Negative values need a privilege; without it the run goes on at the old priority.
  if (setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice) != 0 && nice < 0)
    FFLogger::post(AV_LOG_WARNING, QStringLiteral("The thread priority could not be raised"));

  for (;;) {
    const int index = run->next++;
    if (index >= int(run->tasks.size())) break;
    const std::shared_ptr<EncoderTask> taskHeld = run->tasks[index];
    EncoderTask &task = *taskHeld;
    RunResult result = RunResult::Stopped;
    RunReport report;
    QString &error = report.error;
    int64_t reserved = 0; // this task's share of the memory budget while it runs
    // After a stop the loop still goes through the remaining tasks without running them, so that
    // each gets its termination event.
    if (!run->stop) {
      if (!task.hasOutput) {
        result = RunResult::Failed;
        error = QStringLiteral("Error: task %1 has no output").arg(index);
      } else if (!task.output.plan && !planOutput(task.inputs, task.output, &error, &report.cause)) {
        result = RunResult::Failed;
      } else if (const int64_t need = planMemoryEstimate(*task.output.plan); need > run->memoryBudget) {
        // Refused before anything is allocated or written.
        result = RunResult::Failed;
        // Waiting could not help, as the need is above the whole budget and not just above what is
        // free. The shift by 20 turns bytes into MB: 3221225472 becomes 3072.
        report.cause = TaskFailure::OutOfMemory;
        error = QStringLiteral("Error: task %1 would need about %2 MB of memory, more than the %3 MB "
                               "conversions may use")
                    .arg(index)
                    .arg(need >> 20)
                    .arg(run->memoryBudget >> 20);
        FFLogger::post(AV_LOG_ERROR, error);
      } else if (!run->reserve(need)) {
        // The run stopped while the task waited. `reserved` stays 0, so nothing is released below.
        result = RunResult::Stopped;
      } else {
        reserved = need;
        RunHooks hooks;
        hooks.stop = &run->stop;
        hooks.progress = [this, index](int64_t current, int64_t total, double fps) {
          QMetaObject::invokeMethod(
              this, [this, index, current, total, fps] { emit progress(index, current, total, fps); },
              Qt::QueuedConnection);
        };
        hooks.previewSize = run->previewSize;
        if (run->preview && task.preview)
          hooks.preview = [this, index](const QImage &picture) {
            QMetaObject::invokeMethod(
                this, [this, index, picture] { emit previewBitmap(index, picture); }, Qt::QueuedConnection);
          };
        if (task.output.videoInputHook) {
          TaskStartHook start;
          {
            std::lock_guard<std::mutex> lock(m_hookMutex);
            start = m_startHook;
          }
          // Outside the lock: one thread's preparation never holds up the others' frames.
          if (start) start(index);
          // The hook is looked up for each frame, so a replaced or removed one counts from the
          // next frame on. A slow hook holds up the other hooked tasks, as they wait for the same
          // mutex.
          hooks.frameHook = [this, index](QImage &frame, int64_t pts) {
            std::lock_guard<std::mutex> lock(m_hookMutex);
            if (m_hook) m_hook(index, frame, pts);
          };
        }
        result = runTask(task.inputs, task.output, hooks, &report);
      }
    }
    const bool finished = result == RunResult::Finished;
    const bool failed = result == RunResult::Failed;
    // The event carries the task itself and not just its index, which may mean another task by the
    // time it is delivered.
    QMetaObject::invokeMethod(
        this,
        [this, index, finished, failed, report, taskHeld] {
          if (failed) m_lastError = report.error;
          taskHeld->writtenFile = report.writtenFile;
          taskHeld->failure = report.cause;
          emit terminated(index, finished, failed, report.error);
        },
        Qt::QueuedConnection);
    // Released after the end is posted: a task that starts on the freed share reports after it.
    if (reserved) run->release(reserved);
  }
  // A thread posts the ends of its tasks before it counts itself out, so the event with index -1
  // comes after all of them.
  if (--run->active == 0) {
    // The end of a stopped run may arrive after a new Start. Comparing the run pointers keeps it
    // from marking the new run as over.
    QMetaObject::invokeMethod(
        this,
        [this, run] {
          // The threads are ending on their own; they are joined at the next start or at the
          // end, never here on the receiving thread.
          if (m_run == run) m_working = false;
          emit terminated(-1, false, false, QString());
        },
        Qt::QueuedConnection);
  }
}

} // namespace media
