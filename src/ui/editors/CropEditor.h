#pragma once
// `TForm_crop`: the crop, flip and rotate editor of one task: a rubber band chooses the crop
// rectangle on the source picture, two buttons mirror, two turn by quarter turns, and the right
// pane shows what the conversion will write. The task takes the values only on OK.
#include "core/EffectDrawing.h"
#include "ui/editors/EditorWindow.h"

class TForm_crop : public EditorWindow {
  Q_OBJECT
public:
  explicit TForm_crop(ProgramState &state, QWidget *parent = nullptr);
  ~TForm_crop() override;

  TKroButton *KroButton2 = nullptr; // mirror left-right
  TKroButton *KroButton3 = nullptr; // mirror top-bottom
  TKroButton *KroButton4 = nullptr; // a quarter turn left
  TKroButton *KroButton5 = nullptr; // a quarter turn right

  void FormActivate() override;
  void KroButton2Click();
  void KroButton3Click();
  void KroButton4Click();
  void KroButton5Click();
  void rest_buttonClick() override;

  // The working values.
  bool hflip() const { return m_hflip; }
  bool vflip() const { return m_vflip; }
  int RotateAngle() const { return m_rotateAngle; }
  bool CropOn() const { return m_cropOn; }
  // The crop rectangle under the band, in frame pixels, inside the frame.
  FrameRegion CropRect() const { return m_cropRect; }

protected:
  void drawEdited() override;
  void writeTask(TDVDItem &task) override;
  void bandResized() override;

private:
  void buttonChanged();
  void updateCropRect();

  bool m_hflip = false, m_vflip = false;
  int m_rotateAngle = 0;
  bool m_cropOn = false;
  FrameRegion m_cropRect;
};

extern TForm_crop *Form_crop;
