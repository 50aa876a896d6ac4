#pragma once
// `ConversionRun`: one conversion run without any window: the job list, how many tasks run at once, progress
// and remaining-time texts, each task's state, the end of each task and of the run. The main window supplies
// what it shows and does through ConversionHost.
#include "core/FileMoves.h"
#include "core/OptionBuilder.h"
#include "media/TaskFailure.h"
#include "model/Task.h"
#include "platform/ConsoleRunner.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TaskList;
class OldFilmClip;
namespace media {
class FFEncoder;
class FFJoiner;
class TWaveInputAdapter;
} // namespace media

// Where a job stands.
enum class JobState { Waiting, Running, Finished, Stopped, Failed };

// One encoder task of the run; its position in EncodeJobList is the encoder's task index.
struct TEncodeJob {
  int TaskIndex = 0;        // the task's row in the task list when the run started
  bool IsMergePart = false; // a part of a merge: its previews do not become thumbnails
  int PartIndex = 0;        // the part's number within its merge (kept for callers; not read)
  bool Started = false;     // the first progress report came
  bool Finished = false;    // the encoder reported the job's end
  JobState State = JobState::Waiting;
  QString OutputFile;         // the name reserved for this job
  bool BurnSubtitles = false; // the frame hook draws the task's subtitles into every frame
};
using EncodeJobList = std::vector<TEncodeJob>;

// The batch-size list's index as a task count (0, "オート", is 10).
int BatchSizeOfIndex(int comboIndex);

// What limits the number of tasks run at once.
struct BatchInputs {
  int comboIndex = 0;          // ComboBox2
  int threadTotal = 0;         // ThreadTotal of the run's builds
  int cpuCount = 1;            // LogicalCpuCount
  bool hasFirstJob = false;    // the run has a first plain job
  QStringList firstJobOptions; // its output option tokens
  QString lastVideoEncoder;    // VideoEncoder of the task built last
  QString lastFourCC;          // FourCC of the task built last
};
// The tasks run at once before the job count is applied: the list's value, limited to at most 2
// (a smaller choice is kept) for H.264/H.265 encoders, MP4 with the muxer's own encoder, a thread
// total above twice the processors, or no first job.
int BatchSize(const BatchInputs &in);
// The encoder's parallel count: the batch size, at most the number of jobs, at least 1.
int ParallelTasks(int jobCount, int batchSize);
// The video encoder named in output option tokens (the last -c:v / -vcodec / -codec:v), else empty.
QString VideoEncoderOfOptions(const QStringList &tokens);

// A progress report as a percentage and the tenths digit ("_converter").
struct ProgressSplit {
  int percent = 0;
  int tenth = 0;
};
ProgressSplit SplitProgress(int64_t current, int64_t total);
// A running task's row from a progress report (encoder or engine): at most 99.9 until it has ended.
void ShowRunningProgress(TDVDItem &t, int64_t current, int64_t total);
// The time part of the remaining-time text: "Analyzing...", "hh:mm:ss" or "24h+".
QString RemainingTime(int progress, int64_t elapsed);
// The row text "残り時間: ..." of a running task.
QString RemainingTimeText(int progress, int64_t elapsed);

// Why a task failed, in the user's terms; empty when the cause is not known.
QString FailureReasonText(media::TaskFailure cause);
// The message of a task (or merge group) `name` that could not be converted; `gpuHint` blames the GPU
// when the cause is not known. A known cause is told on a line below.
QString FailureNotice(const QString &name, bool gpuHint,
                      media::TaskFailure cause = media::TaskFailure::Unknown);

// The count line of the end notice; empty when nothing finished.
QString EndNoticeCountText(bool mergeMode, int finished);

// What the end of a run does.
enum class CompletionAction { None, Close, EndNotice, OpenAndClose, Restart, ShutDown };
// The completion action for the options dialog's ComboBox1 index; None when the run was stopped
// or nothing in it succeeded.
CompletionAction DecideCompletion(int actionIndex, bool stopRequested, int succeeded);

