// Vantiro: the program entry.
#include "main/Startup.h"
#include "ui/profiles/ProgramUserProfiles.h"
#include "controls/PromptDialogs.h"
#include "ui/mainwindow/MainWindowRun.h"
#include "platform/Fonts.h"

#include <QApplication>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  Fonts::install();
  PromptDialogs::install();
  InstallConversionRun();
  InstallUserProfileLoader();
  return Startup::run();
}
