/*
 * Edits the output settings of all tasks in the list at once, with no separate apply step. Changes
 * that matter to the tasks end in Video_size1Change, which first settles which controls are
 * usable, then gathers values() and estimateContext() for DialogPass and feeds its result back
 * through applyPassResult. m_state.SettingsUpdating and a running conversion both stop that pass,
 * while the rest of the handler still runs. FormActivate takes an undo snapshot once per showing,
 * cancel_buttonClick can put it back, and FormClose ends its life. SettingsChanged decides whether
 * Cancel has anything to ask about.
 */
#include "ui/settings/OutputSettingsDialog.h"

#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "controls/ToggleButton.h"
#include "core/ChoiceTexts.h"
#include "core/EncoderFamily.h"
#include "core/TextHelpers.h"
#include "core/UserProfileStore.h"
#include "platform/Art.h"
#include "platform/Palette.h"
#include "platform/Prompt.h"
#include "ui/settings/OutputSettingsDialogParts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

using namespace settings_dialog;

TForm_Set *Form_Set = nullptr;

TForm_Set::TForm_Set(ProgramState &state, SettingsDialogHost *host, QWidget *parent)
    : FramelessWindow(parent, true), m_state(state), m_host(host) {
  setObjectName(QStringLiteral("Form_Set"));
  setWindowTitle(QStringLiteral("出力設定"));
  setBackground(Art::image(QStringLiteral("settings_back")));
  setFixedSize(formWidth, formHeight);
  setRoundedOutline(true);
  setDragBand(20);

  setPalette(palette::dialogPalette(palette()));

  // The controls must exist before connectHandlers can attach to them, and in this order their
  // first values start no pass.
  createControls();
  connectHandlers();
}

// The global is cleared only when it points at this dialog, so destroying another instance leaves
// it valid.
TForm_Set::~TForm_Set() {
  if (Form_Set == this) Form_Set = nullptr;
}

SettingsDialogValues TForm_Set::values() const {
  SettingsDialogValues v;
  v.videoSize = FrameSizeChoiceFromText(Video_size1->currentText());
  v.videoBitrate = VideoBitrateChoiceFromText(video_quality1->currentText());
  v.videoEncoder = Video_Encoder->currentText();
  v.frameRate = FrameRateChoiceFromText(Video_FrameRate->currentText());
  v.aspectRatio = AspectRatio->currentText();
  // With nothing selected in Norm the index is -1; v.norm then keeps its initial value instead of
  // taking -1.
  if (Norm->currentIndex() >= 0) v.norm = Norm->currentIndex();
  v.audioEncoder = Audio_Encoder->currentText();
  v.audioBitrate = AudioBitrateChoiceFromText(audio_quality1->currentText());
  v.sampleRate = SampleRateChoiceFromText(Audio_SampleRate->currentText());
  v.channels = ChannelsChoiceFromText(Channels->currentText());
  v.volumePosition = TrackBar1->value();
  // Pressed alone is not enough: an audio-only size disables this button without releasing it, and
  // the custom width and height must not count then. The custom rate follows the same rule.
  v.customSize = KroButton_trun1->Down() && KroButton_trun1->isEnabled();
  v.customWidth = WIDTH_C->text();
  v.customHeight = height_c->text();
  v.customRate = KroButton_trun2->Down() && KroButton_trun2->isEnabled();
  v.customFps = fps_edit->text();
  v.vbr = VBR_CHECK->isChecked();
  v.vbrIndex = Vbr_value->currentIndex();
  v.best = best_check->isChecked();
  v.deinterlace = Deinterlace_check->isChecked();
  v.normText = Norm->currentText();
  v.audioEncoderFirstItem = Audio_Encoder->count() > 0 && Audio_Encoder->currentIndex() == 0;
  return v;
}

