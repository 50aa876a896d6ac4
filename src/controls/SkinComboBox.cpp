/*
 * Paints a closed combo box in the program's own colours: a rounded field, a chevron and the
 * current text. Selection and the pop-up list stay with QComboBox, so the list is coloured through
 * palettes instead of being drawn here. The size hint and the painting share the same padding and
 * arrow width, which keeps the widest item from being cut at the hinted size.
 */
#include "controls/SkinComboBox.h"

#include "platform/Palette.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int arrowBox = 18, textPad = 6;
}

SkinComboBox::SkinComboBox(QWidget *parent) : QComboBox(parent) {
  setAttribute(Qt::WA_Hover);
  setEditable(false);
  applyColours();
}

void SkinComboBox::applyColours() {
  QPalette pal = palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(g, QPalette::Base, palette::ink);
    pal.setColor(g, QPalette::Window, palette::panel);
    pal.setColor(g, QPalette::Button, palette::panelHi);
    pal.setColor(g, QPalette::Text, palette::text);
    pal.setColor(g, QPalette::WindowText, palette::text);
    pal.setColor(g, QPalette::ButtonText, palette::text);
    pal.setColor(g, QPalette::Highlight, palette::accent);
    pal.setColor(g, QPalette::HighlightedText, palette::text);
  }
  // The disabled group gets just these four roles; its other colours stay as they were.
  pal.setColor(QPalette::Disabled, QPalette::Base, palette::panel);
  pal.setColor(QPalette::Disabled, QPalette::Text, palette::disabled);
  pal.setColor(QPalette::Disabled, QPalette::WindowText, palette::disabled);
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, palette::disabled);
  setPalette(pal);
  // The pop-up is a window of its own: palettes do not reach it by themselves.
  view()->setPalette(pal);
  // The view's window may still be the one this box sits in, and that must not be recoloured.
  if (QWidget *popup = view()->window(); popup && popup != window()) popup->setPalette(pal);
}

void SkinComboBox::showPopup() {
  // Set again before opening, so a pop-up window that was not there at construction gets the
  // colours too.
  applyColours();
  QComboBox::showPopup();
}

void SkinComboBox::changeEvent(QEvent *e) {
  QComboBox::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) update();
}

QSize SkinComboBox::sizeHint() const {
  const QFontMetrics fm(font());
  int w = 0;
  for (int i = 0; i < count(); ++i)
    w = std::max(w, fm.horizontalAdvance(itemText(i)));
  // A widest item of 60 pixels gives 60 + 12 + 18 = 90; an empty list gives 30. The height never
  // falls below 22.
  return {w + 2 * textPad + arrowBox, std::max(22, fm.height() + 8)};
}

QSize SkinComboBox::minimumSizeHint() const { return sizeHint(); }

void SkinComboBox::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool enabled = isEnabled();
  const bool hot = enabled && (underMouse() || hasFocus());
  // Half a pixel inwards puts the one-pixel outline on whole pixels, so it stays sharp and is not
  // clipped at the edge.
  const QRectF field = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(hot ? palette::accentHi : palette::line, 1));
  p.setBrush(enabled ? palette::ink : palette::panel);
  p.drawRoundedRect(field, 3, 3);

  // Chevron in its own box on the right.
  const QColor ink = enabled ? (hot ? palette::text : palette::textDim) : palette::disabled;
  const QRectF arrow(width() - arrowBox, 0, arrowBox, height());
  QPainterPath chevron;
  // The chevron is 8 wide and 4 high around the centre of its box, so it stays in the middle at
  // any height.
  const QPointF c = arrow.center();
  chevron.moveTo(c.x() - 4, c.y() - 2);
  chevron.lineTo(c.x(), c.y() + 2);
  chevron.lineTo(c.x() + 4, c.y() - 2);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(chevron);

  p.setFont(font());
  p.setPen(enabled ? palette::text : palette::disabled);
  // The text ends where the arrow box begins: in a box 120 wide it has 96 pixels from 6 on, and a
  // longer item is shortened with an ellipsis.
  const QRect textRect(textPad, 0, width() - textPad - arrowBox, height());
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect.width()));
}
