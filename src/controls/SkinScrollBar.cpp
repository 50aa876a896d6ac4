/*
 * Keeps a scroll position with its matching thumb offset and composes the strips into FShown,
 * which paintEvent copies to the widget. Arrow clicks, track clicks and outside writes go through
 * setPosition, which derives FTOP from the position; a drag goes the other way and derives the
 * position from FTOP. Both then reach raiseChanged, which calls OnChanged and mirrors the result
 * into the QAbstractSlider base. Changes made in the base come back through sliderChange, and
 * FSyncing keeps the two directions from feeding each other. Set the arrow pictures first, then
 * the track, then the thumb, because each step uses sizes left by the one before.
 */
#include "controls/SkinScrollBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// Nearest integer, halves to even.
int roundHalfEven(double v) { return int(std::nearbyint(v)); }

// Frame n of a four-frame strip drawn into `target`.
void drawStripFrame(QPainter &p, const QImage &strip, int n, const QRect &target) {
  // Integer division ignores up to three surplus columns. A null strip, or one under four pixels
  // wide, gives 0 and draws nothing.
  const int fw = strip.width() / 4;
  if (fw <= 0 || strip.height() <= 0 || target.isEmpty()) return;
  p.drawImage(target, strip, QRect(n * fw, 0, fw, strip.height()));
}

// A scroll bar with a value: the position between 0 and the scroll range.
class ScrollBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  explicit ScrollBarAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::ScrollBar) {}
  TKroScrollBar *bar() const { return static_cast<TKroScrollBar *>(widget()); }
  void *interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return widget()->toolTip();
    return QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override { return bar()->Position(); }
  void setCurrentValue(const QVariant &v) override { bar()->setPosition(v.toInt()); }
  QVariant maximumValue() const override { return bar()->maximum(); }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return bar()->MOVE(); }
};

QAccessibleInterface *scrollBarFactory(const QString &className, QObject *object) {
  // Returning null for other classes lets Qt go on to its other accessibility factories.
  if (className == QLatin1String("TKroScrollBar") && object && object->isWidgetType())
    return new ScrollBarAccessible(static_cast<QWidget *>(object));
  return nullptr;
}
} // namespace

TKroScrollBar::TKroScrollBar(QWidget *parent) : QAbstractSlider(parent) {
  // The static initialiser runs once, with the first bar created, so later bars do not install the
  // factory again.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(scrollBarFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  setObjectName(QStringLiteral("TKroScrollBar"));
  setOrientation(Qt::Vertical);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  resize(105, 105);
  MYTIME = new QTimer(this);
  MYTIME->setInterval(10);
  MYTIME1 = new QTimer(this);
  MYTIME1->setInterval(50);
  connect(MYTIME1, &QTimer::timeout, this, &TKroScrollBar::autoRepeatStep);
  // Brings the base slider in line with the default extents: range 0 to 50 (150 - 100), single
  // step 10, page step 100.
  syncSlider();
}

TKroScrollBar::~TKroScrollBar() = default;

void TKroScrollBar::setPicture_Button1(const QImage &strip) {
  FPicture1 = strip;
  if (!strip.isNull()) {
    // One frame sets the control's width: a strip 68 pixels wide makes the bar 17 wide. Both arrow
    // pictures write the shared height FBH, so the one set last decides it.
    resize(strip.width() / 4, height());
    FBH = strip.height();
  }
  Paint();
}

void TKroScrollBar::setPicture_Button2(const QImage &strip) {
  FPicture2 = strip;
  if (!strip.isNull()) {
    resize(strip.width() / 4, height());
    FBH = strip.height();
  }
  Paint();
}

void TKroScrollBar::setPicture_Space(const QImage &strip) {
  FPicture3 = strip;
  if (!strip.isNull()) {
    FSPACH = strip.height();
    // Uses FBH as it stands now, so the arrow pictures have to be set before this one. With arrows
    // 17 high and a track strip of 200, the bar becomes 234 high.
    resize(width(), FSPACH + 2 * FBH);
  }
  Paint();
}

void TKroScrollBar::setPicture_Bar(const QImage &strip) {
  FPicture4 = strip;
  if (!strip.isNull()) SETbar();
  Paint();
}

void TKroScrollBar::setMOVE(int v) {
  FMOVE = v;
  syncSlider();
}

