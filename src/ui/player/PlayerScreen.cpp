// The player's pictures arrive on its thread; the GUI thread paints only the latest one.
#include "ui/player/PlayerScreen.h"

#include <QPainter>
#include <QResizeEvent>

PlayerScreen::PlayerScreen(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  m_width = width();
  m_height = height();
}

QSize PlayerScreen::outputSize() const { return QSize(m_width.load(), m_height.load()); }

void PlayerScreen::present(const QImage &picture) {
  {
    std::lock_guard lock(m_mutex);
    m_picture = picture;
  }
  ++m_presented;
  // One repaint request at a time: pictures that come faster than the GUI paints replace each other.
  if (!m_updatePending.exchange(true))
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void PlayerScreen::clear() {
  {
    std::lock_guard lock(m_mutex);
    m_picture = QImage();
  }
  if (!m_updatePending.exchange(true))
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

QImage PlayerScreen::shownPicture() const {
  std::lock_guard lock(m_mutex);
  return m_picture;
}

void PlayerScreen::paintEvent(QPaintEvent *) {
  m_updatePending = false;
  const QImage picture = shownPicture();
  QPainter p(this);
  if (picture.isNull()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  // Centred on black; a picture made for an older size is fitted with its aspect until the next.
  QSize size = picture.size();
  if (size.width() > width() || size.height() > height()) size.scale(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  const QRegion around = QRegion(rect()).subtracted(target);
  for (const QRect &r : around)
    p.fillRect(r, Qt::black);
  if (size == picture.size())
    p.drawImage(target.topLeft(), picture);
  else
    p.drawImage(target, picture);
}

void PlayerScreen::resizeEvent(QResizeEvent *event) {
  m_width = event->size().width();
  m_height = event->size().height();
  QWidget::resizeEvent(event);
}
