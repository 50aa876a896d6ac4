/*
 * Edits the trimmed section of one task: it builds a fixed-layout window, turns handle drags,
 * typed times and single steps into a start and an end time in microseconds, and plays the source
 * in the shared player. FormActivate loads the task's times and opens the source; closeEditor ends
 * the session and lets the next FormActivate run. Drags and steps keep times, handles, texts and
 * length label in agreement, while typed texts move no handle and settle the section only on OK.
 * The player answers through its signals: playerPosition moves the played bar and also completes a
 * step in flight.
 */
#include "ui/editors/TrimEditor.h"

#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "core/EditorPlayback.h"
#include "core/PreviewRules.h"
#include "core/ProgramState.h"
#include "media/FFPlayer.h"
#include "model/TaskList.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/Prompt.h"
#include "ui/player/PlayerScreen.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace TrimEditing;
using EditorPlayback::DurationToHMS;

TForm_clip *Form_clip = nullptr;

namespace {
// Fixed window y positions for the timeline and volume parts: drags and steps change x values
// alone.
constexpr int HandleTop = 488;
constexpr int PlayedTop = 481;
constexpr int SectionTop = 493;
constexpr int VolumeTop = 460;
// A step that has not landed by then seeks a second further, at most this often.
constexpr int StepTimeoutMs = 1000;
// The first seek counts as try 1, so a step makes at most 50 further seeks and gives up after
// about 51 seconds of waiting.
constexpr int StepTries = 51;
// A landing may report a little past its target (the sound clock of a file without pictures).
constexpr int64_t StepLandingSlack = 100'000;

// No layout manages these labels. The size is taken from the text at creation, so code that later
// writes a longer text must call adjustSize again or the text is cut off.
QLabel *textLabel(QWidget *parent, const char *name, const QString &text, QPoint at, const QFont &font) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, palette::text);
  label->setPalette(pal);
  label->move(at);
  label->adjustSize();
  return label;
}

// The picture is scaled to the label's geometry, so the played bar, the section line and the
// volume fill are drawn just by resizing their labels.
QLabel *stretchedPicture(QWidget *parent, const char *name, const char *picture, QRect place) {
  auto *label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setPixmap(Art::pixmap(QLatin1String(picture)));
  label->setScaledContents(true);
  label->setGeometry(place);
  return label;
}

QLineEdit *timeEdit(QWidget *parent, const char *name, const QString &accessible, QPoint at) {
  auto *e = new QLineEdit(QStringLiteral("00:00:00.00"), parent);
  e->setObjectName(QLatin1String(name));
  e->setAccessibleName(accessible);
  e->setGeometry(QRect(at, QSize(97, 21)));
  e->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                  "border-radius: 3px; padding: 0 4px; }")
                       .arg(palette::ink.name(), palette::text.name(), palette::line.name()));
  return e;
}

// Shown by OK when the user has typed and sectionOnOk did not take the texts; the handles' times
// are used then.
QString badTimesText() {
  return QString::fromUtf16(u"開始時間または終了時間が正しくないため、ハンドルの時間を使います。");
}
} // namespace

