// The player against ffplay on one 1080p H.264 file with sound: CPU time and dropped frames over
// the same 20 s, both with the dummy sound driver, and the time a paused seek takes to show its
// frame. Run under a display (xvfb-run -a build/bin/playerbench [--seeks-only] [file.mp4]); not part
// of the tests. The clip made when none is given has a key frame every 2 s.
#include "BenchSupport.h"

#include "media/FFPlayer.h"
#include "ui/player/PlayerScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kSeconds = 20;

double cpuSeconds(const rusage &u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ownCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return cpuSeconds(u);
}

// A 1080p H.264 clip with AAC sound, long enough for the run, with a key frame every 60 frames (2 s).
QString makeClip(const QString &folder) {
  const QString path = folder + QStringLiteral("/bench-1080p.mp4");
  QProcess p;
  QStringList args = QStringLiteral("-hide_banner -v error -y "
                                    "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=24 "
                                    "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=24 "
                                    "-ac 2 -c:v libx264 -preset veryfast -crf 23 -g 60 -pix_fmt yuv420p "
                                    "-c:a aac -b:a 128k")
                         .split(u' ');
  p.start(QStringLiteral("ffmpeg"), args << path);
  p.waitForFinished(-1);
  return p.exitCode() == 0 ? path : QString();
}

// ffplay on the file for the same time; its CPU seconds and its own count of dropped frames.
void runFfplay(const QString &file, double *cpu, int *dropped) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFd[1], STDERR_FILENO);
    close(pipeFd[0]);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const QByteArray f = file.toLocal8Bit();
    execlp("ffplay", "ffplay", "-hide_banner", "-autoexit", "-t", "20", "-x", "960", "-y", "540",
           f.constData(), nullptr);
    _exit(127);
  }
  close(pipeFd[1]);
  QByteArray err;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
    err.append(buf, int(n));
  close(pipeFd[0]);
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  *cpu = cpuSeconds(u);
  // The status line repeats "fd=" with the frames dropped so far; the last one counts.
  static const QRegularExpression fd(QStringLiteral("fd=\\s*(\\d+)"));
  auto it = fd.globalMatch(QString::fromLatin1(err));
  while (it.hasNext())
    *dropped = it.next().captured(1).toInt();
}

} // namespace

int main(int argc, char **argv) {
  qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication app(argc, argv);
  QTemporaryDir temp;
  // --seeks-only leaves out the 20 s of playing and ffplay.
  bool seeksOnly = false;
  QString file;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--seeks-only")
      seeksOnly = true;
    else
      file = QString::fromLocal8Bit(argv[i]);
  }
  if (file.isEmpty()) file = makeClip(temp.path());
  if (file.isEmpty()) {
    std::fprintf(stderr, "no input\n");
    return 1;
  }

  PlayerScreen screen;
  screen.resize(960, 540);
  screen.show();
  media::FFPlayer player;
  bench::useHome(temp);

  if (!seeksOnly) {
    // Playing for 20 s.
    const double before = ownCpu();
    if (!player.Open(file, &screen)) {
      std::fprintf(stderr, "%s\n", qPrintable(player.LastErrMsg()));
      return 1;
    }
    // The GUI thread idles in its event loop as in the program.
    QEventLoop playing;
    QTimer::singleShot(kSeconds * 1000, &playing, &QEventLoop::quit);
    playing.exec();
    const double ours = ownCpu() - before;
    const int shown = screen.presentedCount();
    const int dropped = player.droppedFrames();
    const double reached = player.CurrentPTS() / 1e6;
    player.Stop(true);

    double theirs = 0;
    int theirDropped = -1;
    runFfplay(file, &theirs, &theirDropped);
    std::printf("play 20 s of %s\n", qPrintable(file));
    std::printf("  FFPlayer  cpu %6.2f s  pictures shown %d  dropped %d  reached %.2f s\n", ours, shown,
                dropped, reached);
    std::printf("  ffplay    cpu %6.2f s  dropped %d\n", theirs, theirDropped);
    std::printf("  ratio     %.2f\n", theirs > 0 ? ours / theirs : 0.0);
  }

  // Paused seeks: from the call to the shown frame and its reported position.
  // The process's CPU time over each seek (all threads) is the work it takes, whatever the load.
  bench::Figures seeks{"paused seek to a shown frame", {}}, seekCpu{"  CPU time of the seek", {}};
  qint64 reportedAt = -1;
  QObject::connect(&player, &media::FFPlayer::position, [&](qint64 pts) { reportedAt = pts; });
  player.Open(file, &screen, true);
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500)
    app.processEvents(QEventLoop::AllEvents, 20);
  // The GUI thread sleeps until an event comes, as in the program; the timer caps a lost seek.
  QTimer tick;
  tick.start(100);
  QRandomGenerator random(7);
  int offFrame = 0; // seeks whose reported time is not that of the frame holding the target
  for (int i = 0; i < 30; ++i) {
    const qint64 target = qint64(random.bounded(0, 22'000)) * 1000;
    reportedAt = -1;
    const int pictures = screen.presentedCount();
    QElapsedTimer t;
    t.start();
    const double cpu = ownCpu();
    player.Seek(target, media::SeekBackward | media::SeekAnyFrame);
    while ((reportedAt < 0 || screen.presentedCount() == pictures) && t.elapsed() < 5000)
      app.processEvents(QEventLoop::WaitForMoreEvents);
    seeks.ms.push_back(bench::since(t));
    seekCpu.ms.push_back((ownCpu() - cpu) * 1000);
    if (reportedAt > target || target - reportedAt >= 1'000'000 / 30) ++offFrame;
  }
  seeks.print(32, 200);
  seekCpu.print(32);
  std::printf("  seeks not reporting the frame at their target: %d\n", offFrame);
  bench::printLoad();
  player.Stop(true);
  return 0;
}
