#include "FfmpegTool.h"

#include <QFile>
#include <QProcess>

namespace testsupport {

namespace {
// Long enough for any fixture on a loaded machine; a hung program still ends the wait.
constexpr int kLimitMs = 120000;

bool finish(QProcess &p) {
  if (p.waitForFinished(kLimitMs)) return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  p.kill();
  p.waitForFinished();
  return false;
}
} // namespace

QStringList ffmpegArguments(const QStringList &args) {
  return QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y"} + args;
}

bool ffmpeg(const QStringList &args, QString *output) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("ffmpeg"), ffmpegArguments(args));
  const bool ok = finish(p);
  const QString said = QString::fromUtf8(p.readAll());
  if (!ok) qWarning("ffmpeg %s failed: %s", qPrintable(args.join(' ')), qPrintable(said));
  if (output) *output = said;
  return ok;
}

QString makeOnce(const QString &folder, const QString &name, const QStringList &args) {
  const QString path = folder + u'/' + name;
  if (QFile::exists(path)) return path;
  const QString temp = folder + QStringLiteral("/tmp-") + name;
  if (!ffmpeg(args + QStringList{temp})) return QString();
  QFile::rename(temp, path);
  return path;
}

QStringList testPattern(double seconds, int width, int height) {
  return {"-f", "lavfi", "-i",
          QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3").arg(width).arg(height).arg(seconds)};
}

QStringList sineTone(int frequency, double seconds) {
  return {"-f", "lavfi", "-i",
          QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds)};
}

QStringList x264Fast() { return {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}; }

QByteArray greyFrames(const QString &file, int frames) {
  QStringList args{"-i", file};
  if (frames > 0) args << "-frames:v" << QString::number(frames);
  args << "-f"
       << "rawvideo"
       << "-pix_fmt"
       << "gray"
       << "-";
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), ffmpegArguments(args));
  if (!finish(p)) return {};
  return p.readAllStandardOutput();
}

} // namespace testsupport