// Creates the controls at fixed places and wires them, but reads neither the task nor the player's
// state: both can differ from one opening to the next, so FormActivate fills in everything that
// depends on them.
TForm_clip::TForm_clip(ProgramState &state, media::FFPlayer &player, QWidget *parent)
    : ModalEditorWindow(parent, true), m_state(state), m_player(player) {
  setWindowTitle(QStringLiteral("Form_clip"));
  setBackground(Art::image(QStringLiteral("trim_back")));
  resize(900, 600);
  setRoundedOutline(true);
  setDragBand(21);
  setAttribute(Qt::WA_OpaquePaintEvent);

  play_window = new PlayerScreen(this);
  play_window->setObjectName(QStringLiteral("play_window"));
  play_window->setGeometry(1, 33, 898, 411);

  Image_play = stretchedPicture(this, "Image_play", "Progress_image", QRect(StartZero + 10, PlayedTop, 0, 4));
  Image_clip = stretchedPicture(this, "Image_clip", "trim_section", QRect(EndZero, SectionTop, Span, 1));
  KroButton_start = TKroButton::create(this, "KroButton_start", "trim_start", QStringLiteral("Start"),
                                       {StartZero, HandleTop});
  KroButoon_end =
      TKroButton::create(this, "KroButoon_end", "trim_end", QStringLiteral("End"), {EndFull, HandleTop});
  for (TKroButton *handle : {KroButton_start, KroButoon_end}) {
    handle->setCursor(Qt::SizeHorCursor);
    handle->installEventFilter(this);
  }

  // Play and pause share one spot, so showing one has to go with hiding the other; swapButtons and
  // the click handlers take care of that.
  Play_Button = TKroButton::create(this, "Play_Button", "editor_play", QStringLiteral("Play"), {14, 515});
  pause_button = TKroButton::create(this, "pause_button", "editor_pause", QStringLiteral("Pause"), {14, 515});
  stop_button = TKroButton::create(this, "stop_button", "editor_stop", QStringLiteral("Stop"), {56, 515});
  KroButton2 =
      TKroButton::create(this, "KroButton2", "trim_step_back", QStringLiteral("Previous frame"), {100, 515});
  KroButton3 =
      TKroButton::create(this, "KroButton3", "trim_step_forward", QStringLiteral("Next frame"), {147, 515});
  KroButton4 =
      TKroButton::create(this, "KroButton4", "trim_play_section", QStringLiteral("Play section"), {192, 515});
  Play_Button->setToolTip(QString::fromUtf16(u"再生"));
  pause_button->setToolTip(QString::fromUtf16(u"ポーズ"));
  stop_button->setToolTip(QString::fromUtf16(u"ストップ"));
  KroButton2->setToolTip(QString::fromUtf16(u"前のフレーム"));
  KroButton3->setToolTip(QString::fromUtf16(u"次のフレーム"));
  KroButton4->setToolTip(QString::fromUtf16(u"プレイセクション"));
  pause_button->hide();
  stop_button->setEnabled(false);

  const QFont timeFont = Fonts::font(QStringLiteral("MS Sans Serif"), 11, true);
  Label8 = textLabel(this, "Label8", QStringLiteral("00:00:00"), {18, 458}, timeFont);
  Label9 = textLabel(this, "Label9", QStringLiteral("/"), {71, 458}, timeFont);
  Label7 = textLabel(this, "Label7", QStringLiteral("00:00:00"), {80, 458}, timeFont);
  // The three share one line: where the face is wider than the design's, each follows the one before.
  Label9->move(std::max(Label9->x(), Label8->geometry().right() + 3), Label9->y());
  Label7->move(std::max(Label7->x(), Label9->geometry().right() + 4), Label7->y());

  audio_have = TKroButton::create(this, "audio_have", "trim_sound", QStringLiteral("Sound on"), {149, 456});
  audio_mute = TKroButton::create(this, "audio_mute", "trim_muted", QStringLiteral("Muted"), {149, 456});
  audio_mute->hide();
  Image_volume = stretchedPicture(this, "Image_volume", "Progress_image", QRect(179, VolumeTop, 58, 10));
  Image_volume_button = new TMYPaintBox(this);
  Image_volume_button->setObjectName(QStringLiteral("Image_volume_button"));
  Image_volume_button->setGeometry(VolumeLeftMax, VolumeTop, 7, 11);
  Image_volume_button->setCursor(Qt::PointingHandCursor);
  // The box first paints the piece of window background it covers at its present place, then the
  // thumb on top. Without the first step the thumb's see-through parts would not match the window
  // as it slides.
  Image_volume_button->onPaint = [this](QPainter &p) {
    p.drawImage(0, 0, background().copy(Image_volume_button->geometry()));
    p.drawImage(0, 0, Art::image(QStringLiteral("trim_volume_thumb")));
  };
  Image_volume_button->installEventFilter(this);

  const QFont gothic = Fonts::font(QStringLiteral("MS UI Gothic"), 12);
  Label2 = textLabel(this, "Label2", QString::fromUtf16(u"開始時間:"), {256, 522}, gothic);
  Edit1 = timeEdit(this, "Edit1", Label2->text(), {313, 519});
  Label3 = textLabel(this, "Label3", QString::fromUtf16(u"終了時間:"), {416, 522}, gothic);
  Edit2 = timeEdit(this, "Edit2", Label3->text(), {470, 519});
  Label1 = textLabel(this, "Label1", QStringLiteral("00:00:00"), {680, 522}, timeFont);
  rest_button = TKroButton::create(this, "rest_button", "editor_reset", QStringLiteral("Reset"), {809, 517});
  OK_button = TKroButton::create(this, "OK_button", "btn_ok", QStringLiteral("OK"), {708, 568});
  cancel_button =
      TKroButton::create(this, "cancel_button", "btn_cancel", QStringLiteral("Cancel"), {797, 568});
  KroButton1 = TKroButton::create(this, "KroButton1", "btn_close", QStringLiteral("Close"), {870, 1});

  Panel_wait = new QLabel(this);
  Panel_wait->setObjectName(QStringLiteral("Panel_wait"));
  Panel_wait->setPixmap(Art::pixmap(QStringLiteral("trim_wait")));
  Panel_wait->move(420, 224);
  Panel_wait->adjustSize();
  Panel_wait->hide();

  // Single-shot, and restarted by each swapButtons call: of two swaps within 300 ms just the later
  // pair is carried out.
  S_H_Timer1 = new QTimer(this);
  S_H_Timer1->setInterval(300);
  S_H_Timer1->setSingleShot(true);
  connect(S_H_Timer1, &QTimer::timeout, this, [this] {
    if (ClipShowButton) ClipShowButton->show();
    if (ClipHideButton) ClipHideButton->hide();
  });
  m_stepTimeout = new QTimer(this);
  m_stepTimeout->setSingleShot(true);
  m_stepTimeout->setInterval(StepTimeoutMs);
  connect(m_stepTimeout, &QTimer::timeout, this, &TForm_clip::stepTimedOut);

  connect(Play_Button, &QAbstractButton::clicked, this, &TForm_clip::Play_ButtonClick);
  connect(pause_button, &QAbstractButton::clicked, this, &TForm_clip::pause_buttonClick);
  connect(stop_button, &QAbstractButton::clicked, this, &TForm_clip::stop_buttonClick);
  connect(KroButton2, &QAbstractButton::clicked, this, &TForm_clip::KroButton2Click);
  connect(KroButton3, &QAbstractButton::clicked, this, &TForm_clip::KroButton3Click);
  connect(KroButton4, &QAbstractButton::clicked, this, &TForm_clip::KroButton4Click);
  connect(audio_have, &QAbstractButton::clicked, this, &TForm_clip::audio_haveClick);
  connect(audio_mute, &QAbstractButton::clicked, this, &TForm_clip::audio_muteClick);
  connect(rest_button, &QAbstractButton::clicked, this, &TForm_clip::rest_buttonClick);
  connect(OK_button, &QAbstractButton::clicked, this, &TForm_clip::OK_buttonClick);
  connect(cancel_button, &QAbstractButton::clicked, this, &TForm_clip::cancel_buttonClick);
  connect(KroButton1, &QAbstractButton::clicked, this, &TForm_clip::cancel_buttonClick);
  // Only the user's typing counts as an edit, not the texts the handles write.
  connect(Edit1, &QLineEdit::textEdited, this, &TForm_clip::Edit1Change);
  connect(Edit2, &QLineEdit::textEdited, this, &TForm_clip::Edit1Change);
}

