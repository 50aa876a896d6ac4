#pragma once
// `TfrmRing`: Belvik's editor window and main window: one media file opened or dropped, played as
// sound with a stereo level meter, a section marked by two handles that plays in a loop, the kind
// of tone, and the save button.
#include "controls/FramelessWindow.h"
#include "core/LevelMeter.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFileDialog;
class QLabel;
class QTimer;
class RingtoneProgram;
class RingtoneSaveFlow;
struct RingtoneSection;
class TForm1;
class TKroButton;
class TKroButton_trun;
class TMYPaintBox;

namespace media {
class FFPlayer;
enum class PlayState;
} // namespace media

class TfrmRing : public FramelessWindow {
  Q_OBJECT
public:
  explicit TfrmRing(RingtoneProgram &program, QWidget *parent = nullptr);
  ~TfrmRing() override;

  TKroButton *ADD_BUTTON = nullptr;  // open a file
  TKroButton *SAVE_BUTTON = nullptr; // save the section
  TKroButton *EXIT_BUTTON = nullptr; // quit
  TKroButton *PLAY_BUTTON = nullptr, *pause_button = nullptr;
  TKroButton_trun *phone_check = nullptr, *sms_check = nullptr;    // ringtone or message tone
  TKroButton *KroButton_start = nullptr, *KroButton_end = nullptr; // the section's handles
  QLabel *Image_process = nullptr;  // the play position (the start handle's place while dragged)
  TMYPaintBox *PaintBox1 = nullptr; // the level meter strip
  TMYPaintBox *PaintBox2 = nullptr; // the open file's name
  QLabel *lblStatus = nullptr, *Label2 = nullptr, *Label1 = nullptr; // play position "/" duration
  QLabel *Label3 = nullptr;                                          // "Section : " and the section's length
  QLabel *Label4 = nullptr;                                          // save progress
  QLabel *Label5 = nullptr;                                          // the last buffer's raw left peak
  TForm1 *Form1 = nullptr; // the phone choice, kept until the program ends

  QString SourceFile;          // the open file's full path, empty when none
  QString SaveTarget;          // the open dialog's pick before it becomes SourceFile
  bool FileDropped = false;    // the open routine runs for a drop: no dialog
  int64_t TotalDuration = 0;   // microseconds, as all times here
  int64_t SectionStart = 0;    // the start handle's time
  int64_t SectionEnd = 0;      // the end handle's time
  int64_t SectionLength = 0;   // SectionEnd - SectionStart
  bool HandleDragging = false; // a handle follows the mouse
  int SavedVolume = 128;       // the volume before the pause fade, 0..128

  // Creation: the window's settings, then the phone choice, shown modally.
  void FormCreate();
  void FormShow();

  // Opening: the dialog (or the dropped file in SourceFile), then the player.
  void ADD_BUTTONClick();
  // A drop of `paths`: the first one is opened. Ignored while the window takes no new file
  // (saving).
  void dropFiles(const QStringList &paths);
  void pause_buttonClick();
  // Save: pauses with the fade when playing (a paused player keeps the volume the play button
  // ramps back to), then the save dialog and the encode.
  void SAVE_BUTTONClick();
  // What the save takes from the window.
  RingtoneSection section() const;
  RingtoneSaveFlow &saveFlow() { return *m_saveFlow; }
  void PLAY_BUTTONClick();
  void phone_checkClick();
  void sms_checkClick();
  void EXIT_BUTTONClick();

  // The section handles, with the cursor's x on the screen.
  void KroButton_startMouseDown(int screenX);
  void KroButton_startMouseMove(int screenX);
  void KroButton_startMouseUp();
  void KroButton_endMouseDown(int screenX);
  void KroButton_endMouseMove(int screenX);
  void KroButton_endMouseUp();

  // The player's events (delivered on the GUI thread).
  void FFPlayerFileOpen(qint64 duration);
  void FFPlayerPosition(qint64 position);
  void FFPlayerState(media::PlayState state);
  // The player's audio hook, on its sound thread: computes the meter's picture for this buffer and
  // hands it to the GUI thread, unless the previous one is still waiting to be painted.
  void FFPlayerAudioHook(const int16_t *samples, int bytes, int sampleRate, int channels);

  // The pause fade and the play ramp run on a timer; true while one runs. Tests step it.
  bool fading() const;
  void stepFade();
  QTimer *fadeTimer() const { return m_fadeTimer; }

  media::FFPlayer &player() { return *m_player; }
  // Playing: the pause button shows (the play button is hidden).
  bool playing() const;
  // The meter's latest painted picture, and how many the GUI thread has painted.
  const LevelMeter::Picture &meterPicture() const { return m_meterPicture; }
  int meterPaints() const { return m_meterPaints; }
  bool meterBusy() const { return MeterBusy.load(); }

  // Tests answer the open dialog instead of a user: returns the chosen path, empty for cancel.
  using DialogHook = std::function<QString(QFileDialog &)>;
  static void setDialogHook(DialogHook hook);
  // The open dialog's filters as shown, "description (patterns)".
  static QStringList openFilters();
  QFileDialog &OpenDialog1();

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void dragEnterEvent(QDragEnterEvent *e) override;
  void dropEvent(QDropEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;

private:
  void openFailed(const QString &message);
  void setFileControlsEnabled(bool on);
  void resetHandles();
  void showSection();
  void meterArrived(const LevelMeter::Picture &picture);
  void detachPlayer();
  void startFade(std::vector<int> steps, int intervalMs, std::function<void()> done);
  void pauseWithFade(std::function<void()> then);
  void savingStarted();
  void savingEnded();

  RingtoneProgram &m_program;
  std::unique_ptr<media::FFPlayer> m_player;
  QFileDialog *m_openDialog = nullptr;
  RingtoneSaveFlow *m_saveFlow = nullptr;
  int m_dragX = 0; // the cursor's screen x at the last handle move

  // The meter: its state lives on the sound thread; the GUI thread paints what it is handed.
  std::atomic<bool> MeterBusy{false};    // a picture waits to be painted: new buffers are skipped
  std::atomic<bool> m_resetHolds{false}; // playing again: the held lines start from the centre
  LevelMeter::Meter m_meter;             // sound thread only
  LevelMeter::Picture m_meterPicture;    // GUI thread only
  int m_meterPaints = 0;

  QTimer *m_fadeTimer = nullptr;
  std::vector<int> m_fadeSteps;
  size_t m_fadeNext = 0;
  std::function<void()> m_fadeDone;
};
