/*
 * Shows a card picture over a stored background image, with three texts and three buttons on top.
 * The constructor builds the controls once; each show event then centres the window and composes
 * the card over `NewVersionBackground` again, so that image has to be assigned before the window
 * is shown. The texts come separately through `setFindings`, and two of the buttons open pages of
 * the site named by the settings file.
 */
#include "ui/update/NewVersionWindow.h"

#include "controls/PictureButton.h"
#include "core/UpdateCheck.h"
#include "platform/Fonts.h"
#include "platform/ProgramFolder.h"
#include "platform/Shell.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>

TForm28 *Form28 = nullptr;

namespace {
constexpr int Width = 633, Height = 382;

QLabel *versionLabel(QWidget *parent, const char *name, const QFont &font, const QColor &colour, QPoint at) {
  auto *l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  // Texts from the server are shown as they are, never as markup.
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  l->move(at);
  return l;
}
} // namespace

TForm28::TForm28(const QString &settingsFile, QWidget *parent)
    : FramelessWindow(parent, true), m_settingsFile(settingsFile) {
  setObjectName(QStringLiteral("Form28"));
  setWindowTitle(QString::fromUtf16(u"新しいバージョン"));
  setFixedSize(Width, Height);
  // Black until a snapshot is assigned: a show without one puts the card on black.
  NewVersionBackground = QImage(Width, Height, QImage::Format_RGB32);
  NewVersionBackground.fill(Qt::black);
  ImageEn1 = new QLabel(this);
  ImageEn1->setObjectName(QStringLiteral("ImageEn1"));
  ImageEn1->setGeometry(0, 0, Width, Height);
  ImageEn1->setScaledContents(true);
  // Presses on the picture drag the window like its background.
  ImageEn1->setAttribute(Qt::WA_TransparentForMouseEvents);
  const QColor maroon(0x80, 0x00, 0x00);
  Label1 = versionLabel(this, "Label1", Fonts::font(QStringLiteral("Tahoma"), 20), Qt::white, {109, 15});
  Label2 = versionLabel(this, "Label2", Fonts::font(QStringLiteral("Tahoma"), 20), maroon, {450, 169});
  Label3 = versionLabel(this, "Label3", Fonts::font(QStringLiteral("Tahoma"), 20), maroon, {450, 193});
  KroButton1 =
      TKroButton::create(this, "KroButton1", "newversion_close", QString::fromUtf16(u"閉じる"), {599, 21});
  KroButton2 =
      TKroButton::create(this, "KroButton2", "newversion_upgrade", QStringLiteral("Upgrade"), {456, 311});
  KroButton3 =
      TKroButton::create(this, "KroButton3", "newversion_log", QStringLiteral("Change Log"), {311, 311});
  connect(KroButton1, &QAbstractButton::clicked, this, &TForm28::KroButton1Click);
  connect(KroButton2, &QAbstractButton::clicked, this, &TForm28::KroButton2Click);
  connect(KroButton3, &QAbstractButton::clicked, this, &TForm28::KroButton3Click);
}

void TForm28::setFindings(const QString &headline, const QString &newVersion, const QString &currentVersion) {
  Label1->setText(headline);
  Label2->setText(newVersion);
  Label3->setText(currentVersion);
  // One line each; a long headline is cut at the window's edge.
  for (QLabel *l : {Label1, Label2, Label3}) {
    // Runs before the limit below, which can just shrink: a label cut for an earlier text first
    // regains its full width.
    l->adjustSize();
    // Leaves 8 pixels at the right edge: `Label1` at x 109 gets at most 633 - 109 - 8 = 516
    // pixels, the two labels at x 450 at most 175.
    l->resize(std::min(l->width(), Width - l->x() - 8), l->height());
  }
}

void TForm28::FormShow() {
  if (QWidget *main = FramelessWindow::mainWindow()) centreOver(main);
}

void TForm28::FormActivate() {
  Label1->move(109, 15);
  Label2->move(450, 169);
  Label3->move(450, 193);
  KroButton2->show();
  KroButton3->show();
  const QImage card(ProgramFolder::path() + QStringLiteral("Tags/1.png"), "PNG");
  // The close is posted to the event loop because this runs inside `showEvent`, while the window
  // is still being shown.
  if (card.isNull()) {
    // Without its card the window has nothing to show.
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  // Works on a converted copy, so `NewVersionBackground` stays free of the card and the next show
  // does not draw one card over another.
  QImage shown = NewVersionBackground.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    // The inner block ends the painter before the image is turned into a pixmap.
    QPainter p(&shown);
    // The target rectangle scales a card of another size to the window.
    p.drawImage(QRect(0, 0, Width, Height), card);
  }
  ImageEn1->setPixmap(QPixmap::fromImage(shown));
  ImageEn1->lower();
}

void TForm28::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  FormShow();
  FormActivate();
}

void TForm28::KroButton1Click() { close(); }

void TForm28::KroButton2Click() {
  Shell::openUrl(UpdateCheck::pageAddress(UpdateCheck::site(m_settingsFile), UpdateCheck::InstallerPath));
}

void TForm28::KroButton3Click() {
  Shell::openUrl(UpdateCheck::pageAddress(UpdateCheck::site(m_settingsFile), UpdateCheck::ChangeLogPath));
}