TForm_clip::~TForm_clip() {
  // The links go first, so that signals raised by Stop cannot reach a window that is being taken
  // apart.
  disconnectPlayer();
  // The screen goes with this window: nothing may still be shown in it.
  if (m_player.isOpen()) m_player.Stop(true);
}

// Looked up afresh on each call, so it follows the list and index as they stand now; callers must
// test the result before using it.
PDVDItem TForm_clip::editedTask() const {
  const ::TaskList *list = m_state.PreviewList;
  return list ? list->at(m_state.PreviewIndex) : PDVDItem();
}

// The player is shared, so being open is not enough: it may hold another file. Steps, seeks after
// a drag and resuming rely on the file name matching the task's source.
bool TForm_clip::loaded() const {
  const PDVDItem task = editedTask();
  return task && m_player.isOpen() && m_player.fileName() == task->S_file;
}

void TForm_clip::FormActivate() {
  // A window can be activated repeatedly while it is open, for instance when a message box in
  // front of it closes. Without this guard each activation would overwrite the user's edits with
  // the task's stored times. closeEditor clears the flag.
  if (clip_enter) return;
  clip_enter = true;
  isedit = false;
  m_textsTyped = false;
  m_lastReleased = Handle::Start;
  m_step = Step();
  Panel_wait->hide();
  const PDVDItem task = editedTask();
  F_Duration = task ? task->FDuration : 0;
  ClipStartTime = task ? task->StartTime : 0;
  ClipEndTime = task ? task->EndTime : 0;
  Edit1->setText(DurationToHMSC(ClipStartTime));
  Edit2->setText(DurationToHMSC(ClipEndTime));
  // Stored times place the handles just for a task marked as trimmed; otherwise the handles stand
  // at the two ends, whatever the times say.
  if (task && task->Clip)
    placeHandles(startLeftFor(ClipStartTime, m_state.CurrentItemDuration),
                 endLeftFor(ClipEndTime, m_state.CurrentItemDuration));
  else
    placeHandles(StartZero, EndFull);
  // A trimmed task can be reset at once.
  rest_button->setEnabled(task && task->Clip);
  showLength();

  Label7->setText(DurationToHMS(F_Duration));
  Label7->adjustSize();
  Label8->setText(QStringLiteral("00:00:00"));
  // Linked before openSource, so the signals of the opening itself already reach this window.
  connectPlayer();
  // Each opening puts the volume thumb at its right end and passes that volume to the player,
  // whereas the mute state is taken over from the player as it is.
  setVolumeLeft(VolumeLeftMax);
  audio_have->setVisible(!m_player.Mute());
  audio_mute->setVisible(m_player.Mute());
  stop_button->setEnabled(false);
  setPlayed(0);
  if (task) openSource(true);
  swapButtons(Play_Button, pause_button);
}

