// A conversion in a process of its own, for the tests of a program that is killed or stopped in the
// middle of its work: the main window made as the program makes it, the files given added by a drop,
// the start button clicked, and the stop signals handled as the program handles them.
//   conversion_child OUTPUT_FOLDER FILE...
// Exit code: 0 when every task finished, 1 when one did not, 2 when the files could not be added,
// 3 when a stop signal ended the program before the run ended.
#include "ScriptedPrompt.h"
#include "WindowDriving.h"
#include "main/Startup.h"
#include "platform/ProgramFolder.h"
#include "platform/StopSignals.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("SDL_AUDIODRIVER", "dummy");
  qputenv("VANTIRO_UPDATE_HOST", "http://127.0.0.1:1");
  QApplication app(argc, argv);
  ProgramFolder::setOverride(QStringLiteral(VANTIRO_BIN_DIR));
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() < 2) return 2;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};

  StopSignals stopSignals;
  bool stopping = false;
  Startup::endOnStopSignals(stopSignals, &stopping);
  int code = 1;
  {
    THaldorin w;
    if (!w.FormCreate() || !testsupport::addAndWait(w, args.mid(1)) || w.TaskList->count() != args.size() - 1)
      return 2;
    w.Edit1->setText(args[0]);
    w.run_button->click();
    const ConversionRun *run = w.runControl() ? w.runControl()->run() : nullptr;
    if (!run) return 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (run->running()) return;
      const bool all = std::all_of(run->jobs().begin(), run->jobs().end(),
                                   [](const TEncodeJob &j) { return j.State == JobState::Finished; });
      QCoreApplication::exit(all ? 0 : 1);
    });
    poll.start(20);
    code = QApplication::exec();
    // The window goes here: a run still going is stopped as the program's end stops it.
  }
  return stopping ? 3 : code;
}
