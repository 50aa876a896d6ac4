/*
 * Merges queued video and audio files one at a time, with a new encoder for each run. A request
 * goes into the queue and starts as soon as no encoder exists, so `m_encoder` doubles as the mark
 * of a running join. The encoder's end signal leads through `terminated()` to `complete()`, which
 * reports the outcome and starts the next request. SideJobBusy and SideJobProgress in the shared
 * program state are kept in step along the way.
 */
#include "core/DownloadJoin.h"

#include "core/DownloadProgress.h"
#include "core/ProgramState.h"
#include "media/FFEncoder.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

DownloadJoins::DownloadJoins(ProgramState &state, std::function<void()> repaint, QObject *parent)
    : QObject(parent), m_state(state), m_repaint(std::move(repaint)) {
  m_tick.setInterval(1000);
  connect(&m_tick, &QTimer::timeout, this, &DownloadJoins::tick);
}

DownloadJoins::~DownloadJoins() { stopAll(); }

void DownloadJoins::stopAll() {
  m_tick.stop();
  // The queue is emptied before the callbacks run, so a callback that looks at it finds nothing
  // waiting.
  std::deque<Request> queued = std::move(m_queue);
  m_queue.clear();
  for (Request &r : queued)
    if (r.done) r.done(Outcome::Stopped);
  if (m_encoder) {
    // Disconnected first, so that the encoder's end does not also run `complete()` for this join.
    m_encoder->disconnect(this);
    m_encoder->Stop();
    if (m_started) QFile::remove(m_current.output);
    m_encoder.reset();
    if (m_current.task) m_current.task->Merge_down = false;
    Request r = std::move(m_current);
    m_current = {};
    if (r.done) r.done(Outcome::Stopped);
  }
  m_state.SideJobBusy = false;
  m_state.SideJobProgress = 0;
}

void DownloadJoins::request(Request r) {
  m_queue.push_back(std::move(r));
  m_state.SideJobBusy = true;
  startNext();
}

void DownloadJoins::cancel(const TDVDItem *task) {
  for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
    if (it->task.get() != task) continue;
    Request r = std::move(*it);
    m_queue.erase(it);
    if (r.done) r.done(Outcome::Stopped);
    if (!busy()) {
      m_state.SideJobBusy = false;
      emit idle();
    }
    return;
  }
  // A running join just gets a stop request here; its `done` is called later, once `terminated()`
  // reports the end of the run.
  if (m_encoder && m_current.task.get() == task && !m_stopping) {
    m_stopping = true;
    m_encoder->requestStop();
  }
}

void DownloadJoins::startNext() {
  if (m_encoder) return;
  if (m_queue.empty()) {
    m_state.SideJobBusy = false;
    m_state.SideJobProgress = 0;
    emit idle();
    return;
  }
  m_current = std::move(m_queue.front());
  m_queue.pop_front();
  m_started = m_finished = m_stopping = false;
  m_es = 0;
  m_state.SideJobBusy = true;
  m_state.SideJobProgress = 0;

  m_encoder = std::make_unique<media::FFEncoder>();
  media::FFEncoder &enc = *m_encoder;
  const int task = enc.AddTask(m_current.video);
  bool ok = task >= 0 && enc.AddInput(task, m_current.audio) >= 0;
  // An existing file of the output's name is refused here and never touched afterwards.
  ok = ok && enc.SetOutput(task, m_current.output, m_current.options) >= 0;
  if (!ok) {
    qWarning("download join refused: %s", qUtf8Printable(enc.LastErrMsg()));
    // `m_started` is still false, so `complete()` leaves the refused output alone and moves on to
    // the next request.
    complete(Outcome::Failed);
    return;
  }
  enc.setTaskPreview(task, false);
  connect(&enc, &media::FFEncoder::progress, this,
          [this](int, qint64 current, qint64 total, double) { progressed(current, total); });
  connect(
      &enc, &media::FFEncoder::terminated, this,
      [this](int t, bool finished, bool exception, const QString &) { terminated(t, finished, exception); });

  TDVDItem &row = *m_current.task;
  row.Merge_down = true;
  row.download_string = QStringLiteral("Merge video and audio");
  row.TimeString = DownloadProgress::joinRemainingText(0, 0);
  // Set before Start, so that a failed start also clears away the output.
  m_started = true;
  if (!enc.Start(1)) {
    complete(Outcome::Failed);
    return;
  }
  m_tick.start();
  m_repaint();
}

void DownloadJoins::progressed(qint64 current, qint64 total) {
  if (total <= 0) return;
  // 30 of 120 gives 25.
  m_state.SideJobProgress = int(std::clamp<qint64>(current * 100 / total, 0, 100));
  m_repaint();
}

void DownloadJoins::terminated(int task, bool finished, bool exception) {
  // An index from 0 up reports one task, and its result is just remembered; a negative index ends
  // the run.
  if (task >= 0) {
    m_finished = finished && !exception;
    return;
  }
  // The end of the run: only a task the encoder reported finished counts as joined.
  Outcome outcome = Outcome::Failed;
  // A stop wins over a finished task: `complete()` then deletes the output even when it is whole.
  if (m_stopping)
    outcome = Outcome::Stopped;
  else if (m_finished && QFileInfo(m_current.output).size() > 0)
    outcome = Outcome::Joined;
  complete(outcome);
}

void DownloadJoins::complete(Outcome outcome) {
  m_tick.stop();
  if (outcome != Outcome::Joined && m_started) QFile::remove(m_current.output);
  if (m_encoder) {
    m_encoder->disconnect(this);
    // This may run inside the encoder's own signal: it goes once control is back in the loop.
    m_encoder.release()->deleteLater();
  }
  m_current.task->Merge_down = false;
  m_state.SideJobProgress = 0;
  // Emptied before `done` is called, because `done` may queue a request that starts at once and
  // fills `m_current`; the `startNext()` below then returns early.
  Request done = std::move(m_current);
  m_current = {};
  if (done.done) done.done(outcome);
  m_repaint();
  startNext();
}

void DownloadJoins::tick() {
  if (!m_current.task) return;
  // Elapsed time is counted in timer ticks of one second, not read from a clock.
  m_es += 1'000'000;
  m_current.task->TimeString = DownloadProgress::joinRemainingText(m_es, m_state.SideJobProgress);
  m_repaint();
}