// The display settings are made again on each call, as the shared player may carry those of
// another use. False means there is no task or the file did not open; Play and play-section then
// return before they touch the buttons.
bool TForm_clip::openSource(bool paused) {
  const PDVDItem task = editedTask();
  if (!task) return false;
  m_player.setVideoEnabled(true);
  m_player.setDisplayEnabled(true);
  m_player.setScreenSize(QSize(0, 0));
  // The preview's drawing belongs to the preview window; here the player shows the source alone.
  m_player.setVideoHookEnabled(false);
  if (!m_player.Open(task->S_file, play_window, paused)) {
    Prompt::tips(0, QString::fromUtf16(u"ビデオロード失敗しました。"));
    return false;
  }
  // The chosen tracks; a track the player does not take leaves its own choice.
  if (const std::optional<int> audio = PreviewRules::AudioStream(*task)) m_player.setAudioStreamIndex(*audio);
  m_player.setSubtitleStreamIndex(PreviewRules::SubtitleStream(*task));
  return true;
}

// Old links are dropped first, so a second call cannot make each signal arrive twice. Keeping the
// connections in a list lets disconnectPlayer cut exactly these and leave other listeners of the
// shared player alone.
void TForm_clip::connectPlayer() {
  disconnectPlayer();
  m_playerLinks << connect(&m_player, &media::FFPlayer::fileOpened, this, &TForm_clip::playerOpened)
                << connect(&m_player, &media::FFPlayer::position, this, &TForm_clip::playerPosition)
                << connect(&m_player, &media::FFPlayer::stateChanged, this, &TForm_clip::playerState);
}

void TForm_clip::disconnectPlayer() {
  for (const QMetaObject::Connection &c : m_playerLinks)
    disconnect(c);
  m_playerLinks.clear();
}

// The start is limited first, leaving room for HandleGap before EndFull; the end is then limited
// against the corrected start. In the other order the end could be checked against a start that
// still moves, and the gap would not be certain.
void TForm_clip::placeHandles(int startLeft, int endLeft) {
  startLeft = std::clamp(startLeft, StartZero, EndFull - HandleGap);
  endLeft = std::clamp(endLeft, startLeft + HandleGap, EndFull);
  KroButton_start->move(startLeft, HandleTop);
  KroButoon_end->move(endLeft, HandleTop);
  layClip();
}

