#pragma once
// `CompanionLink`: the contract between Vantiro and its companion Belvik. Belvik listens on a
// per-user local socket named after its window title and answers the commands "raise" and "quit";
// Vantiro reaches it through the static client calls to bring it to the front and to close it.
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

class CompanionLink : public QObject {
  Q_OBJECT
public:
  // The title both programs know the companion by.
  static QString companionTitle();

  explicit CompanionLink(const QString &title = companionTitle(), QObject *parent = nullptr);
  ~CompanionLink() override;

  // Starts answering on the title's socket. A copy that finds the socket answered by another
  // running copy leaves it to that one and returns false (both copies still run); a socket left
  // behind by a copy that ended is taken over. False with errorString() when listening fails.
  bool listen();
  bool isListening() const;
  QString errorString() const { return m_error; }

  // The socket's full path for a title: in the user's own runtime folder (the temp folder with the
  // user's id when there is none), so users never reach each other's copy.
  static QString socketPath(const QString &title);

  // Client side. Each connects, sends one command and waits up to `timeoutMs` for its answer;
  // true when a running copy answered "ok". They never start anything.
  static bool isRunning(const QString &title = companionTitle(), int timeoutMs = 1000);
  static bool raise(const QString &title = companionTitle(), int timeoutMs = 1000);
  static bool quit(const QString &title = companionTitle(), int timeoutMs = 1000);
  static bool send(const QString &title, const QByteArray &command, int timeoutMs);

  // Whether process `pid` is alive and runs the executable `program` (a reused id runs another
  // one): a companion started by its pid that does not answer yet is still coming up.
  static bool isProcessOf(qint64 pid, const QString &program);

signals:
  void raiseRequested();
  void quitRequested();

private:
  void onNewConnection();
  void onReadyRead(QLocalSocket *socket);

  QString m_title;
  QString m_error;
  std::unique_ptr<QLocalServer> m_server;
};
