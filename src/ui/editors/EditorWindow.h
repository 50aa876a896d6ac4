#pragma once
// `EditorWindow`: what the crop editor and the effects editor share: the source picture with its
// rubber band on the left, the edited picture on the right, playback through the window's own
// decoder on a timer, the seek thumb, reset, OK and cancel, the save question on closing (also on
// Esc), and the delayed close after a load failure. Each editor adds its buttons, what it draws and
// what it writes into the task.
#include "controls/ModalEditorWindow.h"
#include "core/EffectDrawing.h"
#include "model/Task.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <memory>

class PicturePane;
class QLabel;
class QTimer;
class TKroButton;
class TMYPaintBox;
struct ProgramState;

namespace media {
class FFDecoder;
}

// The places and rules that differ between the two editors.
struct EditorLayout {
  const char *background = nullptr; // the window's picture
  QPoint play, stop;                // Play_Button (pause_button at the same place) and stop_button
  int labelTop = 0;                 // Label8, Label9, Label7 at x 19, 70 and 78
  int thumbTop = 0;                 // the seek thumb's top
  int fillTop = 0;                  // the played part's top
  int tickMs = 50;                  // Timer_edit's interval
  bool timeEveryTick = false;       // Label8 follows every tick, not only the ticks that drew
  QString tooShortText;             // the notice for a clip that rounds to no second
};

class EditorWindow : public ModalEditorWindow {
  Q_OBJECT
public:
  EditorWindow(ProgramState &state, const EditorLayout &layout, QWidget *parent = nullptr);
  ~EditorWindow() override;

  PicturePane *Image32 = nullptr; // the source picture, carrying the rubber band
  PicturePane *Image = nullptr;   // the edited picture
  TKroButton *Play_Button = nullptr, *pause_button = nullptr, *stop_button = nullptr;
  TKroButton *rest_button = nullptr, *OK_button = nullptr, *cancel_button = nullptr, *KroButton1 = nullptr;
  QLabel *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr;
  TMYPaintBox *Image_volume_button = nullptr; // the seek thumb
  QLabel *Image_volume = nullptr;             // the played part of the timeline
  QTimer *Timer_edit = nullptr, *Timer_close = nullptr;

  media::FFDecoder &VIEW_AVProbe() { return *m_decoder; }

  void Play_ButtonClick();
  void pause_buttonClick();
  void stop_buttonClick();
  void Timer_editTimer();
  void OK_buttonClick();
  // Cancel, the close button and Esc: asks whether to save when something changed.
  void cancel_buttonClick() override;
  // The seek thumb, with the cursor's x on the screen.
  void thumbDown(int screenX);
  void thumbMove(int screenX);
  void thumbUp();

  // Copies the task's values in and loads its source; runs once per opening.
  void FormActivate() override = 0;

  // A picture of the task's own source is shown: the band, the picture's place and the scales
  // belong to this task and this frame.
  bool loaded() const { return m_loaded; }
  bool changed() const { return m_changed; }
  // The values were copied in from the task since the window was opened.
  bool activated() const { return m_activated; }
  bool playing() const;
  // The task being edited (the list's selected one); null when there is none.
  PDVDItem editedTask() const;
  const QImage &frameBitmap() const { return FrameBitmap; }

  // The text shown when the source stops giving pictures during playback.
  static QString playbackFailedText();

protected:
  // The common first steps of an activation: the task (index kept inside the list), the player
  // buttons, the flags, the band hidden and deaf, the time labels. Null when there is no task.
  PDVDItem beginActivation();
  // Loads the task's source and shows its first picture in both panes; the band becomes live and
  // the picture's place and scales are taken. False (after the notice) when the clip is too short,
  // has no video or gives no picture; a load failure closes the window 500 ms later.
  bool loadSource(const TDVDItem &task);
  // Empties the timeline (thumb at its start, no played part).
  void emptyTimeline();

  // Draws the edited pane from FrameBitmap (nothing while no picture is loaded or while a drawing
  // is under way).
  void redraw();
  // The editor's own drawing of the edited pane from FrameBitmap, with a picture loaded.
  virtual void drawEdited() = 0;
  // Writes the editor's values into the task (OK, or OK to the save question).
  virtual void writeTask(TDVDItem &task) = 0;
  // The band was moved or resized by the mouse.
  virtual void bandResized();
  // Reset.
  virtual void rest_buttonClick() = 0;

  void markChanged();
  void clearChanged();
  // The whole pane, where the band goes when it covers the picture.
  QRectF wholeViewport() const;
  // Puts the band at `stored` (pane pixels) when `usable` and not empty, else over the whole pane.
  void restoreBand(const QRectF &stored, bool usable);
  // The frame's region under the band, in frame pixels, inside the frame; empty while nothing is loaded.
  FrameRegion regionUnderBand() const;
  // The band rounded to whole pane pixels: left, top, right, bottom, as a task stores it.
  std::array<int, 4> roundedBand() const;
  // Shows FrameBitmap on the left.
  void showSource();

  bool activatedSinceOpened() const override { return m_activated; }

  ProgramState &m_state;
  QImage FrameBitmap; // the current source picture, 24-bit B,G,R
  QRect PictureRect;  // where the picture lies in the left pane
  double FrameScaleX = 1, FrameScaleY = 1;
  bool DrawingFrame = false;
  int64_t m_duration = 0; // the task's duration, microseconds, copied at activation
  bool m_activated = false;

private:
  enum class Step { Picture, EndOfFile, Stalled };
  // One bounded decode, its picture put into FrameBitmap when `keep`.
  Step decodePicture(bool keep = true);
  bool reopenSource();
  void stopWithFailure();
  void closeEditor(int result);
  void setThumbLeft(int left);

  EditorLayout m_layout;
  std::unique_ptr<media::FFDecoder> m_decoder;
  QImage m_pictures[2]; // the decoded pictures' memory, used again frame after frame
  int m_nextPicture = 0;
  QString m_file;
  bool m_loaded = false;
  bool m_changed = false;
  bool m_seeking = false;
  int m_seekX = 0;
};