QImage &TKroScrollBar::Canvas() {
  if (FPicture1.isNull()) {
    FPicture1 = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    FPicture1.fill(Qt::white);
  }
  // The reference gives direct access to the strip; edits show only after the next Paint, since
  // the widget displays FShown.
  return FPicture1;
}

int TKroScrollBar::SETbar() {
  // The track is measured from the widget's height here, not from FSPACH. At height 234 with
  // arrows of 17 it is 200, and the default extents give 200 * 100 / 150 = 133.3, so a thumb of
  // 133.
  const int track = height() - 2 * FBH;
  // An empty content extent would divide by zero: the thumb then fills the track.
  const int h = FMAXHeIGHt > 0 ? roundHalfEven(double(track) * FSHOWHeIGHT / FMAXHeIGHt) : track;
  // The minimum of 20 leaves room for two 5-pixel caps and the 10-pixel grip.
  FBARH = std::max(20, h);
  const int fw = FPicture4.width() / 4;
  const int w = std::max(1, fw > 0 ? fw : width());
  FPicBar = QImage(w * 4, FBARH, QImage::Format_ARGB32_Premultiplied);
  FPicBar.fill(Qt::transparent);
  if (fw > 0 && FPicture4.height() > 0) {
    QPainter p(&FPicBar);
    const int sh = FPicture4.height();
    // In each source frame rows 0-4 are the top cap, 5-9 the bottom cap, 10-14 the middle and the
    // last ten the grip. Only the middle is stretched with the height, so the caps keep their
    // shape. The grip is drawn last because it lies over the middle.
    for (int n = 0; n < 4; ++n) {
      const int sx = n * fw, dx = n * w;
      p.drawImage(QRect(dx, 5, w, FBARH - 10), FPicture4, QRect(sx, 10, fw, 5)); // middle, stretched
      p.drawImage(QRect(dx, 0, w, 5), FPicture4, QRect(sx, 0, fw, 5));           // top cap
      p.drawImage(QRect(dx, FBARH - 5, w, 5), FPicture4, QRect(sx, 5, fw, 5));   // bottom cap
      p.drawImage(QRect(dx, FBARH / 2 - 5, w, 10), FPicture4, QRect(sx, sh - 10, fw, 10)); // grip
    }
  }
  return FBARH;
}

// Scales the position to the free part of the track. With a track of 200, a thumb of 133 and a
// range of 50, position 25 gives 67 * 25 / 50 = 33.5, which rounds to the even 34.
int TKroScrollBar::thumbTopFor(int p) const {
  if (p <= 0 || scrollRange() <= 0) return 0;
  // A track shorter than the minimum thumb leaves the thumb at the top.
  return std::max(0, roundHalfEven(double(FSPACH - FBARH) * p / scrollRange()));
}

void TKroScrollBar::extentsChanged() {
  // When the whole content fits there is nothing to scroll, so the bar hides itself and comes back
  // once the extents differ.
  setVisible(FMAXHeIGHt != FSHOWHeIGHT);
  // The order matters: thumbTopFor needs the new thumb height from SETbar and a position already
  // clamped to the new range. OnChanged is not called on this path, even if the clamp lowers the
  // position.
  SETbar();
  FPosition = std::clamp(FPosition, 0, std::max(0, scrollRange()));
  FTOP = thumbTopFor(FPosition);
  syncSlider();
  setPosition(FPosition); // same value: repaints only
}

void TKroScrollBar::setShowHeight(int v) {
  // Refusing a shown height above the content height keeps scrollRange from going negative, as
  // does the mirrored test in setMaxHeight. To go from 100 of 150 to 300 of 900, set the content
  // height first; otherwise the 300 is ignored.
  if (v > FMAXHeIGHt || v == FSHOWHeIGHT) return;
  FSHOWHeIGHT = v;
  extentsChanged();
}

void TKroScrollBar::setMaxHeight(int v) {
  if (v < FSHOWHeIGHT || v == FMAXHeIGHt) return;
  FMAXHeIGHt = v;
  extentsChanged();
}

void TKroScrollBar::setPosition(int p) {
  if (p < 0) p = 0;
  // Holding an arrow at either end of the range lands here on every repeat, so the bar repaints
  // without calling OnChanged again.
  if (p == FPosition) {
    Paint();
    return;
  }
  if (p > scrollRange()) p = scrollRange();
  if (FMAXHeIGHt == FSHOWHeIGHT) return;
  FPosition = p;
  if (p <= 0 || scrollRange() <= 0) {
    FTOP = 0;
    FPosition = 0;
  } else {
    FTOP = thumbTopFor(p);
  }
  Paint();
  raiseChanged();
}