// With the start handle's left at 100 and the end handle's at 300, the line begins at 110 and is
// 190 wide. When the handles stand closer than 10 pixels the width stops at 0.
void TForm_clip::layClip() {
  const int startLeft = KroButton_start->x(), endLeft = KroButoon_end->x();
  // From the start handle's time (its left + 10 on the timeline) to the end handle's (its left).
  Image_clip->setGeometry(startLeft + 10, SectionTop, std::max(0, endLeft - startLeft - 10), 1);
}

// Works from the handles' times, not from the texts. ClipLength keeps its sign, while the label
// shows the magnitude.
void TForm_clip::showLength() {
  ClipLength = ClipEndTime - ClipStartTime;
  Label1->setText(DurationToHMS(std::llabs(ClipLength)));
  Label1->adjustSize();
}

// Takes effect 300 ms later. A handler that changes the two buttons directly has to stop the timer
// first, or a pending swap would undo its change.
void TForm_clip::swapButtons(TKroButton *show, TKroButton *hide) {
  ClipShowButton = show;
  ClipHideButton = hide;
  S_H_Timer1->start();
}

// Clamped because a position may be reported slightly past the duration, which would otherwise
// draw the bar beyond the timeline.
void TForm_clip::setPlayed(int width) {
  Image_play->resize(std::clamp(width, 0, Span), Image_play->height());
}

void TForm_clip::markEdited() {
  isedit = true;
  rest_button->setEnabled(true);
}

void TForm_clip::Play_ButtonClick() {
  if (EditorPlayback::tooShortToEdit(m_state.CurrentItemDuration)) {
    // Nothing to play: the pause button shows for a moment.
    S_H_Timer1->stop();
    Play_Button->hide();
    pause_button->show();
    QTimer::singleShot(500, this, [this] {
      // The window may have been closed during the half second.
      if (!isVisible()) return;
      pause_button->hide();
      Play_Button->show();
    });
    return;
  }
  // A paused player holding this source goes on from where it stands; in any other case the source
  // is opened again from its beginning.
  if (loaded() && m_player.isPaused())
    m_player.Resume();
  else if (!openSource(false))
    return;
  swapButtons(pause_button, Play_Button);
  stop_button->setEnabled(true);
}

void TForm_clip::pause_buttonClick() {
  m_player.Pause();
  // A swap still pending from Play would bring the pause button back after this click.
  S_H_Timer1->stop();
  Play_Button->show();
  pause_button->hide();
}

void TForm_clip::stop_buttonClick() {
  stop_button->setEnabled(false);
  setPlayed(0);
  m_player.Stop(false);
  openSource(true);
  // Zeroed a second time because position reports handled during Stop and the reopening may have
  // widened the bar again.
  setPlayed(0);
  swapButtons(Play_Button, pause_button);
  Label8->setText(QStringLiteral("00:00:00"));
}

// Starts at ClipStartTime; ClipEndTime is not consulted. When the source has to be opened first it
// is opened paused, so nothing from its beginning plays before the seek.
void TForm_clip::KroButton4Click() {
  if (!loaded() && !openSource(true)) return;
  m_player.Seek(ClipStartTime, media::SeekBackward | media::SeekAnyFrame);
  m_player.Resume();
  swapButtons(pause_button, Play_Button);
  stop_button->setEnabled(true);
}

void TForm_clip::KroButton2Click() { step(false); }
void TForm_clip::KroButton3Click() { step(true); }

// Begins a step that ends later: the handle stays put until the player reports a landing through
// playerPosition, or stepTimedOut gives up. A second click while one is in flight is ignored, so
// there is one target at a time.
void TForm_clip::step(bool forward) {
  if (m_step.active || !loaded()) return;
  const Handle handle = m_lastReleased;
  const bool start = handle == Handle::Start;
  const int64_t time = start ? ClipStartTime : ClipEndTime;
  const int64_t target = stepTarget(handle, forward, time, start ? ClipEndTime : ClipStartTime, F_Duration);
  if (target < 0) return; // at the source's edge, or the handles would meet
  Panel_wait->show();
  Panel_wait->raise();
  // Filled in before the pause and the seek, since playerPosition hands reports to stepLanded just
  // while active is set. The last value notes whether the player was running, for finishStep to
  // resume it.
  m_step = Step{true, handle, forward, time, target, 1, !m_player.isPaused()};
  // A paused seek shows the frame at the target and reports where it landed.
  if (m_step.resume) m_player.Pause();
  m_player.Seek(target, forward ? media::SeekAnyFrame : media::SeekBackward | media::SeekAnyFrame);
  m_stepTimeout->start();
}

