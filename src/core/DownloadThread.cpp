/*
 * Runs the downloader on a worker thread per download and turns the list's placeholder row into a
 * finished task. `work()` runs one stage, or for a split download a video stage, an audio stage, a
 * probe and a join, and ends in `finishFile()`, `finishFailed()` or `finishStopped()`. The worker
 * changes the row by queued calls to the GUI thread: `publish()` merges frequent updates, and the
 * finish methods post the last one. DownloadThreads owns the workers, passes stop flags on, ends
 * silent runs and shares one join queue among them.
 */
#include "core/DownloadThread.h"

#include "core/DownloadFormats.h"
#include "core/DownloadJoin.h"
#include "core/DownloadRecords.h"
#include "core/ProgramState.h"
#include "media/FFDecoder.h"
#include "model/TaskList.h"
#include "platform/ConsoleRunner.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

// Put after the complete output path, extension included, so that cutting the suffix off a part's
// name leaves the name of the joined file.
const QString VideoPartSuffix = QStringLiteral("Temp_V.dat");
const QString AudioPartSuffix = QStringLiteral("Temp_A.dat");
const QString WaitingText = QStringLiteral("待つ...");
const QString DownloadFailedText = QStringLiteral("ダウンロード失敗しました!");
const QString DecodeFailedText = QStringLiteral("ビデオデコード失敗しました！");
const QString StoppedText = QStringLiteral("ストップ");

int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// "[download] X has already been downloaded": the downloader kept an earlier file of that name.
std::optional<QString> alreadyDownloaded(const QString &line) {
  static const QString tag = QStringLiteral("[download] ");
  static const QString tail = QStringLiteral(" has already been downloaded");
  if (!line.startsWith(tag) || !line.endsWith(tail)) return std::nullopt;
  return line.mid(tag.size(), line.size() - tag.size() - tail.size());
}

// The row's name of a file being written: its name without the part suffix and extension.
QString rowName(const QString &path) {
  QString name = QFileInfo(path).fileName();
  for (const QString &suffix : {VideoPartSuffix, AudioPartSuffix})
    if (name.endsWith(suffix)) name.chop(suffix.size());
  const qsizetype dot = name.lastIndexOf(u'.');
  // A dot in first place is part of the name, so ".clip" stays whole.
  return dot > 0 ? name.left(dot) : name;
}

void removeFiles(const QStringList &paths) {
  for (const QString &p : paths)
    if (!p.isEmpty() && QFileInfo(p).isFile()) QFile::remove(p);
}

} // namespace

// What one downloader run leaves behind for `work()` to decide on.
struct TDownloadThread::Stage {
  bool started = false;
  bool killed = false;    // ended by a stop or because it went silent
  bool announced = false; // the downloader named the file it writes
  QString destination;    // that file, else the path it was given
  int lastProgress = 0;
  double lastTotal = 0;
};

TDownloadThread::TDownloadThread(DownloadThreads &list, PDVDItem _ListItem, const QString &_savePath,
                                 const QString &_Page, const QString &_Apppath, const QString &_code,
                                 const QString &_ext, const QString &_audio_code, bool _is_only_video)
    : QObject(&list), m_list(&list), m_item(std::move(_ListItem)), m_savepath(_savePath), m_page(_Page),
      m_apppath(_Apppath), m_code(_code), m_ext(_ext), m_audioCode(_audio_code),
      m_isOnlyVideo(_is_only_video), m_template(_savePath), m_guiSavepath(_savePath) {
  // The row is reset before the worker starts; a stop flag left from earlier would otherwise end
  // the new download at once.
  TDVDItem &t = *m_item;
  t.TimeString = WaitingText;
  t.Merge_down = false;
  t.isDownloadWork = true;
  t.isDownloadStop = false;
  m_lastOutput = nowMs();
  m_thread.reset(QThread::create([this] { work(); }));
  m_thread->setObjectName(QStringLiteral("download"));
  m_thread->start();
}

