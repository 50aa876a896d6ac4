#include "controls/SkinCheckBox.h"

#include "platform/Art.h"

#include <QPainter>

namespace {
constexpr int textGap = 4;
}

SkinCheckBox::SkinCheckBox(QWidget *parent) : SkinCheckBox(QString(), parent) {}

SkinCheckBox::SkinCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent) {
  setAttribute(Qt::WA_Hover);
  setPicture(Art::image(QStringLiteral("check_box")));
}

void SkinCheckBox::setPicture(const QImage &strip) {
  m_strip = strip;
  updateGeometry();
  update();
}

int SkinCheckBox::shownFrame() const {
  if (!isEnabled()) return 3;
  if (isChecked() || isDown()) return 2;
  return underMouse() ? 1 : 0;
}

void SkinCheckBox::paintEvent(QPaintEvent *) {
  QPainter p(this);
  int x = 0;
  if (!m_strip.isNull() && frameWidth() > 0) {
    const int fw = frameWidth(), fh = m_strip.height();
    p.drawImage(QPoint(0, (height() - fh) / 2), m_strip, QRect(shownFrame() * fw, 0, fw, fh));
    x = fw + textGap;
  }
  if (!text().isEmpty()) {
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               text());
  }
  if (hasFocus()) {
    QPen pen(palette().color(QPalette::Highlight));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

bool SkinCheckBox::hitButton(const QPoint &pos) const { return rect().contains(pos); }

QSize SkinCheckBox::sizeHint() const {
  const int fw = frameWidth();
  const QFontMetrics fm(font());
  const int w = fw + (text().isEmpty() ? 0 : textGap + fm.horizontalAdvance(text()));
  return {w, std::max(m_strip.height(), fm.height())};
}
