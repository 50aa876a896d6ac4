/*
 * Shows a small translucent notice with a looping GIF bar. The constructor decodes the whole GIF
 * into m_frames, and Timer1 then steps m_frame through them, each step redrawing the label. The
 * timer is tied to visibility: showEvent starts it and hideEvent stops it.
 */
#include "controls/BusyBox.h"

#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/ProgramFolder.h"

#include "platform/Palette.h"

#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QTimer>

TForm_wait *Form_wait = nullptr;

namespace {
constexpr int gifWidth = 331, gifHeight = 10;
}

TForm_wait::TForm_wait(QWidget *parent) : FramelessWindow(parent, true) {
  setObjectName(QStringLiteral("Form_wait"));
  setWindowTitle(QStringLiteral("Vantiro"));
  setBackground(Art::image(QStringLiteral("wait_back")));
  setFixedSize(358, 85);
  setRoundedOutline(true);
  setWindowOpacity(230.0 / 255.0);

  image_gif = new QLabel(this);
  image_gif->setObjectName(QStringLiteral("image_gif"));
  image_gif->setGeometry(11, 54, gifWidth, gifHeight);

  Label1 = new QLabel(QStringLiteral("やく30秒かかります."), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);
  Label1->setFont(Fonts::font(QStringLiteral("MS UI Gothic"), 12));
  QPalette pal = Label1->palette();
  pal.setColor(QPalette::WindowText, palette::text);
  Label1->setPalette(pal);
  Label1->move(63, 32);
  Label1->adjustSize();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TForm_wait::Timer1Timer);

  const QString gif = ProgramFolder::path() + QStringLiteral("Load.gif");
  if (!loadAnimation(gif)) qWarning("Busy box: no animation, cannot read %s", qUtf8Printable(gif));
}

// Replaces the current animation and starts again at frame 0. Reading ends at the first frame that
// fails, so frames decoded before a damaged one are kept. With no frames, drawFrame still runs and
// clears the label.
bool TForm_wait::loadAnimation(const QString &path) {
  m_frames.clear();
  m_frame = 0;
  QImageReader reader(path, "gif");
  QImage frame;
  while (reader.read(&frame))
    m_frames.push_back(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  drawFrame();
  return !m_frames.empty();
}

void TForm_wait::drawFrame() {
  // A fresh transparent canvas each time keeps the previous frame from showing through; a frame
  // larger than the canvas is cut off.
  QImage canvas(gifWidth, gifHeight, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  if (!m_frames.empty()) {
    QPainter p(&canvas);
    p.drawImage(0, 0, m_frames[size_t(m_frame)]);
  }
  image_gif->setPixmap(QPixmap::fromImage(canvas));
}

void TForm_wait::Timer1Timer() {
  // Also keeps the modulo below from dividing by zero. With 8 frames, frame 7 is followed by 0.
  if (m_frames.empty()) return;
  m_frame = (m_frame + 1) % int(m_frames.size());
  drawFrame();
}

void TForm_wait::showEvent(QShowEvent *e) {
  // Spontaneous show events come from the window system, for example on restoring the window, and
  // must not move the box.
  if (!e->spontaneous()) {
    // Only over a main window that is on screen; otherwise the box stays where it was.
    QWidget *main = mainWindow();
    if (main && main->isVisible() && !main->isMinimized()) centreOver(main);
  }
  if (!m_frames.empty()) Timer1->start();
  FramelessWindow::showEvent(e);
}

void TForm_wait::hideEvent(QHideEvent *e) {
  Timer1->stop();
  FramelessWindow::hideEvent(e);
}
