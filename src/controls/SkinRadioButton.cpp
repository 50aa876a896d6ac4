#include "controls/SkinRadioButton.h"

#include "platform/Art.h"
#include "platform/Palette.h"

#include <QPainter>

namespace {
constexpr int textGap = 4;
}

SkinRadioButton::SkinRadioButton(const QString &text, QWidget *parent) : QRadioButton(text, parent) {
  setAttribute(Qt::WA_Hover);
  setPicture(Art::image(QStringLiteral("radio_box")));
}

void SkinRadioButton::setPicture(const QImage &strip) {
  m_strip = strip;
  updateGeometry();
  update();
}

int SkinRadioButton::shownFrame() const {
  if (!isEnabled()) return 3;
  if (isChecked() || isDown()) return 2;
  return underMouse() ? 1 : 0;
}

void SkinRadioButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  int x = 0;
  if (!m_strip.isNull() && frameWidth() > 0) {
    const int fw = frameWidth(), fh = m_strip.height();
    const int top = (height() - fh) / 2;
    p.drawImage(QPoint(0, top), m_strip, QRect(shownFrame() * fw, 0, fw, fh));
    if (!isEnabled() && isChecked()) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(palette::disabled.lighter(140));
      p.drawEllipse(QPointF(fw / 2.0, top + fh / 2.0), 3, 3);
    }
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

bool SkinRadioButton::hitButton(const QPoint &pos) const { return rect().contains(pos); }

QSize SkinRadioButton::sizeHint() const {
  const int fw = frameWidth();
  const QFontMetrics fm(font());
  const int w = fw + (text().isEmpty() ? 0 : textGap + fm.horizontalAdvance(text()));
  return {w, std::max(m_strip.height(), fm.height())};
}
