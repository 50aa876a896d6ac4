// Belvik: the program entry.
#include "controls/PromptDialogs.h"
#include "main/BelvikStartup.h"
#include "platform/Fonts.h"

#include <QApplication>

// Qt's fonts and widgets need an application object, so it comes first and outlives the whole run.
int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvane Belvik"));
  Fonts::install();
  PromptDialogs::install();
  return Belvik::run();
}
