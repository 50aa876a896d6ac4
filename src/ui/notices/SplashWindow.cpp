/*
 * Runs a splash picture through fade-in, hold and fade-out with two timers that hand over to each
 * other. Showing the window starts Timer1, whose ticks draw the picture at the current Alpha and
 * then move it. Past full opacity Timer2 takes over for the hold, then Timer1 runs again downward
 * until the window closes itself. Mouse presses and releases make the same handovers early, so
 * only one of the timers should run at a time.
 */
#include "ui/notices/SplashWindow.h"

#include "platform/PictureCache.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

TLOGO_FLASH *LOGO_FLASH = nullptr;

TLOGO_FLASH::TLOGO_FLASH(QWidget *parent) : FramelessWindow(parent, true) {
  setObjectName(QStringLiteral("LOGO_FLASH"));
  setWindowTitle(QStringLiteral("Vantiro"));
  setWindowFlag(Qt::SplashScreen, true);
  resize(420, 160);
  Timer1 = new QTimer(this);
  Timer1->setInterval(30);
  connect(Timer1, &QTimer::timeout, this, &TLOGO_FLASH::Timer1Timer);
  Timer2 = new QTimer(this);
  Timer2->setInterval(2000);
  connect(Timer2, &QTimer::timeout, this, &TLOGO_FLASH::Timer2Timer);
  FormCreate();
}

void TLOGO_FLASH::FormCreate() {
  // The window is drawn with per-pixel alpha over whatever lies below it.
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  PngPath = ProgramFolder::path() + QStringLiteral("VXN.dll");
}

void TLOGO_FLASH::ShowPNGForm(const QString &PNGFile, int nTran) {
  // The path is remembered even when loading fails, so an unreadable file is not tried again on
  // every fade step.
  if (m_loaded != PNGFile) {
    const QImage img = PictureCache::shared().load(PNGFile, "PNG"); // a PNG whatever its extension says
    m_picture = img.isNull() ? QImage() : img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_loaded = PNGFile;
  }
  // Without a readable picture the window stays transparent; the fade keeps its timing.
  const QSize size = m_picture.isNull() ? QSize(420, 160) : m_picture.size();
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    setGeometry(s.left() + s.width() / 2 - size.width() / 2, s.top() + s.height() / 2 - size.height() / 2,
                size.width(), size.height());
  } else {
    resize(size);
  }
  m_drawn = (nTran >= 0 && nTran <= 255) ? nTran : 255;
  // Paints at once instead of queueing, so a visible window already shows this level when drawn()
  // is emitted.
  repaint();
  emit drawn(m_drawn);
}

void TLOGO_FLASH::FormShow() {
  Timer1->start();
  Alpha = 0;
  FadingOut = false;
}

// Fading in draws 0, 15, ... 255; the next tick finds 270, resets Alpha to 255 and starts the
// hold. Fading out draws 255, 245, ... 5, then reaches -5 and closes.
void TLOGO_FLASH::Timer1Timer() {
  if (Alpha > 255) {
    Alpha = 255;
    Timer1->stop();
    Timer2->start();
    return;
  }
  ShowPNGForm(PngPath, Alpha);
  Alpha += FadingOut ? -10 : 15;
  if (Alpha < 0) close();
}

void TLOGO_FLASH::Timer2Timer() {
  FadingOut = true;
  Timer2->stop();
  Timer1->start();
}

// A press during the fade-in jumps to full opacity and starts the hold, which the release of the
// same click then ends. A press during the hold starts the fade-out, and its release changes
// nothing.
void TLOGO_FLASH::FormMouseDown() {
  if (Timer1->isActive() && !FadingOut) {
    Alpha = 255;
    Timer1->stop();
    Timer2->start();
    ShowPNGForm(PngPath, 255);
  } else if (Timer2->isActive()) {
    FadingOut = true;
    Timer2->stop();
    Timer1->start();
  }
}

void TLOGO_FLASH::FormMouseUp() {
  if (Timer1->isActive() && !FadingOut) {
    Alpha = 255;
    Timer1->stop();
    Timer2->start();
  } else if (Timer2->isActive()) {
    FadingOut = true;
    Timer2->stop();
    Timer1->start();
  }
}

void TLOGO_FLASH::FormClose() {
  Timer1->stop();
  Timer2->stop();
  // Override cursors stack, so the loop pops them until none is left.
  while (QGuiApplication::overrideCursor())
    QGuiApplication::restoreOverrideCursor();
}

void TLOGO_FLASH::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  FormShow();
}

void TLOGO_FLASH::closeEvent(QCloseEvent *e) {
  FormClose();
  FramelessWindow::closeEvent(e);
}

void TLOGO_FLASH::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // Source mode replaces the old pixels with transparency; blending would leave the previous level
  // underneath.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(rect(), Qt::transparent);
  if (m_drawn <= 0 || m_picture.isNull()) return;
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setOpacity(m_drawn / 255.0);
  p.drawImage(0, 0, m_picture);
}

void TLOGO_FLASH::mousePressEvent(QMouseEvent *e) {
  e->accept();
  FormMouseDown();
}

void TLOGO_FLASH::mouseReleaseEvent(QMouseEvent *e) {
  e->accept();
  FormMouseUp();
}

void TLOGO_FLASH::mouseMoveEvent(QMouseEvent *e) { e->accept(); }
