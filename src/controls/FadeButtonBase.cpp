/*
 * Draws a button from a strip of four frames side by side and fades between the first two.
 * Subclass hooks and the fade timer draw into m_surface, an off-screen image, which paintEvent
 * copies to the screen with the caption on top. Changes of picture, size, visibility or enabled
 * state only set m_stale, and the next paint then calls Paint to redraw the surface. FCount holds
 * the fade level from 0 to 255 and is kept between fades.
 */
#include "controls/FadeButtonBase.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace FadeTable {
namespace {
constexpr int kLevels = 256;
constexpr int kDiffs = 511; // d = -255..255

// Built once, on first use. Each entry is a * d / 256 rounded down, kept as a byte that wraps: a =
// 128, d = -100 gives -50, stored as 206.
const std::array<uint8_t, kLevels * kDiffs> &table() {
  static const std::array<uint8_t, kLevels *kDiffs> t = [] {
    std::array<uint8_t, kLevels * kDiffs> v{};
    for (int a = 0; a < kLevels; ++a)
      for (int d = -255; d <= 255; ++d) {
        // The 32-bit product shifted right by 8; only its low byte is used.
        const uint32_t shifted = static_cast<uint32_t>(a * d) >> 8;
        v[a * kDiffs + (d + 255)] = static_cast<uint8_t>(shifted & 0xff);
      }
    return v;
  }();
  return t;
}
} // namespace

uint8_t entry(int a, int d) {
  a = std::clamp(a, 0, 255);
  d = std::clamp(d, -255, 255);
  return table()[a * kDiffs + (d + 255)];
}

// Moves each byte of work towards target by a/256 of their difference, alpha included. Byte
// wrap-around makes negative steps work: 200 towards 100 at a = 128 is 200 + 206 = 406, which
// wraps to 150. Images of different sizes leave work untouched.
void blend(QImage &work, const QImage &target, int a) {
  if (work.size() != target.size() || work.isNull()) return;
  a = std::clamp(a, 0, 255);
  // Points at the entry for d = 0, so the differences -255 to 255 index it directly.
  const uint8_t *row = table().data() + a * kDiffs + 255;
  const int bytes = work.width() * 4;
  for (int y = 0; y < work.height(); ++y) {
    uint8_t *s = work.scanLine(y);
    const uint8_t *r = target.constScanLine(y);
    for (int i = 0; i < bytes; ++i)
      s[i] = static_cast<uint8_t>(s[i] + row[int(r[i]) - int(s[i])]);
  }
}
} // namespace FadeTable

KroFadeButton::KroFadeButton(QWidget *parent) : QAbstractButton(parent) {
  // A picture control: no keyboard focus of its own, hover moves reported.
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  resize(105, 105);
  Fbmp1 = QImage(0, 0, QImage::Format_ARGB32_Premultiplied);
  Fbmp2 = QImage(0, 0, QImage::Format_ARGB32_Premultiplied);
  MYTIME = new QTimer(this);
  MYTIME->setInterval(10);
  connect(MYTIME, &QTimer::timeout, this, &KroFadeButton::fadeStep);
}

KroFadeButton::~KroFadeButton() = default;

// The control takes the size of one frame: a 420 x 105 strip gives 105 x 105. A null picture
// clears the strip but leaves the size and FAni as they were.
void KroFadeButton::setPicture(const QImage &picture) {
  FPicture = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (FPicture.width() > 0 && FPicture.height() > 0) {
    resize(FPicture.width() / 4, FPicture.height());
    updateGeometry();
    FAni = true;
  }
  m_stale = true;
  update();
}

// Hands out the strip itself for drawing. It neither sets m_stale nor calls update(), so the
// caller has to ask for the repaint.
QImage &KroFadeButton::Canvas() {
  if (FPicture.isNull()) {
    FPicture = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    FPicture.fill(Qt::white);
  }
  return FPicture;
}

bool KroFadeButton::fadeTimerActive() const { return MYTIME->isActive(); }

QSize KroFadeButton::sizeHint() const {
  if (FPicture.width() >= 4 && FPicture.height() > 0) return {FPicture.width() / 4, FPicture.height()};
  return size();
}

bool KroFadeButton::visibleFlag() const { return !isHidden(); }

// Fits the surface to the control, keeping old pixels from the top left corner and leaving new
// area transparent.
void KroFadeButton::ensureSurface() {
  if (m_surface.size() == size()) return;
  QImage next(size(), QImage::Format_ARGB32_Premultiplied);
  next.fill(Qt::transparent);
  if (!m_surface.isNull()) {
    QPainter p(&next);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, m_surface);
  }
  m_surface = next;
}

void KroFadeButton::surfaceChanged() {
  // Drawing happens at once into the surface; the screen follows on the next paint.
  if (!FDrawing) update();
}

void KroFadeButton::drawFrame(int n) {
  const int fw = FPicture.width() / 4;
  const int fh = FPicture.height();
  if (fw <= 0 || fh <= 0) return;
  ensureSurface();
  {
    QPainter p(&m_surface);
    // Source mode replaces the old pixels, alpha included; the default mode would let the previous
    // frame show through transparent parts.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(0, 0, fw, fh), FPicture, QRect(n * fw, 0, fw, fh));
  }
  // A new frame drops the caption, so drawCaption has to come after drawFrame.
  m_captionShown = false;
  surfaceChanged();
}

