// `TForm_Set`'s fill: the controls from a profile and a task, without writing into the tasks.
#include "ui/settings/OutputSettingsDialog.h"

#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "controls/ToggleButton.h"
#include "core/TextHelpers.h"
#include "ui/settings/OutputSettingsDialogParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

using namespace settings_dialog;

namespace {

// The item showing `text`; names read back from tasks and saved profiles ("MPEG4") match an item
// whose letter case differs when no item matches exactly.
int indexOfText(const SkinComboBox &box, const QString &text) {
  const int exact = box.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  return exact >= 0 ? exact : box.findText(text, Qt::MatchFixedString);
}

} // namespace

void TForm_Set::select(SkinComboBox *box, const QString &text) {
  const QString before = box->currentText();
  {
    const QSignalBlocker quiet(box);
    const int at = indexOfText(*box, text);
    box->setCurrentIndex(at >= 0 ? at : (box->count() > 0 ? 0 : -1));
  }
  if (box->currentText() != before) Video_size1Change();
}

void TForm_Set::selectIndex(SkinComboBox *box, int index) {
  const QString before = box->currentText();
  {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
  }
  if (box->currentText() != before) Video_size1Change();
}

void TForm_Set::fillAndSelect(SkinComboBox *box, const QStringList &items, const QString &text) {
  // Compared with the text shown before the refill: an unchanged selection runs nothing.
  const QString before = box->currentText();
  {
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(items);
    const int at = indexOfText(*box, text);
    box->setCurrentIndex(at >= 0 ? at : (box->count() > 0 ? 0 : -1));
  }
  if (box->currentText() != before) Video_size1Change();
}

void TForm_Set::FillSettingsFromTask(const TFormat &p, TDVDItem &t) {
  // The profile's own entry, when it is one of the catalogue, takes the stored-back lists.
  TFormat *entry = nullptr;
  if (!m_state.Formats.empty() && &p >= m_state.Formats.data() &&
      &p < m_state.Formats.data() + m_state.Formats.size())
    entry = &m_state.Formats[size_t(&p - m_state.Formats.data())];

  // Size, with the custom size when the profile allows it.
  QStringList sizes = profileOffers(p.Resolution);
  showCustomSize(false);
  // A profile without a custom offer also takes the toggle up, so no hidden custom size stays on.
  if (hasCustomItem(sizes)) {
    sizes.removeAt(1);
    KroButton_trun1->setEnabled(true);
    KroButton_trun1->setDown(false);
    WIDTH_C->setText(QString::number(t.S_WIDTH));
    height_c->setText(QString::number(t.S_HEIGHT));
  } else {
    KroButton_trun1->setEnabled(false);
    KroButton_trun1->setDown(false);
  }
  const QString size = sizeText(t.Width, t.Height);
  if (sizes.contains(size) || t.Width == t.S_WIDTH || t.Height == t.S_HEIGHT || t.Width == -1 ||
      t.Height == -1 || !KroButton_trun1->isEnabled()) {
    // A size outside the list shows as the first item unless a custom size can hold it.
    fillAndSelect(Video_size1, sizes, size);
  } else {
    KroButton_trun1->setDown(true);
    WIDTH_C->setText(QString::number(t.Width));
    height_c->setText(QString::number(t.Height));
    showCustomSize(true);
    fillAndSelect(Video_size1, sizes, QString());
  }

  // The main window's quality slider.
  if (m_host) m_host->SetQC(t);

  // Video bitrate.
  fillAndSelect(video_quality1, profileOffers(p.VideoBitrate), kbpsText(t.Video_Bitrate));

  // Frame rate, with the custom rate when the profile allows it.
  QStringList rates = profileOffers(p.FrameRate);
  showCustomRate(false);
  if (hasCustomItem(rates)) {
    rates.removeAt(1);
    KroButton_trun2->setEnabled(true);
    KroButton_trun2->setDown(false);
    fps_edit->setText(FloatToDotStr(t.s_Frame_Rate));
  } else {
    KroButton_trun2->setEnabled(false);
    KroButton_trun2->setDown(false);
  }
  const QString rate = FloatToDotStr(t.Frame_Rate) + QStringLiteral(" fps");
  if (!rates.contains(rate) && t.Frame_Rate != t.s_Frame_Rate && t.Frame_Rate > 0 &&
      KroButton_trun2->isEnabled()) {
    KroButton_trun2->setDown(true);
    fps_edit->setText(FloatToDotStr(t.Frame_Rate));
    showCustomRate(true);
    fillAndSelect(Video_FrameRate, rates, QString());
  } else {
    fillAndSelect(Video_FrameRate, rates, rate);
  }

  // Video encoder; an empty list offers the placeholder alone.
  QString videoEncoders = p.VideoEnclist;
  if (videoEncoders.isEmpty()) {
    videoEncoders = NoEncoderText;
    if (entry) entry->VideoEnclist = videoEncoders;
  }
  if (t.VideoEncoder.isEmpty()) t.VideoEncoder = NoEncoderText;
  fillAndSelect(Video_Encoder, profileOffers(videoEncoders), t.VideoEncoder);

  // Audio bitrate, sample rate, channels.
  fillAndSelect(audio_quality1, profileOffers(p.AudioBitrate),
                FloatToDotStr(double(t.Audio_Bitrate) / 1000) + QStringLiteral(" kbps"));
  fillAndSelect(Audio_SampleRate, profileOffers(p.SampleRate),
                QString::number(t.Sample_Rate) + QStringLiteral(" Hz"));
  fillAndSelect(Channels, profileOffers(p.Channel), channelsText(t.Channels));

  // Audio encoder; an empty list offers "Default" alone.
  QString audioEncoders = p.AudioEnclist;
  if (audioEncoders.isEmpty()) {
    audioEncoders = QStringLiteral("Default");
    if (entry) entry->AudioEnclist = audioEncoders;
  }
  if (t.AudioEncoder.isEmpty()) t.AudioEncoder = NoEncoderText;
  fillAndSelect(Audio_Encoder, profileOffers(audioEncoders), t.AudioEncoder);

  // Norm: the profile's value is the item index.
  selectIndex(Norm, p.Norm);
}

