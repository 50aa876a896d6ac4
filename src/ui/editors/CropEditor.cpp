/*
 * Edits the crop band, flips and rotation of one task over a preview of its picture. FormActivate
 * copies the task's values into members, the buttons and the band change those members, and
 * drawEdited renders them anew from the untouched frame. The task itself changes in writeTask,
 * which also derives whether any cropping is left.
 */
#include "ui/editors/CropEditor.h"

#include "controls/PictureButton.h"
#include "controls/PicturePane.h"

TForm_crop *Form_crop = nullptr;

namespace {
EditorLayout cropLayout() {
  return {.background = "crop_back",
          .play = {23, 505},
          .stop = {65, 506},
          .labelTop = 450,
          .thumbTop = 464,
          .fillTop = 470,
          .tickMs = 50,
          .timeEveryTick = false,
          .tooShortText = QString::fromUtf16(u"ビデオは1秒より短くて、編集＆プレイできません。")};
}
} // namespace

TForm_crop::TForm_crop(ProgramState &state, QWidget *parent) : EditorWindow(state, cropLayout(), parent) {
  setWindowTitle(QStringLiteral("Form_crop"));
  KroButton2 =
      TKroButton::create(this, "KroButton2", "crop_hflip", QStringLiteral("Flip horizontal"), {110, 505});
  KroButton3 =
      TKroButton::create(this, "KroButton3", "crop_vflip", QStringLiteral("Flip vertical"), {156, 505});
  KroButton4 =
      TKroButton::create(this, "KroButton4", "crop_left90", QStringLiteral("Rotate left 90"), {204, 505});
  KroButton5 =
      TKroButton::create(this, "KroButton5", "crop_right90", QStringLiteral("Rotate right 90"), {251, 505});
  KroButton2->setToolTip(QString::fromUtf16(u"水平反転"));
  KroButton3->setToolTip(QString::fromUtf16(u"垂直反転"));
  KroButton4->setToolTip(QString::fromUtf16(u"左90度"));
  KroButton5->setToolTip(QString::fromUtf16(u"右90度"));
  connect(KroButton2, &QAbstractButton::clicked, this, &TForm_crop::KroButton2Click);
  connect(KroButton3, &QAbstractButton::clicked, this, &TForm_crop::KroButton3Click);
  connect(KroButton4, &QAbstractButton::clicked, this, &TForm_crop::KroButton4Click);
  connect(KroButton5, &QAbstractButton::clicked, this, &TForm_crop::KroButton5Click);
}

TForm_crop::~TForm_crop() = default;

void TForm_crop::FormActivate() {
  // A repeated activation must not read the task again, or edits not yet written to it would be
  // lost.
  if (m_activated) return;
  const PDVDItem task = beginActivation();
  if (!task) return;
  m_hflip = task->hflip;
  m_vflip = task->vflip;
  m_rotateAngle = task->cw90;
  m_cropOn = task->Crop;
  m_cropRect = FrameRegion();
  if (!loadSource(*task)) return;
  // The band where the user left it on this task, else over the whole pane.
  restoreBand(QRectF(QPointF(task->csx1, task->csy1), QPointF(task->csx2, task->csy2)),
              task->cx1 != task->cx2 && task->cy1 != task->cy2);
  // The frame rectangle is derived from the band, so it is computed after the band is restored and
  // before the first drawing.
  updateCropRect();
  redraw();
  emptyTimeline();
}

void TForm_crop::updateCropRect() {
  // Without a loaded picture the rectangle keeps its last value.
  if (loaded()) m_cropRect = regionUnderBand();
}

void TForm_crop::drawEdited() {
  updateCropRect();
  // The frame is read where it lies; the preview is a picture of its own.
  QImage &frame = FrameBitmap;
  // Uses the frame's own pixels, so FrameBitmap must stay unchanged while source is in use. The
  // row length is passed separately because QImage may pad its rows.
  const TFastBMP source(frame.bits(), frame.width(), frame.height(), int(frame.bytesPerLine()));
  CropPreviewEdit edit;
  edit.CropOn = m_cropOn;
  edit.CropRect = m_cropRect;
  edit.hflip = m_hflip;
  edit.vflip = m_vflip;
  edit.RotateAngle = m_rotateAngle;
  const std::unique_ptr<TFastBMP> shown = drawCropPreview(source, edit);
  // If no preview comes back, the picture shown before stays.
  if (shown && !shown->isEmpty()) Image->setBitmap(shown->toImage());
}

void TForm_crop::bandResized() {
  // Set before the base class handles the resize, so that a redraw from there already has cropping
  // on.
  m_cropOn = true;
  EditorWindow::bandResized();
}

void TForm_crop::buttonChanged() {
  markChanged();
  redraw();
}

void TForm_crop::KroButton2Click() {
  m_hflip = !m_hflip;
  buttonChanged();
}

void TForm_crop::KroButton3Click() {
  m_vflip = !m_vflip;
  buttonChanged();
}

void TForm_crop::KroButton4Click() {
  // The angle is a running sum that is not wrapped here: one left turn from 0 gives -90, not 270,
  // and four right turns give 360. The preview and the task receive it in that form.
  m_rotateAngle -= 90;
  buttonChanged();
}

void TForm_crop::KroButton5Click() {
  m_rotateAngle += 90;
  buttonChanged();
}

void TForm_crop::rest_buttonClick() {
  // Resets the editor's members and the band; the task is not written here.
  clearChanged();
  m_rotateAngle = 0;
  m_hflip = m_vflip = false;
  restoreBand(QRectF(), false);
  showSource();
  redraw();
}

void TForm_crop::writeTask(TDVDItem &task) {
  task.hflip = m_hflip;
  task.vflip = m_vflip;
  task.cw90 = m_rotateAngle;
  // The rectangle and the scales belong to a loaded picture of this task; without one the task
  // keeps its own.
  if (!loaded()) return;
  updateCropRect();
  const FrameRegion &r = m_cropRect;
  // A rectangle as large as the frame means no cropping: on a 640 x 480 frame, X 0 to 640 with Y 0
  // to 480 stores false, while X 10 to 640 is 630 wide and stores true.
  task.Crop = !(r.X2 - r.X1 == FrameBitmap.width() && r.Y2 - r.Y1 == FrameBitmap.height());
  task.csx = FrameScaleX;
  task.csy = FrameScaleY;
  task.cx1 = task.left = r.X1;
  task.cx2 = task.right = r.X2;
  task.cy1 = task.top = r.Y1;
  task.cy2 = task.bottom = r.Y2;
  // The band is stored besides the frame rectangle because FormActivate restores the band from
  // these four values.
  const std::array<int, 4> band = roundedBand();
  task.csx1 = band[0];
  task.csy1 = band[1];
  task.csx2 = band[2];
  task.csy2 = band[3];
}