// Only records the tone; the text is painted over the surface later, so the surface itself never
// contains it.
void KroFadeButton::drawCaption(Tone tone) {
  m_captionShown = true;
  m_captionTone = tone;
  surfaceChanged();
}

// Cuts by the control's width, not by a quarter of the strip; the two agree while the control
// keeps the size setPicture gave it.
QImage KroFadeButton::frameAtControlWidth(int n) const {
  QImage img(std::max(0, width()), std::max(0, height()), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  if (!img.isNull() && !FPicture.isNull()) {
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), FPicture, QRect(n * width(), 0, width(), height()));
  }
  return img;
}

// FCount is not reset, so a fade reversed halfway goes on from the level it had reached.
void KroFadeButton::startFade(bool in) {
  Fenter = in;
  Fleave = !in;
  MYTIME->start();
}

void KroFadeButton::stopFade() {
  MYTIME->stop();
  Fenter = false;
  Fleave = false;
}

void KroFadeButton::fadeStep() {
  // Both frames are cut anew on each tick because blend overwrites Fbmp1.
  Fbmp1 = frameAtControlWidth(0);
  Fbmp2 = frameAtControlWidth(1);
  auto showBlend = [this](Tone tone) {
    FadeTable::blend(Fbmp1, Fbmp2, FCount);
    ensureSurface();
    {
      QPainter p(&m_surface);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, Fbmp1);
    }
    m_captionShown = false;
    drawCaption(tone);
  };
  if (Fenter) {
    showBlend(Tone::Hot);
    FCount += 10;
  }
  if (Fleave) {
    showBlend(Tone::Rest);
    FCount -= 10;
  }
  // Fading in from 0 shows levels 0, 10 up to 250; the next step gives 260, which ends the fade.
  if (FCount >= 0 && FCount <= 255) return;
  if (Fenter) {
    // The level is set to the exact end and the plain frame drawn, since even a = 255 can fall
    // short of the target: 0 towards 255 gives 254.
    FCount = 255;
    drawFrame(1);
    drawCaption(Tone::Hot);
  }
  if (Fleave) {
    FCount = 0;
    drawFrame(0);
    drawCaption(Tone::Rest);
  }
  stopFade();
}

// Returns a copy with the caption painted in. A hidden button is not redrawn first and keeps its
// m_stale mark.
QImage KroFadeButton::shownImage() {
  if (m_stale && visibleFlag()) {
    m_stale = false;
    Paint();
  }
  ensureSurface();
  QImage img = m_surface.copy();
  if (m_captionShown && !img.isNull()) {
    QPainter p(&img);
    drawCaptionText(p, m_captionTone);
  }
  return img;
}

void KroFadeButton::refreshAccessibleName() {
  const QString caption = captionText();
  const QString name = caption.isEmpty() ? toolTip() : caption;
  // Leave a name set by the owner alone.
  if (accessibleName().isEmpty() || accessibleName() == m_autoName) {
    // Remembered so that a later call can tell its own name from one the owner set.
    m_autoName = name;
    setAccessibleName(name);
  }
}

void KroFadeButton::paintEvent(QPaintEvent *) {
  // While this is set, surfaceChanged skips update(), so drawing done by Paint does not queue
  // another repaint.
  FDrawing = true;
  if (m_stale) {
    m_stale = false;
    Paint();
  }
  ensureSurface();
  QPainter p(this);
  p.drawImage(0, 0, m_surface);
  if (m_captionShown) drawCaptionText(p, m_captionTone);
  FDrawing = false;
}

void KroFadeButton::enterEvent(QEnterEvent *e) {
  handleMouseEnter();
  QAbstractButton::enterEvent(e);
  emit OnMouseEnter();
}

void KroFadeButton::leaveEvent(QEvent *e) {
  handleMouseLeave();
  QAbstractButton::leaveEvent(e);
  emit OnMouseLeave();
}

void KroFadeButton::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) handleLeftDown();
  const QPoint pos = e->position().toPoint();
  emit OnMouseDown(e->button(), e->modifiers(), pos.x(), pos.y());
  QAbstractButton::mousePressEvent(e);
}

void KroFadeButton::mouseReleaseEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  // Tells the hook whether the release was over the button.
  if (e->button() == Qt::LeftButton) handleLeftUp(hitButton(pos));
  // The click (pressed on the button, released over it) comes before the mouse-up event.
  QAbstractButton::mouseReleaseEvent(e);
  emit OnMouseUp(e->button(), e->modifiers(), pos.x(), pos.y());
}

void KroFadeButton::mouseMoveEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  emit OnMouseMove(e->modifiers(), pos.x(), pos.y());
  QAbstractButton::mouseMoveEvent(e);
}

void KroFadeButton::changeEvent(QEvent *e) {
  if (e->type() == QEvent::EnabledChange) {
    // A disabled button does not fade; its resting frame is drawn again.
    if (!isEnabled()) stopFade();
    m_stale = true;
    update();
  }
  QAbstractButton::changeEvent(e);
}

void KroFadeButton::showEvent(QShowEvent *e) {
  m_stale = true;
  QAbstractButton::showEvent(e);
}

void KroFadeButton::resizeEvent(QResizeEvent *e) {
  ensureSurface();
  m_stale = true;
  QAbstractButton::resizeEvent(e);
}

bool KroFadeButton::event(QEvent *e) {
  // Without a caption the tool tip serves as the accessible name, so it has to follow tool tip
  // changes.
  if (e->type() == QEvent::ToolTipChange) refreshAccessibleName();
  return QAbstractButton::event(e);
}
