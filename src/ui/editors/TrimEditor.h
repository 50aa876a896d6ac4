#pragma once
// `TForm_clip`: the trim editor of one task: a start and an end handle on the timeline, two time
// texts, steps of a second, and the source playing through the main window's shared player. The
// task takes the section on OK; reset marks it untrimmed at once.
#include "controls/ModalEditorWindow.h"
#include "core/TrimEditing.h"
#include "model/Task.h"

#include <cstdint>

class PlayerScreen;
class QLabel;
class QLineEdit;
class QTimer;
class TKroButton;
class TMYPaintBox;
struct ProgramState;

namespace media {
class FFPlayer;
enum class PlayState;
} // namespace media

class TForm_clip : public ModalEditorWindow {
  Q_OBJECT
public:
  TForm_clip(ProgramState &state, media::FFPlayer &player, QWidget *parent = nullptr);
  ~TForm_clip() override;

  PlayerScreen *play_window = nullptr; // the shared player's screen
  QLabel *Image_clip = nullptr;        // the section between the handles
  TKroButton *KroButton_start = nullptr, *KroButoon_end = nullptr;
  QLabel *Image_play = nullptr; // the played part of the timeline
  TKroButton *Play_Button = nullptr, *pause_button = nullptr, *stop_button = nullptr;
  TKroButton *KroButton2 = nullptr;                               // a second back
  TKroButton *KroButton3 = nullptr;                               // a second forward
  TKroButton *KroButton4 = nullptr;                               // play from the start handle
  QLabel *Label8 = nullptr, *Label9 = nullptr, *Label7 = nullptr; // played time, "/", duration
  TKroButton *audio_have = nullptr, *audio_mute = nullptr;
  TMYPaintBox *Image_volume_button = nullptr; // the volume thumb
  QLabel *Image_volume = nullptr;             // the volume fill
  QLabel *Label2 = nullptr, *Label3 = nullptr;
  QLineEdit *Edit1 = nullptr, *Edit2 = nullptr; // start and end time texts
  QLabel *Label1 = nullptr;                     // the section's length
  TKroButton *rest_button = nullptr, *OK_button = nullptr, *cancel_button = nullptr, *KroButton1 = nullptr;
  QLabel *Panel_wait = nullptr; // shown while a handle steps
  QTimer *S_H_Timer1 = nullptr; // the deferred swap of the play and pause buttons

  int64_t F_Duration = 0;  // the task's duration, microseconds
  bool clip_enter = false; // activated since it was opened
  bool isedit = false;     // a handle or a time text was changed: closing asks to save

  // The handles' times, microseconds, and the section's length.
  int64_t ClipStartTime = 0, ClipEndTime = 0, ClipLength = 0;

  void FormActivate() override;
  void Play_ButtonClick();
  void pause_buttonClick();
  void stop_buttonClick();
  void KroButton2Click();
  void KroButton3Click();
  void KroButton4Click();
  void rest_buttonClick();
  void OK_buttonClick();
  // Cancel, the close button, Esc and the window system's close: asks whether to save after a change.
  void cancel_buttonClick() override;
  void audio_haveClick();
  void audio_muteClick();
  // A time text typed by the user.
  void Edit1Change();

  // A handle dragged by the mouse, with the cursor's x on the screen.
  void handleDown(TrimEditing::Handle handle, int screenX);
  void handleMove(int screenX);
  void handleUp();
  // The volume thumb, likewise.
  void volumeDown(int screenX);
  void volumeMove(int screenX);
  void volumeUp();

  // The handle a step moves: the one released last (the start after activation).
  TrimEditing::Handle lastReleased() const { return m_lastReleased; }
  // A step is waiting for the player to land.
  bool stepping() const { return m_step.active; }
  // The task's source is open in the shared player.
  bool loaded() const;
  // The task being edited; null when there is none.
  PDVDItem editedTask() const;

protected:
  bool activatedSinceOpened() const override { return clip_enter; }
  bool eventFilter(QObject *watched, QEvent *e) override;

private:
  // Opens the task's source in the shared player with its chosen tracks; a notice when it cannot.
  bool openSource(bool paused);
  void placeHandles(int startLeft, int endLeft);
  void layClip();
  void showLength();
  void swapButtons(TKroButton *show, TKroButton *hide);
  void setPlayed(int width);
  void markEdited();
  void step(bool forward);
  void stepLanded(int64_t pts);
  void stepTimedOut();
  void finishStep(bool landed, int64_t pts);
  void seekAfterDrag(int64_t time);
  void setVolumeLeft(int left);
  void closeEditor(int result);
  // The shared player's events, while this window drives it.
  void playerOpened(qint64 duration);
  void playerPosition(qint64 pts);
  void playerState(media::PlayState state);
  void connectPlayer();
  void disconnectPlayer();

  ProgramState &m_state;
  media::FFPlayer &m_player;
  TKroButton *ClipShowButton = nullptr, *ClipHideButton = nullptr; // what S_H_Timer1 shows and hides
  TrimEditing::Handle m_lastReleased = TrimEditing::Handle::Start;
  bool m_textsTyped = false;
  // A handle or the volume thumb held by the mouse, and the cursor's last x.
  enum class Drag { None, Start, End, Volume } m_drag = Drag::None;
  int m_dragX = 0;
  // A step in flight: which handle, its direction, the time it left, the target it seeks.
  struct Step {
    bool active = false;
    TrimEditing::Handle handle = TrimEditing::Handle::Start;
    bool forward = true;
    int64_t from = 0, target = 0;
    int tries = 0;
    bool resume = false; // the player played before the step
  } m_step;
  QTimer *m_stepTimeout = nullptr;
  QList<QMetaObject::Connection> m_playerLinks;
};

extern TForm_clip *Form_clip;
