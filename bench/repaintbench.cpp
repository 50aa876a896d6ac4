// repaintbench [TASKS] [ROUNDS]: how long the GUI thread spends on progress in the main window.
// Builds the main window offscreen with a fresh home folder, fills its list with TASKS rows (copies
// of one probed MPEG-4 clip, default 50), follows them as a running conversion and then, for ROUNDS
// rounds (default 200), feeds every task a progress report, runs the one-second tick and paints the
// list; then 720p preview pictures become row thumbnails (one fresh run each, as a run takes one
// every 5 s); then the first four tasks are converted for real from the start button (previews on,
// the end notice and the completion sound as the completion) while a 5 ms timer measures how late
// the GUI thread serves it and every event of the run (the encoder's reports, the one-second tick)
// is timed as it is handled; last, a run of long clips is cancelled: how long the cancel button's
// handler takes and how long the jobs then need to end. Prints median and worst times in
// milliseconds; exits 2 when a step passes 16 ms.
//   cmake -S . -B build -DVANTIRO_BENCH=ON && ninja -C build repaintbench && build/bin/repaintbench
// Runs from the program folder (build/bin).
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/PromptDialogs.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "media/FFEncoder.h"
#include "model/TaskList.h"
#include "platform/CompletionSound.h"
#include "platform/Fonts.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "ui/mainwindow/AddSources.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/MainWindowRun.h"
#include "ui/notices/EndNotice.h"
#include "ui/settings/OptionsDialog.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Every figure here is held against the 16 ms frame budget.
struct Figures : bench::Figures {
  void print() { bench::Figures::print(34, 16.0); }
};
using bench::since;
using bench::threadCpuMs;

// Counts the paint events a widget receives, so the timings are known to include painting.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Times every event delivered to one receiver (or set of receivers) on the GUI thread.
class TimingApp : public QApplication {
public:
  using QApplication::QApplication;
  std::function<void(QObject *, int, double, double)> observe; // wall and thread CPU ms
  bool notify(QObject *receiver, QEvent *e) override {
    if (!observe) return QApplication::notify(receiver, e);
    const int type = e->type();
    // The event may delete its receiver (a deferred delete): the observer gets null then.
    const QPointer<QObject> alive(receiver);
    const double cpu = threadCpuMs();
    QElapsedTimer t;
    t.start();
    const bool r = QApplication::notify(receiver, e);
    observe(alive.data(), type, since(t), threadCpuMs() - cpu);
    return r;
  }
};

// Answers every question with OK, without a window.
struct AnswerOk : Prompt::Responder {
  Prompt::Answer answer(const Prompt::Request &) override { return Prompt::Answer{2, false, {}}; }
};

