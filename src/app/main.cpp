// Vantiro: the program entry.
#include "app/Startup.h"
#include "app/UserProfiles.h"
#include "controls/PromptDialogs.h"
#include "convert/MainWindowRun.h"
#include "platform/Fonts.h"

#include <QApplication>

// The application object comes first because fonts and widgets need it; the installers run before
// Startup::run, which gives the exit code.
int main(int argc, char **argv) {
  QApplication app(argc, argv);
  Fonts::install();
  PromptDialogs::install();
  InstallConversionRun();
  InstallUserProfileLoader();
  return Startup::run();
}
