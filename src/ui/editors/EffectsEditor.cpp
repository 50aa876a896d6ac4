#include "ui/editors/EffectsEditor.h"

#include "controls/PicturePane.h"
#include "controls/ToggleButton.h"
#include "model/Task.h"
#include "platform/Art.h"

#include <cstring>

TForm_edit *Form_edit = nullptr;

namespace {

EditorLayout effectsLayout() {
  return {.background = "edit_back",
          .play = {16, 432},
          .stop = {48, 431},
          .labelTop = 399,
          .thumbTop = 458,
          .fillTop = 464,
          .tickMs = 33,
          .timeEveryTick = true, // the time follows every tick, drawn or not
          .tooShortText = QString::fromUtf16(u"ビデオは1秒よりも短くて、編集＆プレイできません。")};
}

// One preset: its hint, its picture, whether stored values show it pressed, and what pressing it
// down sets (every other value is cleared first: one effect at a time) or releasing it clears.
struct Preset {
  const char *hint;
  const char *picture;
  bool (*isOn)(const EffectValues &);
  void (*press)(EffectValues &);
  void (*release)(EffectValues &);
};

// Index 0 is "None", which only clears.
const Preset presets[TForm_edit::PresetCount] = {
    {"None", "edit_none", [](const EffectValues &) { return false; }, [](EffectValues &) {},
     [](EffectValues &) {}},
    {"Highlight", "edit_highlight", [](const EffectValues &v) { return v.light > 0; },
     [](EffectValues &v) { v.light = 60; },
     [](EffectValues &v) {
       v.light = 0;
       v.Contrast = 0;
     }},
    {"Darken", "edit_darken", [](const EffectValues &v) { return v.light < 0; },
     [](EffectValues &v) { v.light = -80; }, [](EffectValues &v) { v.light = 0; }},
    {"Grayscale", "edit_grayscale", [](const EffectValues &v) { return v.Saturation < 0; },
     [](EffectValues &v) { v.Saturation = -255; }, [](EffectValues &v) { v.Saturation = 0; }},
    {"Bright", "edit_bright", [](const EffectValues &v) { return v.Saturation > 0; },
     [](EffectValues &v) { v.Saturation = 125; }, [](EffectValues &v) { v.Saturation = 0; }},
    {"Pencil drawing", "edit_pencil", [](const EffectValues &v) { return v.pen; },
     [](EffectValues &v) { v.pen = true; }, [](EffectValues &v) { v.pen = false; }},
    {"Blur", "edit_blur", [](const EffectValues &v) { return v.BLUR != 0; },
     [](EffectValues &v) { v.BLUR = 2; }, [](EffectValues &v) { v.BLUR = 0; }},
    {"Sharpen", "edit_sharpen", [](const EffectValues &v) { return v.RH != 0; },
     [](EffectValues &v) { v.RH = 3; }, [](EffectValues &v) { v.RH = 0; }},
    {"Emboss", "edit_emboss", [](const EffectValues &v) { return v.FD != 0; },
     [](EffectValues &v) { v.FD = 1; }, [](EffectValues &v) { v.FD = 0; }},
    {"Noise", "edit_noise", [](const EffectValues &v) { return v.NOISE != 0; },
     [](EffectValues &v) { v.NOISE = 30; }, [](EffectValues &v) { v.NOISE = 0; }},
    {"Mosaic", "edit_mosaic", [](const EffectValues &v) { return v.MSC != 0; },
     [](EffectValues &v) { v.MSC = 20; }, [](EffectValues &v) { v.MSC = 0; }},
    {"Old film", "edit_oldfilm", [](const EffectValues &v) { return v.OLD != 0; },
     [](EffectValues &v) { v.OLD = 10; }, [](EffectValues &v) { v.OLD = 0; }},
};

} // namespace

TForm_edit::TForm_edit(ProgramState &state, std::shared_ptr<OldFilmClip> oldFilm, QWidget *parent)
    : EditorWindow(state, effectsLayout(), parent), m_oldFilm(std::move(oldFilm)) {
  setWindowTitle(QStringLiteral("Form_edit"));
  for (int n = 0; n < PresetCount; ++n) {
    auto *b = new TKroButton_trun(this);
    b->setObjectName(QStringLiteral("KroButton_trun%1").arg(n));
    b->setPicture(Art::image(QLatin1String(presets[n].picture)));
    b->resize(59, 50);
    b->move(41 + 69 * n, 488);
    b->setToolTip(QLatin1String(presets[n].hint));
    b->setAccessibleName(QLatin1String(presets[n].hint));
    connect(b, &QAbstractButton::clicked, this, [this, n] { KroButton_trunClick(n); });
    KroButton_trun[size_t(n)] = b;
  }
  KroButton_trun[0]->setDown(true);
}