void TKroScrollBar::raiseChanged() {
  // The handler gets FPosition by reference. Syncing afterwards passes on the value it leaves
  // there.
  if (OnChanged) OnChanged(this, FPosition);
  syncSlider();
}

void TKroScrollBar::syncSlider() {
  // setRange can clamp the base's old value before setValue supplies the current one. Without the
  // flag, sliderChange would take that passing value for a request and move the bar.
  FSyncing = true;
  setRange(0, std::max(0, scrollRange()));
  setSingleStep(std::max(1, FMOVE));
  setPageStep(std::max(1, FSHOWHeIGHT));
  setValue(FPosition);
  FSyncing = false;
}

void TKroScrollBar::sliderChange(SliderChange change) {
  // Keyboard, wheel and accessibility writes arrive as slider values.
  if (!FSyncing && change == SliderValueChange && value() != FPosition) setPosition(value());
  QAbstractSlider::sliderChange(change);
}

// Only y counts, and the tests run in order, so shared edges go to the earlier part. With arrows
// of 17, a track of 200 and a thumb of 133 at the top, y up to 17 is the up arrow, 18 to 150 the
// thumb, 151 to 216 the track and from 217 the down arrow.
TKroScrollBar::Area TKroScrollBar::areaAt(int y) const {
  if (y <= FBH) return Area::UpArrow;
  if (FBH + FTOP <= y && y <= FBH + FTOP + FBARH) return Area::Thumb;
  if (y < FBH + FSPACH) return Area::Track;
  return Area::DownArrow;
}

// Rebuilds the whole bar off screen with one frame number per part, then requests a repaint. The
// thumb is drawn after the track because it lies on top of it, and the down arrow takes whatever
// height is left below the track.
void TKroScrollBar::compose(int upFrame, int trackFrame, int thumbFrame, int downFrame) {
  FDrawing = true;
  const int w = std::max(1, width()), h = std::max(1, height());
  FShown = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  FShown.fill(Qt::transparent);
  {
    QPainter p(&FShown);
    drawStripFrame(p, FPicture1, upFrame, QRect(0, 0, w, FBH));
    drawStripFrame(p, FPicture3, trackFrame, QRect(0, FBH, w, FSPACH));
    drawStripFrame(p, FPicBar, thumbFrame, QRect(0, FBH + FTOP, w, FBARH));
    drawStripFrame(p, FPicture2, downFrame, QRect(0, FBH + FSPACH, w, h - FBH - FSPACH));
  }
  FDrawing = false;
  update();
}

void TKroScrollBar::Paint() {
  if (!isEnabled()) return compose(3, 3, 3, 3);
  compose(0, 0, FDown ? 2 : 0, 0);
}

const QImage &TKroScrollBar::shownImage() {
  if (FShown.size() != size()) Paint();
  return FShown;
}

void TKroScrollBar::paintEvent(QPaintEvent *) {
  if (FShown.size() != size()) Paint();
  QPainter p(this);
  p.drawImage(0, 0, FShown);
}

void TKroScrollBar::resizeEvent(QResizeEvent *e) {
  QAbstractSlider::resizeEvent(e);
  Paint();
}

void TKroScrollBar::changeEvent(QEvent *e) {
  QAbstractSlider::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) Paint();
}

void TKroScrollBar::enterEvent(QEnterEvent *e) {
  Fenter = true;
  Fleave = false;
  QAbstractSlider::enterEvent(e);
  emit OnMouseEnter();
}

void TKroScrollBar::leaveEvent(QEvent *e) {
  Fleave = true;
  Fenter = false;
  // During a hold the leave is only recorded in Fleave, which mouseReleaseEvent reads to choose
  // the frames; OnMouseLeave is not emitted for it.
  if (FDown) return;
  if (isEnabled())
    compose(0, 0, 0, 0);
  else
    compose(3, 3, 3, 3);
  QAbstractSlider::leaveEvent(e);
  emit OnMouseLeave();
}

