// The main window's quality slider, compression switch and knob, and the settings button.
#include "controls/PictureButton.h"
#include "controls/SkinComboBox.h"
#include "controls/ToggleButton.h"
#include "core/SettingsPasses.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/OutputSettingsDialog.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// The quality knob: left = scale left + 13 + 45 x position, positions 0..4.
constexpr int QcOffset = 13;
constexpr int QcStep = 45;
constexpr int QcLastPosition = 4;
// A drag must pass this many pixels before the knob steps.
constexpr int QcDeadZone = 35;

// The compression knob runs from left 187 (no compression) to 723 (all of it).
constexpr int CompressLeft = 187;
constexpr int CompressRight = 723;

// The size text each quality position selects in the settings dialog.
const std::array<QString, 5> &positionSizeTexts() {
  // The order is that of the knob positions and of qualityIndicators(), so one index serves all
  // three; entry 0 belongs to the Auto position and is the only one that is not a fixed size.
  static const std::array<QString, 5> texts = {KeepOriginalText, QStringLiteral("720*480"),
                                               QStringLiteral("1280*720"), QStringLiteral("1920*1080"),
                                               QStringLiteral("3840*2160")};
  return texts;
}

// Empty when the settings dialog or its size box does not exist yet; SetQC then disables every
// indicator.
QStringList sizeItems() {
  QStringList items;
  if (!Form_Set || !Form_Set->Video_size1) return items;
  for (int i = 0; i < Form_Set->Video_size1->count(); ++i)
    items << Form_Set->Video_size1->itemText(i);
  return items;
}

// Hands the knobs' mouse events to the window with their screen positions.
class KnobMouse : public QObject {
public:
  // The window is the parent, so each filter is deleted with it and m_window stays valid for the
  // filter's lifetime.
  KnobMouse(THaldorin *window, bool quality) : QObject(window), m_window(window), m_quality(quality) {}

protected:
  bool eventFilter(QObject *watched, QEvent *e) override {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a double click as this event instead of a press; without it
    // that press could not start a drag.
    case QEvent::MouseButtonDblClick: {
      // Screen positions are needed because the knob moves under the pointer during a drag, which
      // would shift positions measured from the knob itself.
      const QPoint at = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
      m_quality ? m_window->QC_BUTTONMouseDown(at) : m_window->compress_buttonMouseDown(at);
      break;
    }
    case QEvent::MouseMove: {
      const QPoint at = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
      m_quality ? m_window->QC_BUTTONMouseMove(at) : m_window->compress_buttonMouseMove(at);
      break;
    }
    case QEvent::MouseButtonRelease:
      m_quality ? m_window->QC_BUTTONMouseUp() : m_window->compress_buttonMouseUp();
      break;
    default:
      break;
    }
    // The base class returns false, so the button still receives the event and handles its own
    // press and release.
    return QObject::eventFilter(watched, e);
  }

private:
  THaldorin *m_window;
  bool m_quality;
};

} // namespace

void THaldorin::setupQualityControls() {
  QC_BUTTON->installEventFilter(new KnobMouse(this, true));
  compress_button->installEventFilter(new KnobMouse(this, false));
  connect(KroButton_trun1, &QAbstractButton::clicked, this, &THaldorin::KroButton_trun1Click);
  connect(Set_button, &QAbstractButton::clicked, this, &THaldorin::Set_buttonClick);
}

QList<TKroButton_trun *> THaldorin::qualityIndicators() const {
  return {QC_AUTO, QC_480, QC_720, QC_1080, QC_4K};
}

int THaldorin::qualityPosition() const {
  // The inverse of placeQualityKnob. Integer division rounds a knob between two stops down: 100
  // pixels right of the scale's left edge gives (100 - 13) / 45 = 1.
  return std::clamp((QC_BUTTON->x() - QC_Image->x() - QcOffset) / QcStep, 0, QcLastPosition);
}

// Moves only the knob and the indicators, leaving exactly one indicator down; the size box and the
// tasks are untouched, so callers can use it to mirror a size already chosen.
void THaldorin::placeQualityKnob(int position) {
  position = std::clamp(position, 0, QcLastPosition);
  QC_BUTTON->move(QC_Image->x() + QcOffset + QcStep * position, QC_BUTTON->y());
  const QList<TKroButton_trun *> indicators = qualityIndicators();
  for (int i = 0; i < indicators.size(); ++i)
    indicators[i]->setDown(i == position);
}

void THaldorin::SetQC(TDVDItem &t) {
  QC_BUTTON->setEnabled(true);
  const QStringList items = sizeItems();
  const auto &texts = positionSizeTexts();
  // Auto is offered as soon as the list holds an entry that is not one of the four fixed sizes,
  // whether the keep-original text or some other size.
  bool other = false;
  for (const QString &item : items)
    if (std::find(texts.begin() + 1, texts.end(), item) == texts.end()) other = true;
  QC_AUTO->setEnabled(other);
  const QList<TKroButton_trun *> indicators = qualityIndicators();
  for (int i = 1; i <= QcLastPosition; ++i)
    indicators[i]->setEnabled(items.contains(texts[size_t(i)]));
  // The position comes from the task's own width and height, so the knob can stand at a stop whose
  // indicator was just disabled.
  placeQualityKnob(QualityPositionFromTaskSize(t.Width, t.Height));
}

