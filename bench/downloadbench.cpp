// downloadbench [DOWNLOADS] [LINES]: how long the GUI thread spends on running downloads.
// Builds the main window offscreen with a fresh home folder. First, for 2000 progress lines, one line
// is read into a download row and the list is repainted, as a published line is shown. Then DOWNLOADS
// downloads (default 20) run at once through the main window's downloads, each with a stand-in
// downloader that prints LINES progress lines (default 400) a millisecond apart and then hands over a
// probed clip, which becomes a task; every event the GUI thread handles meanwhile is timed. Prints
// median, 99th percentile and worst times in milliseconds; exits 2 when a line and its repaint pass
// 2 ms or a GUI event passes 16 ms.
//   cmake -S . -B build -DVANTIRO_BENCH=ON && ninja -C build downloadbench && build/bin/downloadbench
#include "controls/PaintBox.h"
#include "controls/PromptDialogs.h"
#include "core/DownloadProgress.h"
#include "core/DownloadThread.h"
#include "model/TaskList.h"
#include "platform/Fonts.h"
#include "ui/mainwindow/MainWindow.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

using bench::since;

// Times every event the GUI thread delivers.
class TimingApp : public QApplication {
public:
  using QApplication::QApplication;
  std::function<void(double)> observe;
  bool notify(QObject *receiver, QEvent *e) override {
    if (!observe) return QApplication::notify(receiver, e);
    QElapsedTimer t;
    t.start();
    const bool r = QApplication::notify(receiver, e);
    observe(since(t));
    return r;
  }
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

  // One progress line read into a row and the list repainted, on a list of download rows.
  for (int i = 0; i < downloads; ++i)
    w.TaskList->append(placeholder(i));
  QCoreApplication::processEvents();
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
  DownloadThreads &list = *w.downloads();
  const QString folder = home.filePath(QStringLiteral("Download_Video/"));
  QDir().mkpath(folder);
  QElapsedTimer whole;
  whole.start();
  app.observe = [&](double ms) { events.ms.push_back(ms); };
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
  std::printf("%d downloads of %d lines in %.0f ms; %d became tasks\n", downloads, lines, wall, added);

  const bool lineOk = !lineRepaint.ms.empty() && lineRepaint.ms.back() < 2.0;
  const bool eventsOk = !events.ms.empty() && events.ms.back() < 16.0;
  if (added != downloads) return 1;
  return lineOk && eventsOk ? 0 : 2;
}
