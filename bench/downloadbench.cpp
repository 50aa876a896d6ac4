// downloadbench [DOWNLOADS] [LINES]: how long the GUI thread spends on running downloads.
// Builds the main window offscreen with a fresh home folder. First, for 2000 progress lines, one line
// is read into a download row and the list is repainted, as a published line is shown. Then DOWNLOADS
// downloads (default 20) run at once through the main window's downloads, each with a stand-in
// downloader that prints LINES progress lines (default 400) a millisecond apart and then hands over a
// probed clip, which becomes a task; every event the GUI thread handles meanwhile is timed (wall
// and thread CPU time, which tells work from waiting for a processor on a loaded machine), the task
// list's paints apart, with how many paints left rows for the next one, and the slowest events by
// kind. The first paint of the list, a second after the window is shown, is timed too.
// Prints median, 99th percentile and worst times in milliseconds with the number of events at
// 16 ms or more; exits 2 when a line and its repaint pass 2 ms or a GUI event passes 16 ms.
//   cmake -S . -B build -DVANTIRO_BENCH=ON && ninja -C build downloadbench && build/bin/downloadbench
#include "controls/PaintBox.h"
#include "controls/PromptDialogs.h"
#include "core/DownloadProgress.h"
#include "core/DownloadThread.h"
#include "model/TaskList.h"
#include "platform/Fonts.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/tasklist/TaskListCanvas.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::since;
using bench::threadCpuMs;

// Times every event the GUI thread delivers: its receiver (null when the event deleted it), type,
// wall and thread CPU milliseconds.
class TimingApp : public QApplication {
public:
  using QApplication::QApplication;
  std::function<void(QObject *, int, double, double)> observe; // every event, nested ones too
  // The longest event delivered inside the outermost one under way (a widget painted inside the
  // window's update), as "class name type".
  QString longestInner;
  bool notify(QObject *receiver, QEvent *e) override {
    // Other threads deliver events too (a download thread's objects send theirs): only the GUI
    // thread's are timed, and the figures are touched by that thread alone.
    if (!observe || QThread::currentThread() != thread()) return QApplication::notify(receiver, e);
    const int type = e->type();
    const QPointer<QObject> alive(receiver);
    const double cpu = threadCpuMs();
    QElapsedTimer t;
    t.start();
    if (m_depth == 0) {
      longestInner.clear();
      m_longestInnerMs = 0;
    }
    ++m_depth;
    const bool r = QApplication::notify(receiver, e);
    --m_depth;
    const double ms = since(t);
    observe(alive.data(), type, ms, threadCpuMs() - cpu);
    if (m_depth == 1 && ms > m_longestInnerMs) {
      m_longestInnerMs = ms;
      longestInner =
          alive ? QStringLiteral("%1 %2 %3 (%4 ms)")
                      .arg(QString::fromLatin1(alive->metaObject()->className()), alive->objectName())
                      .arg(type)
                      .arg(ms, 0, 'f', 3)
                : QString();
    }
    return r;
  }

  bool nested() const { return m_depth > 0; } // within observe: the event was inside another

private:
  int m_depth = 0;
  double m_longestInnerMs = 0;
};

// One slow event: what it went to and how long it took.
struct SlowEvent {
  QString receiver, inner;
  int type = 0;
  double wall = 0, cpu = 0;
};

