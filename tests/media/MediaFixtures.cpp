// Small media files made at test time with the ffmpeg program.
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace fixtures {

QString dir() {
  static QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/vantiro-media-XXXXXX"));
  return temp.path();
}

bool ffmpeg(const QStringList &args, QString *output) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y"} + args);
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  if (output) *output = QString::fromUtf8(p.readAll());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray ffprobeJson(const QString &file) {
  QProcess p;
  p.start(QStringLiteral("ffprobe"),
          {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", "-count_frames", file});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

namespace {
QString make(const QString &name, const QStringList &args) {
  const QString path = dir() + u'/' + name;
  if (QFile::exists(path)) return path;
  const QString temp = dir() + QStringLiteral("/tmp-") + name;
  QString out;
  if (!ffmpeg(args + QStringList{temp}, &out)) {
    qWarning("fixture %s failed: %s", qPrintable(name), qPrintable(out));
    return QString();
  }
  QFile::rename(temp, path);
  return path;
}

const QStringList kVideo{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2"};
const QStringList kSine{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"};
} // namespace

QString clipMp4() {
  static const QString path =
      make(QStringLiteral("clip.mp4"), kVideo + kSine +
                                           QStringList{"-ac", "2", "-c:v", "libx264", "-preset", "ultrafast",
                                                       "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k"});
  return path;
}

QString multiTrackMkv() {
  static const QString path = [] {
    const QString srt =
        writeFile(QStringLiteral("subs.srt"), "1\n00:00:00,200 --> 00:00:01,000\nこんにちは\n\n"
                                              "2\n00:00:01,200 --> 00:00:01,800\nSecond\n\n");
    return make(QStringLiteral("multi.mkv"),
                kVideo + kSine +
                    QStringList{"-f",
                                "lavfi",
                                "-i",
                                "sine=frequency=880:sample_rate=48000:duration=2",
                                "-i",
                                srt,
                                "-map",
                                "0:v",
                                "-map",
                                "1:a",
                                "-map",
                                "2:a",
                                "-map",
                                "3:s",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-c:a",
                                "aac",
                                "-b:a",
                                "64k",
                                "-c:s",
                                "srt",
                                "-metadata:s:a:0",
                                "language=eng",
                                "-metadata:s:a:0",
                                "title=Commentary",
                                "-metadata:s:a:1",
                                "language=jpn",
                                "-metadata:s:s:0",
                                "language=jpn",
                                "-metadata:s:s:0",
                                "title=Japanese",
                                "-disposition:a:0",
                                "0",
                                "-disposition:a:1",
                                "default"});
  }();
  return path;
}

QString rotatedMp4() {
  static const QString path = [] {
    const QString plain = make(QStringLiteral("plain-for-rotation.mp4"),
                               QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=25:duration=1",
                                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    // The muxer's "rotate" tag is counter-clockwise in its matrix: 270 gives a quarter turn clockwise.
    return make(QStringLiteral("rotated.mp4"),
                QStringList{"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=270"});
  }();
  return path;
}

QString audioMp3() {
  static const QString path =
      make(QStringLiteral("audio.mp3"), kSine + QStringList{"-ac", "2", "-c:a", "libmp3lame", "-b:a", "96k"});
  return path;
}

QString writeFile(const QString &name, const QByteArray &bytes) {
  const QString path = dir() + u'/' + name;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
  f.write(bytes);
  return path;
}

} // namespace fixtures
