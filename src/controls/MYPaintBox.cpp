/*
 * Paints through the onPaint handler first and the OnPaint signal second, sharing one painter,
 * with no background erased beforehand.
 */
#include "controls/MYPaintBox.h"

#include <QPainter>

TMYPaintBox::TMYPaintBox(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
}

void TMYPaintBox::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (onPaint) onPaint(p);
  emit OnPaint(&p);
}
