#include "core/ConversionRun.h"

#include "core/EffectDrawing.h"
#include "core/EngineCommand.h"
#include "core/MergeJoin.h"
#include "core/SubtitleDrawing.h"
#include "core/TextHelpers.h"
#include "media/FFEncoder.h"
#include "media/FFJoiner.h"
#include "media/WaveInputAdapter.h"
#include "model/TaskList.h"
#include "platform/Prompt.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <utility>

QString FailureReasonText(media::TaskFailure cause) {
  using media::TaskFailure;
  static const std::pair<TaskFailure, const char16_t *> reasons[] = {
      {TaskFailure::DiskFull, u"出力先のディスクに空き容量がありません。"},
      {TaskFailure::NameTooLong, u"出力ファイル名が長すぎます。"},
      {TaskFailure::FolderNotWritable, u"出力フォルダに書き込めません。"},
      {TaskFailure::FolderGone, u"出力フォルダが見つかりません。"},
      {TaskFailure::SourceGone, u"変換中に元のファイルが削除されました。"},
      {TaskFailure::SourceChanged, u"変換中に元のファイルが変更されました。"},
      {TaskFailure::Damaged, u"ファイルが破損しています。"},
      {TaskFailure::NoDecoder, u"このストリームのデコーダーがありません。"},
      {TaskFailure::FrameTooLarge, u"フレームサイズが大きすぎて変換できません。"},
      {TaskFailure::OutOfMemory, u"変換に必要なメモリが足りません。"},
  };
  for (const auto &[known, text] : reasons)
    if (known == cause) return QString::fromUtf16(text);
  return QString();
}

QString FailureNotice(const QString &name, bool gpuHint, media::TaskFailure cause) {
  QString text = QStringLiteral("Title ") + name;
  const QString reason = FailureReasonText(cause);
  // The GPU is suspected only when nothing else explains the failure.
  if (gpuHint && reason.isEmpty())
    text += QStringLiteral(
        "\rおっとっと！ このエラーは、GPUアクセラレーションによって発生する可能性があります。\r"
        "このエラーを修正するには、オプションウィンドウ（右上のハンマーアイコン）を開き、[変換]"
        "タブに移動し、[GPUアクセラレーション]> [OK]のチェックを外します");
  else
    text += QStringLiteral("\r\r 変換できません。「OK」をクリックして、継続してください。");
  if (!reason.isEmpty()) text += u'\r' + reason;
  return text;
}

int BatchSizeOfIndex(int comboIndex) { return comboIndex <= 0 ? 10 : comboIndex; }

QString VideoEncoderOfOptions(const QStringList &tokens) {
  QString name;
  for (qsizetype i = 0; i + 1 < tokens.size(); ++i)
    if (tokens[i] == u"-c:v" || tokens[i] == u"-vcodec" || tokens[i] == u"-codec:v") name = tokens[i + 1];
  return name;
}

int BatchSize(const BatchInputs &in) {
  int n = BatchSizeOfIndex(in.comboIndex);
  bool limit = !in.hasFirstJob || in.threadTotal > 2 * std::max(1, in.cpuCount);
  if (in.hasFirstJob) {
    const QString enc = VideoEncoderOfOptions(in.firstJobOptions).toLower();
    if (enc.contains(u"x26") || enc.contains(u"h26")) limit = true;
  }
  if (in.lastVideoEncoder.isEmpty() && in.lastFourCC.compare(u"MP4", Qt::CaseInsensitive) == 0) limit = true;
  return limit ? std::min(n, 2) : n;
}

int ParallelTasks(int jobCount, int batchSize) { return std::max(1, std::min(jobCount, batchSize)); }

ProgressSplit SplitProgress(int64_t current, int64_t total) {
  ProgressSplit s;
  if (total <= 0) return s;
  current = std::clamp<int64_t>(current, 0, total);
  s.percent = int(current * 100 / total);
  s.tenth = int((current * 1000 / total) % 10);
  return s;
}