// Moves "x.m4r.m4a" to "x.m4r" (or "x.m4b.m4a" to "x.m4b"); when that name is taken, to
// "x_<random>.m4r", retried until a move succeeds. Other names are returned unchanged.
RenameResult FinishRename(const QString &file);

// What a run needs of the windows around it; every method does nothing by default.
class ConversionHost {
public:
  virtual ~ConversionHost() = default;
  virtual void showRunning() {}                       // cancel_button replaces run_button
  virtual void runEnded() {}                          // run_button back, controls restored
  virtual void repaintList() {}                       // the task list's rows
  virtual void outputFinished(const QString &file) {} // the upload queue
  virtual void uploadOutputs() {}                     // the automatic upload, once a run has ended
  virtual void playCompletionSound() {}               // Sound_complete / Edit3
  virtual void closeSoon() {}                         // Timer_close
  virtual void powerOff(bool reboot) {}               // PowerControl
  virtual void showEndNotice(const QString &text) {}  // the end-of-batch notice
  virtual void openOutput(const QString &lastFile) {} // the output folder, the file selected
  virtual bool endTipsAsk() const { return false; }   // [Setup] ENDTips is not 0
  virtual bool gpuHint() const { return false; }      // GPU box checked and an NVENC encoder present
  // The old-film overlay's clip for the run (none: no overlay); drawn from one thread at a time.
  virtual std::shared_ptr<OldFilmClip> oldFilmClip() { return {}; }
};

// Settings read at the start of a run.
struct RunSettings {
  OptionSettings options;
  int batchIndex = 0;      // ComboBox2
  int priority = 3;        // grpPriority
  int completionIndex = 0; // ComboBox1
  bool sound = false;      // Sound_complete
};

class ConversionRun : public QObject {
  Q_OBJECT
public:
  ConversionRun(::TaskList &tasks, media::FFEncoder &encoder, ConversionHost &host,
                QObject *parent = nullptr);
  ~ConversionRun() override;

  enum class StartResult { Started, Busy, NoTask, EncoderRefused };
  // Builds one job per active task (options built once, from a copy, with the run's reserved names)
  // and starts the encoder, or the outside engine for a batch of large frames. `sideJobBusy`: a
  // side encode runs, nothing starts.
  StartResult start(const RunSettings &settings, bool sideJobBusy = false);
  // Follows jobs handed to the encoder elsewhere (one record per job, in the encoder's task order).
  void follow(EncodeJobList jobs, std::vector<PDVDItem> records, const RunSettings &settings);
  // Asks the encoder to stop and returns at once; the termination reports follow, the tasks end
  // Stopped and the run ends without its completion action once the last job has ended.
  void cancel();

  bool running() const { return m_running; }
  // The run went to the outside engine, which converts its jobs one at a time.
  bool usesEngine() const { return m_engine; }
  // The job the engine is converting (-1: none).
  int engineJob() const { return m_engineJob; }
  const EncodeJobList &jobs() const { return m_jobs; }
  int parallel() const { return m_parallel; }
  int threadTotal() const { return m_threadTotal; }
  bool stopRequested() const { return m_stopRequested; }
  QString lastOutputFile() const { return m_lastOutputFile; }
  // Finished jobs of the run (merge parts are not outputs; a merge counts with its join).
  int succeeded() const;