// The downloader's stand-in: the destination, LINES progress lines a millisecond apart, the file.
bool writeDownloader(const QString &programFolder, const QString &clip, int lines) {
  QDir(programFolder).mkpath(QStringLiteral("Data"));
  const QString dl = programFolder + QStringLiteral("/Data/dl");
  QFile f(dl);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QString script =
      QStringLiteral("#!/usr/bin/env python3\n"
                     "import shutil, sys, time\n"
                     "out = sys.argv[sys.argv.index('-o') + 1]\n"
                     "print('[download] Destination: ' + out, flush=True)\n"
                     "n = @LINES@\n"
                     "for i in range(n):\n"
                     "    p = 100.0 * (i + 1) / n\n"
                     "    print('[download] %5.1f%% of ~  48.50MiB at  12.25MiB/s ETA 00:%02d'"
                     " % (p, (n - i) // 100), flush=True)\n"
                     "    time.sleep(0.001)\n"
                     "shutil.copyfile('@CLIP@', out)\n")
          .replace(QStringLiteral("@LINES@"), QString::number(lines))
          .replace(QStringLiteral("@CLIP@"), clip);
  f.write(script.toUtf8());
  f.close();
  return QFile::setPermissions(dl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

PDVDItem placeholder(int i) {
  auto t = std::make_shared<TDVDItem>();
  t->isDown = true;
  t->outname = QStringLiteral("Download %1").arg(i);
  t->S_EXT = QStringLiteral("mp4");
  t->Audio_Volume = -1;
  t->SourcePage = QStringLiteral("http://127.0.0.1:9/page%1.html").arg(i);
  return t;
}

} // namespace

int main(int argc, char **argv) {
  const int downloads = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  const int lines = argc > 2 ? std::max(1, atoi(argv[2])) : 400;
  QTemporaryDir home;
  if (!bench::useHomeQuietly(home)) return 1;
  const QString clip = home.filePath(QStringLiteral("clip.mp4"));
  if (QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25", "-f",
                                   "lavfi", "-i", "sine=frequency=440", "-t", "2", "-c:v", "mpeg4", "-c:a",
                                   "aac", "-shortest", clip}) != 0) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    return 1;
  }
  TimingApp app(argc, argv);
  Fonts::install();
  PromptDialogs::install();
  const QString programFolder = home.filePath(QStringLiteral("program"));
  if (!writeDownloader(programFolder, clip, lines)) return 1;

  THaldorin w;
  if (!w.FormCreate()) {
    std::fprintf(stderr, "the main window could not be created\n");
    return 1;
  }
  w.show();
  bench::printLoad();
  // The window's first second, before anyone could start a download: the window readies its list.
  {
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // One progress line read into a row and the list repainted, on a list of download rows. The first
  // paints of the list use its fonts and pictures for the first time.
  double firstWall = -1, firstCpu = 0;
  int firstRows = 0, firstTexts = 0;
  app.observe = [&](QObject *receiver, int type, double ms, double cpu) {
    if (firstWall >= 0 || receiver != w.PaintBox1 || type != QEvent::Paint) return;
    firstWall = ms;
    firstCpu = cpu;
    firstRows = w.listCanvas().lastPaintWork().rowsComposed;
    firstTexts = w.listCanvas().lastPaintWork().textLayouts;
  };
  for (int i = 0; i < downloads; ++i)
    w.TaskList->append(placeholder(i));
  w.repaintList();
  for (int i = 0; i < 10 && (firstWall < 0 || !w.listCanvas().deferred().isEmpty()); ++i)
    QCoreApplication::processEvents();
  app.observe = nullptr;
  std::printf("first list paint: %.3f ms (%.3f ms CPU), %d rows composed, %d texts laid out\n", firstWall,
              firstCpu, firstRows, firstTexts);
  w.PaintBox1->repaint();
  bench::Figures lineRepaint{"line read + list repaint", {}};
  const PDVDItem row = w.TaskList->at(0);
  for (int i = 0; i < 2000; ++i) {
    const QString line = QStringLiteral("[download] %1% of ~  48.50MiB at  12.25MiB/s ETA 00:12")
                             .arg(i % 1000 / 10.0, 5, 'f', 1);
    QElapsedTimer t;
    t.start();
    const auto reading = DownloadProgress::readProgressLine(line, DownloadProgress::ordinaryStage());
    if (reading) {
      row->download_progress = reading->progress;
      row->download_string = reading->text;
      row->TimeString = reading->timeText;
    }
    w.repaintList();
    w.PaintBox1->repaint();
    lineRepaint.ms.push_back(since(t));
  }
  lineRepaint.print(32, 2.0);
  w.TaskList->freeAll();

  // Many downloads at once, every GUI event timed.
  bench::Figures events{"GUI event during downloads", {}};
  bench::Figures eventsCpu{"GUI event during downloads, CPU", {}};
  bench::Figures paints{"list paint during downloads", {}};
  bench::Figures paintsCpu{"list paint during downloads, CPU", {}};
  std::vector<SlowEvent> slow; // at 16 ms or more
  int paintsLeavingRows = 0, paintCount = 0, textLayouts = 0, mostLayouts = 0;
  QObject::connect(w.PaintBox1, &TMYPaintBox::OnPaint, [&](QPainter *) {
    const TaskListCanvas &canvas = w.listCanvas();
    ++paintCount;
    paintsLeavingRows += !canvas.deferred().isEmpty();
    textLayouts += canvas.lastPaintWork().textLayouts;
    mostLayouts = std::max(mostLayouts, canvas.lastPaintWork().textLayouts);
  });
  DownloadThreads &list = *w.downloads();
  const QString folder = home.filePath(QStringLiteral("Download_Video/"));
  QDir().mkpath(folder);
  QElapsedTimer whole;
  whole.start();
  app.observe = [&](QObject *receiver, int type, double ms, double cpu) {
    events.ms.push_back(ms);
    eventsCpu.ms.push_back(cpu);
    if (receiver == w.PaintBox1 && type == QEvent::Paint) {
      paints.ms.push_back(ms);
      paintsCpu.ms.push_back(cpu);
    }
    if (ms >= 16.0 && !app.nested())
      slow.push_back({receiver ? QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char(' ') +
                                     receiver->objectName()
                               : QStringLiteral("(deleted)"),
                      app.longestInner, type, ms, cpu});
  };
  paintCount = paintsLeavingRows = textLayouts = mostLayouts = 0;
  for (int i = 0; i < downloads; ++i)
    list.start(placeholder(i), folder + QStringLiteral("Download %1-NA.mp4").arg(i),
               QStringLiteral("http://127.0.0.1:9/page%1.html").arg(i), programFolder, {},
               QStringLiteral("mp4"), {}, false);
  while (list.RunningDownloads > 0 && whole.elapsed() < 300000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  app.observe = nullptr;
  const double wall = since(whole);
  int added = 0;
  for (const PDVDItem &t : *w.TaskList)
    if (t && !t->isDown) ++added;
  events.print(32, 16.0);
  eventsCpu.print(32, 16.0);
  paints.print(32, 16.0);
  paintsCpu.print(32, 16.0);
  std::printf("%d list paints, %d left rows for the next paint; %d texts laid out, at most %d in one paint\n",
              paintCount, paintsLeavingRows, textLayouts, mostLayouts);
  std::sort(slow.begin(), slow.end(), [](const SlowEvent &a, const SlowEvent &b) { return a.wall > b.wall; });
  for (size_t i = 0; i < std::min<size_t>(slow.size(), 8); ++i)
    std::printf("  slow event: %-34s type %3d  %8.3f ms  (%.3f ms CPU)%s%s\n",
                qUtf8Printable(slow[i].receiver), slow[i].type, slow[i].wall, slow[i].cpu,
                slow[i].inner.isEmpty() ? "" : "; longest inside: ", qUtf8Printable(slow[i].inner));
  std::printf("%d downloads of %d lines in %.0f ms; %d became tasks\n", downloads, lines, wall, added);
  bench::printLoad();

  const bool lineOk = !lineRepaint.ms.empty() && lineRepaint.ms.back() < 2.0;
  const bool eventsOk = !events.ms.empty() && events.ms.back() < 16.0;
  if (added != downloads) return 1;
  return lineOk && eventsOk ? 0 : 2;
}
