#pragma once
// `TForm_play`: the resizable preview player. It plays one entry of a task list through the main
// window's shared player, with the entry's chosen audio track and subtitle, play, pause, stop,
// previous and next, a seek bar, volume and mute, and full screen.
#include "controls/FramelessWindow.h"
#include "core/PreviewRules.h"
#include "media/FFPlayer.h"
#include "model/Task.h"

#include <QPointer>
#include <memory>

class PlayerScreen;
class QAction;
class QLabel;
class QMenu;
class QSlider;
class QTimer;
class TKroButton;
class TMYPaintBox;
struct ProgramState;

class TForm_play : public FramelessWindow {
  Q_OBJECT
public:
  TForm_play(ProgramState &state, media::FFPlayer &player, QWidget *parent = nullptr);
  ~TForm_play() override;

  // Top bar.
  QWidget *Panel2 = nullptr;
  QLabel *Image2 = nullptr;         // the bar's picture
  QLabel *Image3 = nullptr;         // the title picture
  TKroButton *KroButton3 = nullptr; // close
  TKroButton *KroButton4 = nullptr; // maximise
  TKroButton *KroButton5 = nullptr; // restore, in KroButton4's place
  // The video area: the player's own screen (waves, transport streams) with the logo over it,
  // and the paint box that shows the letter-boxed frames with the task's subtitles.
  PlayerScreen *PLAY_WINDOW = nullptr;
  QLabel *Image5 = nullptr; // the logo shown while nothing plays
  PlayerScreen *PaintBox1 = nullptr;
  // The seek bar, shown when the mouse nears the bottom of the video; Image1 is its played part.
  QSlider *jd_bar = nullptr;
  QLabel *Image1 = nullptr;
  // Bottom bar.
  QWidget *Panel1 = nullptr;
  QLabel *Image4 = nullptr; // the bar's picture
  QLabel *Image8 = nullptr; // its right end
  TKroButton *stop_button = nullptr, *pre_button = nullptr, *play_button = nullptr, *pause_button = nullptr,
             *next_button = nullptr;
  QLabel *Label8 = nullptr;       // the play time
  QLabel *Label9 = nullptr;       // "/"
  QLabel *Label7 = nullptr;       // the entry's duration
  TKroButton *Image14 = nullptr;  // sound on: a press mutes
  TKroButton *Image15 = nullptr;  // muted: a press turns the sound on
  QLabel *Image11 = nullptr;      // the volume bar's trough
  QLabel *Image13 = nullptr;      // its fill, from VolumeBarLeft to the knob
  TMYPaintBox *Image12 = nullptr; // the volume knob
  TMYPaintBox *Image9 = nullptr;  // the resize grip
  QTimer *S_H_Timer1 = nullptr;   // shows ShowButton and hides HideButton once, 300 ms later
  QTimer *seek_timer = nullptr;   // ends the grace period after a seek, 5000 ms
  QMenu *PopupMenu1 = nullptr;
  QAction *Play1 = nullptr, *Pause1 = nullptr, *Stop1 = nullptr, *FullScreen1 = nullptr,
          *Exitfullscreen1 = nullptr;

  // Sample aspect ratio of the entry that plays, for the letter-box.
  double PreviewAspect = 1;
  // Left of the volume fill: the knob's zero point.
  int VolumeBarLeft = 456;
  QWidget *ShowButton = nullptr, *HideButton = nullptr;
  bool FullScreenOn = false;
  // The seek bar's thumb is held; the player was playing when the drag began; a seek is recent.
  bool MouseHeld = false, ResumeAfterSeek = false, SeekPending = false;

  // Transport (buttons, menu and clicks on the video).
  void play_buttonClick();
  void pause_buttonClick();
  void stop_buttonClick();
  void pre_buttonClick();
  void next_buttonClick();
  void S_H_Timer1Timer();
  // Full screen in or out; `fromDoubleClick` is a double click on the video (which has already
  // toggled play and pause with its first click).
  void toggleFullScreen(bool fromDoubleClick);
  // The volume knob, with the cursor's x on the screen.
  void Image12MouseDown(int screenX);
  void Image12MouseMove(int screenX);
  void Image12MouseUp();
  void Image14Click();
  void Image15Click();
  // The seek bar's thumb moved while held, and released.
  void jd_barChange();
  void jd_barMouseUp();
  // The mouse over the video at (x, y) of `over` (PaintBox1 or PLAY_WINDOW).
  void videoMouseMove(QWidget *over, int x, int y);

  // The shared player's events, acted on while this window shows.
  void FFPlayerFileOpen(qint64 duration);
  void FFPlayerPosition(qint64 pts);
  void FFPlayerState(media::PlayState state);

  // Where the entry that plays is shown; an entry still opening is not yet shown anywhere.
  PreviewRules::PictureTarget target() const { return m_target; }
  bool opening() const { return m_opening; }
  // The video area in window coordinates: between the bars, or the whole window in full screen.
  QRect videoArea() const;
  // The player this window drives.
  media::FFPlayer &player() const { return m_player; }

  // The text shown when the entry cannot be played.
  static QString loadFailedText();

protected:
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void createControls();
  void layoutControls();
  void swapButtons(QWidget *show, QWidget *hide, int ms = 300);
  void setMenuPlaying(bool playing);
  void setFullScreenItems();
  PDVDItem entry() const;
  void showEntryDuration();
  void sourceRead(quint64 ticket, const PreviewRules::SourceFacts &facts);
  void openFailed();
  void endOpening();
  void fitPicture();
  void placeVolumeKnob(int left);
  void showLogo();
  void clearHook();
  bool playerIsOurs() const;

  ProgramState &m_state;
  media::FFPlayer &m_player;
  // The cues the video hook draws; empty while this window does not drive the player.
  std::shared_ptr<SharedSubCues> m_hookCues;
  PreviewRules::PictureTarget m_target = PreviewRules::PictureTarget::Waves;
  QString m_playingFile;  // the file this window opened in the player
  QSize m_frameSize;      // its picture size
  quint64 m_ticket = 0;   // numbers each opening; a late answer for an older one is dropped
  bool m_opening = false; // the source's facts are being read
  int m_volumeDragX = -1; // the cursor's screen x while the knob is dragged
  int m_lastWidth = 0;    // the width of the last layout
  QPoint m_gripStart;     // the cursor's screen point when the grip was pressed
  QSize m_gripSize;       // the window's size then
  Qt::WindowStates m_savedState;
  bool m_barRaised = false;    // the seek bar has been shown once
  bool m_mousePressed = false; // a press on the video waits for its release
};

extern TForm_play *Form_play;