TDownloadThread::~TDownloadThread() {
  // Waits without a time limit, because the worker uses this object's members until it returns.
  if (m_thread && !m_thread->isFinished()) {
    m_stop = true;
    m_thread->wait();
  }
}

// The GUI thread's own copy, set once a file is finished. The worker writes `m_savepath` under
// `m_rowMutex` instead.
QString TDownloadThread::savepath() const { return m_guiSavepath; }

void TDownloadThread::requestStop() {
  // Both flags are needed: the row's flag marks the task, while `m_stop` is the one handed to the
  // running console command.
  requestDownloadStop(*m_item);
  m_stop = true;
}

bool TDownloadThread::wait(int ms) { return !m_thread || m_thread->wait(QDeadlineTimer(ms)); }

QStringList TDownloadThread::downloaderArguments(const QString &code, const QString &outputPath,
                                                 const QString &page) {
  QStringList args;
  if (!code.isEmpty()) args << QStringLiteral("-f") << code;
  // The progress reader needs one line per update, hence "--newline". With "--no-part" the data
  // goes straight into the announced file, so that name is the one to delete after a stop.
  args << QStringLiteral("--no-continue") << QStringLiteral("--no-part") << QStringLiteral("--newline")
       << QStringLiteral("--hls-prefer-native") << QStringLiteral("-o") << outputPath;
  // After "--" the address can never be read as an option.
  args << QStringLiteral("--") << page;
  return args;
}

QStringList TDownloadThread::filesInUse(const TDVDItem &task) {
  if (task.S_file.isEmpty()) return {};
  // Whichever file the row names at the moment, the result covers both parts: "a.mp4Temp_V.dat" is
  // cut to "a.mp4", from which both part names are built.
  QString output = task.S_file;
  for (const QString &suffix : {VideoPartSuffix, AudioPartSuffix})
    if (output.endsWith(suffix)) output.chop(suffix.size());
  return {task.S_file, output + VideoPartSuffix, output + AudioPartSuffix};
}

QString TDownloadThread::joinOptions(const QString &videoCodec) {
  // The text before "(" is the short name: "vp9 (Profile 0)" gives "vp9", which selects webm;
  // "h264" adds no container option.
  const QString shortName = videoCodec.section(u'(', 0, 0).trimmed().toLower();
  const bool vp = shortName.size() == 3 && shortName.startsWith(QLatin1String("vp"));
  return (vp ? QStringLiteral(" -f webm ") : QString()) + QStringLiteral(" -c:v copy");
}

bool TDownloadThread::stopRequested() const { return m_stop || downloadStopRequested(*m_item); }

// Hands `fn` to the GUI thread. `m_letGo` is tested again on delivery, since the object may be let
// go while the call waits in the queue.
void TDownloadThread::post(std::function<void()> fn) {
  if (m_letGo) return;
  QMetaObject::invokeMethod(
      this,
      [this, fn = std::move(fn)] {
        if (!m_letGo) fn();
      },
      Qt::QueuedConnection);
}

void TDownloadThread::publish(const std::function<void(RowValues &)> &change) {
  bool needPost = false;
  {
    std::lock_guard lock(m_rowMutex);
    // Changes pile up in `m_row` and its "Set" flags are not cleared, so a later post repeats
    // earlier values along with the new ones.
    change(m_row);
    needPost = !m_rowPosted;
    m_rowPosted = true;
  }
  // One post at a time carries the latest values, however fast the downloader prints.
  if (needPost) post([this] { takeRow(); });
}

void TDownloadThread::takeRow() {
  RowValues row;
  {
    std::lock_guard lock(m_rowMutex);
    row = m_row;
    // Cleared under the same lock as the copy: a change made after this point posts again, and one
    // made before it is already in `row`.
    m_rowPosted = false;
  }
  TDVDItem &t = *m_item;
  if (row.outnameSet) t.outname = row.outname;
  if (row.fileSet) t.S_file = row.file;
  if (row.progressSet) t.download_progress = row.progress;
  if (row.textSet) t.download_string = row.text;
  if (row.timeSet) t.TimeString = row.time;
  if (m_list && m_list->host()) m_list->host()->repaintList();
}