TForm_edit::~TForm_edit() = default;

void TForm_edit::setButtonsFrom(const EffectValues &values) {
  bool any = false;
  for (int n = 1; n < PresetCount; ++n) {
    const bool on = presets[n].isOn(values);
    KroButton_trun[size_t(n)]->setDown(on);
    any = any || on;
  }
  KroButton_trun[0]->setDown(!any);
}

void TForm_edit::FormActivate() {
  if (m_activated) return;
  const PDVDItem task = beginActivation();
  if (!task) return;
  // The preview turns as the task turns: its crop rectangle, after the effects.
  const FrameEdit taskEdit = frameEditOf(*task);
  m_values = taskEdit.EditEffectState;
  m_rotateAngle = taskEdit.RotateAngle;
  m_turnRegion = taskEdit.TurnRegion.value_or(FrameRegion{});
  m_region = FrameRegion();
  setButtonsFrom(m_values);
  if (!loadSource(*task)) return;
  if (m_oldFilm) m_oldFilm->rewind();
  // The band where the user left it on this task, unless that lies outside this picture.
  const QRectF whole = wholeViewport();
  const bool inside = task->x1 >= 0 && task->x2 <= whole.right() * FrameScaleX && task->y1 >= 0 &&
                      task->y2 <= whole.bottom() * FrameScaleY;
  restoreBand(QRectF(QPointF(task->sx1, task->sy1), QPointF(task->sx2, task->sy2)),
              task->x1 != task->x2 && task->y1 != task->y2 && inside);
  updateRegion();
  redraw();
  emptyTimeline();
}

void TForm_edit::KroButton_trunClick(int n) {
  TKroButton_trun *pressed = KroButton_trun[size_t(n)];
  if (n == 0 || pressed->Down()) m_values = EffectValues();
  if (n != 0) {
    if (pressed->Down())
      presets[n].press(m_values);
    else
      presets[n].release(m_values);
  }
  // One effect at a time: every other button goes up; "None" keeps the state its press gave it.
  for (int k = 0; k < PresetCount; ++k)
    if (k != n && (n == 0 || pressed->Down())) KroButton_trun[size_t(k)]->setDown(false);
  redraw();
  markChanged();
}

void TForm_edit::rest_buttonClick() {
  clearChanged();
  m_values = EffectValues();
  setButtonsFrom(m_values);
  restoreBand(QRectF(), false);
  redraw();
}

void TForm_edit::updateRegion() {
  if (loaded()) m_region = regionUnderBand();
}

void TForm_edit::drawEdited() {
  updateRegion();
  FrameEdit edit;
  edit.EditEffectState = m_values;
  edit.EffectRegion = m_region;
  edit.RotateAngle = m_rotateAngle;
  if (turnsPicture(m_rotateAngle)) edit.TurnRegion = m_turnRegion;
  // The source stays as decoded; the edit goes on a copy, in memory used again frame after frame
  // (two take turns: the one shown last is still in the pane).
  QImage &shown = m_edited[m_nextEdited];
  m_nextEdited ^= 1;
  if (shown.size() != FrameBitmap.size() || shown.format() != FrameBitmap.format() || !shown.isDetached())
    shown = QImage(FrameBitmap.size(), FrameBitmap.format());
  if (shown.isNull() || shown.bytesPerLine() != FrameBitmap.bytesPerLine()) return;
  std::memcpy(shown.bits(), FrameBitmap.constBits(), size_t(FrameBitmap.sizeInBytes()));
  if (drawEffectFrame(shown, edit, m_oldFilm.get())) Image->setBitmap(shown);
}

void TForm_edit::writeTask(TDVDItem &task) {
  task.light = m_values.light;
  task.Contrast = m_values.Contrast;
  task.Saturation = m_values.Saturation;
  task.MSC = m_values.MSC;
  task.BLUR = m_values.BLUR;
  task.RH = m_values.RH;
  task.FD = m_values.FD;
  task.NOISE = m_values.NOISE;
  task.OLD = m_values.OLD;
  task.RED = m_values.RED;
  task.GREEN = m_values.GREEN;
  task.BLUE = m_values.BLUE;
  task.pen = m_values.pen;
  // The region and the scales belong to a loaded picture of this task; without one the task keeps
  // its own.
  if (!loaded()) return;
  updateRegion();
  task.sx = FrameScaleX;
  task.sy = FrameScaleY;
  task.x1 = m_region.X1;
  task.y1 = m_region.Y1;
  task.x2 = m_region.X2;
  task.y2 = m_region.Y2;
  const std::array<int, 4> band = roundedBand();
  task.sx1 = band[0];
  task.sy1 = band[1];
  task.sx2 = band[2];
  task.sy2 = band[3];
}