void ShowRunningProgress(TDVDItem &t, int64_t current, int64_t total) {
  const ProgressSplit p = SplitProgress(current, total);
  // 100 only once the task has ended well; until then at most 99.9.
  t.Progress = std::min(p.percent, 99);
  t._converter = QString::number(p.percent >= 100 ? 9 : p.tenth);
  t.CurrentDuration = current;
  t.TotalDuration = total;
}

QString RemainingTime(int progress, int64_t elapsed) {
  const double b = progress < 1 ? 1 : progress;
  const double r = std::nearbyint(double(elapsed) / b * (100 - b));
  if (r < 0) return QStringLiteral("Analyzing...");
  if (r > 86400000000.0) return QStringLiteral("24h+");
  QString text = FormatPlayTime(int64_t(r));
  if (text.size() > 8) text.remove(8, 4);
  return text;
}

QString RemainingTimeText(int progress, int64_t elapsed) {
  return QStringLiteral("残り時間: %1").arg(RemainingTime(progress, elapsed));
}

QString EndNoticeCountText(bool mergeMode, int finished) {
  if (mergeMode) return QStringLiteral("タスクはマージしました!");
  if (finished == 1) return QStringLiteral("1タスクが終了しました。");
  if (finished > 1) return QString::number(finished) + QStringLiteral(" タスクが終了しました。");
  return QString();
}

CompletionAction DecideCompletion(int actionIndex, bool stopRequested, int succeeded) {
  if (stopRequested || succeeded < 1) return CompletionAction::None;
  switch (actionIndex) {
  case 1:
    return CompletionAction::Close;
  case 2:
    return CompletionAction::EndNotice;
  case 3:
    return CompletionAction::OpenAndClose;
  case 4:
    return CompletionAction::Restart;
  case 5:
    return CompletionAction::ShutDown;
  default:
    return CompletionAction::None;
  }
}

RenameResult FinishRename(const QString &file) {
  RenameResult res;
  res.file = file;
  const QFileInfo info(file);
  if (info.suffix().toLower() != u"m4a") return res;
  const QString target = file.left(file.size() - 4); // without ".m4a"
  const QString inner = QFileInfo(target).suffix().toLower();
  if (inner != u"m4r" && inner != u"m4b") return res;
  return MoveWithoutReplacing(file, target);
}

ConversionRun::ConversionRun(::TaskList &tasks, media::FFEncoder &encoder, ConversionHost &host,
                             QObject *parent)
    : QObject(parent), m_tasks(tasks), m_encoder(encoder), m_host(host) {
  connect(&m_encoder, &media::FFEncoder::progress, this, &ConversionRun::onProgress);
  connect(&m_encoder, &media::FFEncoder::terminated, this, &ConversionRun::onTerminated);
  connect(&m_encoder, &media::FFEncoder::previewBitmap, this, &ConversionRun::onPreview);
  m_engineMemo = new ConsoleMemo(this);
  connect(m_engineMemo, &ConsoleMemo::changed, this, &ConversionRun::engineProgress);
  connect(m_engineMemo, &ConsoleMemo::ended, this, &ConversionRun::engineJobEnded);
}

void ConversionRun::onPreview(int task, const QImage &picture) {
  const PDVDItem t = taskOfJob(task);
  if (!m_running || m_engine || !t || picture.isNull() || m_jobs[task].IsMergePart) return;
  if (m_previewClock.isValid() && m_previewClock.elapsed() < 5000) return;
  m_previewClock.start();
  if (picture.size() == ThumbnailSize) {
    // Already small: at most a format change of 13,000 pixels.
    setThumbnail(task, picture.format() == QImage::Format_RGB888
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB888));
    return;
  }
  // A larger picture is scaled on a worker; the result comes back through the event loop and is
  // dropped when the run has ended or another has begun meanwhile.
  QPointer<ConversionRun> self(this);
  const quint64 serial = m_serial;
  QThreadPool::globalInstance()->start([self, serial, task, picture] {
    QImage small = picture.scaled(ThumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB888);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, serial, task, small = std::move(small)]() mutable {
          if (self && self->m_running && self->m_serial == serial) self->setThumbnail(task, std::move(small));
        },
        Qt::QueuedConnection);
  });
}

