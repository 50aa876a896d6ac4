#pragma once
// Shared pieces of the main-window benchmarks: timing figures and a throw-away home folder.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace bench {

// Samples in milliseconds with their median, 99th percentile and worst.
struct Figures {
  const char *what;
  std::vector<double> ms;
  double median() {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
  }
  // One line; with `budgetMs` above 0 it also counts the samples at or over the budget.
  void print(int labelWidth = 28, double budgetMs = 0) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    std::printf("%-*s median %8.3f ms  p99 %8.3f ms  worst %8.3f ms  (%zu samples", labelWidth, what,
                ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), ms.size());
    if (budgetMs > 0) {
      const auto over = std::count_if(ms.begin(), ms.end(), [=](double v) { return v >= budgetMs; });
      std::printf(", %td at %g ms or more", over, budgetMs);
    }
    std::printf(")\n");
  }
};

inline double since(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// CPU time of the calling thread in milliseconds: work done, apart from waiting for a processor.
inline double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The machine's load averages, to read the figures by.
inline void printLoad() {
  if (FILE *f = std::fopen("/proc/loadavg", "r")) {
    double one = 0, five = 0;
    if (std::fscanf(f, "%lf %lf", &one, &five) == 2)
      std::printf("load average %.2f (1 min) %.2f (5 min) on %ld processors\n", one, five,
                  sysconf(_SC_NPROCESSORS_ONLN));
    std::fclose(f);
  }
}

// Points HOME and the XDG folders into `home`, and Qt at the offscreen platform unless one is set.
inline void useHome(const QTemporaryDir &home) {
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath(".local/share").toUtf8());
  qputenv("XDG_CACHE_HOME", home.filePath(".cache").toUtf8());
  qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// useHome, and sound through SDL's dummy driver unless one is set; false when `home` is not there.
inline bool useHomeQuietly(const QTemporaryDir &home) {
  if (!home.isValid()) return false;
  useHome(home);
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  return true;
}

} // namespace bench
