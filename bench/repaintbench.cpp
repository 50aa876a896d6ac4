// repaintbench [TASKS] [ROUNDS]: how long the GUI thread spends on progress in the main window.
// Builds the main window offscreen with a fresh home folder, fills its list with TASKS rows (copies
// of one probed MPEG-4 clip, default 50), follows them as a running conversion and then, for ROUNDS
// rounds (default 200), feeds every task a progress report, runs the one-second tick and paints the
// list; then 720p preview pictures become row thumbnails (one fresh run each, as a run takes one
// every 5 s); last, the first four tasks are converted for real from the start button while a
// 5 ms timer measures how late the GUI thread serves it. Prints median and worst times in
// milliseconds; exits 2 when a step passes 16 ms.
//   cmake -S . -B build -DVANTIRO_BENCH=ON && ninja -C build repaintbench && build/bin/repaintbench
// Runs from the program folder (build/bin).
#include "app/AddSources.h"
#include "app/Haldorin.h"
#include "controls/KroButton.h"
#include "controls/MYPaintBox.h"
#include "controls/PromptDialogs.h"
#include "convert/MainWindowRun.h"
#include "model/TaskList.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Figures {
  const char *what;
  std::vector<double> ms;
  void print() {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    const auto over = std::count_if(ms.begin(), ms.end(), [](double v) { return v >= 16.0; });
    std::printf("%-34s median %8.3f ms  p99 %8.3f ms  worst %8.3f ms  (%zu samples, %td at 16 ms or more)\n",
                what, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), ms.size(), over);
  }
};

