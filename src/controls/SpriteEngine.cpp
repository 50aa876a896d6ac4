/*
 * Paints an owned list of sprites, in order, onto a QImage that belongs to the caller. AddSprite
 * links a sprite to the engine and its surface; Draw then writes the caption into the sprite's own
 * picture and puts that picture on the surface. The base hit test does nothing, so hover drawing
 * and mouse hits depend on is_Rect being set elsewhere, for instance by an override of isRect.
 */
#include "controls/SpriteEngine.h"

#include "pixels/PixelBuffer.h"
#include "pixels/PixelEffects.h"
#include "platform/Fonts.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {
// Red is in the low byte: 0xF2EEED gives red 0xED, green 0xEE and blue 0xF2.
QColor fromBgr(unsigned bgr) {
  return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
} // namespace

TSprite::TSprite(QImage picture, int x_, int y_) : bmp(std::move(picture)) {
  x = x_;
  y = y_;
  w = bmp.width();
  h = bmp.height();
  SrcRect = QRect(0, 0, w, h);
  // Computed only here. Draw places the sprite by TgeRect, so changing x or y later does not move
  // it.
  TgeRect = QRect(x, y, w, h);
}

// If the text measured 8 pixels per unit of height, 16 would give 128 and 11 would give 88, both
// too wide, so the result would be 10 with 80. Height 1 is returned without being measured.
int TSprite::fitCaptionHeight(const std::function<int(int height)> &widthAt) {
  int height = CaptionStartHeight;
  while (widthAt(height) > CaptionWidth) {
    --height;
    if (height < 2) break;
  }
  return height;
}

// The ratio is measured once and kept. If a font of size 100 had a line of 125, the ratio would be
// 0.8 and height 16 would give 12.8, cut to 12 so that the line still fits.
QFont TSprite::captionFont(int height) {
  // `height` is the line's full height (ascent and descent), as the strip has to hold it.
  static const double emPerLine = [] {
    const QFont probe = Fonts::font(QStringLiteral("MS UI Gothic"), 100);
    const double line = QFontMetricsF(probe).height();
    return line > 0 ? 100.0 / line : 1.0;
  }();
  return Fonts::font(QStringLiteral("MS UI Gothic"), std::max(1, int(height * emPerLine)));
}

void TSprite::Draw() {
  if (!Surface || Surface->isNull()) return;
  if (!bmp.isNull()) {
    QPainter p(&bmp);
    const int height =
        fitCaptionHeight([this](int hgt) { return QFontMetrics(captionFont(hgt)).horizontalAdvance(icon); });
    const QRect strip(0, CaptionTop, CaptionWidth, CaptionBottom - CaptionTop);
    // Filling the strip first wipes the caption of the previous Draw, which would otherwise show
    // through, as the picture is kept between calls.
    p.fillRect(strip, fromBgr(CaptionColor));
    p.setFont(captionFont(height));
    p.setPen(QColor(0x1d, 0x24, 0x33));
    p.drawText(strip, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, icon);
  }
  QPainter s(Surface);
  if (!is_Rect) {
    s.drawImage(TgeRect.topLeft(), bmp, SrcRect);
    return;
  }
  if (!bmp.isNull() && TgeRect.width() > 0 && TgeRect.height() > 0) {
    const TFastBMP source(bmp);
    TFastBMP scaled(TgeRect.width(), TgeRect.height());
    source.SmoothResize(scaled);
    scaled.Draw(s, TgeRect.left(), TgeRect.top());
  }
  // A 2-pixel frame inside the tile's rectangle, no fill.
  s.setBrush(Qt::NoBrush);
  s.setPen(QPen(fromBgr(FrameColor), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  // The 2-pixel pen reaches one pixel to each side of its line, so moving the edges in by one
  // keeps the frame within TgeRect.
  s.drawRect(QRectF(TgeRect).adjusted(1, 1, -1, -1));
}

void TSprite::isRect(int, int) {}

TSprite *TSpriteList::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return m_items[size_t(index)].get();
}

void TSpriteList::Put(int index, std::unique_ptr<TSprite> sprite) {
  if (index < 0 || index >= Count()) return;
  m_items[size_t(index)] = std::move(sprite);
}

void TSpriteList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  m_items.erase(m_items.begin() + index);
}

TSpriteEngine::TSpriteEngine(QImage *surface) : FSurface(surface) {
  FXSetNoiseSeed(uint32_t(QDateTime::currentMSecsSinceEpoch()));
}

TSpriteEngine::~TSpriteEngine() { Clear(); }

void TSpriteEngine::setSurface(QImage *surface) {
  FSurface = surface;
  for (int i = 0; i < Sprites.Count(); ++i)
    Sprites.Get(i)->Surface = surface;
}

TSprite *TSpriteEngine::AddSprite(std::unique_ptr<TSprite> sprite) {
  if (!sprite) return nullptr;
  sprite->Surface = FSurface;
  sprite->Background = FBackground;
  sprite->ParentList = &Sprites;
  sprite->ParentEngine = this;
  // Taken before the move empties the unique_ptr. The returned pointer is valid only while the
  // sprite stays in the list.
  TSprite *added = sprite.get();
  Sprites.Add(std::move(sprite));
  return added;
}

int TSpriteEngine::isRect(int x, int y, bool mouseDown) {
  for (int i = 0; i < Sprites.Count(); ++i) {
    TSprite *s = Sprites.Get(i);
    s->isRect(x, y);
    if (mouseDown && s->is_Rect) return s->Index;
  }
  return -1;
}

int TSpriteEngine::Draw() {
  for (int i = 0; i < Sprites.Count(); ++i)
    Sprites.Get(i)->Draw();
  return 0;
}

void TSpriteEngine::Clear() {
  while (Sprites.Count() > 0)
    Sprites.Delete(0);
}
