// Vantiro: the program entry.
#include "controls/PromptDialogs.h"
#include "main/Startup.h"
#include "platform/Fonts.h"

#include <QApplication>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  Fonts::install();
  PromptDialogs::install();
  // The names are set inside this call, once the single-copy check has passed.
  return Startup::run();
}
