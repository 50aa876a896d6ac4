/*
 * Adds source files to the task list in batches, probing them on a worker thread while the window
 * is locked. Paths from the dialog or a drop enter m_queue, and startNext takes one batch at a
 * time. The worker posts each result to probed, which creates the task on the window's thread;
 * batchDone then unlocks the window, reports failures, selects the last task and starts the next
 * batch. The task list and the queue are touched on the window's side alone, so they need no lock.
 */
#include "ui/mainwindow/AddSources.h"

#include "controls/BusyBox.h"
#include "controls/OnDemandForm.h"
#include "core/TextHelpers.h"
#include "media/FFDecoder.h"
#include "platform/Prompt.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <exception>

namespace {

AddSources::DialogHook &dialogHook() {
  static AddSources::DialogHook hook;
  return hook;
}

// Runs a window step; a failure is logged and the add goes on.
template <typename F> void guarded(const char *step, F &&f) {
  // Nothing may escape from here: batchDone has to reach the point where m_running is cleared, or
  // later batches would wait forever.
  try {
    f();
  } catch (const std::exception &e) {
    qWarning("add: %s failed: %s", step, e.what());
  } catch (...) {
    qWarning("add: %s failed", step);
  }
}

} // namespace

AddSources::AddSources(QWidget *window, TaskList &tasks, AddSourcesHost *host, QObject *parent)
    : QObject(parent), m_window(window), m_tasks(tasks), m_host(host), m_music(MusicThumbnail()) {}

// The worker posts to this object, so it must end first. It looks at the cancel flag between
// files, so the wait can last as long as the probe in progress.
AddSources::~AddSources() {
  if (m_cancel) m_cancel->store(true);
  if (m_thread) {
    m_thread->wait();
    delete m_thread;
  }
  unlockWindow();
  if (m_running) {
    guarded("busy box", [] {
      if (Form_wait) Form_wait->close();
    });
    QApplication::restoreOverrideCursor();
  }
}

const QStringList &AddSources::unlockedControls() {
  static const QStringList names{QStringLiteral("main_back"), QStringLiteral("PRO_MENU"),
                                 QStringLiteral("Edit3"), QStringLiteral("KroButton_trun1"),
                                 QStringLiteral("compress_button")};
  return names;
}

void AddSources::setDialogHook(DialogHook hook) { dialogHook() = std::move(hook); }

QString AddSources::failureMessage(const QStringList &failedNames) {
  return QStringLiteral("ファイルがインポートできません。") + FailedNamesList(failedNames);
}

