#pragma once
// `ConsoleRunner`: runs an outside console program hidden and hands its output back line by line.
// The program gets an argument list (never a shell string, never cut), its standard input is the
// null device, its standard output and error are merged, and it runs in a process group of its
// own so a stop also kills the programs it started. Output bytes are split into lines on "\r" and
// "\n" ("\r\n" ends one line) and each whole line is decoded as UTF-8, so a character split
// between two reads is never broken.
//
// `dos_command` is the self-freeing runner thread: it feeds the lines into a `ConsoleMemo` on the
// main thread and clears the starter's `work` flag there once the last line is in.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

// The text list a console run's output goes to. It lives on the application's main thread; every
// change is made there and announced by `changed`; `ended` follows a runner's last line.
class ConsoleMemo : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  const QStringList &lines() const { return m_lines; }
  // The last line; when that is empty and there are two or more, the one before it.
  QString lastTextLine() const;
  void appendLines(const QStringList &lines);
  void clear();
  void announceEnd() { emit ended(); }

signals:
  void changed();
  void ended();

private:
  QStringList m_lines;
};

struct ConsoleCommand {
  QString program;
  QStringList arguments;
  QString workingFolder;      // empty: the current folder
  QStringList addEnvironment; // "NAME=value" entries added to the inherited environment
};

namespace ConsoleRunner {
// How much lower background work runs than the window (a nice value).
constexpr int BackgroundNice = 10;
// Lowers the calling thread's priority by BackgroundNice. The threads it starts and the programs
// it runs inherit that, so background work such as a download never keeps the window waiting for a
// processor.
void lowerThisThread();
} // namespace ConsoleRunner

struct ConsoleResult {
  bool started = false;
  bool stopped = false; // killed because the stop flag was set
  bool crashed = false; // ended by a signal it did not ask for
  int exitCode = -1;
  QString error; // why it did not start
  bool succeeded() const { return started && !stopped && !crashed && exitCode == 0; }
};

namespace ConsoleRunner {

// Collects output bytes and gives back the lines they complete.
class LineSplitter {
public:
  QStringList feed(const QByteArray &bytes);
  // The text after the last line end, as a last line (nothing when there is none).
  QStringList finish();

private:
  QByteArray m_pending;
  bool m_afterCr = false;
};

// "Conversion failed!..." shown when a console program cannot be started.
QString failureText();

// Runs the program in the calling thread until it ends, or until `stop` turns true (then its
// whole process group is killed). Every output line goes to `onLine` in the calling thread.
ConsoleResult run(const ConsoleCommand &command, const std::atomic<bool> &stop,
                  const std::function<void(const QStringList &lines)> &onLines);

} // namespace ConsoleRunner

class dos_command {
public:
  // Starts the runner thread at once; it frees itself when the program has ended. The starter
  // sets `*work` true before the call. The output lines go to `memo` on the main thread (which
  // must run its event loop or pump events); then `*result` (when given) is filled, `*work` set
  // false and the memo's `ended` emitted, all on the main thread. When the program cannot be
  // started, the failure text is shown once in the system message box and `*stop` is set true.
  // `work`, `stop` and `result` must live until `*work` is false, or be owned by `keepAlive`,
  // which the runner holds until it has ended; a memo that goes away early only misses lines.
  static void start(ConsoleCommand command, std::atomic<bool> *work, std::atomic<bool> *stop,
                    ConsoleMemo *memo, ConsoleResult *result = nullptr, std::shared_ptr<void> keepAlive = {});
};