void TForm_clip::stepLanded(int64_t pts) {
  // Only the report of the step's own seek counts: a frame at or just before the target, past the
  // time it left. Reports of earlier seeks (a handle just released) are passed over.
  const bool moved = m_step.forward ? pts > m_step.from : pts < m_step.from;
  // Stepping forward from 10,000,000 to 11,000,000, a report of 10,960,000 or 11,050,000 counts,
  // while 10,000,000 has not moved and 11,200,000 is over the slack. Stepping back from 10,000,000
  // to 9,000,000, a report of 9,500,000 is passed over and 9,050,000 counts.
  if (moved && pts <= m_step.target + StepLandingSlack) finishStep(true, pts);
}

void TForm_clip::stepTimedOut() {
  // No landing past the time it left (a frame longer than the step): a second further.
  const int64_t next = m_step.forward ? std::min(m_step.target + StepMicroseconds, F_Duration)
                                      : std::max<int64_t>(m_step.target - StepMicroseconds, 0);
  // An unchanged target means the limit at 0 or F_Duration has been reached, where another seek
  // would go to the same place.
  if (m_step.tries >= StepTries || next == m_step.target) {
    finishStep(false, 0);
    return;
  }
  // The target moves on but the starting time stays, so a landing is still measured against the
  // place the handle left.
  m_step.target = next;
  ++m_step.tries;
  m_player.Seek(next, m_step.forward ? media::SeekAnyFrame : media::SeekBackward | media::SeekAnyFrame);
  m_stepTimeout->start();
}

void TForm_clip::finishStep(bool landed, int64_t pts) {
  if (!m_step.active) return;
  m_stepTimeout->stop();
  // The step is copied and cleared before anything else happens, so a further position report
  // cannot finish it a second time.
  const Step s = m_step;
  m_step = Step();
  const bool start = s.handle == Handle::Start;
  // The section stays the right way round: a landing past the other handle is refused.
  if (landed && stepKeepsOrder(s.handle, pts, start ? ClipEndTime : ClipStartTime)) {
    if (start) {
      ClipStartTime = pts;
      Edit1->setText(DurationToHMSC(pts));
      // The time keeps the exact landing, but the moved handle is held HandleGap away from the
      // other one. Two times that nearly meet therefore still show two separate handles, and the
      // resting handle is not pushed.
      placeHandles(std::min(startLeftFor(pts, F_Duration), KroButoon_end->x() - HandleGap),
                   KroButoon_end->x());
    } else {
      ClipEndTime = pts;
      Edit2->setText(DurationToHMSC(pts));
      const int left = std::max(endLeftFor(pts, F_Duration), KroButton_start->x() + HandleGap);
      placeHandles(std::min(KroButton_start->x(), left - HandleGap), left);
    }
    markEdited();
    showLength();
  }
  Panel_wait->hide();
  if (s.resume && loaded()) m_player.Resume();
}

// Typing leaves the handles and their times alone. The length label follows just when both texts
// can be read and are in order, so a half-typed time keeps the last length on show.
void TForm_clip::Edit1Change() {
  m_textsTyped = true;
  markEdited();
  const int64_t start = TimeTextToDuration(Edit1->text());
  const int64_t end = TimeTextToDuration(Edit2->text());
  if (start >= 0 && end >= 0 && start < end) {
    Label1->setText(DurationToHMS(end - start));
    Label1->adjustSize();
  }
}

void TForm_clip::handleDown(Handle handle, int screenX) {
  // A landing would move the handle under the cursor. With the press ignored, m_drag stays as it
  // was and the moves and release that follow do nothing.
  if (m_step.active) return;
  m_drag = handle == Handle::Start ? Drag::Start : Drag::End;
  m_dragX = screenX;
}

