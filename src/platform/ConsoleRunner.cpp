/*
 * Runs an outside program to its end on the calling thread, and offers the same run on a detached
 * thread that reports back through the application object. Output bytes pass from the process
 * through the splitter to a line callback; in the threaded form that callback queues the lines for
 * the memo. The caller's stop flag is polled between reads, and its work flag is cleared by the
 * last queued call, after the lines and the result are in place.
 */
#include "platform/ConsoleRunner.h"

#include "platform/Prompt.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

// Looks back one line at most: {"a", ""} gives "a", but {"a", "", ""} gives "".
QString ConsoleMemo::lastTextLine() const {
  if (m_lines.isEmpty()) return {};
  if (m_lines.last().isEmpty() && m_lines.size() >= 2) return m_lines.at(m_lines.size() - 2);
  return m_lines.last();
}

void ConsoleMemo::appendLines(const QStringList &lines) {
  if (lines.isEmpty()) return;
  m_lines += lines;
  emit changed();
}

void ConsoleMemo::clear() {
  m_lines.clear();
  emit changed();
}

namespace ConsoleRunner {

// Both members carry over between calls, so a line may arrive in pieces: "ab\r" gives "ab" and
// sets the flag, then "\ncd" skips the "\n" and leaves "cd" pending. "\n\n" still gives two lines,
// the second one new and empty.
QStringList LineSplitter::feed(const QByteArray &bytes) {
  QStringList lines;
  for (const char c : bytes) {
    if (c == '\n' && m_afterCr) {
      m_afterCr = false; // the "\n" of a "\r\n" pair: that line has been given already
      continue;
    }
    m_afterCr = c == '\r';
    if (c == '\r' || c == '\n') {
      lines << QString::fromUtf8(m_pending);
      m_pending.clear();
    } else {
      m_pending.append(c);
    }
  }
  return lines;
}

// Resetting the flag as well lets the splitter begin a new stream, where a leading "\n" counts as
// a line end again.
QStringList LineSplitter::finish() {
  QStringList lines;
  if (!m_pending.isEmpty()) lines << QString::fromUtf8(m_pending);
  m_pending.clear();
  m_afterCr = false;
  return lines;
}

QString failureText() {
  return QStringLiteral(
      "Conversion failed!\r\rIn most cases, it may be caused by the compatibility problem with "
      "other prorgams.Please restart Vantiro.\r\rIf the problem isn't solved yet, please reboot "
      "your computer to fix it.");
}

void lowerThisThread() {
  // On Linux a nice value belongs to one thread, named by its thread id.
  const id_t self = id_t(::syscall(SYS_gettid));
  // getpriority may rightly return -1, so errno, cleared beforehand, is what tells an error from a
  // value.
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0) ::setpriority(PRIO_PROCESS, self, now + BackgroundNice);
}

namespace {
// The child leads a process group of its own, so killing the group reaches its children too.
void killGroup(QProcess &process) {
  // A process that is not running has pid 0, and kill with 0 would signal this program's own
  // group.
  const qint64 pid = process.processId();
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
  process.kill();
}
} // namespace

ConsoleResult run(const ConsoleCommand &command, const std::atomic<bool> &stop,
                  const std::function<void(const QStringList &lines)> &onLines) {
  ConsoleResult result;
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  if (!command.workingFolder.isEmpty()) process.setWorkingDirectory(command.workingFolder);
  if (!command.addEnvironment.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : command.addEnvironment) {
      const qsizetype eq = entry.indexOf(QLatin1Char('='));
      // "A=b=c" sets A to "b=c"; an entry without "=" or without a name before it is skipped.
      if (eq > 0) env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
  }
  // Runs in the child before the program is loaded. The new group's id equals the child's pid,
  // which is what killGroup relies on.
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
  process.start(command.program, command.arguments, QIODevice::ReadOnly);
  if (!process.waitForStarted(-1)) {
    result.error = process.errorString();
    return result;
  }
  result.started = true;

  LineSplitter splitter;
  auto deliver = [&](const QStringList &lines) {
    if (!lines.isEmpty() && onLines) onLines(lines);
  };
  for (;;) {
    if (stop.load()) {
      killGroup(process);
      process.waitForFinished(-1);
      result.stopped = true;
      break;
    }
    // The 50 ms limit bounds how long a silent program can keep the stop flag unread. False means
    // either no output yet or an ended process, hence the state check below.
    if (process.waitForReadyRead(50)) {
      deliver(splitter.feed(process.readAll()));
      continue;
    }
    if (process.state() == QProcess::NotRunning) break;
  }
  // Picks up bytes that came in after the last read, also after a stop; finish() then gives an
  // unterminated last line.
  deliver(splitter.feed(process.readAll()));
  deliver(splitter.finish());
  // The kill itself would count as a crash, so a stopped run keeps crashed false and exitCode -1.
  if (!result.stopped) {
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
  }
  return result;
}

} // namespace ConsoleRunner

void dos_command::start(ConsoleCommand command, std::atomic<bool> *work, std::atomic<bool> *stop,
                        ConsoleMemo *memo, ConsoleResult *result, std::shared_ptr<void> keepAlive) {
  // Everything the thread hands back goes to the application object, which outlives any memo; the
  // memo is looked at only there, on its own thread. Posted calls arrive in order, so the memo is
  // complete when `work` turns false.
  QPointer<ConsoleMemo> target(memo);
  std::thread([command = std::move(command), work, stop, target, result, keepAlive = std::move(keepAlive)] {
    QCoreApplication *app = QCoreApplication::instance();
    const ConsoleResult outcome = ConsoleRunner::run(command, *stop, [&](const QStringList &lines) {
      if (app)
        QMetaObject::invokeMethod(
            app,
            [target, lines] {
              if (target) target->appendLines(lines);
            },
            Qt::QueuedConnection);
    });
    if (!outcome.started) stop->store(true);
    // The copy of keepAlive held here keeps the flags and the result alive until the queued call
    // has run, even though the thread may be gone by then.
    auto finish = [outcome, work, result, target, keepAlive] {
      if (!outcome.started) Prompt::system(QString(), ConsoleRunner::failureText());
      if (result) *result = outcome;
      // Comes after the result is stored, because a starter that sees false may read the result or
      // free the flags at once.
      work->store(false);
      if (target) target->announceEnd();
    };
    if (app)
      QMetaObject::invokeMethod(app, finish, Qt::QueuedConnection);
    else
      finish();
  }).detach();
}
