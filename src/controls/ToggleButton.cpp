/*
 * Runs a captioned on/off button whose state is held in FDown and mirrored in QAbstractButton's
 * checked flag. Findex follows it as the frame to draw: 0 at rest, 1 under the mouse, 2 when down.
 * A mouse press toggles at once in handleLeftDown, and nextCheckState then skips the toggle of the
 * click that follows. With FisDownType set, mouse and clicks leave the state alone and it changes
 * through setDown or the checked flag.
 */
#include "controls/ToggleButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>

namespace {
// Check box for toggles, button for owner-driven ones; Down is the checked state either way.
class TrunAccessible : public QAccessibleWidget {
public:
  explicit TrunAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::CheckBox) {}

  TKroButton_trun *button() const { return static_cast<TKroButton_trun *>(widget()); }

  QAccessible::Role role() const override {
    return button()->isDownType() ? QAccessible::Button : QAccessible::CheckBox;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->Down();
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      // The caption stands in as the name when no accessible name was set.
      return name.isEmpty() ? button()->MYText() : name;
    }
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    QStringList names{pressAction()};
    if (!button()->isDownType()) names << toggleAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString &action) override {
    if (!widget()->isEnabled()) return;
    // click() runs through nextCheckState, so a toggle changes state while an owner-driven button
    // only reports the click.
    if (action == pressAction() || action == toggleAction())
      button()->click();
    else
      QAccessibleWidget::doAction(action);
  }
};

QAccessibleInterface *trunFactory(const QString &className, QObject *object) {
  if (className == QLatin1String("TKroButton_trun") && object && object->isWidgetType())
    return new TrunAccessible(static_cast<QWidget *>(object));
  return nullptr;
}
} // namespace

TKroButton_trun::TKroButton_trun(QWidget *parent) : KroFadeButton(parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(trunFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  setCheckable(true);
  // Anyone who sets the checked state through the button interface sets Down.
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    if (on != FDown) setDown(on);
  });
}

void TKroButton_trun::setMYText(const QString &text) {
  FMYText = text;
  refreshAccessibleName();
  Paint();
}

void TKroButton_trun::syncChecked() {
  // Callers assign FDown first. setChecked emits toggled at once, and the handler connected in the
  // constructor then finds both values equal and stops, so the two do not call each other
  // endlessly.
  if (isChecked() != FDown) QAbstractButton::setChecked(FDown);
}

void TKroButton_trun::setDown(bool down) {
  FDown = down;
  Findex = down ? 2 : 0;
  syncChecked();
  Paint();
}

QFont TKroButton_trun::captionFont() {
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(18);
  f.setBold(true);
  return f;
}

void TKroButton_trun::drawCaptionText(QPainter &p, Tone tone) const {
  if (FMYText.isEmpty()) return;
  const QFont f = captionFont();
  const QFontMetrics fm(f);
  // Centred, then moved 20 pixels left: a width of 200 and a text of 60 give 100 - 30 - 20 = 50.
  const int x = width() / 2 - fm.horizontalAdvance(FMYText) / 2 - 20;
  const int y = 9;
  p.save();
  p.setFont(f);
  p.setPen(tone == Tone::Hot ? QColor(0xff, 0xff, 0xff) : QColor(0xc8, 0xc8, 0xc8));
  // Drawing at a point places the baseline there, so the ascent is added to make y the top of the
  // text.
  p.drawText(QPoint(x, y + fm.ascent()), FMYText);
  p.restore();
}

void TKroButton_trun::Paint() {
  if (!visibleFlag()) return;
  // Disabling picks frame 3 without touching Findex, so the earlier frame is still known when the
  // button is enabled again.
  drawFrame(isEnabled() ? Findex : 3);
  drawCaption(Tone::Rest);
}

void TKroButton_trun::handleMouseEnter() {
  if (FisDownType) return;
  // A button that is down keeps frame 2 under the mouse; only one that is up changes frame or
  // fades.
  if (!FDown) Findex = 1;
  if (FAni && isEnabled() && !FDown)
    startFade(true);
  else if (isEnabled())
    drawFrame(Findex);
  drawCaption(Tone::Hot);
}

void TKroButton_trun::handleMouseLeave() {
  if (FisDownType) return;
  if (!FDown) Findex = 0;
  if (FAni && isEnabled() && !FDown)
    startFade(false);
  else if (isEnabled())
    drawFrame(Findex);
  drawCaption(Tone::Rest);
}

void TKroButton_trun::handleLeftDown() {
  // Cleared before the early return, so that an owner-driven press leaves no old flag for
  // nextCheckState to act on.
  m_pressToggled = false;
  if (FisDownType) return;
  stopFade();
  FCount = 255;
  // Kept so that handleLeftUp can undo the toggle if the button is released elsewhere.
  m_downBeforePress = FDown;
  m_pressToggled = true;
  FDown = !FDown;
  Findex = FDown ? 2 : 1;
  syncChecked();
  drawFrame(Findex);
  drawCaption(Tone::Hot);
}

void TKroButton_trun::handleLeftUp(bool releasedOver) {
  if (FisDownType) return;
  if (m_pressToggled && !releasedOver) {
    // No click: the press toggled Down only for display, so it goes back.
    m_pressToggled = false;
    FDown = m_downBeforePress;
    Findex = FDown ? 2 : 1;
    // Listeners to toggled hear both changes: pressing a button that is up and releasing it
    // outside emits true, then false.
    syncChecked();
  }
  stopFade();
  if (!FDown) Findex = 1;
  drawFrame(Findex);
  drawCaption(Tone::Hot);
}

void TKroButton_trun::nextCheckState() {
  // A mouse click already toggled on the press; keyboard and accessibility clicks toggle here.
  if (m_pressToggled) {
    m_pressToggled = false;
    return;
  }
  // An owner-driven button stays as it is, because this override replaces QAbstractButton's own
  // flip of the checked flag.
  if (!FisDownType) setDown(!FDown);
}