// Runs the downloader once and blocks the worker until it ends. The callback works on `st` by
// reference, so destination, progress and total are up to date on return.
TDownloadThread::Stage TDownloadThread::runStage(const QString &code, const DownloadProgress::Stage &weights,
                                                 const QString &outputPath) {
  Stage st;
  st.destination = outputPath;
  ConsoleCommand command;
  command.program = DownloadFormats::DownloaderProgram(m_apppath);
  command.arguments = downloaderArguments(code, outputPath, m_page);
  // Renewed before `m_inStage` is set; otherwise `watch()` could count the time since the previous
  // stage as silence.
  m_lastOutput = nowMs();
  m_inStage = true;
  const ConsoleResult result = ConsoleRunner::run(command, m_stop, [&](const QStringList &lines) {
    // Any output counts as a sign of life, including lines that none of the readers below
    // recognise.
    m_lastOutput = nowMs();
    for (const QString &line : lines) {
      if (const auto path = DownloadProgress::destinationOf(line)) {
        st.destination = *path;
        st.announced = true;
        publish([&](RowValues &r) {
          r.outname = rowName(*path);
          r.file = *path;
          r.outnameSet = r.fileSet = true;
        });
      } else if (const auto kept = alreadyDownloaded(line)) {
        // `announced` stays false here: the file existed before this run, so a stop must not
        // delete it as a partial one.
        st.destination = *kept;
      } else if (const auto reading = DownloadProgress::readProgressLine(line, weights)) {
        // Kept for the audio stage, whose bar and sizes start from the video's last values.
        st.lastProgress = reading->progress;
        st.lastTotal = reading->total;
        publish([&](RowValues &r) {
          r.progress = reading->progress;
          r.text = reading->text;
          r.progressSet = r.textSet = true;
          if (reading->hasTime) {
            r.time = reading->timeText;
            r.timeSet = true;
          }
        });
      }
    }
  });
  m_inStage = false;
  st.started = result.started;
  st.killed = result.stopped;
  {
    std::lock_guard lock(m_rowMutex);
    m_savepath = st.destination;
  }
  return st;
}

