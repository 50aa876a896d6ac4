#pragma once
// The output settings dialog. Every change is written at once into every task of the main
// window's list; the dialog has no apply step, only the undo of its changes on Cancel.
#include "core/ProgramState.h"
#include "core/SettingsPasses.h"
#include "model/Task.h"
#include "controls/FramelessWindow.h"

#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QSlider;
class SkinCheckBox;
class SkinComboBox;
class TKroButton;
class TKroButton_trun;

class TForm_Set : public FramelessWindow {
  Q_OBJECT
public:
  // `state`: the program state the dialog reads and writes (the catalogue, the switches).
  explicit TForm_Set(ProgramState &state, QWidget *parent = nullptr);
  ~TForm_Set() override;

  // Fills the controls from profile `p` and task `t` (the caller sets SettingsUpdating around
  // it). An empty encoder list of `p` is stored back into its entry of Formats when it is one.
  void FillSettingsFromTask(const TFormat &p, TDVDItem &t);
  // VBR_CHECK, Vbr_value, best_check and Deinterlace_check from a profile; a box whose state
  // changes runs its click handler.
  void applyProfileSwitches(const TFormat &p);
  // The controls as the settings passes read them.
  SettingsDialogValues values() const;
  // What the size estimates read from the dialog and the main window (lossless box, compression
  // switch and percent, the installed copy test).
  EstimateContext estimateContext() const;
  // Turns the output controls on or off together (adding sources and clearing the list).
  void setOutputControlsEnabled(bool enabled);

  // The change handler of the lists, the edits, the toggles, the slider and the boxes.
  void Video_size1Change();
  void KroButton_trun1Click();
  void KroButton_trun2Click();
  void VBR_CHECKClick();
  void Vbr_valueChange();
  void Deinterlace_checkClick();
  void TrackBar1Change();
  void Image1Click();
  void Image2Click();
  void DEFAULT_BUTTONClick();
  void SAVE_BUTTONClick();
  void ok_buttonClick();
  void cancel_buttonClick();
  void FormActivate();
  void FormClose();

  // Whether the task's video would be stream-copied (the estimate's copy rule); the program gives
  // the main window's at start-up; without one no video counts as copied.
  using CopyTest = std::function<bool(TDVDItem &task, const TForm_Set &dialog)>;
  void setCopyTest(CopyTest test) { m_copyTest = std::move(test); }

  // State besides the controls.
  bool SettingsChanged = false;
  bool SettingsSnapshotTaken = false;

  // Controls.
  QLabel *Label1 = nullptr;
  SkinComboBox *Video_Encoder = nullptr;
  QLabel *Label4 = nullptr;
  SkinComboBox *Video_size1 = nullptr;
  TKroButton_trun *KroButton_trun1 = nullptr;
  QLineEdit *WIDTH_C = nullptr;
  QLabel *label_c = nullptr;
  QLineEdit *height_c = nullptr;
  QLabel *Label5 = nullptr;
  SkinComboBox *video_quality1 = nullptr;
  SkinCheckBox *VBR_CHECK = nullptr;
  QLabel *Label24 = nullptr;
  SkinComboBox *Vbr_value = nullptr;
  SkinCheckBox *best_check = nullptr;
  QLabel *Label8 = nullptr;
  QLabel *Label2 = nullptr;
  SkinComboBox *Video_FrameRate = nullptr;
  TKroButton_trun *KroButton_trun2 = nullptr;
  QLineEdit *fps_edit = nullptr;
  QLabel *Label12 = nullptr;
  SkinComboBox *AspectRatio = nullptr;
  QLabel *Label3 = nullptr;
  SkinComboBox *Channels = nullptr;
  QLabel *Label6 = nullptr;
  SkinComboBox *Audio_Encoder = nullptr;
  QLabel *Label14 = nullptr;
  SkinComboBox *audio_quality1 = nullptr;
  QLabel *Label13 = nullptr;
  SkinComboBox *Audio_SampleRate = nullptr;
  QSlider *TrackBar1 = nullptr;
  QLabel *Label7 = nullptr;
  TKroButton *Image1 = nullptr; // sound on; a click mutes
  TKroButton *Image2 = nullptr; // muted; a click turns the sound on
  QLabel *Label10 = nullptr;
  SkinComboBox *Norm = nullptr;
  SkinCheckBox *Deinterlace_check = nullptr;
  QLabel *Label20 = nullptr;
  TKroButton *DEFAULT_BUTTON = nullptr;
  TKroButton *SAVE_BUTTON = nullptr;
  TKroButton *ok_button = nullptr;
  TKroButton *cancel_button = nullptr;
  TKroButton *kwosys_max = nullptr;

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  ProgramState &m_state;
  CopyTest m_copyTest;
  // The output fields of one task, as the passes write them.
  struct TaskOutput {
    int Index = 0;
    QString PROFILE, FourCC, EXT;
    int Width = 0, Height = 0;
    int64_t Video_Bitrate = 0;
    double Frame_Rate = 0;
    int64_t Sample_Rate = 0, Audio_Bitrate = 0;
    int Channels = 0, Interpolation = 0, ResizeStyle = 0, Zoom = 0;
    QString AudioEncoder, VideoEncoder;
    int Norm = 0, Formate = 0;
    QString AspectRatio;
    int Audio_Volume = 0;
    QString Size_t, State;
    bool Effect = false;
    static TaskOutput of(const TDVDItem &t);
    void applyTo(TDVDItem &t) const;
  };
  // What the dialog looked like when it was shown, and the tasks' output fields then.
  struct Snapshot {
    struct List {
      QStringList items;
      int index = -1;
      bool visible = true;
    };
    List size, videoBitrate, vbr, aspect, videoEncoder, frameRate, channels, audioBitrate, audioEncoder,
        sampleRate, norm;
    bool vbrChecked = false, deinterlace = false, best = false;
    int volume = 10;
    bool muted = false;
    bool customSizeDown = false, customSizeEnabled = false;
    bool customRateDown = false, customRateEnabled = false;
    QString width, height, fps;
    bool customSizeShown = false, customRateShown = false;
    std::vector<std::pair<PDVDItem, TaskOutput>> tasks;
  };

  void createControls();
  void connectHandlers();
  void takeSnapshot();
  void restoreSnapshot();
  void showCustomSize(bool on);
  void showCustomRate(bool on);
  void setMuted(bool muted);
  // Replaces a list's items with `items` and selects `text` (item 0 when absent); runs the
  // change handler when the shown text changes.
  void fillAndSelect(SkinComboBox *box, const QStringList &items, const QString &text);
  void select(SkinComboBox *box, const QString &text);
  // Selects item `index` (none when out of range); runs the change handler when the text changes.
  void selectIndex(SkinComboBox *box, int index);
  void applyPassResult(const PassResult &result);

  Snapshot m_snapshot;
};

extern TForm_Set *Form_Set;