void TForm_Set::fillDefaults(TFormat &f, TDVDItem &t) {
  const UpdatingScope updating(m_state.SettingsUpdating);
  const QStringList sizes = shownOffers(f.Resolution);
  fillAndSelect(Video_size1, sizes, sizeText(t.Width, t.Height));
  fillAndSelect(video_quality1, profileOffers(f.VideoBitrate), kbpsText(t.Video_Bitrate));
  const QStringList rates = shownOffers(f.FrameRate);
  fillAndSelect(Video_FrameRate, rates, FloatToDotStr(t.Frame_Rate) + QStringLiteral(" fps"));
  if (f.VideoEnclist.isEmpty()) f.VideoEnclist = NoEncoderText;
  if (t.VideoEncoder.isEmpty()) t.VideoEncoder = NoEncoderText;
  fillAndSelect(Video_Encoder, profileOffers(f.VideoEnclist), t.VideoEncoder);
  VBR_CHECK->setChecked(false);
  selectIndex(AspectRatio, 0);
  fillAndSelect(audio_quality1, profileOffers(f.AudioBitrate),
                FloatToDotStr(double(t.Audio_Bitrate) / 1000) + QStringLiteral(" kbps"));
  fillAndSelect(Audio_SampleRate, profileOffers(f.SampleRate),
                QString::number(t.Sample_Rate) + QStringLiteral(" Hz"));
  fillAndSelect(Channels, profileOffers(f.Channel), channelsText(t.Channels));
  if (f.AudioEnclist.isEmpty()) f.AudioEnclist = QStringLiteral("Default");
  if (t.AudioEncoder.isEmpty()) t.AudioEncoder = NoEncoderText;
  fillAndSelect(Audio_Encoder, profileOffers(f.AudioEnclist), t.AudioEncoder);
  TrackBar1->setValue(10);
  setMuted(false);
  selectIndex(Norm, f.Norm);
  Deinterlace_check->setChecked(false);
}

void TForm_Set::applyProfileSwitches(const TFormat &p) {
  if (p.VBR >= 0) {
    VBR_CHECK->setChecked(true);
    if (p.VBR < Vbr_value->count()) Vbr_value->setCurrentIndex(p.VBR);
  } else {
    VBR_CHECK->setChecked(false);
  }
  best_check->setChecked(p.best);
  Deinterlace_check->setChecked(p.Deinterlace);
}

void TForm_Set::setOutputControlsEnabled(bool enabled) {
  for (QWidget *w :
       std::initializer_list<QWidget *>{Video_size1,     video_quality1,   Video_FrameRate,  Video_Encoder,
                                        AspectRatio,     audio_quality1,   Audio_SampleRate, Channels,
                                        Audio_Encoder,   TrackBar1,        VBR_CHECK,        Vbr_value,
                                        best_check,      Label8,           Label24,          Norm,
                                        WIDTH_C,         height_c,         fps_edit,         KroButton_trun1,
                                        KroButton_trun2, Deinterlace_check})
    w->setEnabled(enabled);
  // Quietly: the change handler would turn the video controls back on.
  if (!enabled) {
    const QSignalBlocker quiet(best_check);
    best_check->setChecked(false);
  }
}
