#pragma once
// `TForm_Set`: the output settings dialog. Every change is written at once into every task of the main
// window's list; the dialog has no apply step, only the undo of its changes on Cancel.
#include "controls/FramelessWindow.h"
#include "core/ProgramState.h"
#include "core/SettingsPasses.h"
#include "model/Task.h"
#include "ui/settings/SettingsDialogHost.h"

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
  // `state`: the program state the dialog reads and writes (the catalogue, the switches); `host`:
  // the window whose task list the dialog writes into (none: nothing is written).
  TForm_Set(ProgramState &state, SettingsDialogHost *host, QWidget *parent = nullptr);
  ~TForm_Set() override;

  // Fills the controls from profile `p` and task `t` (the caller sets SettingsUpdating around
  // it). An empty encoder list of `p` is stored back into its entry of Formats when it is one.
  void FillSettingsFromTask(const TFormat &p, TDVDItem &t);
  // VBR_CHECK, Vbr_value, best_check and Deinterlace_check from a profile; a box whose state
  // changes runs its click handler.
  void applyProfileSwitches(const TFormat &p);
  // The dialog's value snapshot: what the settings pass writes into the tasks and what the
  // conversion's option settings are made from.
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
  QLabel *Label1 = nullptr; // caption of Video_Encoder
  SkinComboBox *Video_Encoder = nullptr;
  QLabel *Label4 = nullptr;            // caption of the size
  SkinComboBox *Video_size1 = nullptr; // the profile's frame sizes ("1280*720", "スマートフィット")
  TKroButton_trun *KroButton_trun1 = nullptr; // custom size: WIDTH_C x height_c instead of the list
  QLineEdit *WIDTH_C = nullptr;               // custom width
  QLabel *label_c = nullptr;                  // the "X" between the custom sides
  QLineEdit *height_c = nullptr;              // custom height
  QLabel *Label5 = nullptr;                   // caption of the video bitrate
  SkinComboBox *video_quality1 = nullptr;     // video bitrate ("3200 kbps")
  SkinCheckBox *VBR_CHECK = nullptr;          // VBR quality in place of a bitrate
  QLabel *Label24 = nullptr;                  // caption of VBR_CHECK
  SkinComboBox *Vbr_value = nullptr;          // VBR quality: best, medium, lowest
  SkinCheckBox *best_check = nullptr;         // lossless mode
  QLabel *Label8 = nullptr;                   // caption of best_check
  QLabel *Label2 = nullptr;                   // caption of the frame rate
  SkinComboBox *Video_FrameRate = nullptr;    // frame rate ("29.97 fps")
  TKroButton_trun *KroButton_trun2 = nullptr; // custom frame rate: fps_edit instead of the list
  QLineEdit *fps_edit = nullptr;              // custom frame rate
  QLabel *Label12 = nullptr;                  // caption of AspectRatio
  SkinComboBox *AspectRatio = nullptr;
  QLabel *Label3 = nullptr; // caption of Channels
  SkinComboBox *Channels = nullptr;
  QLabel *Label6 = nullptr; // caption of Audio_Encoder
  SkinComboBox *Audio_Encoder = nullptr;
  QLabel *Label14 = nullptr;              // caption of the audio bitrate
  SkinComboBox *audio_quality1 = nullptr; // audio bitrate ("128 kbps")
  QLabel *Label13 = nullptr;              // caption of Audio_SampleRate
  SkinComboBox *Audio_SampleRate = nullptr;
  QSlider *TrackBar1 = nullptr; // volume, 0..20 in steps of 10 %
  QLabel *Label7 = nullptr;     // the volume in percent
  TKroButton *Image1 = nullptr; // sound on; a click mutes
  TKroButton *Image2 = nullptr; // muted; a click turns the sound on
  QLabel *Label10 = nullptr;    // caption of Norm
  SkinComboBox *Norm = nullptr; // auto, PAL, NTSC
  SkinCheckBox *Deinterlace_check = nullptr;
  QLabel *Label20 = nullptr;            // caption of Deinterlace_check
  TKroButton *DEFAULT_BUTTON = nullptr; // the selected task's profile into every task
  TKroButton *SAVE_BUTTON = nullptr;    // saves the values as a user profile
  TKroButton *ok_button = nullptr;
  TKroButton *cancel_button = nullptr;
  TKroButton *kwosys_max = nullptr; // the close cross (as Cancel)

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  ProgramState &m_state;
  SettingsDialogHost *m_host = nullptr;
  CopyTest m_copyTest;
  // The host's task list, null without host or list.
  ::TaskList *tasks() const { return m_host ? m_host->settingsTasks() : nullptr; }
  bool converting() const { return m_host && m_host->isConverting(); }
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
  // The controls from profile `f` and task `t` after the Default button's pass. An empty encoder
  // list of `f` is stored back ("-1" for video, "Default" for audio), an empty encoder of `t` as "-1".
  void fillDefaults(TFormat &f, TDVDItem &t);

  Snapshot m_snapshot;
};

extern TForm_Set *Form_Set;