EstimateContext TForm_Set::estimateContext() const {
  EstimateContext c;
  c.switches.lossless = best_check->isChecked();
  c.switches.compress = m_host && m_host->compressionDown();
  c.switches.compressPercent = m_state.CompressPercent;
  // The callback captures this dialog and passes it on, so the context must not outlive it.
  // Without m_copyTest, isCopy stays as EstimateContext initialises it.
  if (m_copyTest) c.isCopy = [this](TDVDItem &t) { return m_copyTest(t, *this); };
  return c;
}

// ---------------------------------------------------------------------------------------------
// The change handler.

void TForm_Set::Video_size1Change() {
  // The lossless mode only where the bitrate follows the source.
  const bool smart = VideoBitrateChoiceFromText(video_quality1->currentText()).followsSource();
  best_check->setEnabled(smart);
  Label8->setEnabled(smart);

  // The custom frame rate keeps two decimals; a trailing point waits for the next digit.
  const QString fps = fps_edit->text();
  // Rounds to hundredths: 23.976 becomes 2397.6, then 2398, then 23.98. Text that is no finite
  // number becomes 25, while an empty field is left alone so that it can be retyped.
  if (!fps.isEmpty() && !fps.endsWith(u'.')) {
    bool ok = false;
    double f = fps.toDouble(&ok);
    if (!ok || !std::isfinite(f)) f = 25;
    const QString rounded = FloatToDotStr(std::nearbyint(f * 100) / 100);
    if (rounded != fps) {
      // Without the blocker, setText would announce the rewritten text as a new edit and could
      // enter this handler again.
      const QSignalBlocker quiet(fps_edit);
      fps_edit->setText(rounded);
    }
    fps_edit->setCursorPosition(int(fps_edit->text().size()));
  }

  // Nothing is written while a conversion runs.
  SettingsChanged = true;
  // Read once, so the start button and the pass further down act on the same answer.
  const bool running = converting();
  // The start button only for a list that has tasks.
  if (!running && tasks() && !tasks()->isEmpty()) m_host->enableRun();

  // An audio-only profile has no video controls.
  const QString size = Video_size1->currentText();
  const bool audioOnly = FrameSizeChoiceFromText(size).noPicture();
  // This must come before the codec test below: it enables VBR_CHECK for every size with a
  // picture, and the codec test then switches it off again where VBR is not offered.
  for (QWidget *w :
       std::initializer_list<QWidget *>{Video_size1, video_quality1, Video_FrameRate, Video_Encoder,
                                        AspectRatio, VBR_CHECK, Vbr_value, Norm, Deinterlace_check})
    w->setEnabled(!audioOnly);
  if (audioOnly) {
    KroButton_trun1->setEnabled(false);
    KroButton_trun2->setEnabled(false);
  }

  // No per-task editing for these codec families and sizes; the encoder counts by the codec it makes
  // ("libx265" is "h265").
  const QString family = VideoEncoderFamily(Video_Encoder->currentText());
  m_state.EditToolsLocked = family == QStringLiteral("h265") || family == QStringLiteral("vp9") ||
                            size == QStringLiteral("3840*2160") || size == QStringLiteral("7680*4320");

  // No VBR for these families (any part of the list text counts).
  if (!family.isEmpty() && QStringLiteral("h264,h265,vp9,vp8,webm").contains(family)) {
    {
      // The box is cleared silently, so no click handler swaps the two lists; that is why
      // video_quality1 and Vbr_value are shown and hidden by hand below.
      const QSignalBlocker quiet(VBR_CHECK);
      VBR_CHECK->setChecked(false);
    }
    VBR_CHECK->setEnabled(false);
    video_quality1->show();
    Vbr_value->hide();
  } else if (!audioOnly) {
    VBR_CHECK->setEnabled(true);
  }

  // Every task takes the values.
  if (m_state.SettingsUpdating || running || !tasks()) return;
  // values() is read only now, after the steps above have corrected the rate text, the enabled
  // states and the VBR box, so the tasks get the corrected settings.
  const PassResult result = DialogPass(*tasks(), values(), estimateContext());
  applyPassResult(result);
  if (result.qualityPosition) m_host->SetQCFromSizeText(size);
  m_host->repaintList();
}

