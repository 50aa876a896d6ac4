/*
 * Builds two small fixed-size windows on a shared frame that supplies the background picture, the
 * outline and the closing button. One adds a label with the program's version text, the other a
 * button that opens a page in the browser. Both global pointers start out null and nothing here
 * sets them.
 */
#include "ui/update/InfoWindows.h"

#include "controls/PictureButton.h"
#include "core/UpdateCheck.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Shell.h"

#include <QLabel>

TForm_about *Form_about = nullptr;
TForm_help *Form_help = nullptr;

InfoWindowFrame::InfoWindowFrame(const char *background, QWidget *parent) : FramelessWindow(parent, true) {
  // Tells Qt that the contents stay anchored at the top left, so a resize repaints just the newly
  // exposed parts.
  setAttribute(Qt::WA_StaticContents);
  setBackground(Art::image(QString::fromLatin1(background)));
  setFixedSize(500, 330);
  setRoundedOutline(true);
  KroButton1 = TKroButton::create(this, "KroButton1", "about_close", QString::fromUtf16(u"閉じる"), {470, 1});
  connect(KroButton1, &QAbstractButton::clicked, this, &InfoWindowFrame::KroButton1Click);
}

void InfoWindowFrame::KroButton1Click() { close(); }

TForm_about::TForm_about(QWidget *parent) : InfoWindowFrame("about_back", parent) {
  setObjectName(QStringLiteral("Form_about"));
  setWindowTitle(QString::fromUtf16(u"アバウト"));
  ver = new QLabel(QString::fromLatin1(UpdateCheck::ProgramVersion), this);
  ver->setObjectName(QStringLiteral("ver"));
  ver->setTextFormat(Qt::PlainText);
  ver->setFont(Fonts::font(QStringLiteral("MS UI Gothic"), 20, true));
  QPalette pal = ver->palette();
  pal.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00)); // green
  ver->setPalette(pal);
  ver->move(334, 93);
  // Comes last because the size follows from the text and the font set above, and no layout
  // resizes the label.
  ver->adjustSize();
}

TForm_help::TForm_help(const QString &settingsFile, QWidget *parent)
    : InfoWindowFrame("help_back", parent), m_settingsFile(settingsFile) {
  setObjectName(QStringLiteral("Form_help"));
  setWindowTitle(QString::fromUtf16(u"ヘルプセンター"));
  KroButton2 = TKroButton::create(this, "KroButton2", "help_guide",
                                  QString::fromUtf16(u"オンラインチュートリアル"), {204, 218});
  connect(KroButton2, &QAbstractButton::clicked, this, &TForm_help::KroButton2Click);
}

void TForm_help::KroButton2Click() {
  // The site is looked up at each click instead of being kept from construction.
  Shell::openUrl(UpdateCheck::pageAddress(UpdateCheck::site(m_settingsFile), UpdateCheck::GuidePath));
}
