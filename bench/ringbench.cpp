// Saves a 40 s iPhone ringtone (from 10 s on) out of a long MP3 through the ringtone saver, and the
// same with the ffmpeg program given the saver's own option text; compares the wall times.
//   ringbench [-r repeats] [source.mp3]
// Without a source a 5-minute stereo MP3 is generated first. Each side runs `repeats` times
// (default 5), alternating; the median wall time of each counts.
#include "core/RingtoneSaving.h"
#include "media/OptionText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool runFfmpeg(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y"} + args);
  if (!p.waitForFinished(-1) || p.exitCode() != 0) {
    std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
    return false;
  }
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  int repeats = 5;
  if (args.size() >= 2 && args[0] == u"-r") {
    repeats = std::max(1, args[1].toInt());
    args = args.mid(2);
  }
  QTemporaryDir work;
  QString source = args.value(0);
  if (source.isEmpty()) {
    source = work.filePath(QStringLiteral("song.mp3"));
    if (!runFfmpeg(
            {"-f", "lavfi", "-i",
             "aevalsrc=0.3*sin(2*PI*440*t)+0.1*random(0)|0.3*sin(2*PI*660*t)+0.1*random(1):s=44100:d=300",
             "-c:a", "libmp3lame", "-b:a", "192k", source}))
      return 1;
  }

  RingtoneSection section;
  section.sourceFile = source;
  section.iPhoneMode = true;
  section.sectionStart = 10'000'000;
  section.sectionEnd = 290'000'000;
  const QString options = RingtoneOptionText(section, QStringLiteral("x.m4a"), HasLibfaac());
  std::printf("source %s\noption text: %s\n", qPrintable(source), qPrintable(options));

  std::vector<double> oursMs, theirsMs;
  for (int i = 0; i < repeats; ++i) {
    const QString chosen = work.filePath(QStringLiteral("ours.m4r"));
    QFile::remove(chosen);
    RingtoneSaver saver;
    QEventLoop loop;
    QString savedFile;
    QObject::connect(&saver, &RingtoneSaver::saved, [&](const QString &f) { savedFile = f; });
    QObject::connect(&saver, &RingtoneSaver::ended, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    if (!saver.save(section, chosen, 1)) return 1;
    loop.exec();
    oursMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (savedFile != chosen) {
      std::fprintf(stderr, "the save failed\n");
      return 1;
    }

    timer.restart();
    if (!runFfmpeg(QStringList{"-i", source} + media::tokenizeOptions(options) +
                   QStringList{work.filePath(QStringLiteral("theirs.m4a"))}))
      return 1;
    theirsMs.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  const double ours = median(oursMs), theirs = median(theirsMs);
  std::printf("ours   median %8.1f ms (%d runs)\nffmpeg median %8.1f ms\nratio %.3f (target at most 1.1)\n",
              ours, repeats, theirs, ours / theirs);
  return 0;
}
