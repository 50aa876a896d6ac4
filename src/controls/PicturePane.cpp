/*
 * Shows a picture fitted into a black pane and passes the mouse to a rubber band when there is
 * one. A paint works out where the picture lies, scales it if the cached copy has another size,
 * and draws the band last so that it lies over the picture. The band knows nothing of widgets, so
 * the pane gives it its bounds, its mouse points and its repaints.
 */
#include "controls/PicturePane.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

PicturePane::PicturePane(QWidget *parent) : QWidget(parent) {
  // paintEvent fills the whole pane, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true); // the cursor follows the band's parts without a button held
}

PicturePane::~PicturePane() = default;

void PicturePane::setBitmap(const QImage &picture) {
  m_bitmap = picture;
  // paintEvent compares sizes alone, so without this a new picture of the same size would go on
  // showing the old pixels.
  m_shown = QImage();
  update();
}

namespace {
// `picture` scaled to `size` nearest-pixel, as 32-bit pixels (the painter's own format).
QImage nearestScaled(const QImage &picture, QSize size) {
  // These three formats are read directly below; a picture in another format is converted once to
  // 32-bit.
  const QImage source = picture.format() == QImage::Format_BGR888 ||
                                picture.format() == QImage::Format_RGB888 ||
                                picture.format() == QImage::Format_RGB32
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGB32);
  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return out;
  const int w = source.width(), h = source.height();
  std::vector<int> columns(size_t(size.width()));
  // The source column for each target column is worked out once and used for every row. Two
  // columns shown in four give 0, 0, 1, 1; the 64-bit product keeps large sizes from overflowing.
  for (int x = 0; x < size.width(); ++x)
    columns[size_t(x)] = std::min(w - 1, int((int64_t(x) * w + w / 2) / size.width()));
  const QImage::Format f = source.format();
  for (int y = 0; y < size.height(); ++y) {
    const uchar *row = source.constScanLine(std::min(h - 1, int((int64_t(y) * h + h / 2) / size.height())));
    auto *to = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int c = columns[size_t(x)];
      if (f == QImage::Format_RGB32) {
        to[x] = reinterpret_cast<const QRgb *>(row)[c];
      } else {
        const uchar *p = row + size_t(c) * 3;
        to[x] = f == QImage::Format_BGR888 ? qRgb(p[2], p[1], p[0]) : qRgb(p[0], p[1], p[2]);
      }
    }
  }
  return out;
}
} // namespace

QRect PicturePane::fitRect(QSize picture, QSize pane) {
  if (picture.isEmpty() || pane.isEmpty()) return QRect();
  // The tighter side decides: 1920 x 1080 in a 400 x 400 pane becomes 400 x 225, placed at (0,
  // 87).
  const double scale =
      std::min(double(pane.width()) / picture.width(), double(pane.height()) / picture.height());
  // At least one pixel, so a very thin picture does not vanish.
  const int w = std::max(1, int(std::nearbyint(picture.width() * scale)));
  const int h = std::max(1, int(std::nearbyint(picture.height() * scale)));
  return QRect((pane.width() - w) / 2, (pane.height() - h) / 2, w, h);
}

RubberBand &PicturePane::rubberBand() {
  if (!m_band) {
    m_band = std::make_unique<RubberBand>();
    // resizeEvent reaches just a band that exists already, so a new one gets its bounds here.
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
    const QRect r = bitmapRect();
    if (m_shown.size() != r.size()) m_shown = nearestScaled(m_bitmap, r.size());
    p.drawImage(r.topLeft(), m_shown);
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
    // The band cannot repaint itself after a move.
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
