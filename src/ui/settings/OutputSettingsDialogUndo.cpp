// `TForm_Set`'s undo: the controls and the tasks' output fields saved when the dialog shows, put
// back on Cancel.
#include "ui/settings/OutputSettingsDialog.h"

#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "controls/ToggleButton.h"
#include "ui/settings/OutputSettingsDialogParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

using namespace settings_dialog;

// Takes the task's output settings by value, so later edits to the task do not reach the copy. The
// set of fields must be the same as in applyTo: a field missing here would be put back with its
// default value, and one missing there would keep the dialog's change after Cancel.
TForm_Set::TaskOutput TForm_Set::TaskOutput::of(const TDVDItem &t) {
  TaskOutput o;
  o.Index = t.Index;
  o.PROFILE = t.PROFILE;
  o.FourCC = t.FourCC;
  o.EXT = t.EXT;
  o.Width = t.Width;
  o.Height = t.Height;
  o.Video_Bitrate = t.Video_Bitrate;
  o.Frame_Rate = t.Frame_Rate;
  o.Sample_Rate = t.Sample_Rate;
  o.Audio_Bitrate = t.Audio_Bitrate;
  o.Channels = t.Channels;
  o.Interpolation = t.Interpolation;
  o.ResizeStyle = t.ResizeStyle;
  o.Zoom = t.Zoom;
  o.AudioEncoder = t.AudioEncoder;
  o.VideoEncoder = t.VideoEncoder;
  o.Norm = t.Norm;
  o.Formate = t.Formate;
  o.AspectRatio = t.AspectRatio;
  o.Audio_Volume = t.Audio_Volume;
  o.Size_t = t.Size_t;
  o.State = t.State;
  o.Effect = t.Effect;
  return o;
}

// Overwrites just the fields that `of` copied; whatever else the task holds stays as it is now.
void TForm_Set::TaskOutput::applyTo(TDVDItem &t) const {
  t.Index = Index;
  t.PROFILE = PROFILE;
  t.FourCC = FourCC;
  t.EXT = EXT;
  t.Width = Width;
  t.Height = Height;
  t.Video_Bitrate = Video_Bitrate;
  t.Frame_Rate = Frame_Rate;
  t.Sample_Rate = Sample_Rate;
  t.Audio_Bitrate = Audio_Bitrate;
  t.Channels = Channels;
  t.Interpolation = Interpolation;
  t.ResizeStyle = ResizeStyle;
  t.Zoom = Zoom;
  t.AudioEncoder = AudioEncoder;
  t.VideoEncoder = VideoEncoder;
  t.Norm = Norm;
  t.Formate = Formate;
  t.AspectRatio = AspectRatio;
  t.Audio_Volume = Audio_Volume;
  t.Size_t = Size_t;
  t.State = State;
  t.Effect = Effect;
}

namespace {
// Copies texts, index and visibility of one list; what putList needs to rebuild it without asking
// the tasks again.
template <typename S> void takeList(S &s, const SkinComboBox *box) {
  s.items.clear();
  for (int i = 0; i < box->count(); ++i)
    s.items << box->itemText(i);
  s.index = box->currentIndex();
  // isHidden reads the box's own flag. isVisible would be false for each control while the dialog
  // itself is not on screen yet.
  s.visible = !box->isHidden();
}

// The index goes in after the items, because clearing and refilling a combo box moves its current
// index. The blocker keeps the box's change signals from running handlers on half-filled lists.
template <typename S> void putList(const S &s, SkinComboBox *box) {
  const QSignalBlocker quiet(box);
  box->clear();
  box->addItems(s.items);
  box->setCurrentIndex(s.index);
  box->setVisible(s.visible);
}
} // namespace