void TForm_Set::applyPassResult(const PassResult &result) {
  {
    // Setting these fields can trigger their change handlers. While SettingsUpdating is set,
    // Video_size1Change returns before DialogPass, so a result cannot start another pass.
    const UpdatingScope updating(m_state.SettingsUpdating);
    if (result.customWidth) WIDTH_C->setText(*result.customWidth);
    if (result.customHeight) height_c->setText(*result.customHeight);
    if (result.customFps) fps_edit->setText(*result.customFps);
  }
  if (result.compression && m_host) m_host->applyCompressionState(*result.compression);
}

// ---------------------------------------------------------------------------------------------
// Other handlers.

void TForm_Set::KroButton_trun1Click() {
  showCustomSize(KroButton_trun1->Down());
  if (KroButton_trun1->Down()) WIDTH_C->setFocus();
  Video_size1Change();
}

// The closing call also tidies the typed rate before the tasks get it.
void TForm_Set::KroButton_trun2Click() {
  showCustomRate(KroButton_trun2->Down());
  if (KroButton_trun2->Down()) fps_edit->setFocus();
  Video_size1Change();
}

void TForm_Set::VBR_CHECKClick() {
  SettingsChanged = true;
  const bool on = VBR_CHECK->isChecked();
  if (on) {
    // The VBR list takes the place of the bitrate list, so exactly one of the two is made visible
    // here.
    Vbr_value->move(Vbr_value->x(), row2);
    Vbr_value->raise();
  }
  Vbr_value->setVisible(on);
  video_quality1->setVisible(!on);
  // Comes last because it may overrule the click: for a codec without VBR it unchecks the box and
  // brings the bitrate list back.
  Video_size1Change();
}

// Marks the change so that Cancel asks; values() picks up the index at the next pass.
void TForm_Set::Vbr_valueChange() { SettingsChanged = true; }

void TForm_Set::Deinterlace_checkClick() { SettingsChanged = true; }

// The label shows ten percent per step, so position 7 reads 70%, while the tasks get the bare
// position.
void TForm_Set::TrackBar1Change() {
  Label7->setText(QString::number(TrackBar1->value() * 10) + u'%');
  Video_size1Change();
}

// Muting lives in m_state rather than in values(), so it needs no pass. The slider keeps its
// position while disabled, so unmuting returns to the earlier volume. SettingsChanged is left to
// the callers.
void TForm_Set::setMuted(bool muted) {
  m_state.AudioMuted = muted;
  Image2->setVisible(muted);
  Image1->setVisible(!muted);
  TrackBar1->setEnabled(!muted);
}

void TForm_Set::Image1Click() {
  SettingsChanged = true;
  setMuted(true);
}

void TForm_Set::Image2Click() {
  SettingsChanged = true;
  setMuted(false);
}

bool TForm_Set::eventFilter(QObject *watched, QEvent *event) {
  // A click on a switch's caption toggles its box.
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    SkinCheckBox *target = watched == Label24   ? VBR_CHECK
                           : watched == Label8  ? best_check
                           : watched == Label20 ? Deinterlace_check
                                                : nullptr;
    // A press on the caption of a disabled box is not swallowed; it goes on to the base class like
    // any other event.
    if (target && target->isEnabled()) {
      target->click();
      return true;
    }
  }
  return FramelessWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Default, save, close.

