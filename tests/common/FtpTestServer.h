#pragma once
// A real FTP server for the tests: Debian's pyftpdlib on 127.0.0.1 at a free port, serving a
// temporary folder to one user with a password; started by the constructor, ended with the object.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// The python3 that has Debian's pyftpdlib.
QString pythonWithPyftpdlib();

class FtpTestServer {
public:
  // `uploadBytesPerSecond` > 0 slows uploads down to that rate.
  explicit FtpTestServer(qint64 uploadBytesPerSecond = 0);
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer &) = delete;
  FtpTestServer &operator=(const FtpTestServer &) = delete;

  bool running() const { return m_port > 0; }
  int port() const { return m_port; }
  QString host() const { return QStringLiteral("127.0.0.1"); }
  QString user() const { return QStringLiteral("uploader"); }
  QString password() const { return QStringLiteral("s3cret-Pass"); }
  // The folder the user logs into, as a local path.
  QString root() const { return m_root.path(); }
  QString remoteFile(const QString &relative) const { return m_root.filePath(relative); }

private:
  QTemporaryDir m_root;
  QProcess m_process;
  int m_port = 0;
};

} // namespace testsupport