void ConversionRun::setThumbnail(int task, QImage thumbnail) {
  const PDVDItem t = taskOfJob(task);
  if (!t) return;
  t->ico = std::move(thumbnail);
  m_host.repaintList();
  emit thumbnailReady(task);
}

ConversionRun::~ConversionRun() {
  // An engine job is killed by its runner, which keeps its own flags; the memo goes with the run.
  if (m_engineSlot) m_engineSlot->stop = true;
  // The workers call the frame hook, which uses this run: they end before it goes.
  if (m_running && !m_engine) m_encoder.Stop();
  m_encoder.setVideoInputHook({});
}

int ConversionRun::succeeded() const {
  return m_finishedBefore + int(std::count_if(m_jobs.begin(), m_jobs.end(), [](const TEncodeJob &j) {
           return j.Finished && !j.IsMergePart;
         }));
}

PDVDItem ConversionRun::taskOfJob(int k) const {
  if (k < 0 || k >= int(m_jobTasks.size())) return {};
  return m_jobTasks[k];
}

bool ConversionRun::addEncoderJob(int index, const PDVDItem &t, const OptionBuild &b,
                                  QSet<QString> &reserved) {
  const int k = m_encoder.AddTask(b.input.FileName, b.input.Options);
  if (k < 0) {
    Prompt::tips(0, QStringLiteral("タイトルオープンエラー: ") + m_encoder.LastErrMsg());
    return false;
  }
  const bool hook = b.output.VideoInputHook || b.output.BurnSubtitles;
  if (m_encoder.SetOutput(k, b.output.FileName, b.output.Options, 0, hook) < 0) {
    const QString error = m_encoder.LastErrMsg();
    const QString reason = FailureReasonText(m_encoder.LastFailure());
    m_encoder.RemoveTask(k);
    Prompt::tips(0, QStringLiteral("変換できません、エラー: ") + error +
                        (reason.isEmpty() ? QString() : u'\r' + reason));
    return false;
  }
  reserved.insert(b.output.FileName);
  if (b.previewOff) m_encoder.setTaskPreview(k, false);
  TEncodeJob job;
  job.TaskIndex = index;
  job.OutputFile = b.output.FileName;
  job.BurnSubtitles = b.output.BurnSubtitles;
  t->done = false; // converting again: done only once this run's job has finished
  m_jobs.push_back(job);
  m_jobTasks.push_back(t);
  return true;
}

bool ConversionRun::firstJobWantsEngine(const RunSettings &settings) const {
  for (const PDVDItem &t : m_tasks) {
    if (!t || !t->check || t->isDown || t->Merge) continue;
    // The same build the run makes next, without its write-back: nothing is reserved yet.
    const OptionBuild b = OptionTask(*t, settings.options, {});
    if (!b.built) continue;
    EngineChoiceInputs choice;
    choice.firstOutputOptions = b.output.Options;
    choice.firstWidth = b.writeBack ? b.fields.Width : t->Width;
    choice.firstHeight = b.writeBack ? b.fields.Height : t->Height;
    choice.is64Bit = Engine::is64BitSystem();
    return UseExternalEngine(choice);
  }
  return false;
}

