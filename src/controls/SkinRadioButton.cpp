/*
 * Leaves the mark, caption and focus frame to the shared StripIndicator and adds a dot for a
 * button that is both chosen and disabled.
 */
#include "controls/SkinRadioButton.h"

#include "platform/Art.h"
#include "platform/Palette.h"

#include <QPainter>

SkinRadioButton::SkinRadioButton(const QString &text, QWidget *parent) : QRadioButton(text, parent) {
  setAttribute(Qt::WA_Hover);
  setPicture(Art::image(QStringLiteral("radio_box")));
}

void SkinRadioButton::setPicture(const QImage &strip) {
  m_indicator.setPicture(strip);
  updateGeometry();
  update();
}

void SkinRadioButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect mark = m_indicator.paint(p, *this);
  // Frame 3 is the same whether chosen or not, so the dot tells them apart.
  if (!mark.isEmpty() && !isEnabled() && isChecked()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::disabled.lighter(140));
    p.drawEllipse(QRectF(mark).center(), 3, 3);
  }
}
