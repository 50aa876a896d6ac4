/*
 * Draws a button's strip frame, caption and focus outline and computes the size they need, reading
 * all state from the button passed in.
 */
#include "controls/StripIndicator.h"

#include <QAbstractButton>
#include <QPainter>

namespace {
constexpr int textGap = 4;
}

// The order sets the priority: a disabled button gives 3 even when checked, and a checked or
// pressed one gives 2 even under the mouse.
int StripIndicator::shownFrame(const QAbstractButton &b) {
  if (!b.isEnabled()) return 3;
  if (b.isChecked() || b.isDown()) return 2;
  return b.underMouse() ? 1 : 0;
}

QRect StripIndicator::paint(QPainter &p, const QAbstractButton &b) const {
  // Without a picture the rectangle stays empty and the caption starts at x = 0; with 16-pixel
  // frames it starts at 20.
  QRect mark;
  int x = 0;
  if (!m_strip.isNull() && frameWidth() > 0) {
    const int fw = frameWidth(), fh = m_strip.height();
    mark = QRect(0, (b.height() - fh) / 2, fw, fh);
    p.drawImage(mark.topLeft(), m_strip, QRect(shownFrame(b) * fw, 0, fw, fh));
    x = fw + textGap;
  }
  if (!b.text().isEmpty()) {
    p.setFont(b.font());
    p.setPen(b.palette().color(b.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(QRect(x, 0, b.width() - x, b.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               b.text());
  }
  if (b.hasFocus()) {
    QPen pen(b.palette().color(QPalette::Highlight));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(b.rect().adjusted(0, 0, -1, -1));
  }
  return mark;
}

QSize StripIndicator::sizeHint(const QAbstractButton &b) const {
  const QFontMetrics fm(b.font());
  const int w = frameWidth() + (b.text().isEmpty() ? 0 : textGap + fm.horizontalAdvance(b.text()));
  return {w, std::max(m_strip.height(), fm.height())};
}
