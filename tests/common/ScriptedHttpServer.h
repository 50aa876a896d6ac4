#pragma once
// A local HTTP server for tests on 127.0.0.1: counts requests, keeps their request lines and
// headers, and answers every request with the raw bytes it is given (status line, headers, body as
// written, so wrong lengths can be sent), or never answers at all. Runs on a thread of its own.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace testsupport {

class ScriptedHttpServer {
public:
  ScriptedHttpServer();
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer &) = delete;
  ScriptedHttpServer &operator=(const ScriptedHttpServer &) = delete;

  bool listening() const { return m_fd >= 0; }
  int port() const { return m_port; }
  // "http://127.0.0.1:PORT"
  QString site() const;

  // The raw reply for the next requests.
  void setReply(const QByteArray &raw);
  // A 200 reply with a correct Content-Length.
  void setBody(const QByteArray &body);
  // Requests are read and then left unanswered, the connection held open.
  void setSilent(bool silent);

  int requestCount() const { return m_count.load(); }
  struct Request {
    QByteArray line;    // "GET /path?query HTTP/1.1"
    QByteArray headers; // the header lines as sent
    QByteArray header(const QByteArray &name) const;
  };
  QList<Request> requests() const;

private:
  void serve();
  int m_fd = -1;
  int m_port = 0;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  QByteArray m_reply;
  bool m_silent = false;
  QList<Request> m_requests;
  std::atomic<int> m_count{0};
};

} // namespace testsupport
