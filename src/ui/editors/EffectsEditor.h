#pragma once
// `TForm_edit`: the effects editor of one task: eleven one-at-a-time effect presets and "None", a
// rubber band limiting the effect to a rectangle of the source picture, and the right pane drawn by
// the same routine the conversion runs on every frame. The task takes the values only on OK.
#include "core/EffectDrawing.h"
#include "ui/editors/EditorWindow.h"

#include <array>
#include <memory>

class TKroButton_trun;

class TForm_edit : public EditorWindow {
  Q_OBJECT
public:
  // The old-film clip of the preview (FAVProbe); null draws Old film without its overlay.
  TForm_edit(ProgramState &state, std::shared_ptr<OldFilmClip> oldFilm, QWidget *parent = nullptr);
  ~TForm_edit() override;

  // KroButton_trun[0] is "None", 1..11 the presets in the window's order.
  static constexpr int PresetCount = 12;
  std::array<TKroButton_trun *, PresetCount> KroButton_trun{};

  void FormActivate() override;
  // A press of preset `n` (0 = "None"), after the button took its new state.
  void KroButton_trunClick(int n);
  void rest_buttonClick() override;

  // The working values and the region under the band (frame pixels, inside the frame).
  const EffectValues &EditEffectState() const { return m_values; }
  FrameRegion EffectRegion() const { return m_region; }
  int RotateAngle() const { return m_rotateAngle; }

protected:
  void drawEdited() override;
  void writeTask(TDVDItem &task) override;

private:
  void updateRegion();
  void setButtonsFrom(const EffectValues &values);

  std::shared_ptr<OldFilmClip> m_oldFilm;
  EffectValues m_values;
  FrameRegion m_region;
  int m_rotateAngle = 0;
  // What a turn of the task turns in place (its crop rectangle); the band only places the effect.
  FrameRegion m_turnRegion;
  QImage m_edited[2]; // the edited pictures' memory, used again frame after frame
  int m_nextEdited = 0;
};

extern TForm_edit *Form_edit;