void THaldorin::SetQCFromSizeText(const QString &sizeText) {
  placeQualityKnob(QualityPositionFromSizeText(sizeText));
}

bool THaldorin::compressionDown() const { return KroButton_trun1 && KroButton_trun1->Down(); }

void THaldorin::enableRun() {
  if (run_button) run_button->setEnabled(true);
}

void THaldorin::QC_BUTTONMouseDown(const QPoint &globalPos) {
  if (isConverting()) return;
  SliderMouseDown = true;
  DragStartX = globalPos.x();
  DragStartY = globalPos.y();
}

void THaldorin::QC_BUTTONMouseMove(const QPoint &globalPos) {
  // A run can start while the button is held, so the state is tested at each move and not just at
  // the press.
  if (!SliderMouseDown || isConverting()) return;
  const int dx = globalPos.x() - DragStartX;
  const int left = QC_BUTTON->x();
  const int scale = QC_Image->x();
  // The pointer's travel must keep the knob within the scale and exceed the dead zone; otherwise
  // the knob stays put and the drag start is kept, so small moves add up.
  if (left + dx < scale + QcOffset || left + dx > scale + QcOffset + QcStep * QcLastPosition ||
      std::abs(dx) <= QcDeadZone)
    return;
  const int target = dx > 0 ? left + QcStep : left - QcStep;
  const int position = (target - scale - QcOffset) / QcStep;
  if (position < 0 || position > QcLastPosition) return;
  TKroButton_trun *indicator = qualityIndicators()[position];
  if (!indicator->isEnabled()) return;
  // The drag start follows the knob by one step, keeping the pointer's offset. With a press at
  // 500, reaching 536 steps right and sets the start to 545; the next step right needs 581, and a
  // step back needs 509. One event moves the knob by one step at most.
  DragStartX += globalPos.x() > DragStartX ? QcStep : -QcStep;
  placeQualityKnob(position);

  // The dialog shows the preset's size when it offers it; its change handler carries it to the tasks.
  if (!Form_Set || !Form_Set->Video_size1) return;
  SkinComboBox *sizes = Form_Set->Video_size1;
  const int index = sizes->findText(positionSizeTexts()[size_t(position)], Qt::MatchExactly);
  if (index < 0 || index == sizes->currentIndex()) return;
  const QString before = sizes->currentText();
  {
    // The box's signals are held back during the change, so its listeners do not run here; the
    // handler is called directly below, once, and only if the text really changed.
    const QSignalBlocker quiet(sizes);
    sizes->setCurrentIndex(index);
  }
  if (sizes->currentText() != before) Form_Set->Video_size1Change();
}

void THaldorin::QC_BUTTONMouseUp() {
  SliderMouseDown = false;
  // With no tasks there is no size to keep, so the knob returns to Auto after the drag.
  if (TaskList && TaskList->isEmpty()) placeQualityKnob(0);
}

void THaldorin::KroButton_trun1Click() {
  if (isConverting()) {
    // The click already turned the switch; a running conversion keeps the setting it started with.
    KroButton_trun1->setDown(!KroButton_trun1->Down());
    return;
  }
  if (Form_Set) Form_Set->Video_size1Change();
}

void THaldorin::compress_buttonMouseDown(const QPoint &globalPos) {
  // Both knobs share this flag and the drag start. A press while the switch is up or disabled, or
  // during a run, clears the flag, so the moves that follow are ignored.
  SliderMouseDown = KroButton_trun1->isEnabled() && KroButton_trun1->Down() && !isConverting();
  if (!SliderMouseDown) return;
  DragStartX = globalPos.x();
  DragStartY = globalPos.y();
}

void THaldorin::compress_buttonMouseMove(const QPoint &globalPos) {
  if (!SliderMouseDown || isConverting()) return;
  const int left =
      std::clamp(compress_button->x() + (globalPos.x() - DragStartX), CompressLeft, CompressRight);
  compress_button->move(left, compress_button->y());
  // Each move is measured from the previous one, so travel beyond an end is not stored: the knob
  // turns back as soon as the pointer does.
  DragStartX = globalPos.x();
  // Compression in percent, halves to the even neighbour; at least 1 % of the bitrate stays, so
  // the estimate and the encoder never get a zero bitrate.
  const int a =
      std::min(int(std::nearbyint(double(left - CompressLeft) / (CompressRight - CompressLeft) * 100)), 99);
  // The state holds the share of the bitrate that is kept, while the label shows the share
  // removed. At left 321, 134 of 536 pixels give a = 25, so the state gets 75; at the right end a
  // is capped at 99 and the state gets 1.
  m_state.CompressPercent = 100 - a;
  Label4->setText(QString::number(a) + QStringLiteral(" %"));
  if (Form_Set) Form_Set->Video_size1Change();
}

void THaldorin::compress_buttonMouseUp() { SliderMouseDown = false; }

void THaldorin::Set_buttonClick() {
  if (!Form_Set) return;
  Form_Set->centreOver(this);
  Form_Set->showModal();
  // The side panel is redrawn after the dialog call returns, from the profile index the state
  // holds by then.
  Getpng(m_state.CurrentFormat);
}