void TForm_clip::handleMove(int screenX) {
  if (m_drag != Drag::Start && m_drag != Drag::End) return;
  // Distances are counted from the previous event, not from the press: a cursor going 500, 512,
  // 509 gives +12 and then -3.
  const int delta = screenX - m_dragX;
  m_dragX = screenX;
  markEdited();
  if (m_drag == Drag::Start) {
    Image_play->hide();
    KroButton_start->move(dragStartLeft(KroButton_start->x(), delta, KroButoon_end->x()), HandleTop);
    // Computed from where the handle ended up after its limits, not from the cursor, so text, time
    // and picture agree.
    ClipStartTime = startTimeFor(KroButton_start->x(), F_Duration);
    Edit1->setText(DurationToHMSC(ClipStartTime));
  } else {
    KroButoon_end->move(dragEndLeft(KroButoon_end->x(), delta, KroButton_start->x()), HandleTop);
    ClipEndTime = endTimeFor(KroButoon_end->x(), F_Duration);
    Edit2->setText(DurationToHMSC(ClipEndTime));
  }
  layClip();
  showLength();
}

// A press and release without any movement comes here too: it selects the handle for the step
// buttons and shows the picture at its time, without marking an edit.
void TForm_clip::handleUp() {
  if (m_drag != Drag::Start && m_drag != Drag::End) return;
  const bool start = m_drag == Drag::Start;
  m_drag = Drag::None;
  Image_play->show();
  m_lastReleased = start ? Handle::Start : Handle::End;
  seekAfterDrag(start ? ClipStartTime : ClipEndTime);
}

void TForm_clip::seekAfterDrag(int64_t time) {
  if (!loaded()) return;
  // The picture at the handle; playing goes on from there a moment later.
  const bool playing = !m_player.isPaused();
  if (playing) m_player.Pause();
  m_player.Seek(time, media::SeekBackward | media::SeekAnyFrame);
  if (playing)
    QTimer::singleShot(200, this, [this] {
      // In those 200 ms the window may have closed, another file may have been opened or the user
      // may have pressed Play, so each is checked before resuming.
      if (isVisible() && loaded() && m_player.isPaused()) m_player.Resume();
    });
}

void TForm_clip::volumeDown(int screenX) {
  m_drag = Drag::Volume;
  m_dragX = screenX;
}

void TForm_clip::volumeMove(int screenX) {
  if (m_drag != Drag::Volume) return;
  // The distance is added to the thumb's limited place. After the cursor has run 20 pixels past
  // the right end, moving back by 5 takes the thumb 5 pixels left at once.
  setVolumeLeft(Image_volume_button->x() + screenX - m_dragX);
  m_dragX = screenX;
}

void TForm_clip::volumeUp() {
  if (m_drag == Drag::Volume) m_drag = Drag::None;
}

// Thumb, fill and player volume are set together here, so they cannot disagree. At VolumeLeftMin
// the fill has no width.
void TForm_clip::setVolumeLeft(int left) {
  left = std::clamp(left, VolumeLeftMin, VolumeLeftMax);
  Image_volume_button->move(left, VolumeTop);
  Image_volume->resize(left - VolumeLeftMin, Image_volume->height());
  m_player.setAudioVolume(volumeForThumb(left));
}

// The visible button shows the present state, not the action: clicking the sound picture mutes,
// and clicking the muted picture brings the sound back.
void TForm_clip::audio_haveClick() {
  m_player.setMute(true);
  audio_mute->show();
  audio_have->hide();
}

void TForm_clip::audio_muteClick() {
  m_player.setMute(false);
  audio_have->show();
  audio_mute->hide();
}

// Clearing isedit means that closing straight afterwards asks nothing. The texts written at the
// end do not set it again, because setText does not emit textEdited.
void TForm_clip::rest_buttonClick() {
  isedit = false;
  m_textsTyped = false;
  rest_button->setEnabled(false);
  const PDVDItem task = editedTask();
  ClipStartTime = 0;
  ClipEndTime = task ? task->FDuration : F_Duration;
  placeHandles(StartZero, EndFull);
  showLength();
  // Reset holds even when the window is then cancelled.
  if (task) task->Clip = false;
  Edit1->setText(DurationToHMSC(ClipStartTime));
  Edit2->setText(DurationToHMSC(ClipEndTime));
}