ConversionRun::StartResult ConversionRun::start(const RunSettings &settings, bool sideJobBusy) {
  if (sideJobBusy || m_running || m_encoder.isWorking()) return StartResult::Busy;
  m_settings = settings;
  m_jobs.clear();
  m_jobTasks.clear();
  m_threadTotal = 0;
  m_stopRequested = false;
  m_lastOutputFile.clear();
  m_encoder.ClearTasks();
  m_groups.clear();
  m_silences.clear();
  m_joiners.clear();
  m_joining = false;
  m_finishedBefore = 0;
  m_engine = false;
  m_engineJobs.clear();
  m_engineNext = 0;
  m_engineJob = -1;

  QSet<QString> reserved;
  BatchInputs batch;
  batch.comboIndex = settings.batchIndex;
  batch.cpuCount = LogicalCpuCount();
  // When the first job would go to the outside engine and no merge parts are to be made, every
  // plain job is built before any goes anywhere; otherwise each goes to the encoder as it is built.
  const bool mergePending = std::any_of(m_tasks.begin(), m_tasks.end(), [](const PDVDItem &t) {
    return t && t->check && !t->isDown && t->Merge;
  });
  const bool engineCandidate = !mergePending && firstJobWantsEngine(settings);
  std::vector<PlainJob> plain;
  for (int i = 0; i < m_tasks.count(); ++i) {
    const PDVDItem t = m_tasks.at(i);
    // A task converted before is converted again: its build reserves a new output name.
    if (!t || !t->check || t->isDown) continue;
    if (t->Merge) {
      addMergeGroup(i, t, reserved);
      continue;
    }
    t->CurrentDuration = t->TotalDuration = t->Etime = 0;
    t->Progress = 0;
    t->_converter = QStringLiteral("0");
    t->TimeString.clear();
    // One build per task per run, from a copy; its name is kept for the whole run.
    const OptionBuild b = OptionTask(*t, settings.options, reserved);
    if (!b.built) continue;
    if (b.writeBack) b.fields.applyTo(*t);
    m_threadTotal += b.threads;
    batch.lastVideoEncoder = t->VideoEncoder;
    batch.lastFourCC = t->FourCC;
    if (!batch.hasFirstJob) {
      batch.hasFirstJob = true;
      batch.firstJobOptions = b.output.Options;
    }
    if (engineCandidate) {
      reserved.insert(b.output.FileName);
      plain.push_back({i, t, b});
    } else {
      addEncoderJob(i, t, b, reserved);
    }
  }
  if (!plain.empty()) {
    EngineChoiceInputs choice;
    // Effects, rotation and subtitles are drawn into the frames by the internal encoder only.
    choice.frameDrawing = std::any_of(plain.begin(), plain.end(), [](const PlainJob &j) {
      const FrameEdit edit = frameEditOf(*j.task);
      return j.build.output.BurnSubtitles || edit.EditEffectState.any() || edit.RotateAngle != 0;
    });
    choice.firstOutputOptions = plain.front().build.output.Options;
    choice.firstWidth = plain.front().task->Width;
    choice.firstHeight = plain.front().task->Height;
    choice.is64Bit = Engine::is64BitSystem();
    if (UseExternalEngine(choice)) return startEngine(plain);
    for (const PlainJob &j : plain)
      addEncoderJob(j.index, j.task, j.build, reserved);
  }
  if (m_jobs.empty()) {
    Prompt::tips(0, QStringLiteral("せめて一つのタスクを選択してください!"));
    return StartResult::NoTask;
  }
  batch.threadTotal = m_threadTotal;
  m_parallel = ParallelTasks(int(m_jobs.size()), BatchSize(batch));
  m_encoder.setThreadPriority(settings.priority);
  m_encoder.setPreviewSize(ThumbnailSize);
  m_oldFilm = m_host.oldFilmClip();
  m_encoder.setVideoInputHook([this](int task, QImage &frame, qint64 pts) { hook(task, frame, pts); });
  m_encoder.setTaskStartHook([this](int task) { prepareHook(task); });
  if (!m_encoder.Start(m_parallel)) {
    Prompt::tips(0, QStringLiteral("変換できません、エラー: ") + m_encoder.LastErrMsg());
    return StartResult::EncoderRefused;
  }
  m_running = true;
  ++m_serial;
  m_previewClock.invalidate();
  m_host.repaintList();
  return StartResult::Started;
}

