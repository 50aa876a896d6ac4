#include "main/BelvikStartup.h"

#include "platform/CompanionLink.h"
#include "ui/ringtone/RingtoneEditor.h"
#include "ui/ringtone/RingtoneProgram.h"

#include <QApplication>

namespace Belvik {

int run() {
  QApplication::setApplicationDisplayName(RingtoneProgram::title());
  RingtoneProgram program;
  // Vantiro's commands. A second copy finds the socket answered by the first and runs without it.
  CompanionLink link(RingtoneProgram::title());
  if (!link.listen()) qInfo("belvik: %s", qPrintable(link.errorString()));
  QObject::connect(&link, &CompanionLink::quitRequested, &program, &RingtoneProgram::Terminate);
  QObject::connect(&link, &CompanionLink::raiseRequested, &program, &RingtoneProgram::raiseWindow);

  TfrmRing frmRing(program);
  frmRing.FormCreate(); // ends with the phone choice, shown modally
  if (program.terminated()) return 0;
  frmRing.show();
  program.setMainLoopRunning(true);
  const int code = QApplication::exec();
  program.setMainLoopRunning(false);
  return code;
}

} // namespace Belvik
