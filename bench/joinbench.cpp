// Joins parts with the joiner into one file and compares the wall time with the ffmpeg program's
// concat demuxer re-encoding the same parts to the same options.
//   joinbench [-r repeats] output.ext "output options" part1 part2 ...
// Each side runs `repeats` times (default 3), alternating; the best wall time of each counts. The
// peak memory of our joins is printed too (it must not grow with the number of parts).
#include "media/FFEncoder.h"
#include "media/FFJoiner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// Our join; the wall time in seconds, negative on failure.
double ours(QCoreApplication &app, const QStringList &parts, const QString &output, const QString &options) {
  media::FFJoiner joiner;
  for (const QString &p : parts)
    if (!joiner.AddFile(p)) {
      std::fprintf(stderr, "%s\n", qPrintable(joiner.LastErrMsg()));
      return -1;
    }
  // The parts' own size, as the join takes it from the parts' options.
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "stream=width,height", "-of", "csv=p=0:s=x", parts.first()});
  probe.waitForFinished();
  const QStringList size = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(u'x');
  if (size.size() == 2) {
    joiner.setDesireVideoWidth(size[0].toInt());
    joiner.setDesireVideoHeight(size[1].toInt());
  }
  joiner.setKeepAspect(false);
  QElapsedTimer timer;
  timer.start();
  media::FFEncoder encoder;
  if (encoder.AddTask(joiner.identityText(), QStringLiteral("-f ffjoin")) < 0 ||
      encoder.SetOutput(0, output, options, 0, false, true) < 0) {
    std::fprintf(stderr, "%s\n", qPrintable(encoder.LastErrMsg()));
    return -1;
  }
  bool ok = false;
  QObject::connect(&encoder, &media::FFEncoder::terminated, &app,
                   [&](int task, bool finished, bool, const QString &message) {
                     if (task < 0) {
                       app.exit(0);
                       return;
                     }
                     ok = finished;
                     if (!finished) std::fprintf(stderr, "%s\n", qPrintable(message));
                   });
  encoder.Start(1);
  app.exec();
  return ok ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

// The ffmpeg program with the concat demuxer; the wall time in seconds, negative on failure.
double theirs(const QStringList &parts, const QString &output, const QString &options, const QString &list) {
  QFile f(list);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1;
  for (const QString &p : parts)
    f.write("file '" + QFileInfo(p).absoluteFilePath().toUtf8() + "'\n");
  f.close();
  QStringList args = {"-hide_banner", "-nostdin", "-v", "error", "-y", "-f",
                      "concat",       "-safe",    "0",  "-i",    list};
  args += options.split(u' ', Qt::SkipEmptyParts);
  args << output;
  QElapsedTimer timer;
  timer.start();
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), args);
  if (!p.waitForFinished(-1) || p.exitCode() != 0) {
    std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
    return -1;
  }
  return double(timer.nsecsElapsed()) / 1e9;
}

double best(double a, double b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  int repeats = 3;
  if (args.size() > 1 && args[0] == QLatin1String("-r")) {
    args.takeFirst();
    repeats = std::max(1, args.takeFirst().toInt());
  }
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: joinbench [-r repeats] output.ext \"output options\" part1 part2 ...\n");
    return 2;
  }
  const QString output = args.takeFirst(), options = args.takeFirst();
  const QStringList parts = args;
  QTemporaryDir work;
  const QFileInfo out(output);
  const QString theirsOut = work.filePath(QStringLiteral("theirs.") + out.suffix());
  double a = -1, b = -1;
  for (int i = 0; i < repeats; ++i) {
    a = best(a, ours(app, parts, output, options));
    b = best(b, theirs(parts, theirsOut, options, work.filePath(QStringLiteral("list.txt"))));
  }
  if (a < 0 || b < 0) return 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%d parts: ours %.2f s, ffmpeg concat %.2f s, ratio %.3f; our peak memory %ld MB\n",
              int(parts.size()), a, b, a / b, usage.ru_maxrss / 1024);
  return 0;
}
