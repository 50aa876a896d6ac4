/*
 * Leaves all drawing and measuring of a check box to its strip indicator.
 */
#include "controls/SkinCheckBox.h"

#include "platform/Art.h"

#include <QPainter>

SkinCheckBox::SkinCheckBox(QWidget *parent) : SkinCheckBox(QString(), parent) {}

SkinCheckBox::SkinCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent) {
  // Makes Qt repaint when the mouse enters or leaves.
  setAttribute(Qt::WA_Hover);
  setPicture(Art::image(QStringLiteral("check_box")));
}

void SkinCheckBox::setPicture(const QImage &strip) {
  m_indicator.setPicture(strip);
  // The size hint comes from the indicator, so layouts must ask again.
  updateGeometry();
  update();
}

void SkinCheckBox::paintEvent(QPaintEvent *) {
  QPainter p(this);
  m_indicator.paint(p, *this);
}
