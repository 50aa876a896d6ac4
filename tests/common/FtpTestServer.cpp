#include "FtpTestServer.h"

#include "TestSupport.h"

#include <QFileInfo>

namespace testsupport {

QString pythonWithPyftpdlib() {
  // Debian's own interpreter, which the python3-pyftpdlib package installs into; another python3
  // earlier on the path may not see it.
  const QString system = QStringLiteral("/usr/bin/python3");
  return QFileInfo(system).isExecutable() ? system : QStringLiteral("python3");
}

FtpTestServer::FtpTestServer(qint64 uploadBytesPerSecond) {
  QStringList args{sourcePath(QStringLiteral("tests/common/ftp_server.py")), m_root.path(), user(),
                   password()};
  if (uploadBytesPerSecond > 0) args << QString::number(uploadBytesPerSecond);
  m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_process.start(pythonWithPyftpdlib(), args);
  if (!m_process.waitForStarted(10000)) return;
  // The first line is the port it listens on.
  while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
    m_process.waitForReadyRead(200);
  m_port = m_process.readLine().trimmed().toInt();
}

FtpTestServer::~FtpTestServer() {
  if (m_process.state() == QProcess::NotRunning) return;
  m_process.kill();
  m_process.waitForFinished(5000);
}

} // namespace testsupport
