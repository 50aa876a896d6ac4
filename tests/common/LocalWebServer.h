#pragma once
// A web server on 127.0.0.1 for download tests: Python's http.server, started by the test on a
// free port, serving a site made with ffmpeg the first time a server starts in the process:
//   hls/master.m3u8  an HLS master playlist with two video variants (320x180 and 640x360, video
//                    only, 2 s at 25 fps, H.264) and a separate AAC audio rendition ("aud-main")
//   two.html         a page titled "Two clips" with two <video> tags (clip1.mp4 with a poster,
//                    clip2.mp4; 160x120, 1 s, H.264 and AAC)
//   one.html         a page titled "My:Clip?" with one <video> tag and a JPEG poster (yt-dlp
//                    names its video "My:Clip? (1)")
//   missing.html     not there: answered with 404
#include <QProcess>
#include <QString>
#include <memory>

namespace testsupport {

class LocalWebServer {
public:
  // Makes the site (once per process) and starts the server; check isRunning().
  LocalWebServer();
  ~LocalWebServer(); // stops the server
  LocalWebServer(const LocalWebServer &) = delete;
  LocalWebServer &operator=(const LocalWebServer &) = delete;

  bool isRunning() const { return m_port > 0; }
  int port() const { return m_port; }
  // Why the server did not start (empty when it runs).
  QString error() const { return m_error; }
  // "http://127.0.0.1:<port>/" + path.
  QString url(const QString &path) const;
  QString hlsMaster() const { return url(QStringLiteral("hls/master.m3u8")); }
  QString twoVideoPage() const { return url(QStringLiteral("two.html")); }
  QString oneVideoPage() const { return url(QStringLiteral("one.html")); }
  QString missingPage() const { return url(QStringLiteral("missing.html")); }

  // The folder the site is served from.
  static QString siteFolder();

private:
  std::unique_ptr<QProcess> m_server;
  int m_port = 0;
  QString m_error;
};

} // namespace testsupport
