// startupbench [RUNS]: the CPU time the program spends from its start to its first pixel.
// Starts the program's own start-up (the entry point's steps, then Startup::run) RUNS times
// (default 7) as child processes, offscreen, in one throw-away home folder: the first start makes
// the data folder, the later ones find it. Each child stops at the first paint event any window
// gets and reports the process's CPU time (user and system, from exec), the wall time and how many
// pictures were decoded. Prints the first start and the median of the later ones.
//   cmake -S . -B build -DVANTIRO_BENCH=ON && ninja -C build startupbench && build/bin/startupbench
// Runs from the program folder (build/bin).
#include "controls/PromptDialogs.h"
#include "main/Startup.h"
#include "platform/Fonts.h"
#include "platform/PictureCache.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

const char *const ChildVariable = "VANTIRO_STARTUPBENCH_CHILD";

double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Ends the process at the first paint, with one report line on stdout.
struct FirstPaint : QObject {
  QElapsedTimer wall;
  bool eventFilter(QObject *receiver, QEvent *e) override {
    if (e->type() == QEvent::Paint) {
      std::printf("%.1f %.1f %d %s\n", processCpuMs(), bench::since(wall),
                  PictureCache::shared().decodeCount(), receiver->metaObject()->className());
      std::fflush(stdout);
      _exit(0);
    }
    return false;
  }
};

int child(int argc, char **argv) {
  FirstPaint first;
  first.wall.start();
  QApplication app(argc, argv);
  app.installEventFilter(&first);
  Fonts::install();
  PromptDialogs::install();
  Startup::run();
  std::fprintf(stderr, "the program ended without painting\n");
  return 1;
}

struct Sample {
  double cpuMs = 0, wallMs = 0;
  int decodes = 0;
  QString painted;
};

bool runChild(const QString &program, Sample &s) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, {});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return false;
  const QStringList f = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().split(u' ');
  if (f.size() < 4) return false;
  s = {f[0].toDouble(), f[1].toDouble(), f[2].toInt(), f[3]};
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (!qEnvironmentVariableIsEmpty(ChildVariable)) return child(argc, argv);
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(2, atoi(argv[1])) : 7;
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  bench::useHome(home);
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  std::vector<Sample> samples;
  for (int i = 0; i < runs; ++i) {
    Sample s;
    if (!runChild(QCoreApplication::applicationFilePath(), s)) {
      std::fprintf(stderr, "start %d did not reach its first paint\n", i + 1);
      return 1;
    }
    std::printf("start %d: %.1f ms CPU, %.1f ms wall, %d pictures decoded, first paint to %s\n", i + 1,
                s.cpuMs, s.wallMs, s.decodes, qPrintable(s.painted));
    samples.push_back(s);
  }
  std::vector<double> cpu, wall;
  for (size_t i = 1; i < samples.size(); ++i) {
    cpu.push_back(samples[i].cpuMs);
    wall.push_back(samples[i].wallMs);
  }
  std::sort(cpu.begin(), cpu.end());
  std::sort(wall.begin(), wall.end());
  std::printf("first start: %.1f ms CPU to the first pixel\n", samples[0].cpuMs);
  std::printf("later starts: median %.1f ms CPU (best %.1f), median %.1f ms wall to the first pixel\n",
              cpu[cpu.size() / 2], cpu.front(), wall[wall.size() / 2]);
  return 0;
}