void ConversionRun::follow(EncodeJobList jobs, std::vector<PDVDItem> records, const RunSettings &settings) {
  if (jobs.size() != records.size()) return;
  m_settings = settings;
  m_jobs = std::move(jobs);
  m_jobTasks = std::move(records);
  m_stopRequested = false;
  m_lastOutputFile.clear();
  m_parallel = 0;
  m_running = true;
  ++m_serial;
  m_previewClock.invalidate();
}

void ConversionRun::prepareHook(int task) {
  const PDVDItem t = taskOfJob(task);
  if (!t || !m_jobs[task].BurnSubtitles) return;
  // The hook's frames come at the source's size or the output's; room for the larger.
  const SubCues cues = t->SubText.load();
  PrepareSubtitleDrawing(QSize(std::max(t->S_WIDTH, t->Width), std::max(t->S_HEIGHT, t->Height)),
                         cues ? *cues : TMySubList());
}

void ConversionRun::hook(int task, QImage &frame, qint64 pts) {
  const PDVDItem t = taskOfJob(task);
  if (!t) return;
  // Calls never overlap (the encoder holds one lock around them), and each draws from its own task.
  const FrameEdit edit = frameEditOf(*t);
  if (needsFrameDrawing(edit)) drawEffectFrame(frame, edit, m_oldFilm.get());
  if (m_jobs[task].BurnSubtitles) DrawSub(frame, *t, t->StartTime + pts);
}

void ConversionRun::cancel() {
  if (!m_running) return;
  m_stopRequested = true;
  if (m_engine) {
    // The runner kills the engine's process group; its end ends the run.
    if (m_engineSlot) m_engineSlot->stop = true;
    return;
  }
  m_encoder.requestStop(); // never waits: the workers end their tasks and report
}

void ConversionRun::onProgress(int task, qint64 current, qint64 total, double) {
  // A merge part's progress is its member's; the group's row shows what its parts make together.
  const PDVDItem t = taskOfJob(task);
  if (!m_running || m_engine || !t) return;
  TEncodeJob &job = m_jobs[task];
  if (!job.Started) {
    job.Started = true;
    if (job.State == JobState::Waiting) job.State = JobState::Running;
    m_host.showRunning();
  }
  if (total <= 0 || job.State != JobState::Running) return;
  ShowRunningProgress(*t, current, total);
  if (job.IsMergePart)
    if (MergeGroup *g = groupOf(job.TaskIndex)) showPartsProgress(*g);
}

void ConversionRun::tick() {
  if (!m_running) return;
  std::vector<const TDVDItem *> groupsSeen; // a group's time runs once a tick, however many parts run
  for (size_t k = 0; k < m_jobs.size(); ++k) {
    const PDVDItem row = rowOfJob(int(k));
    if (!row) continue;
    TDVDItem &t = *row;
    const TEncodeJob &job = m_jobs[k];
    if (job.IsMergePart) {
      if (std::find(groupsSeen.begin(), groupsSeen.end(), &t) != groupsSeen.end()) continue;
      groupsSeen.push_back(&t);
      const MergeGroup *g = groupOf(job.TaskIndex);
      if (!g || g->failed || g->partsLeft == 0) continue;
      const bool started = std::any_of(m_jobs.begin(), m_jobs.end(), [&](const TEncodeJob &j) {
        return j.IsMergePart && j.TaskIndex == job.TaskIndex && j.Started;
      });
      if (!started) {
        t.TimeString = QStringLiteral("お待ちください");
      } else if (t.check && t.Progress < 100) {
        t.Etime += 1000000;
        t.TimeString = RemainingTimeText(t.Progress, t.Etime);
      }
      continue;
    }
    if (job.State == JobState::Running && t.Progress > 0 && t.Progress < 100) {
      t.Etime += 1000000;
      t.TimeString = RemainingTimeText(t.Progress, t.Etime);
    } else if (job.State == JobState::Waiting || job.State == JobState::Running) {
      t.TimeString = QStringLiteral("お待ちください");
    }
  }
  m_host.repaintList();
}

