// ftpbench: uploads one 200 MB file to a local FTP server (pyftpdlib on 127.0.0.1, started here)
// with FtpSession and with the curl program's `curl -T`, several rounds each, and prints the medians
// and their ratio. Usage: ftpbench [megabytes] [rounds]
#include "BenchSupport.h"
#include "platform/FtpSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Both clients send the same generated file to one server process, whose root is a folder in a
// temporary directory, so the results can be checked directly on disk. The server must have
// announced its port before the first round, since both clients need it. In each round FtpSession
// goes first and curl second, and any failed step ends the program with exit code 1. The two
// constants are the login given to the server and to both clients.
const QString User = QStringLiteral("bench");
const QString Password = QStringLiteral("bench-pass");
} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
  const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
  QTemporaryDir work;
  const QString root = work.filePath("root");
  QDir().mkpath(root);
  const QString file = work.filePath("upload.bin");
  {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return 1;
    // One block of 1 MiB is reused, so memory use does not grow with the file's size.
    QByteArray block(1 << 20, '\0');
    for (qint64 m = 0; m < megabytes; ++m) {
      // Changes one byte in 64, so that blocks differ cheaply: in block 1, offset 128 becomes 1 *
      // 7 + 128 / 64 = 9.
      for (int i = 0; i < block.size(); i += 64)
        block[i] = char(m * 7 + i / 64);
      out.write(block);
    }
  }
  QProcess server;
  // Errors go to the console, while standard output stays readable here for the port.
  server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Debian's interpreter, which has python3-pyftpdlib.
  server.start(QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                     : QStringLiteral("python3"),
               {QStringLiteral(VANTIRO_SOURCE_DIR "/tests/common/ftp_server.py"), root, User, Password});
  // Waits up to 10 s for the server's first output, whose first line is read as the port number.
  if (!server.waitForStarted() || !server.waitForReadyRead(10000)) return 1;
  const int port = server.readLine().trimmed().toInt();
  std::printf("pyftpdlib on 127.0.0.1:%d, %lld MB, %d rounds\n", port, megabytes, rounds);

  bench::Figures ours{"FtpSession (connect + upload)", {}};
  bench::Figures curl{"curl -T", {}};
  for (int r = 0; r < rounds; ++r) {
    // Without the old uploads, the size check below cannot pass on a file left by an earlier
    // round.
    QFile::remove(root + "/ours.bin");
    QFile::remove(root + "/curl.bin");
    QElapsedTimer t;
    // Started before the session exists, so connecting and logging in count, as they do for curl
    // along with its process start.
    t.start();
    FtpSession session;
    FtpAccount account{QStringLiteral("127.0.0.1"), QString::number(port), User, Password, false};
    if (!session.connect(account) || !session.upload(file, QStringLiteral("ours.bin"))) {
      std::printf("upload failed: %s\n", qPrintable(session.lastError()));
      return 1;
    }
    ours.ms.push_back(bench::since(t));
    t.restart();
    const int rc =
        QProcess::execute(QStringLiteral("curl"),
                          {QStringLiteral("-sS"), QStringLiteral("-T"), file, QStringLiteral("--user"),
                           User + u':' + Password, QStringLiteral("ftp://127.0.0.1:%1/curl.bin").arg(port)});
    curl.ms.push_back(bench::since(t));
    if (rc != 0) return 1;
    // Compares sizes only, and only for our upload; curl is judged by its exit code.
    if (QFileInfo(root + "/ours.bin").size() != QFileInfo(file).size()) return 1;
  }
  ours.print(32);
  curl.print(32);
  // Below 1 means FtpSession was faster: medians of 400 and 500 ms give 0.800.
  std::printf("ratio (ours / curl -T): %.3f\n", ours.median() / curl.median());
  // The server is stopped and waited for before the temporary folder it serves is removed on
  // return.
  server.kill();
  server.waitForFinished();
  return 0;
}