  // The encoder's reports (connected in the constructor; tests may call them directly).
  void onProgress(int task, qint64 current, qint64 total, double fps);
  void onTerminated(int task, bool finished, bool exception, const QString &message);
  // A preview picture: the task row's thumbnail, at most every 5000 ms. A picture of the thumbnail
  // size is swapped in at once; any other is scaled on a worker thread and swapped in when ready.
  void onPreview(int task, const QImage &picture);
  // The row thumbnail's size; the encoder is asked for previews of this size.
  static constexpr QSize ThumbnailSize{130, 100};
  // The one-second tick: elapsed and remaining times.
  void tick();

signals:
  void runFinished();
  // A row thumbnail has been swapped in.
  void thumbnailReady(int task);

private:
  // A merge group of the run: its members are encoded into parts first, then the parts are joined
  // into the group's output.
  struct MergeGroup {
    int taskIndex = 0;
    PDVDItem task;
    QString mergeOptions;    // the common options of its parts
    QStringList lastOptions; // the output options of its last part, which the join takes
    QString ext;             // the extension of its last member
    QStringList parts;       // part files in build order
    int partsLeft = 0;       // part jobs not yet ended
    bool failed = false;
  };
  void addMergeGroup(int index, const PDVDItem &group, QSet<QString> &reserved);
  void endMergePart(int task, bool finished, bool exception);
  // The group's row from its parts: the mean of their percentages, an ended part whole.
  void showPartsProgress(MergeGroup &g);
  // Sets up and starts one join per group whose parts are all there; false when none started.
  bool startJoins();
  MergeGroup *groupOf(int taskIndex);
  // The task whose row shows job k: a part's group, else the job's own task.
  PDVDItem rowOfJob(int k) const;
  QString mergeFolder() const;

  PDVDItem taskOfJob(int k) const;
  // A plain task's job handed to the encoder; false when the encoder refused it.
  bool addEncoderJob(int index, const PDVDItem &t, const OptionBuild &b, QSet<QString> &reserved);
  // The end of a plain job: done with its output, or stopped or failed.
  void finishJob(int k);
  void failJob(int k, bool failed);
  // The outside engine's run: one job after the other on the console runner.
  struct PlainJob {
    int index = 0;
    PDVDItem task;
    OptionBuild build;
  };
  // Whether the first plain job's build asks for the outside engine.
  bool firstJobWantsEngine(const RunSettings &settings) const;
  StartResult startEngine(const std::vector<PlainJob> &jobs);
  void runNextEngineJob();
  void engineProgress();
  void engineJobEnded();
  void endEngineRun();
  void endOfRun();
  void prepareHook(int task);
  void hook(int task, QImage &frame, qint64 pts);
  void setThumbnail(int task, QImage thumbnail);

  ::TaskList &m_tasks;
  media::FFEncoder &m_encoder;
  ConversionHost &m_host;
  RunSettings m_settings;
  EncodeJobList m_jobs;
  std::vector<PDVDItem> m_jobTasks; // the record of each job, fixed for the run
  bool m_running = false;
  bool m_stopRequested = false;
  int m_parallel = 0;    // tasks the encoder runs at once
  int m_threadTotal = 0; // encoder threads the run's builds asked for
  QString m_lastOutputFile;
  std::shared_ptr<OldFilmClip> m_oldFilm;
  QElapsedTimer m_previewClock; // since the last thumbnail taken from a preview
  quint64 m_serial = 0;         // which run a thumbnail scaled off the GUI thread belongs to
  std::vector<MergeGroup> m_groups;
  std::vector<std::unique_ptr<media::TWaveInputAdapter>> m_silences; // the silence of members without sound
  std::vector<std::unique_ptr<media::FFJoiner>> m_joiners;
  bool m_joining = false; // the joins replaced the parts in the job list
  // The engine's side: per job its arguments, its engine and its 100 % mark; the flags and result of
  // the job that runs are shared with its runner thread, which keeps them while it lives.
  struct EngineJob {
    QStringList arguments;
    bool x64 = false;
    int64_t total = 0;
    bool outputExisted = false; // the output name was taken before the job, so it is never deleted
  };
  struct EngineSlot {
    std::atomic<bool> work{false};
    std::atomic<bool> stop{false};
    ConsoleResult result;
  };
  bool m_engine = false;
  std::vector<EngineJob> m_engineJobs;
  size_t m_engineNext = 0;
  int m_engineJob = -1;
  std::shared_ptr<EngineSlot> m_engineSlot;
  ConsoleMemo *m_engineMemo = nullptr; // the engine's output lines (a child of the run)
  int m_finishedBefore = 0;            // jobs finished before the joins replaced them
};