// Serves both the first press and each repeat, working from the last mouse position in FY, so the
// part under the pointer is looked up afresh every time.
void TKroScrollBar::leftDownAction() {
  if (!isEnabled()) return compose(3, 3, 3, 3);
  const int maxPos = std::max(0, scrollRange());
  switch (areaAt(FY)) {
  case Area::UpArrow:
    setPosition(FPosition > FMOVE ? FPosition - FMOVE : 0);
    break;
  case Area::DownArrow:
    setPosition(FPosition + FMOVE >= maxPos ? maxPos : FPosition + FMOVE);
    break;
  case Area::Track:
    // FY - FBH is the pointer's place within the track, comparable with FTOP. A click beside the
    // thumb moves two steps towards the pointer, 20 with the default step.
    if (FY - FBH < FTOP)
      setPosition(std::max(0, FPosition - 2 * FMOVE));
    else if (FTOP + FBARH < FY - FBH)
      setPosition(std::min(maxPos, FPosition + 2 * FMOVE));
    break;
  // Pressing the thumb moves nothing and starts no timer; dragging is left to mouseMoveEvent. A
  // held track press also arrives here once the thumb has reached the pointer, which halts the
  // paging.
  case Area::Thumb:
    compose(0, 0, 2, 0);
    return;
  }
  if (!MYTIME1->isActive()) MYTIME1->start();
}

void TKroScrollBar::autoRepeatStep() {
  ++f_clickcount;
  // The first ten ticks only count, so at 50 ms each the repeat starts about 550 ms after the
  // press and then runs on every tick. The release zeroes the counter, giving the next press the
  // full delay.
  if (f_clickcount >= 11) leftDownAction();
}

bool TKroScrollBar::autoRepeatActive() const { return MYTIME1->isActive(); }

void TKroScrollBar::mousePressEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  FX = pos.x();
  FY = pos.y();
  if (e->button() == Qt::LeftButton) {
    MYTIME->stop();
    FCount = 255;
    // Has to be set before leftDownAction, because Paint shows the pressed thumb only while FDown
    // is true.
    FDown = true;
    FOLD_Y = FY;
    leftDownAction();
  }
  emit OnMouseDown(e->button(), e->modifiers(), pos.x(), pos.y());
  e->accept();
}

void TKroScrollBar::mouseMoveEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  FX = pos.x();
  FY = pos.y();
  if (FDown) {
    // Moves the thumb by the mouse distance since the last event and keeps it inside the track.
    FTOP = std::clamp(FTOP + FY - FOLD_Y, 0, std::max(0, FSPACH - FBARH));
    FOLD_Y = FY;
    const int slack = FSPACH - FBARH;
    // The inverse of thumbTopFor: with a range of 50 and 67 pixels of slack, a thumb at 34 gives
    // 25.4, so position 25. No slack gives 0 and avoids dividing by zero. FTOP is not recomputed
    // from the rounded position, so the thumb follows the mouse without jumping.
    FPosition = (FTOP < 1 || slack <= 0) ? 0 : roundHalfEven(double(scrollRange()) * FTOP / slack);
    Paint();
    raiseChanged();
  } else if (!FAni) {
    if (!isEnabled())
      compose(3, 3, 3, 3);
    else
      switch (areaAt(FY)) {
      case Area::UpArrow:
        compose(1, 0, 0, 0);
        break;
      case Area::Thumb:
        compose(0, 0, 1, 0);
        break;
      case Area::Track:
        compose(0, 1, 0, 0);
        break;
      case Area::DownArrow:
        compose(0, 0, 0, 1);
        break;
      }
  }
  e->accept();
}

void TKroScrollBar::mouseReleaseEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    MYTIME1->stop();
    f_clickcount = 0;
    // Qt reports the leave only after the release; the pointer's place tells whether it left.
    const bool left = Fleave || !rect().contains(pos);
    // After a release over an enabled bar all four parts show the hover frame until the bar is
    // next composed.
    if (!isEnabled())
      compose(3, 3, 3, 3);
    else if (left)
      compose(0, 0, 0, 0);
    else
      compose(1, 1, 1, 1);
    MYTIME->stop();
    FDown = false;
    Fenter = false;
    Fleave = false;
  }
  if (e->button() == Qt::LeftButton && rect().contains(pos)) emit OnClick();
  emit OnMouseUp(e->button(), e->modifiers(), pos.x(), pos.y());
  e->accept();
}
