/*
 * Hands painting and mouse input to handlers that the owner plugs in, with positions in the box's
 * own coordinates. A mouse event without a handler goes to QWidget, whose default lets it travel
 * on to the parent.
 */
#include "controls/PaintBox.h"

#include <QBackingStore>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

TMYPaintBox::TMYPaintBox(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  setMouseTracking(true); // moves arrive without a button held too
}

void TMYPaintBox::paintEvent(QPaintEvent *e) {
  // Painting for the screen goes into the window's backing store; a grab paints elsewhere.
  QBackingStore *store = backingStore();
  // Holds the region being repainted on screen while the handlers run; it is empty during a grab
  // and again once painting ends, so it must be read inside a handler.
  m_screenRegion = store && redirected(nullptr) == store->paintDevice() ? e->region() : QRegion();
  QPainter p(this);
  if (onPaint) onPaint(p);
  emit OnPaint(&p);
  m_screenRegion = QRegion();
}

void TMYPaintBox::mousePressEvent(QMouseEvent *e) {
  if (!onMouseDown) return QWidget::mousePressEvent(e);
  const QPoint at = e->position().toPoint();
  onMouseDown(e->button(), e->modifiers(), at.x(), at.y());
  e->accept();
}

void TMYPaintBox::mouseReleaseEvent(QMouseEvent *e) {
  if (!onMouseUp) return QWidget::mouseReleaseEvent(e);
  const QPoint at = e->position().toPoint();
  onMouseUp(e->button(), e->modifiers(), at.x(), at.y());
  e->accept();
}

void TMYPaintBox::mouseMoveEvent(QMouseEvent *e) {
  if (!onMouseMove) return QWidget::mouseMoveEvent(e);
  const QPoint at = e->position().toPoint();
  onMouseMove(e->modifiers(), at.x(), at.y());
  e->accept();
}

void TMYPaintBox::mouseDoubleClickEvent(QMouseEvent *e) {
  // Qt sends a double click in place of the second press, so onMouseDown is called as well, after
  // onDblClick, and each release still has its press.
  if (!onDblClick && !onMouseDown) return QWidget::mouseDoubleClickEvent(e);
  if (onDblClick) onDblClick();
  if (onMouseDown) {
    const QPoint at = e->position().toPoint();
    onMouseDown(e->button(), e->modifiers(), at.x(), at.y());
  }
  e->accept();
}