// The worker's whole run. Each way out passes through exactly one finish method, which posts the
// row's last state and `endWork()`; a new exit must do the same, or the download would stay
// counted as running.
void TDownloadThread::work() {
  // The downloader, the programs it starts and the probes yield to the window.
  ConsoleRunner::lowerThisThread();
  if (!DownloadFormats::IsAcceptedPageAddress(m_page)) {
    finishFailed(DownloadFailedText);
    return;
  }
  // A video-only format on a page without an audio format is fetched as an ordinary single
  // download.
  const bool split = m_isOnlyVideo && !m_audioCode.isEmpty();
  publish([](RowValues &r) {
    r.time = WaitingText;
    r.timeSet = true;
  });

  const Stage video =
      runStage(m_code, split ? DownloadProgress::videoStage() : DownloadProgress::ordinaryStage(),
               m_template + (split ? VideoPartSuffix : QString()));
  if (!video.started) {
    finishFailed(DownloadFailedText);
    return;
  }
  // A file the downloader was writing when it was ended is a partial file of ours.
  const QStringList partial =
      video.killed && video.announced ? QStringList{video.destination} : QStringList{};
  if (!split) {
    // Tested before the stop, because `watch()` sets `m_stop` for a silent run as well; the other
    // order would report a stall as the user's stop.
    if (m_stalled) {
      removeFiles(partial);
      finishFailed(DownloadFailedText);
    } else if (stopRequested()) {
      finishStopped(partial);
    } else {
      finishFile(video.destination);
    }
    return;
  }

  // Split download: after a stop or a failure no later stage runs and the parts go.
  QStringList parts;
  if (video.announced) parts << video.destination;
  if (stopRequested() && !m_stalled) {
    finishStopped(parts);
    return;
  }
  // The downloader's success is judged by whether its file exists.
  if (m_stalled || !QFileInfo(video.destination).isFile()) {
    removeFiles(parts);
    finishFailed(DownloadFailedText);
    return;
  }
  const Stage audio = runStage(m_audioCode, DownloadProgress::audioStage(video.lastProgress, video.lastTotal),
                               m_template + AudioPartSuffix);
  if (audio.announced) parts << audio.destination;
  if (audio.started && stopRequested() && !m_stalled) {
    finishStopped(parts);
    return;
  }
  if (!audio.started || m_stalled || !QFileInfo(audio.destination).isFile()) {
    removeFiles(parts);
    finishFailed(DownloadFailedText);
    return;
  }

  // The parts must hold a video and an audio stream; the video's codec picks the container.
  QString videoCodec;
  bool probed = false;
  {
    media::FFDecoder decoder;
    if (decoder.LoadFile(video.destination) && decoder.VideoStreamCount() > 0) {
      // The codec name is read before CloseFile, as the same decoder then loads the audio part. If
      // the video part has no video stream, the audio is not probed and `probed` stays false.
      videoCodec = decoder.streamFacts(decoder.FirstVideoStreamIndex()).codecName;
      decoder.CloseFile();
      probed = decoder.LoadFile(audio.destination) && decoder.AudioStreamCount() > 0;
    }
  }
  // The suffix is required because the output name is made by chopping exactly its length off this
  // path.
  if (!probed || !video.destination.endsWith(VideoPartSuffix)) {
    removeFiles(parts);
    finishFailed(DownloadFailedText);
    return;
  }

  const QString output = video.destination.chopped(VideoPartSuffix.size());
  {
    std::lock_guard lock(m_joinMutex);
    // -1 means no result yet. It is set before the request is posted, so an early answer cannot be
    // overwritten.
    m_joinResult = -1;
  }
  DownloadJoins::Request request;
  request.task = m_item;
  request.video = video.destination;
  request.audio = audio.destination;
  request.output = output;
  request.options = joinOptions(videoCodec);
  // Called on the GUI thread; it stores the outcome as a number and wakes the worker waiting
  // below.
  request.done = [this](DownloadJoins::Outcome outcome) {
    std::lock_guard lock(m_joinMutex);
    m_joinResult = int(outcome);
    m_joinDone.notify_all();
  };
  // The joined file is the one being written now.
  publish([&](RowValues &r) {
    r.file = output;
    r.fileSet = true;
  });
  // The join queue belongs to the GUI thread, so the request travels by post. If a stop came in
  // meanwhile, `done` is called right here, as no join will do it and the worker is waiting for an
  // answer.
  post([this, request]() mutable {
    if (m_list && !stopRequested() && !isexit)
      m_list->joins().request(std::move(request));
    else
      request.done(DownloadJoins::Outcome::Stopped);
  });
  int outcome = -1;
  bool cancelPosted = false;
  {
    std::unique_lock lock(m_joinMutex);
    while (m_joinResult < 0) {
      // The stop flags do not wake this wait, so it returns at least every 100 ms to look at them.
      m_joinDone.wait_for(lock, std::chrono::milliseconds(100));
      if (m_joinResult < 0 && !cancelPosted && (stopRequested() || isexit)) {
        // One cancel is enough; the loop then goes on until the join reports its outcome.
        cancelPosted = true;
        post([this] {
          if (m_list) m_list->joins().cancel(m_item.get());
        });
      }
      // Closing: the join was ended by stopAll, or never starts.
      if (isexit || m_letGo) break;
    }
    // Still -1 when the loop was left early; that value falls through to the stopped case below.
    outcome = m_joinResult;
  }
  // The parts go whatever the outcome, as nothing after the join reads them.
  removeFiles(parts);
  if (outcome == int(DownloadJoins::Outcome::Joined)) {
    {
      std::lock_guard lock(m_rowMutex);
      m_savepath = output;
    }
    finishFile(output);
  } else if (outcome == int(DownloadJoins::Outcome::Failed)) {
    finishFailed(DownloadFailedText);
  } else {
    finishStopped({});
  }
}

