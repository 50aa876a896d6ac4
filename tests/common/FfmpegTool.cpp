/*
 * Runs the ffmpeg and ffprobe programs as child processes and hands back their files, pixels or
 * JSON. Each run ends in finish(), which sets the time limit and decides what counts as success.
 * makeOnce() builds on ffmpeg() to cache files by name, and both forms of probeMedia() share
 * startProbe() and probeReport(), split so that several probes can be started before the first is
 * waited for.
 */
#include "FfmpegTool.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <memory>

namespace testsupport {

namespace {
// Long enough for any fixture on a loaded machine; a hung program still ends the wait.
constexpr int kLimitMs = 120000;

// Success means a normal exit with code 0. A program that could not be started fails the first
// wait as well and comes out as false. Output that arrives during the wait is buffered in `p`, so
// callers read it afterwards.
bool finish(QProcess &p) {
  if (p.waitForFinished(kLimitMs)) return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  p.kill();
  p.waitForFinished();
  return false;
}

void startProbe(QProcess &p, const QString &file) {
  p.start(QStringLiteral("ffprobe"), {"-v", "error", "-of", "json", "-show_streams", "-show_format", file});
}

// Output that is not valid JSON gives an empty object too, just like a failed run.
QJsonObject probeReport(QProcess &p) {
  if (!finish(p)) return {};
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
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
  // Only the name is checked: other `args` under a name already in the folder return the old file.
  if (QFile::exists(path)) return path;
  // The prefix goes in front so that the extension survives, from which ffmpeg picks the container
  // when `args` name none.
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

QByteArray rawFrames(const QString &file, const QString &pixelFormat, int frames, const QString &filter) {
  QStringList args{"-i", file};
  if (frames > 0) args << "-frames:v" << QString::number(frames);
  if (!filter.isEmpty()) args << "-vf" << filter;
  args << "-f"
       << "rawvideo"
       << "-pix_fmt" << pixelFormat << "-";
  // The channels stay separate here, unlike in ffmpeg(): standard output carries the pixels, and
  // messages mixed into it would corrupt them. A 160 x 120 frame takes 19200 bytes in "gray" and
  // 57600 in "rgb24".
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), ffmpegArguments(args));
  if (!finish(p)) return {};
  return p.readAllStandardOutput();
}

QByteArray greyFrames(const QString &file, int frames) {
  return rawFrames(file, QStringLiteral("gray"), frames);
}

QJsonObject probeMedia(const QString &file) {
  QProcess p;
  startProbe(p, file);
  return probeReport(p);
}

std::vector<QJsonObject> probeMedia(const QStringList &files) {
  std::vector<QJsonObject> reports;
  // With 4 threads, 10 files are probed in batches of 4, 4 and 2.
  const qsizetype batch = std::max(2, QThread::idealThreadCount());
  for (qsizetype first = 0; first < files.size(); first += batch) {
    std::vector<std::unique_ptr<QProcess>> probes;
    for (qsizetype i = first; i < std::min(files.size(), first + batch); ++i) {
      probes.push_back(std::make_unique<QProcess>());
      startProbe(*probes.back(), files[i]);
    }
    // Waiting in starting order keeps report i matched to file i, whichever probe ends first. A
    // failed probe still adds its empty object, so later reports do not shift.
    for (const auto &p : probes)
      reports.push_back(probeReport(*p));
  }
  return reports;
}

} // namespace testsupport