void ConversionRun::onTerminated(int task, bool finished, bool exception, const QString &) {
  // An engine run gets no reports from the encoder; one that comes is a side encode's.
  if (!m_running || m_engine) return;
  if (task < 0) {
    // The parts are there: their groups are joined before the run ends.
    if (!m_joining && startJoins()) return;
    endOfRun();
    return;
  }
  const PDVDItem t = taskOfJob(task);
  if (!t) return;
  TEncodeJob &job = m_jobs[task];
  if (job.IsMergePart) {
    endMergePart(task, finished, exception);
    m_host.repaintList();
    return;
  }
  t->_converter = QStringLiteral("0");
  t->TimeString.clear();
  // A name taken while the job ran gave the finished file the next free one.
  if (finished && !m_encoder.writtenFile(task).isEmpty()) job.OutputFile = m_encoder.writtenFile(task);
  if (finished)
    finishJob(task);
  else
    failJob(task, exception);
  m_host.repaintList();
}

void ConversionRun::finishJob(int k) {
  const PDVDItem t = taskOfJob(k);
  TEncodeJob &job = m_jobs[k];
  job.Finished = true;
  job.State = JobState::Finished;
  t->done = true;
  t->Progress = 100;
  const RenameResult r =
      FinishRename(job.OutputFile.isEmpty() ? m_encoder.outputFileName(k) : job.OutputFile);
  m_lastOutputFile = r.file;
  if (!r.ok) Prompt::tips(0, r.error);
  if (!m_stopRequested) m_host.outputFinished(m_lastOutputFile);
  if (m_settings.sound) m_host.playCompletionSound();
}

void ConversionRun::failJob(int k, bool failed) {
  // Stopped or failed: not done, no percentage, never the run's last output.
  const PDVDItem t = taskOfJob(k);
  TEncodeJob &job = m_jobs[k];
  job.State = failed ? JobState::Failed : JobState::Stopped;
  t->done = false;
  t->Progress = 0;
  if (failed) {
    const QString out = job.OutputFile.isEmpty() ? m_encoder.outputFileName(k) : job.OutputFile;
    const media::TaskFailure cause = m_engine ? media::TaskFailure::Unknown : m_encoder.failure(k);
    Prompt::tips(0, FailureNotice(QFileInfo(out).fileName(), m_host.gpuHint(), cause));
  }
}

ConversionRun::StartResult ConversionRun::startEngine(const std::vector<PlainJob> &jobs) {
  const bool is64 = Engine::is64BitSystem();
  for (const PlainJob &j : jobs) {
    TEncodeJob job;
    job.TaskIndex = j.index;
    job.OutputFile = j.build.output.FileName;
    j.task->done = false;
    m_jobs.push_back(job);
    m_jobTasks.push_back(j.task);
    EngineJob e;
    e.arguments = EngineJobArguments(j.build.input, j.build.output);
    e.x64 = EngineJobUsesX64(j.build.output.Options, is64);
    e.total = EngineJobDuration(j.build.input.Options, j.build.output.Options, j.task->FDuration);
    m_engineJobs.push_back(e);
  }
  m_engine = true;
  m_parallel = 1;
  m_running = true;
  ++m_serial;
  m_host.showRunning();
  m_host.repaintList();
  runNextEngineJob();
  return StartResult::Started;
}

