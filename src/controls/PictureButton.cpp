/*
 * Shows a picture button by choosing a strip frame for each mouse event and laying the caption
 * over it. The caption setters store a value and call Paint, which shows the resting look. The
 * mouse handlers pick the hover or pressed frame themselves, or hand the change to the fade of the
 * base class. The caption is drawn after the frame, so the text ends up on top.
 */
#include "controls/PictureButton.h"

#include "platform/Art.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstdlib>

TKroButton::TKroButton(QWidget *parent) : KroFadeButton(parent) {}

void TKroButton::setMYText(const QString &text) {
  FMYText = text;
  refreshAccessibleName();
  Paint();
}

void TKroButton::setMYTextColor(const QColor &color) {
  FMYTextColor = color;
  Paint();
}

void TKroButton::setMYTextSize(int pixels) {
  FMYTextSize = pixels;
  Paint();
}

void TKroButton::setMYTextLeft_Space(int offset) {
  FMYTextLeft_Space = offset;
  Paint();
}

void TKroButton::setMYTextTop_Space(int offset) {
  FMYTextTop_Space = offset;
  Paint();
}

QFont TKroButton::captionFont() const {
  QFont f(QStringLiteral("Arial"));
  // A negative size counts by its magnitude and 0 becomes 1, because setPixelSize needs a size
  // above zero.
  f.setPixelSize(std::max(1, std::abs(FMYTextSize)));
  f.setBold(true);
  return f;
}

void TKroButton::drawCaptionText(QPainter &p, Tone) const {
  if (FMYText.isEmpty()) return;
  const QFont f = captionFont();
  const QFontMetrics fm(f);
  // Half the text width is taken off the middle: on a button 100 wide, text 40 wide starts at 30.
  const int x = width() / 2 + FMYTextLeft_Space - fm.horizontalAdvance(FMYText) / 2;
  const int y = height() / 2 + FMYTextTop_Space - fm.height() / 2;
  p.save();
  p.setFont(f);
  p.setPen(FMYTextColor);
  // drawText takes the baseline, so the ascent is added to the top.
  p.drawText(QPoint(x, y + fm.ascent()), FMYText);
  p.restore();
}

void TKroButton::Paint() {
  if (!visibleFlag()) return;
  drawFrame(isEnabled() ? 0 : 3);
  drawCaption(Tone::Rest);
}

// A disabled button keeps its frame; just the caption is drawn again.
void TKroButton::handleMouseEnter() {
  if (FAni && isEnabled())
    startFade(true);
  else if (isEnabled())
    drawFrame(1);
  drawCaption(Tone::Rest);
}

void TKroButton::handleMouseLeave() {
  if (FAni && isEnabled())
    startFade(false);
  else if (isEnabled())
    drawFrame(0);
  drawCaption(Tone::Rest);
}

void TKroButton::handleLeftDown() {
  stopFade();
  FCount = 255;
  drawFrame(2);
  drawCaption(Tone::Rest);
}

void TKroButton::handleLeftUp(bool) {
  stopFade();
  drawFrame(1);
  drawCaption(Tone::Rest);
}

TKroButton *TKroButton::create(QWidget *parent, const char *name, const char *picture, const QString &accessible,
                               QPoint at) {
  auto *b = new TKroButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setPicture(Art::image(QLatin1String(picture)));
  b->setAccessibleName(accessible);
  b->move(at);
  return b;
}