// Files are deleted on the worker, and just the row change is posted. Row updates published
// earlier are ahead in the same queue, so they cannot overwrite this last text.
void TDownloadThread::finishStopped(const QStringList &partial) {
  removeFiles(partial);
  post([this] {
    m_item->isDownloadWork = false;
    m_item->S_file.clear(); // nothing of it is kept
    setRow(StoppedText, QString());
    endWork();
  });
}

void TDownloadThread::finishFailed(const QString &text) {
  post([this, text] {
    m_item->isDownloadWork = false;
    m_item->S_file.clear();
    // A failed download carries the row's stop flag too, not just the error text.
    requestDownloadStop(*m_item);
    setRow(text, QString());
    endWork();
  });
}

void TDownloadThread::finishFile(const QString &path) {
  // Catches a stop that came after the last stage. No path is passed on, so a file that is already
  // complete is not deleted.
  if (stopRequested()) {
    finishStopped({});
    return;
  }
  if (!QFileInfo(path).isFile()) {
    finishFailed(DownloadFailedText);
    return;
  }
  // The new task's probe runs here, so the GUI thread only fills the task.
  ProbeOutcome outcome = ProbeSourceFile(path);
  post([this, path, outcome] {
    m_guiSavepath = path;
    m_item->isDownloadWork = false;
    // A page that cannot be recorded costs a warning; the file still becomes a task.
    if (!DownloadRecords::writePage(path, m_page))
      qWarning("Download.ini: the page of %s was not recorded", qUtf8Printable(path));
    addFile(path, outcome);
    endWork();
  });
}

void TDownloadThread::setRow(const QString &text, const QString &time) {
  m_item->download_string = text;
  m_item->TimeString = time;
  if (m_list && m_list->host()) m_list->host()->repaintList();
}

void TDownloadThread::addFile(const QString &path, ProbeOutcome outcome) {
  // If the probe fails, the placeholder stays in the list and shows the failure.
  if (!outcome.ok || !outcome.source.task) {
    setRow(DownloadFailedText, QString());
    return;
  }
  DownloadHost *host = m_list ? m_list->host() : nullptr;
  const NewTaskInputs inputs = host ? host->newTaskInputs() : NewTaskInputs{};
  const CompressionState compression = FinishProbedTask(outcome.source, inputs);
  if (host) host->applyCompressionState(compression);

  // The placeholder becomes the task: its row stays where it is, with its volume and page.
  TDVDItem &t = *m_item;
  // Built as a separate copy and then assigned over the placeholder's object, so holders of the
  // same pointer see the new task. What must survive from the placeholder has to be copied over
  // before that assignment.
  TDVDItem task = *outcome.source.task;
  task.Audio_Volume = t.Audio_Volume;
  task.SourcePage = t.SourcePage;
  task.URL = t.URL;
  task.DownloadThread = t.DownloadThread;
  task.isDown = false;
  task.S_file = path;
  task.check = true;
  task.isDownloadWork = false;
  task.isDownloadStop = false;
  const int count = m_list ? m_list->tasks().count() : 0;
  // With 2 tasks in the list, "clip.v1.mp4" becomes "clip_v1_mp4_Output_3". The count includes the
  // placeholder while it is in the list.
  task.outname = QFileInfo(path).fileName().replace(u'.', u'_') + QStringLiteral("_Output_") +
                 QString::number(count + 1);
  task.OUTPUT = task.outname;
  t = std::move(task);
  if (host) {
    host->repaintList();
    host->downloadTaskAdded(m_item);
  }
}

// The last step of a download, on the GUI thread. The list may schedule this object's deletion
// here, but `deleteLater()` frees it from the event loop, so the signal can still be emitted.
void TDownloadThread::endWork() {
  m_ended = true;
  if (m_list) m_list->ended(this);
  emit ended();
}

// ---------------------------------------------------------------------------------------------

