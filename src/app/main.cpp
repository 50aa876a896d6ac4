// Vantiro: one running copy, the shared dialogs, then the main window.
#include "app/Haldorin.h"
#include "controls/PromptDialogs.h"
#include "controls/Unit18.h"
#include "controls/Unit2.h"
#include "controls/Unit25.h"
#include "platform/Fonts.h"
#include "platform/Prompt.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <memory>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantiro"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vantiro"));
  Fonts::install();
  PromptDialogs::install();

  SingleInstance instance(QStringLiteral("Vantiro"));
  if (!instance.tryAcquire()) {
    Prompt::system(QStringLiteral("Tip"),
                   QStringLiteral("Initializing, please wait a few seconds without double-click again...."));
    return 0;
  }

  auto tips = std::make_unique<TForm_Tips>();
  Form_Tips = tips.get();
  auto main = std::make_unique<THaldorin>();
  Haldorin = main.get();
  FramelessWindow::setMainWindow(main.get());
  if (!main->FormCreate()) return 0;
  auto wait = std::make_unique<TForm_wait>();
  Form_wait = wait.get();
  auto saveof = std::make_unique<TForm_saveof>();
  Form_saveof = saveof.get();

  main->show();
  const int rc = app.exec();
  Form_saveof = nullptr;
  Form_wait = nullptr;
  Haldorin = nullptr;
  Form_Tips = nullptr;
  return rc;
}
