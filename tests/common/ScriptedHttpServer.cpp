/*
 * Answers HTTP connections on a loopback port, one at a time and one request per connection, from
 * a background thread. The setters and that thread share the reply, the silent flag and the
 * request list under m_mutex, and the thread copies the first two only once a request has been
 * read. The constructor starts the thread as its last step, when socket, pipe and port are ready;
 * the destructor wakes it through the pipe and joins it.
 */
#include "ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace testsupport {

ScriptedHttpServer::ScriptedHttpServer() {
  // Gives m_reply a complete 200 answer with an empty body before the thread can serve anyone.
  setBody("");
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 16) != 0 ||
      ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0 || ::pipe(m_wake) != 0) {
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  // serve() polls without a timeout, so this byte is what ends it. The descriptors are closed only
  // after the join, when the thread no longer uses them.
  if (m_wake[1] >= 0) (void)::write(m_wake[1], "x", 1);
  if (m_thread.joinable()) m_thread.join();
  for (int fd : {m_fd, m_wake[0], m_wake[1]})
    if (fd >= 0) ::close(fd);
}

QString ScriptedHttpServer::site() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void ScriptedHttpServer::setReply(const QByteArray &raw) {
  std::lock_guard lock(m_mutex);
  m_reply = raw;
}

void ScriptedHttpServer::setBody(const QByteArray &body) {
  setReply("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

void ScriptedHttpServer::setSilent(bool silent) {
  std::lock_guard lock(m_mutex);
  m_silent = silent;
}

QList<ScriptedHttpServer::Request> ScriptedHttpServer::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

QByteArray ScriptedHttpServer::Request::header(const QByteArray &name) const {
  for (const QByteArray &line : headers.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
      return line.mid(colon + 1).trimmed();
  }
  return {};
}

void ScriptedHttpServer::serve() {
  std::vector<int> held; // connections left unanswered
  for (;;) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    QByteArray in;
    char buf[4096];
    // Reads up to the blank line after the headers and waits for no body; five seconds without
    // data end the wait.
    while (!in.contains("\r\n\r\n")) {
      pollfd c{client, POLLIN, 0};
      if (::poll(&c, 1, 5000) <= 0) break;
      const ssize_t n = ::read(client, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, n);
    }
    Request r;
    const qsizetype end = in.indexOf("\r\n");
    r.line = in.left(end);
    // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n", end is 14 and the blank line starts at 23, so 7
    // bytes from 16 are kept: "Host: a".
    r.headers = in.mid(end + 2, in.indexOf("\r\n\r\n") - end - 2);
    QByteArray reply;
    bool silent = false;
    {
      // Copying under the lock lets the sending below run without it, so a slow client does not
      // block the setters.
      std::lock_guard lock(m_mutex);
      m_requests << r;
      reply = m_reply;
      silent = m_silent;
    }
    ++m_count;
    if (silent) {
      held.push_back(client);
      continue;
    }
    qsizetype sent = 0;
    // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a client's early
    // hang-up into an error instead of a SIGPIPE.
    while (sent < reply.size()) {
      const ssize_t n = ::send(client, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
  }
  for (int fd : held)
    ::close(fd);
}

} // namespace testsupport