// Makes a clip with FFmpeg's test sources; false when ffmpeg fails.
bool makeClip(const QString &file, int seconds) {
  return QProcess::execute("ffmpeg", {"-v",        "error",
                                      "-f",        "lavfi",
                                      "-i",        "testsrc2=s=1280x720:r=25",
                                      "-f",        "lavfi",
                                      "-i",        "sine=frequency=440",
                                      "-t",        QString::number(seconds),
                                      "-c:v",      "mpeg4",
                                      "-pix_fmt",  "yuv420p",
                                      "-c:a",      "aac",
                                      "-shortest", file}) == 0;
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  bench::useHome(home);
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");

  TimingApp app(argc, argv);
  const int taskCount = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
  Fonts::install();
  PromptDialogs::install();

  const QString clip = home.filePath("clip.mp4");
  const QString longClip = home.filePath("long.mp4");
  if (!makeClip(clip, 2) || !makeClip(longClip, 60)) {
    std::fprintf(stderr, "ffmpeg could not make the clips\n");
    return 1;
  }

  THaldorin w;
  if (!w.FormCreate()) {
    std::fprintf(stderr, "the main window could not be created\n");
    return 1;
  }
  // The options the end of a run reads: the end notice and the completion sound.
  auto options = std::make_unique<TForm_option>(w.state().settingsFile());
  options->setCompletionMenu(w.completionItems());
  Form_option = options.get();
  Form_option->ComboBox1->setCurrentIndex(2);
  Form_option->Sound_complete->setChecked(true);
  Form_option->update_check->setChecked(false); // no update check from the bench
  auto endNotice = std::make_unique<TForm_end_tip_reg>(w.state());
  Form_end_tip_reg = endNotice.get();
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
  // The list shows its rows, as the window has them painted once files are added (the platform's
  // update comes a few milliseconds later than one pass of the event loop).
  QCoreApplication::processEvents();
  w.PaintBox1->repaint();

  // The main window's run control as host; the jobs are followed, not encoded.
  auto *control = w.runControl();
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
  Figures tickCpu{"tick + list repaint, CPU", {}};
  Figures round{"all reports + tick + repaint", {}};
  Figures firstThumb{"first 720p preview (handler)", {}};
  Figures thumb{"later 720p previews (handler)", {}};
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
    const double cpu = threadCpuMs();
    run->tick();
    w.PaintBox1->repaint();
    tickCpu.ms.push_back(threadCpuMs() - cpu);
    tick.ms.push_back(since(t));
    round.ms.push_back(since(whole));

    QCoreApplication::processEvents();
  }
  const int paints = counter.paints;
  // A run takes a preview picture as a row thumbnail at most every 5 s: a fresh run for each sample.
  // The handler's own time, and the time until the row holds the thumbnail (which may be scaled
  // elsewhere and swapped in later).
  Figures ready{"720p preview until swapped in (wall)", {}};
  Figures thumbPaint{"list repaint after a preview", {}};
  for (int r = 0; r < std::min(rounds, 21); ++r) {
    ConversionRun fresh(*w.TaskList, *w.FFEncoder, *control);
    fresh.follow(jobs, records, control->currentSettings());
    const PDVDItem row = w.TaskList->at(r % int(jobs.size()));
    row->ico = QImage();
    QElapsedTimer p;
    p.start();
    fresh.onPreview(r % int(jobs.size()), preview);
    (r == 0 ? firstThumb : thumb).ms.push_back(since(p));
    QElapsedTimer paint;
    paint.start();
    w.PaintBox1->repaint();
    thumbPaint.ms.push_back(since(paint));
    while (row->ico.size() != QSize(130, 100) && p.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ready.ms.push_back(since(p));
  }
  std::printf("%d tasks, %d rounds, list %dx%d, %d list paints in the rounds\n", taskCount, rounds,
              w.PaintBox1->width(), w.PaintBox1->height(), paints);
  report.print();
  tick.print();
  tickCpu.print();
  round.print();
  firstThumb.print();
  thumb.print();
  thumbPaint.print();
  ready.print();
  const double worst = std::max({tick.ms.back(), round.ms.back(), firstThumb.ms.back(),
                                 thumb.ms.empty() ? 0.0 : thumb.ms.back(), thumbPaint.ms.back()});
  std::printf("worst GUI-thread step %.3f ms: %s the 16 ms budget\n", worst,
              worst < 16.0 ? "within" : "OVER");

  // A real run of the first tasks from the start button: how late a 5 ms timer fires meanwhile.
  run.reset();
  const int liveTasks = std::min(4, w.TaskList->count());
  for (int i = liveTasks; i < w.TaskList->count(); ++i)
    w.TaskList->at(i)->check = false;
  Figures late{"timer lateness during a real run", {}};
  // Every event the run's handlers get on the GUI thread: the encoder's reports (progress, preview,
  // task ends, the run's end with its completion) and the one-second tick.
  Figures progressEvents{"run handler: progress", {}};
  Figures previewEvents{"run handler: preview", {}};
  Figures taskEnds{"run handler: task end", {}};
  Figures runEnd{"run handler: end of run", {}};
  Figures ticks{"run handler: tick", {}};
  Figures anyEvent{"any GUI-thread event", {}};
  // The same handlers in the GUI thread's own CPU time: what they cost apart from waiting for a
  // processor on a busy machine.
  Figures handlerCpu{"run handlers, GUI-thread CPU", {}};
  enum class Kind { None, Progress, Preview, TaskEnd, RunEnd } kind = Kind::None;
  QObject tag;
  QObject::connect(w.FFEncoder, &media::FFEncoder::progress, &tag, [&] { kind = Kind::Progress; });
  QObject::connect(w.FFEncoder, &media::FFEncoder::previewBitmap, &tag, [&] { kind = Kind::Preview; });
  QObject::connect(w.FFEncoder, &media::FFEncoder::terminated, &tag,
                   [&](int task) { kind = task < 0 ? Kind::RunEnd : Kind::TaskEnd; });
  bool timing = false;
  double worstEvent = 0, worstPaint = 0;
  QString worstEventWhat, worstPaintWhat;
  // The events handled between two beats (those of 0.1 ms or more, nested events first), kept with
  // every beat: what the thread did in the busiest beats and in those around the run's end.
  struct Handled {
    QString what;
    double ms, cpuMs;
  };
  struct Beat {
    double at = 0, cpuMs = 0, lateMs = 0;
    std::vector<Handled> events;
  };
  std::vector<Handled> beatEvents;
  std::vector<Beat> beats;
  auto describe = [](QObject *receiver) {
    if (!receiver) return QStringLiteral("a deleted object");
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(receiver->metaObject()->className()), receiver->objectName());
  };
  app.observe = [&](QObject *receiver, int type, double ms, double cpuMs) {
    if (!timing) return;
    if (ms >= 0.1 || cpuMs >= 0.1)
      beatEvents.push_back({describe(receiver) + QStringLiteral(" (event type %1)").arg(type), ms, cpuMs});
    if (receiver == w.FFEncoder || receiver == control->Timer1) handlerCpu.ms.push_back(cpuMs);
    if (receiver == w.FFEncoder) {
      switch (kind) {
      case Kind::Progress:
        progressEvents.ms.push_back(ms);
        break;
      case Kind::Preview:
        previewEvents.ms.push_back(ms);
        break;
      case Kind::TaskEnd:
        taskEnds.ms.push_back(ms);
        break;
      case Kind::RunEnd:
        runEnd.ms.push_back(ms);
        break;
      case Kind::None:
        break;
      }
      kind = Kind::None;
    } else if (receiver == control->Timer1) {
      ticks.ms.push_back(ms);
    }
    if (type == QEvent::Paint && ms > worstPaint) {
      worstPaint = ms;
      worstPaintWhat = describe(receiver);
    }
    anyEvent.ms.push_back(ms);
    if (ms > worstEvent) {
      worstEvent = ms;
      worstEventWhat = describe(receiver) + QStringLiteral(" (event type %1)").arg(type);
    }
  };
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
    if (l > worstLate) worstLate = l, worstAt = since(live);
    beats.push_back({since(live), cpu - cpuBefore, l, std::move(beatEvents)});
    beatEvents.clear();
    cpuBefore = cpu;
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
  QElapsedTimer startClick;
  startClick.start();
  w.run_button->click();
  const double startMs = since(startClick);
  if (!control->run() || !control->run()->running()) {
    std::fprintf(stderr, "the real run did not start\n");
    return 1;
  }
  timing = true;
  live.start();
  between.start();
  cpuBefore = threadCpuMs();
  beat.start(5);
  double runEndAt = -1;
  {
    QEventLoop loop; // sleeps between events, as the program's own loop does
    // What follows the end of the run (the list's and the end notice's paints) is timed too.
    QObject::connect(control->run(), &ConversionRun::runFinished, &loop, [&] {
      runEndAt = since(live);
      QTimer::singleShot(500, &loop, &QEventLoop::quit);
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    if (control->run()->running()) loop.exec();
  }
  beat.stop();
  timing = false;
  std::printf("start button (the whole start, once): %.3f ms\n", startMs);
  std::printf("%d tasks of a 2 s 720p MPEG-4 clip converted in %.1f s (%d finished)\n", liveTasks,
              runEndAt / 1000.0, control->run()->succeeded());
  for (const TEncodeJob &j : control->run()->jobs())
    std::printf("  %s: %lld bytes\n", qPrintable(QFileInfo(j.OutputFile).fileName()),
                (long long)QFileInfo(j.OutputFile).size());
  late.print();
  busy.print();
  std::printf("  the worst lateness came %.0f ms after the start\n", worstAt);
  {
    auto show = [](const Beat &b) {
      std::printf("    beat at %.0f ms: %.3f ms GUI-thread CPU, %.3f ms late\n", b.at, b.cpuMs, b.lateMs);
      for (const Handled &h : b.events)
        std::printf("      %8.3f ms, CPU %8.3f ms: %s\n", h.ms, h.cpuMs, qPrintable(h.what));
    };
    std::printf("  the beats from the run's end on with 1 ms GUI-thread CPU or more, and their events:\n");
    for (const Beat &b : beats)
      if (b.at >= runEndAt && b.cpuMs >= 1.0) show(b);
    std::vector<const Beat *> busiest;
    for (const Beat &b : beats)
      busiest.push_back(&b);
    const size_t top = std::min<size_t>(3, busiest.size());
    std::partial_sort(busiest.begin(), busiest.begin() + long(top), busiest.end(),
                      [](const Beat *a, const Beat *b) { return a->cpuMs > b->cpuMs; });
    std::printf("  the beats with the most GUI-thread CPU:\n");
    for (size_t i = 0; i < top; ++i)
      show(*busiest[i]);
  }
  for (Figures *f : {&progressEvents, &previewEvents, &taskEnds, &runEnd, &ticks, &handlerCpu, &anyEvent})
    f->print();
  std::printf("  the slowest event went to %s; the slowest paint (%.3f ms) to %s\n",
              qPrintable(worstEventWhat), worstPaint, qPrintable(worstPaintWhat));
  double worstHandler = 0;
  for (Figures *f : {&progressEvents, &previewEvents, &taskEnds, &runEnd, &ticks})
    if (!f->ms.empty()) worstHandler = std::max(worstHandler, f->ms.back());
  std::printf("worst run handler %.3f ms: %s the 16 ms budget\n", worstHandler,
              worstHandler < 16.0 ? "within" : "OVER");
  CompletionSound::waitForIdle(10000);
  if (Form_end_tip_reg) Form_end_tip_reg->hide();

  // Cancelling a run of long clips: the handler's time, then how long until the run has ended.
  Form_option->Sound_complete->setChecked(false);
  for (const PDVDItem &t : *w.TaskList)
    t->check = false;
  {
    const int before = w.TaskList->count();
    bool longAdded = false;
    QObject::connect(w.addSources(), &AddSources::finished, [&] { longAdded = true; });
    w.addSources()->addDropped({longClip});
    QElapsedTimer wait;
    wait.start();
    while (!longAdded && wait.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (w.TaskList->count() != before + 1) {
      std::fprintf(stderr, "the long clip was not added\n");
      return 1;
    }
    const TDVDItem longSample = *w.TaskList->at(before);
    for (int i = 1; i < liveTasks; ++i) {
      auto t = std::make_shared<TDVDItem>(longSample);
      t->OUTPUT = QStringLiteral("long %1").arg(i);
      w.TaskList->append(t);
    }
  }
  double cancelMs = -1, endMs = -1;
  {
    auto previous = Prompt::install(std::make_shared<AnswerOk>());
    w.run_button->click();
    QElapsedTimer wait;
    wait.start();
    while (w.cancel_button->isHidden() && wait.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QEventLoop settle; // a second of encoding, so every worker is busy
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    QElapsedTimer c;
    c.start();
    w.cancel_button->click();
    cancelMs = since(c);
    while (control->run()->running() && c.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    endMs = since(c);
    Prompt::install(previous);
  }
  int stopped = 0;
  for (const TEncodeJob &j : control->run()->jobs())
    stopped += j.State == JobState::Stopped;
  std::printf(
      "cancel of %d 60 s 720p tasks: handler %.3f ms, run ended %.1f ms after the click (%d stopped)\n",
      liveTasks, cancelMs, endMs, stopped);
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
  Form_option = nullptr;
  Form_end_tip_reg = nullptr;
  return worst < 16.0 && worstHandler < 16.0 && cancelMs < 16.0 && (late.ms.empty() || late.ms.back() < 16.0)
             ? 0
             : 2;
}
