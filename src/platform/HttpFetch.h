#pragma once
// `HttpFetch`: one small HTTP(S) GET through libcurl, with connect and total timeouts, a cap on the
// body and certificate checks. `get` blocks and is for worker threads; `HttpGetJob` runs it on a
// thread of its own and reports on the thread that made the job, so the GUI never waits on the net.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <thread>

namespace HttpFetch {

struct Options {
  int connectTimeoutMs = 5000;    // reaching the server
  int totalTimeoutMs = 15000;     // the whole request
  qsizetype maxBytes = 64 * 1024; // the body is cut here and the transfer ended
  QByteArray userAgent;
};

struct Result {
  bool ok = false; // a reply with a 2xx status arrived (its body possibly cut at maxBytes)
  long status = 0; // the HTTP status, 0 when none arrived
  QByteArray body; // at most maxBytes
  bool truncated = false;
  QString error; // why not ok
};

// Fetches `url` (http or https only; redirects only to https). `abort`, when given, ends the
// request soon after it turns true. Blocks: never call it on the GUI thread.
Result get(const QUrl &url, const Options &options, const std::atomic<bool> *abort = nullptr);

} // namespace HttpFetch

class HttpGetJob : public QObject {
  Q_OBJECT
public:
  explicit HttpGetJob(QObject *parent = nullptr);
  // Ends a request still running (it stops within a fraction of a second) and waits for its thread.
  ~HttpGetJob() override;

  // Starts a fetch; false while one is still running.
  bool start(const QUrl &url, const HttpFetch::Options &options);
  bool running() const { return m_running; }

signals:
  // On the job's own thread, once per start.
  void finished(const HttpFetch::Result &result);

private:
  void join();
  std::thread m_thread;
  std::shared_ptr<std::atomic<bool>> m_abort;
  bool m_running = false;
};

Q_DECLARE_METATYPE(HttpFetch::Result)
