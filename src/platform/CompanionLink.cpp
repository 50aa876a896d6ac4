#include "platform/CompanionLink.h"

#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
// Commands are one short line; a client that sends more without a line end is cut off.
constexpr qint64 kMaxCommandLength = 64;
const QByteArray kPing = "ping";
const QByteArray kRaise = "raise";
const QByteArray kQuit = "quit";
const QByteArray kOk = "ok\n";
const QByteArray kUnknown = "unknown\n";
} // namespace

QString CompanionLink::companionTitle() { return QStringLiteral("Quorvane Belvik"); }

CompanionLink::CompanionLink(const QString &title, QObject *parent) : QObject(parent), m_title(title) {}

CompanionLink::~CompanionLink() = default;

QString CompanionLink::socketPath(const QString &title) {
  return QDir(SingleInstance::lockFolder())
      .filePath(SingleInstance::safeFileBase(title) + QStringLiteral(".socket"));
}

bool CompanionLink::isListening() const { return m_server && m_server->isListening(); }

bool CompanionLink::listen() {
  if (isListening()) return true;
  const QString path = socketPath(m_title);
  // Connect first: only a name that refuses connections (or none) may be removed, so a second copy
  // never takes the socket away from the first, however busy the first one is.
  {
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) {
      m_error = QStringLiteral("Another copy listens on %1").arg(path);
      return false;
    }
    const auto error = probe.error();
    if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError) {
      m_error = probe.errorString();
      return false;
    }
  }
  QLocalServer::removeServer(path);
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(path)) {
    m_error = m_server->errorString();
    m_server.reset();
    return false;
  }
  connect(m_server.get(), &QLocalServer::newConnection, this, &CompanionLink::onNewConnection);
  m_error.clear();
  return true;
}

void CompanionLink::onNewConnection() {
  while (QLocalSocket *socket = m_server->nextPendingConnection()) {
    socket->setParent(this);
    socket->setReadBufferSize(kMaxCommandLength + 1);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    if (socket->bytesAvailable() > 0) onReadyRead(socket);
  }
}

void CompanionLink::onReadyRead(QLocalSocket *socket) {
  while (socket->canReadLine()) {
    const QByteArray command = socket->readLine(kMaxCommandLength + 1).trimmed();
    if (command == kRaise || command == kQuit || command == kPing) {
      socket->write(kOk);
      socket->flush();
      // The answer goes out before the program acts, so the sender isn't left waiting on a copy
      // that is ending.
      if (command == kRaise) emit raiseRequested();
      if (command == kQuit) emit quitRequested();
    } else {
      socket->write(kUnknown);
      socket->flush();
    }
  }
  if (!socket->canReadLine() && socket->bytesAvailable() >= kMaxCommandLength) socket->abort();
}

bool CompanionLink::send(const QString &title, const QByteArray &command, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(socketPath(title));
  if (!socket.waitForConnected(int(deadline.remainingTime()))) return false;
  socket.write(command + '\n');
  if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
  while (!socket.canReadLine()) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) return false;
  }
  return socket.readLine(kMaxCommandLength) == kOk;
}

bool CompanionLink::isRunning(const QString &title, int timeoutMs) { return send(title, kPing, timeoutMs); }

bool CompanionLink::raise(const QString &title, int timeoutMs) { return send(title, kRaise, timeoutMs); }

bool CompanionLink::quit(const QString &title, int timeoutMs) { return send(title, kQuit, timeoutMs); }

bool CompanionLink::isProcessOf(qint64 pid, const QString &program) {
  if (pid <= 0) return false;
  // A process that has ended (a zombie included) has no executable link any more.
  const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
  return !running.isEmpty() && running == QFileInfo(program).canonicalFilePath();
}
