/*
 * Builds the fixed-size main window and loads the profile catalogue from format.dat into the
 * globals Formats, LastBuiltinFormat and CurrentFormat. The constructor only sets up the window;
 * FormCreate is a separate step, and the globals keep their initial values when it returns false.
 */
#include "app/Haldorin.h"

#include "app/FormatCatalog.h"
#include "controls/KroButton.h"
#include "platform/Art.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"

THaldorin *Haldorin = nullptr;
std::vector<TFormat> Formats;
int LastBuiltinFormat = -1;
int CurrentFormat = 5;

THaldorin::THaldorin(QWidget *parent) : FramelessWindow(parent, false) {
  setObjectName(QStringLiteral("Haldorin"));
  setWindowTitle(QStringLiteral("Vantiro"));
  setBackground(Art::image(QStringLiteral("haldorin_back")));
  setFixedSize(1000, 670);
  kwosys_close = new TKroButton(this);
  kwosys_close->setObjectName(QStringLiteral("kwosys_close"));
  kwosys_close->setToolTip(QStringLiteral("Close"));
  kwosys_close->setPicture(Art::image(QStringLiteral("btn_close")));
  kwosys_close->move(width() - kwosys_close->width() - 10, 10);
  connect(kwosys_close, &TKroButton::clicked, this, &QWidget::close);
}

bool THaldorin::FormCreate() {
  const FormatCatalog::Result catalogue = FormatCatalog::readFile(ProgramFolder::path() + "format.dat");
  if (!catalogue.ok) {
    qWarning("format.dat: %s", qPrintable(catalogue.error));
    Prompt::tips(0, QString::fromUtf16(InitFailedText) + QStringLiteral("003"));
    return false;
  }
  Formats = catalogue.formats;
  LastBuiltinFormat = int(Formats.size()) - 1;
  // Keeps the selection inside the list: with five profiles the last index is 4, so the initial 5
  // falls back to 0.
  if (CurrentFormat > LastBuiltinFormat) CurrentFormat = Formats.size() > 5 ? 5 : 0;
  return true;
}