void TForm_Set::DEFAULT_BUTTONClick() {
  if (!tasks() || converting()) return;
  ::TaskList &tasks = *this->tasks();
  const PDVDItem selected = tasks.selected();
  if (tasks.isEmpty() || !selected) return;
  // The selected task's profile is the one applied to the whole list. Its index is checked first
  // because it subscripts Formats.
  const int p = selected->Index;
  if (p < 0 || p >= int(m_state.Formats.size())) return;

  // The profile into every task.
  applyPassResult(ProfilePass(tasks, m_state.Formats, p, ProfilePassKind::Default, estimateContext()));
  // The snapshot is not retaken, so Cancel can still undo the defaults.
  SettingsChanged = true;

  // The controls from the profile and the last task.
  fillDefaults(m_state.Formats[size_t(p)], *tasks.at(tasks.count() - 1));

  // Repaint and the slider.
  m_state.SettingsUpdating = false;
  m_host->repaintList();
  m_host->SetQCFromSizeText(Video_size1->currentText());
}

void TForm_Set::SAVE_BUTTONClick() {
  if (!tasks()) return;
  const PDVDItem t = tasks()->selected();
  if (tasks()->isEmpty() || !t) return;
  Prompt::Request request;
  request.kind = Prompt::Kind::SaveName;
  // An index outside Formats leaves the suggested name empty.
  if (t->Index >= 0 && t->Index < int(m_state.Formats.size()))
    request.text = m_state.Formats[size_t(t->Index)].Name;
  const Prompt::Answer answer = Prompt::ask(request);
  if (answer.code == 2) return;
  // Pending events run before values() is read, so whatever they change is part of the saved
  // profile.
  QCoreApplication::processEvents();

  UserProfileSaveValues v;
  v.name = answer.text;
  const SettingsDialogValues shown = values();
  v.videoSize = shown.videoSize;
  v.customSize = shown.customSize;
  // One number carries both facts: -1 means VBR is off, otherwise it is the list index, so the
  // third entry gives 2.
  v.vbr = shown.vbr ? shown.vbrIndex : -1;
  v.best = shown.best;
  v.deinterlace = shown.deinterlace;
  QString why;
  // A refused save says why instead of passing for a saved profile.
  if (!m_host->saveUserProfile(*t, v, &why)) {
    if (!why.isEmpty()) Prompt::tips(0, why);
    return;
  }
  // The profile menu's Custom page shows the new profile at once.
  m_host->rebuildCustomPage();
}

// Nothing to write here, since the tasks took the values while they were being edited.
void TForm_Set::ok_buttonClick() { close(); }

void TForm_Set::cancel_buttonClick() {
  // Restoring must come before close(), because FormClose empties the snapshot's task list.
  if (SettingsChanged && Prompt::tips(1, QStringLiteral("変更を保存しますか?")) != 2) restoreSnapshot();
  close();
}

// ---------------------------------------------------------------------------------------------
// Showing and closing: the undo snapshot is taken when the dialog shows.

void TForm_Set::FormActivate() {
  // A later call within the same showing, such as after restoring a minimised window, must keep
  // the first snapshot; a new one would hold the edited values and leave Cancel nothing to go back
  // to.
  if (SettingsSnapshotTaken) return;
  SettingsSnapshotTaken = true;
  SettingsChanged = false;
  takeSnapshot();
  if (tasks() && !tasks()->isEmpty()) {
    // Saving is offered up to and including the last built-in profile: if that is index 40, a task
    // at 40 enables the button and one at 41 disables it. With no selection the button keeps its
    // state.
    if (const PDVDItem t = tasks()->selected())
      SAVE_BUTTON->setEnabled(t->Index <= m_state.LastBuiltinFormat);
  }
}

// Clearing the flag lets the next showing take a fresh snapshot. It also keeps hideEvent from
// repeating this after closeEvent has done it.
void TForm_Set::FormClose() {
  SettingsSnapshotTaken = false;
  m_snapshot.tasks.clear();
}

void TForm_Set::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  FormActivate();
}

void TForm_Set::closeEvent(QCloseEvent *e) {
  FormClose();
  FramelessWindow::closeEvent(e);
}

void TForm_Set::hideEvent(QHideEvent *e) {
  // Hidden by code (a modal result) ends the showing as closing does; minimising does not.
  if (!e->spontaneous() && SettingsSnapshotTaken) FormClose();
  FramelessWindow::hideEvent(e);
}