QStringList AddSources::droppedFiles(const QMimeData *mime) {
  QStringList files;
  if (!mime) return files;
  for (const QUrl &url : mime->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

void AddSources::addFromDialog(QFileDialog &dialog) {
  const QStringList filters = dialog.nameFilters();
  // filterIndex counts from 1 and is limited to the list: with three filters, 0 selects the first
  // and 9 the third.
  if (!filters.isEmpty())
    dialog.selectNameFilter(filters.value(qBound(1, filterIndex, int(filters.size())) - 1));
  QStringList files;
  if (dialogHook())
    files = dialogHook()(dialog);
  else if (dialog.exec() == QDialog::Accepted)
    files = dialog.selectedFiles();
  if (!files.isEmpty()) AddSourceFiles(files, Origin::Dialog);
}

void AddSources::addDropped(const QStringList &paths) {
  if (!paths.isEmpty()) AddSourceFiles(paths, Origin::Drop);
}

void AddSources::AddSourceFiles(const QStringList &paths, Origin origin) {
  if (paths.isEmpty()) return;
  m_queue.push_back({paths, origin});
  if (!m_running) startNext();
}

void AddSources::lockWindow() {
  ControlEnabledBackup.clear();
  if (!m_window) return;
  const QStringList &keep = unlockedControls();
  for (QWidget *w : m_window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->isWindow() || qobject_cast<QLabel *>(w) || keep.contains(w->objectName())) continue;
    // WA_ForceDisabled tells whether the control itself was disabled; isEnabled would also be
    // false because of a disabled parent.
    ControlEnabledBackup.push_back({w, !w->testAttribute(Qt::WA_ForceDisabled)});
    w->setEnabled(false);
  }
}

void AddSources::unlockWindow() {
  for (const Locked &l : ControlEnabledBackup)
    if (l.control) l.control->setEnabled(l.enabled);
  ControlEnabledBackup.clear();
}

void AddSources::startNext() {
  if (m_running || m_queue.empty()) return;
  m_current = m_queue.front();
  m_queue.pop_front();
  m_running = true;
  m_failed.clear();

  QApplication::setOverrideCursor(Qt::WaitCursor);
  lockWindow();
  guarded("busy box", [] {
    if (onDemand(Form_wait)) Form_wait->show();
  });

  // Files already in the list are skipped without probing them.
  QSet<QString> known;
  for (const PDVDItem &t : m_tasks)
    if (t) known.insert(t->S_file);

  // Shared ownership keeps the flag valid for the worker after batchDone lets go of it.
  m_cancel = std::make_shared<std::atomic<bool>>(false);
  auto cancel = m_cancel;
  const Batch batch = m_current;
  const QImage music = m_music;
  // The worker uses copies. Its own known set grows with each success, so for a, b, a the second a
  // is skipped without a probe or a failure.
  m_thread = QThread::create([this, batch, known, music, cancel]() mutable {
    media::FFDecoder decoder;
    for (const QString &path : batch.paths) {
      if (cancel->load()) return;
      bool refused = false;
      ProbeOutcome outcome;
      if (known.contains(path)) {
        continue;
      } else if (batch.origin == Origin::Drop && QFileInfo(path).suffix().toLower() == QLatin1String("txt")) {
        refused = true;
      } else {
        outcome = ProbeSourceFile(decoder, path, music);
        if (outcome.ok) known.insert(path);
      }
      // Queued to this object's thread, as is finished, so the batch's results are handled before
      // batchDone.
      QMetaObject::invokeMethod(
          this, [this, path, refused, outcome]() { probed(path, refused, outcome); }, Qt::QueuedConnection);
    }
  });
  connect(m_thread, &QThread::finished, this, &AddSources::batchDone, Qt::QueuedConnection);
  m_thread->start();
}

void AddSources::fail(const QString &path) {
  m_failed << (m_current.origin == Origin::Drop ? QFileInfo(path).fileName() : path);
}

void AddSources::probed(const QString &path, bool refused, ProbeOutcome outcome) {
  if (refused || !outcome.ok) {
    fail(path);
    return;
  }
  for (const PDVDItem &t : m_tasks)
    if (t && t->S_file == path) return; // added meanwhile: skipped silently
  // An exception in here is logged but does not put the path among the failures.
  guarded("new task", [&] {
    const NewTaskInputs inputs = m_host ? m_host->newTaskInputs() : NewTaskInputs{};
    const CompressionState state = FinishProbedTask(outcome.source, inputs);
    if (m_host) m_host->applyCompressionState(state);
    m_tasks.append(outcome.source.task);
    if (m_host) m_host->taskAppended(outcome.source.task);
  });
}

void AddSources::batchDone() {
  if (m_thread) {
    // finished is emitted shortly before the thread really ends, and deleting a running QThread
    // aborts the program.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
  }
  m_cancel.reset();

  unlockWindow();
  guarded("busy box", [] {
    if (Form_wait) Form_wait->close();
  });
  QApplication::restoreOverrideCursor();

  const int failures = int(m_failed.size());
  if (failures > 0) guarded("message", [&] { Prompt::tips(0, failureMessage(m_failed)); });

  // Three dropped files with three failures leave the selection alone; two failures and a
  // duplicate do not.
  const bool allDroppedFailed = m_current.origin == Origin::Drop && failures == m_current.paths.size();
  if (!allDroppedFailed && !m_tasks.isEmpty()) {
    m_tasks.SelectedTaskIndex = m_tasks.count() - 1;
    const PDVDItem last = m_tasks.selected();
    if (last) last->check = true;
    guarded("refresh", [&] {
      if (m_host) m_host->afterAdding(last);
    });
  }

  // Cleared this late so that files added while the message is open are queued, not started in the
  // middle of this clean-up.
  m_running = false;
  m_current = {};
  m_failed.clear();
  emit finished();
  startNext();
}
