/*
 * Makes a small site of clips, playlists and pages, and serves it through a Python child process.
 * The site belongs to the process and is shared by all servers, while each LocalWebServer object
 * owns its own child and port. The constructor makes the site if needed, starts the child and
 * blocks until the port is read from its output. m_port stays 0 on each path that fails, with the
 * reason in m_error.
 */
#include "LocalWebServer.h"

#include "FfmpegTool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace testsupport {

namespace {

// write() returns -1 on an error, so an empty text, with 0 bytes written, still counts as success.
bool writeText(const QString &path, const QString &text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(text.toUtf8()) >= 0;
}

// One HLS media playlist of one-second MPEG-TS segments: `name`.m3u8 and `name`_N.ts.
bool hlsStream(const QString &folder, const QString &name, const QStringList &input,
               const QStringList &codec) {
  // ffmpeg applies options to the file that follows them, so the input comes first, then the codec
  // and playlist options, then the playlist path.
  return ffmpeg(input + codec +
                QStringList{"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                            "-hls_segment_filename", folder + u'/' + name + QStringLiteral("_%d.ts"),
                            folder + u'/' + name + ".m3u8"});
}

// Stops at the first step that fails. The names written into the playlist and pages must match the
// files made here, since they are relative links.
bool makeSite(const QString &site) {
  const QString hls = site + QStringLiteral("/hls");
  if (!QDir().mkpath(hls)) return false;
  // Segments can only be cut at keyframes. One every 25 frames, at 25 fps, allows the one-second
  // segments that hlsStream() asks for. The variants carry no sound because the master playlist
  // offers it as a separate rendition.
  const QStringList video = x264Fast() + QStringList{"-g", "25", "-an"};
  if (!hlsStream(hls, "v180", testPattern(2, 320, 180), video)) return false;
  if (!hlsStream(hls, "v360", testPattern(2, 640, 360), video)) return false;
  if (!hlsStream(hls, "audio", sineTone(440, 2), {"-c:a", "aac", "-b:a", "64k", "-vn"})) return false;
  const QString master = QStringLiteral(
      "#EXTM3U\n#EXT-X-VERSION:3\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"main\",DEFAULT=YES,AUTOSELECT=YES,URI=\"audio.m3u8\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=320x180,CODECS=\"avc1.42c00d,mp4a.40.2\",AUDIO=\"aud\"\n"
      "v180.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.42c01e,mp4a.40.2\",AUDIO=\"aud\"\n"
      "v360.m3u8\n");
  if (!writeText(hls + QStringLiteral("/master.m3u8"), master)) return false;

  const QStringList clip = x264Fast() + QStringList{"-c:a", "aac", "-shortest"};
  for (const char *name : {"clip1.mp4", "clip2.mp4"})
    if (makeOnce(site, QString::fromLatin1(name), testPattern(1) + sineTone(660, 1) + clip).isEmpty())
      return false;
  if (makeOnce(site, "poster.jpg", testPattern(0.04, 130, 100) + QStringList{"-frames:v", "1"}).isEmpty())
    return false;
  // %1 is the title and %2 the body; the two-argument arg() calls below fill both in one pass.
  const QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                                      "</head>\n<body>\n%2</body></html>\n");
  if (!writeText(site + QStringLiteral("/two.html"),
                 page.arg("Two clips", "<video controls src=\"clip1.mp4\" poster=\"poster.jpg\"></video>\n"
                                       "<video controls src=\"clip2.mp4\"></video>\n")))
    return false;
  return writeText(
      site + QStringLiteral("/one.html"),
      page.arg("My:Clip?", "<video controls src=\"clip1.mp4\" poster=\"poster.jpg\"></video>\n"));
}

// Created on first use and removed, with the site in it, when the process exits normally.
QTemporaryDir &siteDir() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vantiro-web-XXXXXX"));
  return dir;
}

} // namespace

QString LocalWebServer::siteFolder() { return siteDir().path(); }

LocalWebServer::LocalWebServer() {
  // Runs once per process and keeps its result, so after a failure later servers report the same
  // error without trying again.
  static const bool made = siteDir().isValid() && makeSite(siteDir().path());
  if (!made) {
    m_error = QStringLiteral("the site could not be made");
    return;
  }
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (python.isEmpty()) {
    m_error = QStringLiteral("python3 is not installed");
    return;
  }
  m_server = std::make_unique<QProcess>();
  m_server->setProcessChannelMode(QProcess::MergedChannels);
  // Port 0: the system picks a free one, which the server's first line names.
  m_server->start(python,
                  {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", siteFolder()});
  static const QRegularExpression served(QStringLiteral("port (\\d+)"));
  QByteArray said;
  const QDeadlineTimer deadline(20000);
  // Ends when the port is found, after 20 seconds, or as soon as the child exits. Lines without a
  // port are collected in `said`, so that the error can show what Python printed.
  while (!deadline.hasExpired() && m_server->state() != QProcess::NotRunning) {
    if (!m_server->canReadLine() && !m_server->waitForReadyRead(int(deadline.remainingTime()))) continue;
    said += m_server->readLine();
    const QRegularExpressionMatch m = served.match(QString::fromUtf8(said));
    if (m.hasMatch()) {
      m_port = m.captured(1).toInt();
      break;
    }
  }
  if (m_port == 0) m_error = QStringLiteral("the server did not start: ") + QString::fromUtf8(said);
  // The server's request log is read and dropped as it comes.
  QObject::connect(m_server.get(), &QProcess::readyRead, m_server.get(),
                   [p = m_server.get()] { p->readAll(); });
}

// There is no child when the constructor gave up before starting one.
LocalWebServer::~LocalWebServer() {
  if (!m_server) return;
  m_server->kill();
  m_server->waitForFinished(5000);
}

// `path` goes without a leading slash. It is appended after arg() has run, so percent escapes such
// as %20 in it are left alone.
QString LocalWebServer::url(const QString &path) const {
  return QStringLiteral("http://127.0.0.1:%1/").arg(m_port) + path;
}

} // namespace testsupport
