// The effects editor playing a 1080p 25 fps H.264 clip with Old film on, through its own Play
// button: pictures shown in the edited pane per second of playback, and the GUI thread's CPU time
// per shown picture. Not part of the tests.
//   editbench [--seconds n] [file]   (offscreen unless QT_QPA_PLATFORM says otherwise)
#include "BenchSupport.h"

#include "controls/PictureButton.h"
#include "controls/PicturePane.h"
#include "controls/ToggleButton.h"
#include "core/OldFilmReader.h"
#include "core/ProgramState.h"
#include "model/TaskList.h"
#include "ui/editors/EffectsEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Drives the editor from inside its own modal loop: a 5 ms timer waits until the editor is modal
// and loaded, switches the effect on, resets the figures and clicks Play. A later tick that finds
// playback stopped takes the figures and hides the editor, which lets main go on to print them.
// The timer's callback shares its flags, clocks and paint count with main by reference. makeClip
// is used only when no file is named, and returns an empty path on failure.
QString makeClip(const QString &folder, int seconds) {
  const QString path = folder + QStringLiteral("/edit-1080p25.mp4");
  QProcess p;
  p.start(QStringLiteral("ffmpeg"),
          {"-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i",
           QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=%1").arg(seconds), "-c:v", "libx264",
           "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p", path});
  return p.waitForFinished(300000) && p.exitCode() == 0 ? path : QString();
}

// Counts the edited pane's paints.
class PaintCounter : public QObject {
public:
  int paints = 0;
  // False passes the event on, so the pane still paints as it would uncounted.
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir home;
  // Must come before QApplication, which picks its platform plugin from the environment while it
  // is constructed.
  bench::useHome(home);
  QApplication app(argc, argv);
  int seconds = 10;
  QString file;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
      seconds = std::max(1, std::atoi(argv[++i]));
    else
      file = QString::fromLocal8Bit(argv[i]);
  }
  // Lives until main returns, so the generated clip is there for as long as the editor plays it.
  QTemporaryDir media;
  if (file.isEmpty()) file = makeClip(media.path(), seconds);
  if (file.isEmpty()) {
    std::fprintf(stderr, "could not make the clip (needs ffmpeg with libx264)\n");
    return 1;
  }
  std::shared_ptr<OldFilmClip> film = OldFilmReader::openShipped();
  if (!film) {
    std::fprintf(stderr, "no old-film clip beside the program (build the program's files first)\n");
    return 1;
  }

  ProgramState state;
  TaskList list;
  auto task = std::make_shared<TDVDItem>();
  task->S_file = file;
  // Microseconds: the default 10 s gives 10,000,000.
  task->FDuration = int64_t(seconds) * 1'000'000;
  list.append(task);
  list.SelectedTaskIndex = 0;
  state.PreviewList = &list;
  state.PreviewIndex = 0;
  state.CurrentItemDuration = task->FDuration;

  TForm_edit editor(state, film);
  PaintCounter counter;
  editor.Image->installEventFilter(&counter);
  QElapsedTimer wall;
  double cpuStart = 0, elapsedMs = 0, cpuMs = 0;
  int paints = 0;
  bool started = false, ended = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &editor, [&] {
    if (!editor.inModalLoop() || !editor.loaded()) return;
    if (!started) {
      started = true;
      editor.KroButton_trun[11]->click(); // Old film
      // Handles the events the effect's click has queued, so that their paints fall before the
      // counter is zeroed.
      QApplication::processEvents();
      counter.paints = 0;
      // Both CPU readings are taken in this callback, on the GUI thread, so work done by other
      // threads is not in the difference.
      cpuStart = bench::threadCpuMs();
      wall.start();
      editor.Play_Button->click();
      return;
    }
    // Polling can add a few milliseconds to the measured time. The paint count is copied before
    // the editor is hidden, so later paints cannot change it.
    if (!ended && !editor.playing()) {
      ended = true;
      elapsedMs = bench::since(wall);
      cpuMs = bench::threadCpuMs() - cpuStart;
      paints = counter.paints;
      editor.hide();
    }
  });
  poll.start();
  // Gives up after ten minutes: `ended` stays false, and main reports a failure.
  QTimer::singleShot(600000, &editor, [&] { editor.hide(); });
  editor.showModal();
  // The zero check also guards the division by `paints` below.
  if (!ended || paints == 0) {
    std::fprintf(stderr, "the clip did not play to its end\n");
    return 1;
  }
  std::printf("effects editor, Old film, %d s of 1080p 25 fps H.264 (%s)\n", seconds,
              qPrintable(QGuiApplication::platformName()));
  std::printf("played in %.2f s: %d pictures shown, %.1f shown per second (target 25)\n", elapsedMs / 1000,
              paints, paints / (elapsedMs / 1000));
  // For example, 1000 ms of CPU over 250 pictures in 10,000 ms prints 4.0 ms per picture and 10 %.
  std::printf("GUI thread CPU %.1f ms per shown picture (%.0f %% of the playback time)\n", cpuMs / paints,
              100 * cpuMs / elapsedMs);
  return 0;
}