void TForm_clip::OK_buttonClick() {
  // Chooses between the two texts and the handles' times; fromTexts tells which won. The notice
  // depends on m_textsTyped as well, so a user who never typed is not told about texts.
  const Section section = sectionOnOk(Edit1->text(), Edit2->text(), F_Duration, ClipStartTime, ClipEndTime);
  if (m_textsTyped && !section.fromTexts) Prompt::tips(0, badTimesText());
  ClipStartTime = section.start;
  ClipEndTime = section.end;
  if (const PDVDItem task = editedTask()) applySection(*task, section);
  closeEditor(1);
}

void TForm_clip::cancel_buttonClick() {
  // The question appears just after an edit. Answer 2 saves by the same path as OK; any other
  // answer closes with result 2 and does not apply the section.
  if (isedit && Prompt::tips(1, QString::fromUtf16(u"変更を保存しますか?")) == 2) {
    OK_buttonClick();
    return;
  }
  closeEditor(2);
}

// Shared ending of OK and Cancel. Timers, step and drag are cleared so nothing carries over into
// the next opening, and the player is disconnected before Stop so its signals no longer change
// this window. Clearing clip_enter also makes a pending end-of-file reopening return early.
void TForm_clip::closeEditor(int result) {
  S_H_Timer1->stop();
  m_stepTimeout->stop();
  m_step = Step();
  m_drag = Drag::None;
  Panel_wait->hide();
  disconnectPlayer();
  m_player.Stop(false);
  clip_enter = false;
  setModalResult(result);
  if (isVisible()) hide();
}

void TForm_clip::playerOpened(qint64) { setPlayed(0); }

void TForm_clip::playerPosition(qint64 pts) {
  const qint64 duration = m_player.Duration();
  // A position of 15 s in a 60 s source fills a quarter of Span. A duration of 0 or less gives an
  // empty bar instead of a division by zero.
  setPlayed(duration > 0 ? int(std::nearbyint(double(pts) / double(duration) * Span)) : 0);
  Label8->setText(DurationToHMS(pts));
  Label8->adjustSize();
  showLength();
  if (m_step.active) stepLanded(pts);
}

void TForm_clip::playerState(media::PlayState state) {
  switch (state) {
  case media::PlayState::Stop:
    Label8->setText(QStringLiteral("00:00:00"));
    setPlayed(0);
    break;
  case media::PlayState::EndOfFile:
    // Back to the start, paused, ready to play again.
    stop_button->setEnabled(false);
    setPlayed(0);
    // Stopping and reopening wait 100 ms, so they do not run inside the handling of the player's
    // own signal. By then the window may be closed, and reopening would start the shared player
    // again for nobody.
    QTimer::singleShot(100, this, [this] {
      if (!isVisible() || !clip_enter) return;
      m_player.Stop(false);
      openSource(true);
      swapButtons(Play_Button, pause_button);
      Label8->setText(QStringLiteral("00:00:00"));
    });
    break;
  default:
    break;
  }
}

// Turns mouse events on the two handles and the volume thumb into the down, move and up calls.
// Events of the handles are passed on, so the buttons still react; those of the thumb stop here.
bool TForm_clip::eventFilter(QObject *watched, QEvent *e) {
  const bool handle = watched == KroButton_start || watched == KroButoon_end;
  const bool volume = watched == Image_volume_button;
  if (!handle && !volume) return ModalEditorWindow::eventFilter(watched, e);
  // The drags follow the cursor on the screen: the dragged control moves under it. Only mouse
  // events are taken for one (the watched buttons get polish, paint and hover events too).
  const auto type = e->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  const auto *m = static_cast<QMouseEvent *>(e);
  switch (type) {
  case QEvent::MouseButtonPress:
    if (m->button() != Qt::LeftButton) break;
    if (volume)
      volumeDown(int(m->globalPosition().x()));
    else
      handleDown(watched == KroButton_start ? Handle::Start : Handle::End, int(m->globalPosition().x()));
    break;
  case QEvent::MouseMove:
    // A move event names no single button, so the held buttons are tested instead.
    if (!(m->buttons() & Qt::LeftButton)) break;
    if (volume)
      volumeMove(int(m->globalPosition().x()));
    else
      handleMove(int(m->globalPosition().x()));
    break;
  case QEvent::MouseButtonRelease:
    if (m->button() != Qt::LeftButton) break;
    if (volume)
      volumeUp();
    else
      handleUp();
    break;
  default:
    return false;
  }
  // The handles still show their pressed picture; the volume thumb's presses drag no window.
  return volume;
}