void ConversionRun::runNextEngineJob() {
  if (m_stopRequested || m_engineNext >= m_engineJobs.size()) {
    endEngineRun();
    return;
  }
  const int k = int(m_engineNext++);
  EngineJob &e = m_engineJobs[k];
  const PDVDItem t = m_jobTasks[k];
  t->TotalDuration = e.total;
  m_jobs[k].State = JobState::Running;
  m_jobs[k].Started = true;
  e.outputExisted = QFileInfo::exists(m_jobs[k].OutputFile);
  m_engineJob = k;
  m_engineMemo->clear();
  // A slot of its own per job: a runner still winding down never sees the next job's flags.
  m_engineSlot = std::make_shared<EngineSlot>();
  m_engineSlot->work = true;
  dos_command::start({Engine::programPath(e.x64), e.arguments, {}, {}}, &m_engineSlot->work,
                     &m_engineSlot->stop, m_engineMemo, &m_engineSlot->result, m_engineSlot);
}

void ConversionRun::engineProgress() {
  const PDVDItem t = taskOfJob(m_engineJob);
  if (!m_running || !t) return;
  const int64_t position = EngineLineTime(m_engineMemo->lastTextLine());
  if (position < 0) return;
  const int64_t total = std::max<int64_t>(1, t->TotalDuration);
  ShowRunningProgress(*t, std::min(position, total), total);
}

void ConversionRun::engineJobEnded() {
  const int k = m_engineJob;
  const PDVDItem t = taskOfJob(k);
  if (!m_running || !t || !m_engineSlot) return;
  m_engineJob = -1;
  const ConsoleResult r = m_engineSlot->result;
  t->_converter = QStringLiteral("0");
  t->TimeString.clear();
  if (!r.started) {
    // The runner has shown the failure text; nothing more runs and the run ends without its action.
    m_stopRequested = true;
    failJob(k, false);
  } else if (r.succeeded() && !m_stopRequested) {
    finishJob(k);
  } else {
    // A stopped or failing engine leaves no half-written output behind.
    if (!m_engineJobs[k].outputExisted) QFile::remove(m_jobs[k].OutputFile);
    failJob(k, !m_stopRequested);
  }
  m_host.repaintList();
  runNextEngineJob();
}

void ConversionRun::endEngineRun() {
  for (size_t k = 0; k < m_jobs.size(); ++k) {
    TDVDItem &t = *m_jobTasks[k];
    if (m_jobs[k].State == JobState::Waiting) m_jobs[k].State = JobState::Stopped;
    if (t.Progress != 100) {
      t.Progress = 0;
      t._converter = QStringLiteral("0");
      t.TimeString.clear();
    }
  }
  endOfRun();
}

void ConversionRun::endOfRun() {
  m_running = false;
  // The parts are not needed any more, whether they were joined or not.
  if (!m_groups.empty()) ClearMergeFolder(mergeFolder());
  m_encoder.setVideoInputHook({});
  m_host.runEnded();
  m_host.repaintList();
  // The outputs go up before the completion action, which may close the program.
  if (!m_stopRequested) m_host.uploadOutputs();
  switch (DecideCompletion(m_settings.completionIndex, m_stopRequested, succeeded())) {
  case CompletionAction::None:
    break;
  case CompletionAction::Close:
    m_host.closeSoon();
    break;
  case CompletionAction::EndNotice: {
    // Only this run's tasks count: tasks done in earlier runs are not news.
    const QString count = EndNoticeCountText(m_joining, succeeded());
    if (m_host.endTipsAsk()) {
      if (Prompt::tips(1, count + u'\r' + QStringLiteral("出力フォルダを開きますか?")) == 2)
        m_host.openOutput(m_lastOutputFile);
    } else {
      m_host.showEndNotice(
          count + u'\r' +
          QStringLiteral("「保存先を開く」をクリックして、変換されたファイルを確認してください。"));
    }
    break;
  }
  case CompletionAction::OpenAndClose:
    m_host.openOutput(m_lastOutputFile);
    m_host.closeSoon();
    break;
  case CompletionAction::Restart:
    m_host.powerOff(true);
    break;
  case CompletionAction::ShutDown:
    m_host.powerOff(false);
    break;
  }
  emit runFinished();
}