// Replaces the former snapshot as a whole, so it has to run before the first change the user can
// make.
void TForm_Set::takeSnapshot() {
  Snapshot &s = m_snapshot;
  takeList(s.size, Video_size1);
  takeList(s.videoBitrate, video_quality1);
  takeList(s.vbr, Vbr_value);
  takeList(s.aspect, AspectRatio);
  takeList(s.videoEncoder, Video_Encoder);
  takeList(s.frameRate, Video_FrameRate);
  takeList(s.channels, Channels);
  takeList(s.audioBitrate, audio_quality1);
  takeList(s.audioEncoder, Audio_Encoder);
  takeList(s.sampleRate, Audio_SampleRate);
  takeList(s.norm, Norm);
  s.vbrChecked = VBR_CHECK->isChecked();
  s.deinterlace = Deinterlace_check->isChecked();
  s.best = best_check->isChecked();
  s.volume = TrackBar1->value();
  s.muted = m_state.AudioMuted;
  s.customSizeDown = KroButton_trun1->Down();
  s.customSizeEnabled = KroButton_trun1->isEnabled();
  s.customRateDown = KroButton_trun2->Down();
  s.customRateEnabled = KroButton_trun2->isEnabled();
  s.width = WIDTH_C->text();
  s.height = height_c->text();
  s.fps = fps_edit->text();
  s.customSizeShown = !WIDTH_C->isHidden();
  s.customRateShown = !fps_edit->isHidden();
  s.tasks.clear();
  if (tasks())
    for (const PDVDItem &t : *tasks()) {
      // Empty entries are skipped, and the parts merged into a task are saved one level deep, each
      // as its own record ahead of the task.
      if (!t) continue;
      for (const PDVDItem &m : t->MergeItem)
        if (m) s.tasks.emplace_back(m, TaskOutput::of(*m));
      s.tasks.emplace_back(t, TaskOutput::of(*t));
    }
}

// Puts the controls back first and the tasks after them, so the saved fields replace whatever a
// control's handler wrote on the way.
void TForm_Set::restoreSnapshot() {
  const Snapshot &s = m_snapshot;
  {
    // Stays set through the Video_size1Change call at the end of this block, then returns to its
    // earlier value.
    const UpdatingScope updating(m_state.SettingsUpdating);
    putList(s.size, Video_size1);
    putList(s.videoBitrate, video_quality1);
    putList(s.vbr, Vbr_value);
    putList(s.aspect, AspectRatio);
    putList(s.videoEncoder, Video_Encoder);
    putList(s.frameRate, Video_FrameRate);
    putList(s.channels, Channels);
    putList(s.audioBitrate, audio_quality1);
    putList(s.audioEncoder, Audio_Encoder);
    putList(s.sampleRate, Audio_SampleRate);
    putList(s.norm, Norm);
    for (QAbstractButton *b :
         std::initializer_list<QAbstractButton *>{VBR_CHECK, Deinterlace_check, best_check}) {
      const QSignalBlocker quiet(b);
      b->setChecked(b == VBR_CHECK ? s.vbrChecked : b == Deinterlace_check ? s.deinterlace : s.best);
    }
    {
      const QSignalBlocker quiet(TrackBar1);
      TrackBar1->setValue(s.volume);
    }
    // The slider's signals were blocked, so its label is written here: a value of 7 reads "70%".
    Label7->setText(QString::number(TrackBar1->value() * 10) + u'%');
    setMuted(s.muted);
    KroButton_trun1->setDown(s.customSizeDown);
    KroButton_trun1->setEnabled(s.customSizeEnabled);
    KroButton_trun2->setDown(s.customRateDown);
    KroButton_trun2->setEnabled(s.customRateEnabled);
    for (auto [e, text] :
         {std::pair{WIDTH_C, s.width}, std::pair{height_c, s.height}, std::pair{fps_edit, s.fps}}) {
      const QSignalBlocker quiet(e);
      e->setText(text);
    }
    // The list's saved visibility is applied after showCustomSize so that it has the last word;
    // with the edits shown, the list stays as that call leaves it. The frame rate pair below works
    // alike.
    showCustomSize(s.customSizeShown);
    if (!s.customSizeShown) Video_size1->setVisible(s.size.visible);
    showCustomRate(s.customRateShown);
    if (!s.customRateShown) Video_FrameRate->setVisible(s.frameRate.visible);
    // The dialog's own state (enabled controls, EditToolsLocked) follows the restored values.
    Video_size1Change();
  }
  // The tasks get back what they had when the dialog was shown.
  for (const auto &[task, output] : s.tasks)
    if (task && !task->isDown) output.applyTo(*task);
  // Runs last, as both calls depend on the restored size text and task fields.
  if (m_host) {
    m_host->SetQCFromSizeText(Video_size1->currentText());
    m_host->repaintList();
  }
}