DownloadThreads::DownloadThreads(TaskList &tasks, ProgramState &state, DownloadHost *host, QObject *parent)
    : QObject(parent), m_tasks(tasks), m_state(state), m_host(host) {
  m_joins = std::make_unique<DownloadJoins>(state, [this] {
    if (m_host) m_host->repaintList();
  });
  connect(m_joins.get(), &DownloadJoins::idle, this, &DownloadThreads::joinsIdle);
  // A stop set on a row therefore reaches the worker after about a tenth of a second.
  m_watch.setInterval(100);
  connect(&m_watch, &QTimer::timeout, this, &DownloadThreads::watch);
}

DownloadThreads::~DownloadThreads() {
  // Comes first, while the join queue and the host pointer can still be used.
  stopAll();
  m_host = nullptr;
}

TDownloadThread *DownloadThreads::start(PDVDItem placeholder, const QString &savePath, const QString &page,
                                        const QString &appPath, const QString &code, const QString &ext,
                                        const QString &audioCode, bool isOnlyVideo) {
  if (!placeholder) return nullptr;
  // The worker starts inside the constructor, before it is listed below. Its row updates and its
  // end arrive as queued calls, so they run after this method has returned to the event loop.
  auto *thread =
      new TDownloadThread(*this, placeholder, savePath, page, appPath, code, ext, audioCode, isOnlyVideo);
  m_threads.push_back(thread);
  placeholder->DownloadThread = thread;
  m_tasks.append(placeholder);
  ++RunningDownloads;
  m_watch.start();
  return thread;
}

int DownloadThreads::activeCount() const {
  int n = 0;
  for (const TDownloadThread *t : m_threads)
    if (!t->isend()) ++n;
  return n;
}

bool DownloadThreads::joinBusy() const { return m_joins->busy(); }

void DownloadThreads::watch() {
  const int64_t now = nowMs();
  for (TDownloadThread *t : m_threads) {
    if (t->isend()) continue;
    // The console command watches `m_stop` alone, so a stop set on the row is copied over here.
    if (downloadStopRequested(*t->m_item)) t->m_stop = true;
    if (t->m_inStage && now - t->m_lastOutput > m_stallMs) {
      // Set before `m_stop`, so that a worker woken by the stop already finds its reason.
      t->m_stalled = true;
      t->m_stop = true;
    }
  }
  if (m_threads.empty()) m_watch.stop();
}

void DownloadThreads::ended(TDownloadThread *thread) {
  const auto it = std::find(m_threads.begin(), m_threads.end(), thread);
  // A thread no longer listed is ignored, which keeps the counter from being lowered twice for it.
  if (it == m_threads.end()) return;
  m_threads.erase(it);
  --RunningDownloads;
  // The object goes once its worker has returned as well.
  connect(thread->m_thread.get(), &QThread::finished, thread, &QObject::deleteLater);
  // Checked after connecting: a worker that returned earlier sends no further `finished`, and one
  // that returns in between is covered by either path. A second `deleteLater()` does no harm.
  if (thread->m_thread->isFinished()) thread->deleteLater();
  if (m_threads.empty()) m_watch.stop();
  if (RunningDownloads < 1) emit allEnded();
}

bool DownloadThreads::stopAll(int waitMs) {
  // A copy, because the loop below takes threads out of `m_threads`.
  const std::vector<TDownloadThread *> threads = m_threads;
  for (TDownloadThread *t : threads) {
    // All workers get the stop before the first wait, so they wind down side by side.
    t->requestStop();
    t->isexit = true;
  }
  // A join waits for the GUI thread; it is ended here, its partial file deleted.
  m_joins->stopAll();
  // One deadline for all of them: with 5000 ms and three threads, the waiting takes 5000 ms at
  // most, not 15000.
  const QDeadlineTimer deadline(waitMs);
  bool all = true;
  for (TDownloadThread *t : threads) {
    if (t->m_thread->wait(deadline)) continue;
    all = false;
    // Let go: it reaches nothing any more and is not freed while its worker may still run.
    t->m_letGo = true;
    // Without a parent it is not destroyed along with the list, where its destructor would wait
    // for the worker without limit.
    t->setParent(nullptr);
    m_threads.erase(std::find(m_threads.begin(), m_threads.end(), t));
    qWarning("a download thread did not end in time");
  }
  return all;
}
