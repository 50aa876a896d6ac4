#include "controls/PicturePane.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

PicturePane::PicturePane(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true); // the cursor follows the band's parts without a button held
}

PicturePane::~PicturePane() = default;

void PicturePane::setBitmap(const QImage &picture) {
  m_bitmap = picture;
  update();
}

QRect PicturePane::fitRect(QSize picture, QSize pane) {
  if (picture.isEmpty() || pane.isEmpty()) return QRect();
  const double scale =
      std::min(double(pane.width()) / picture.width(), double(pane.height()) / picture.height());
  const int w = std::max(1, int(std::nearbyint(picture.width() * scale)));
  const int h = std::max(1, int(std::nearbyint(picture.height() * scale)));
  return QRect((pane.width() - w) / 2, (pane.height() - h) / 2, w, h);
}

RubberBand &PicturePane::rubberBand() {
  if (!m_band) {
    m_band = std::make_unique<RubberBand>();
    m_band->setBounds(QRectF(rect()));
  }
  return *m_band;
}

void PicturePane::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  if (m_band) m_band->setBounds(QRectF(rect()));
}

void PicturePane::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!m_bitmap.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(bitmapRect(), m_bitmap);
  }
  if (m_band) m_band->paint(p);
}

void PicturePane::mousePressEvent(QMouseEvent *e) {
  if (m_band && e->button() == Qt::LeftButton && m_band->mousePress(e->position())) {
    e->accept();
    return;
  }
  QWidget::mousePressEvent(e);
}

void PicturePane::mouseMoveEvent(QMouseEvent *e) {
  if (!m_band) return QWidget::mouseMoveEvent(e);
  if (m_band->dragging()) {
    m_band->mouseMove(e->position());
    update();
  } else {
    setCursor(RubberBand::cursorFor(m_band->hitTest(e->position())));
  }
  e->accept();
}

void PicturePane::mouseReleaseEvent(QMouseEvent *e) {
  if (m_band && m_band->dragging()) {
    m_band->mouseRelease();
    e->accept();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}
