/*
 * Generates media samples with the ffmpeg program and hands out their paths, all inside the one
 * temporary folder that dir() creates on first use. The fixture functions hold their path in a
 * function-local static, so a file is built by the first call and shared by later ones. Some build
 * on others, as the cut or turned files do. A failed build yields a null path, which the static
 * then keeps for the rest of the process.
 */
#include "ProbeFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace probefixtures {

QString dir() {
  static QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/vantiro-probe-XXXXXX"));
  return temp.path();
}

bool ffmpeg(const QStringList &args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y"} + args);
  // Two minutes is the limit for a run. The wait also returns false when the program could not be
  // started, so a machine without ffmpeg ends here too.
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  const QByteArray out = p.readAll();
  // The exit code means something only after a normal exit, hence the crash check beside it.
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    qWarning("ffmpeg failed: %s", out.constData());
    return false;
  }
  return true;
}

namespace {

QString make(const QString &name, const QStringList &args) {
  const QString path = dir() + u'/' + name;
  if (QFile::exists(path)) return path;
  // ffmpeg writes under a temporary name, and the rename follows only on success, so a
  // half-written file never passes the exists check above. The mark is a prefix because ffmpeg
  // picks the container from the extension: tmp-song.mp3 still becomes an MP3.
  const QString temp = dir() + QStringLiteral("/tmp-") + name;
  if (!ffmpeg(args + QStringList{temp})) return QString();
  QFile::rename(temp, path);
  return path;
}

QStringList video(double seconds) {
  return {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=160x120:rate=25:duration=%1").arg(seconds)};
}
QStringList sine(int frequency, double seconds) {
  return {"-f", "lavfi", "-i",
          QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds)};
}
const QStringList kX264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

} // namespace

QString multiTrackMkv() {
  static const QString path = [] {
    QFile srt(dir() + QStringLiteral("/cues.srt"));
    if (!srt.open(QIODevice::WriteOnly)) return QString();
    srt.write("1\n00:00:00,200 --> 00:00:01,000\nHello\n\n");
    srt.close();
    // Input order fixes the numbers mapped below: 0 video, 1 the 440 Hz tone, 2 the 660 Hz tone, 3
    // the subtitles.
    QStringList args = video(2) + sine(440, 2) + sine(660, 2) + QStringList{"-i", srt.fileName()};
    args << "-map"
         << "0:v"
         << "-map"
         << "1:a"
         << "-map"
         << "2:a"
         << "-map"
         << "3:s";
    args << kX264 << "-c:a"
         << "aac"
         << "-c:s"
         << "srt";
    args << "-metadata:s:a:0"
         << "language=eng";
    args << "-metadata:s:a:1"
         << "language=jpn";
    // The escape \x01 ends before "t" because that is no hex digit; a letter from a to f there
    // would be read as part of it.
    args << "-metadata:s:s:0" << QStringLiteral("title=Sub\x01ti\ttle\x7f");
    args << "-disposition:a:0"
         << "0"
         << "-disposition:a:1"
         << "default";
    return make(QStringLiteral("multi.mkv"), args);
  }();
  return path;
}

QString audioMp3() {
  static const QString path =
      make(QStringLiteral("song.mp3"), sine(440, 2) + QStringList{"-c:a", "libmp3lame", "-b:a", "64k"});
  return path;
}

QString rotatedMp4() {
  static const QString path = [] {
    // The second pass copies this stream and adds only the rotation, so the stored frames stay
    // 160x120.
    const QString plain =
        make(QStringLiteral("landscape.mp4"),
             QStringList{"-f", "lavfi", "-i",
                         "color=blue:s=160x120:d=1,drawbox=x=0:y=0:w=80:h=60:color=red:t=fill"} +
                 kX264);
    // The muxer's "rotate" tag is counter-clockwise: 270 shows the picture a quarter turn clockwise.
    return make(QStringLiteral("portrait.mp4"),
                QStringList{"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=270"});
  }();
  return path;
}

QString rotatedUprightPng() {
  static const QString path = make(QStringLiteral("upright.png"), {"-i", rotatedMp4(), "-frames:v", "1"});
  return path;
}

QString manyTracksMkv() {
  static const QString path = [] {
    QStringList args = video(1);
    for (int i = 0; i < 11; ++i)
      args << sine(200 + 50 * i, 1);
    // Runs to 11 inclusive, since input 0 is the video and the tones are inputs 1 to 11.
    for (int i = 0; i <= 11; ++i)
      args << "-map" << QStringLiteral("%1").arg(i);
    args << kX264 << "-c:a"
         << "libmp3lame"
         << "-b:a"
         << "32k"
         << "-ac"
         << "1";
    // Audio streams count from 0 here, so a:10 is the eleventh track, stream 11 of the file.
    args << "-metadata:s:a:10"
         << "language=ger";
    return make(QStringLiteral("many.mkv"), args);
  }();
  return path;
}

QString stillMp4() {
  static const QString path =
      make(QStringLiteral("still.mp4"),
           QStringList{"-f", "lavfi", "-i", "color=red:s=64x48:d=0.04", "-frames:v", "1"} + kX264);
  return path;
}

QString truncatedMp4() {
  static const QString path = [] {
    const QString whole = make(QStringLiteral("whole.mp4"), video(1) + kX264);
    QFile in(whole);
    const QString cut = dir() + QStringLiteral("/truncated.mp4");
    QFile out(cut);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return QString();
    // The source must stay longer than 20000 bytes, or the copy would be complete.
    out.write(in.read(20000));
    return cut;
  }();
  return path;
}

QString textFile() {
  static const QString path = [] {
    const QString p = dir() + QStringLiteral("/notes.txt");
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write("hello world\nthis is text\n");
    return p;
  }();
  return path;
}

QString copyAs(const QString &source, const QString &name) {
  const QString path = dir() + u'/' + name;
  // An existing copy is kept, so each name should go with one source.
  if (!QFile::exists(path)) QFile::copy(source, path);
  return path;
}

} // namespace probefixtures