double since(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// CPU time of the calling thread in milliseconds.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Counts the paint events a widget receives, so the timings are known to include painting.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath(".local/share").toUtf8());
  qputenv("XDG_CACHE_HOME", home.filePath(".cache").toUtf8());
  qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  const int taskCount = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
  Fonts::install();
  PromptDialogs::install();
  InstallConversionRun();

  const QString clip = home.filePath("clip.mp4");
  if (QProcess::execute("ffmpeg", {"-v",        "error",
                                   "-f",        "lavfi",
                                   "-i",        "testsrc2=s=1280x720:r=25",
                                   "-f",        "lavfi",
                                   "-i",        "sine=frequency=440",
                                   "-t",        "2",
                                   "-c:v",      "mpeg4",
                                   "-pix_fmt",  "yuv420p",
                                   "-c:a",      "aac",
                                   "-shortest", clip}) != 0) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    return 1;
  }

  THaldorin w;
  if (!w.FormCreate()) {
    std::fprintf(stderr, "the main window could not be created\n");
    return 1;
  }
  w.show();
  bool added = false;
  QObject::connect(w.addSources(), &AddSources::finished, [&] { added = true; });
  w.addSources()->addDropped({clip});
  QElapsedTimer wait;
  wait.start();
  while (!added && wait.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (!added || w.TaskList->count() != 1) {
    std::fprintf(stderr, "the clip was not added\n");
    return 1;
  }
  const TDVDItem sample = *w.TaskList->at(0);
  for (int i = 1; i < taskCount; ++i) {
    auto t = std::make_shared<TDVDItem>(sample);
    t->OUTPUT = QStringLiteral("clip %1").arg(i);
    w.TaskList->append(t);
  }
  QCoreApplication::processEvents();

  // The main window's run control as host; the jobs are followed, not encoded.
  auto *control = dynamic_cast<MainWindowRun *>(w.runControl());
  if (!control) return 1;
  auto run = std::make_unique<ConversionRun>(*w.TaskList, *w.FFEncoder, *control);
  EncodeJobList jobs(size_t(w.TaskList->count()));
  std::vector<PDVDItem> records;
  for (int i = 0; i < w.TaskList->count(); ++i) {
    jobs[size_t(i)].TaskIndex = i;
    records.push_back(w.TaskList->at(i));
  }
  run->follow(jobs, records, control->currentSettings());

  PaintCounter counter;
  w.PaintBox1->installEventFilter(&counter);
  QImage preview(1280, 720, QImage::Format_RGB888);
  preview.fill(QColor(40, 90, 160));
  Figures report{"progress report (handler)", {}};
  Figures tick{"tick + list repaint", {}};
  Figures round{"all reports + tick + repaint", {}};
  Figures firstThumb{"first 720p preview to thumbnail", {}};
  Figures thumb{"later 720p previews to thumbnail", {}};
  const qint64 total = 2000000;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer whole;
    whole.start();
    for (int k = 0; k < int(jobs.size()); ++k) {
      QElapsedTimer t;
      t.start();
      run->onProgress(k, total * (r + 1) / (rounds + 1), total, 25.0);
      report.ms.push_back(since(t));
    }
    QElapsedTimer t;
    t.start();
    run->tick();
    w.PaintBox1->repaint();
    tick.ms.push_back(since(t));
    round.ms.push_back(since(whole));

    QCoreApplication::processEvents();
  }
  const int paints = counter.paints;
  // A run takes a preview picture as a row thumbnail at most every 5 s: a fresh run for each sample.
  for (int r = 0; r < std::min(rounds, 21); ++r) {
    ConversionRun fresh(*w.TaskList, *w.FFEncoder, *control);
    fresh.follow(jobs, records, control->currentSettings());
    QElapsedTimer p;
    p.start();
    fresh.onPreview(r % int(jobs.size()), preview);
    w.PaintBox1->repaint();
    (r == 0 ? firstThumb : thumb).ms.push_back(since(p));
  }
  std::printf("%d tasks, %d rounds, list %dx%d, %d list paints in the rounds\n", taskCount, rounds,
              w.PaintBox1->width(), w.PaintBox1->height(), paints);
  report.print();
  tick.print();
  round.print();
  firstThumb.print();
  thumb.print();
  const double worst = std::max(
      {tick.ms.back(), round.ms.back(), firstThumb.ms.back(), thumb.ms.empty() ? 0.0 : thumb.ms.back()});
  std::printf("worst GUI-thread step %.3f ms: %s the 16 ms budget\n", worst,
              worst < 16.0 ? "within" : "OVER");

  // A real run of the first tasks from the start button: how late a 5 ms timer fires meanwhile.
  run.reset();
  const int liveTasks = std::min(4, w.TaskList->count());
  for (int i = liveTasks; i < w.TaskList->count(); ++i)
    w.TaskList->at(i)->check = false;
  Figures late{"timer lateness during a real run", {}};
  // The GUI thread's own CPU time between two beats: lateness with little of it is the thread
  // waiting for a processor (the encoders' threads), not work done on it.
  Figures busy{"GUI-thread CPU between beats", {}};
  QTimer beat;
  QElapsedTimer between;
  QElapsedTimer live;
  double worstAt = 0, worstLate = 0, cpuBefore = threadCpuMs();
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const double l = std::max(0.0, since(between) - 5.0);
    late.ms.push_back(l);
    const double cpu = threadCpuMs();
    busy.ms.push_back(cpu - cpuBefore);
    cpuBefore = cpu;
    if (l > worstLate) worstLate = l, worstAt = since(live);
    between.restart();
  });
  // One idle second first, for comparison.
  {
    QElapsedTimer idle;
    idle.start();
    const double cpu0 = threadCpuMs();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("idle event loop: %.1f ms GUI-thread CPU in %lld ms\n", threadCpuMs() - cpu0,
                (long long)idle.elapsed());
  }
  w.run_button->click();
  if (!control->run() || !control->run()->running()) {
    std::fprintf(stderr, "the real run did not start\n");
    return 1;
  }
  live.start();
  between.start();
  cpuBefore = threadCpuMs();
  beat.start(5);
  {
    QEventLoop loop; // sleeps between events, as the program's own loop does
    QObject::connect(control->run(), &ConversionRun::runFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    if (control->run()->running()) loop.exec();
  }
  beat.stop();
  std::printf("%d tasks of a 2 s 720p MPEG-4 clip converted in %.1f s (%d finished)\n", liveTasks,
              double(live.elapsed()) / 1000.0, control->run()->succeeded());
  for (const TEncodeJob &j : control->run()->jobs())
    std::printf("  %s: %lld bytes\n", qPrintable(QFileInfo(j.OutputFile).fileName()),
                (long long)QFileInfo(j.OutputFile).size());
  late.print();
  busy.print();
  std::printf("  the worst lateness came %.0f ms after the start\n", worstAt);
  {
    QElapsedTimer idle;
    idle.start();
    const double cpu0 = threadCpuMs();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("idle event loop after the run: %.1f ms GUI-thread CPU in %lld ms\n", threadCpuMs() - cpu0,
                (long long)idle.elapsed());
  }
  return worst < 16.0 && (late.ms.empty() || late.ms.back() < 16.0) ? 0 : 2;
}
