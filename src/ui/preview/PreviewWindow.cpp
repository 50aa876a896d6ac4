/*
 * Turns input from buttons, menu, mouse and seek bar into calls on one shared player, and turns
 * the player's signals back into the time label, slider and buttons. Playing starts in
 * play_buttonClick, which resumes a paused file or has a thread read the source's facts;
 * sourceRead then picks the screen, sets up the subtitle hook and opens the file. A ticket ties
 * each thread's answer to the opening that asked for it, and m_playingFile tells whether the
 * player's file is the one opened here. The controls must exist before the first layout, and a
 * file's aspect, size and target must be set before its picture is fitted.
 */
#include "ui/preview/PreviewWindow.h"

#include "controls/BusyBox.h"
#include "controls/OnDemandForm.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "core/EditorPlayback.h"
#include "core/ProgramState.h"
#include "core/SubtitleDrawing.h"
#include "core/TextHelpers.h"
#include "model/TaskList.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/Prompt.h"
#include "ui/player/PlayerScreen.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace PreviewRules;

TForm_play *Form_play = nullptr;

namespace {
// At the design height of 473 the video gets 473 - 21 - 51 = 401 rows. The seek bar takes no room
// of its own: it lies over the video's lowest 25 rows.
constexpr int TopBar = 21, BottomBar = 51, SeekBarHeight = 25;
constexpr QSize DesignSize(689, 473);
// Kept in two places: as the widget's minimum size and as the lower limit while the grip is
// dragged.
constexpr QSize MinimumSize(210, 150);
constexpr int GripSize = 25;
// The seek bar shows while the cursor is this close to the video's bottom and this far from its sides.
constexpr int SeekBarReach = 80, SeekBarMargin = 20;

// The label starts at the size of its art. With `stretched` the art scales to whatever size the
// label gets later, which the bars need when the window widens.
QLabel *picture(QWidget *parent, const char *name, const char *art, bool stretched = false) {
  auto *label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  const QPixmap pm = Art::pixmap(QLatin1String(art));
  label->setPixmap(pm);
  label->setScaledContents(stretched);
  label->resize(pm.size());
  return label;
}

// Sized to its text at once, because layoutControls places each time label from the right edge of
// the one before it.
QLabel *timeLabel(QWidget *parent, const char *name, const QString &text) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(Fonts::font(QStringLiteral("MS Sans Serif"), 12, false));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, palette::textDim);
  label->setPalette(pal);
  label->adjustSize();
  return label;
}

QAction *menuItem(QMenu *menu, const char *name, const char *caption) {
  QAction *a = menu->addAction(QLatin1String(caption));
  a->setObjectName(QLatin1String(name));
  return a;
}
} // namespace

QString TForm_play::loadFailedText() { return QString::fromUtf16(u"ビデオロード失敗しました。"); }

// The player's signals are connected last, since their handlers write to controls that
// createControls must have made.
TForm_play::TForm_play(ProgramState &state, media::FFPlayer &player, QWidget *parent)
    : FramelessWindow(parent, true), m_state(state), m_player(player),
      m_hookCues(std::make_shared<SharedSubCues>()) {
  setObjectName(QStringLiteral("Form_play"));
  setWindowTitle(QStringLiteral("Preview"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);
  setMinimumSize(MinimumSize);
  resize(DesignSize);
  createControls();
  // The window buttons are created at x positions for the design width, so the first layout must
  // see a width change of zero.
  m_lastWidth = width();
  layoutControls();
  // Comes after the layout, which moves VolumeBarLeft; the volume is then read from the player and
  // not from the knob.
  placeVolumeKnob(VolumeBarLeft + KnobForVolume(m_player.AudioVolume()));

  connect(&m_player, &media::FFPlayer::fileOpened, this, &TForm_play::FFPlayerFileOpen);
  connect(&m_player, &media::FFPlayer::position, this, &TForm_play::FFPlayerPosition);
  connect(&m_player, &media::FFPlayer::stateChanged, this, &TForm_play::FFPlayerState);
}

TForm_play::~TForm_play() {
  clearHook();
  // The player may be showing in this window's screens: it stops before they go.
  m_player.Stop(true);
  // Each reader posts its answer to this window and is its child. Destroying a QThread that still
  // runs aborts the program, so the window waits for them here, before its children are deleted.
  for (QThread *reader : findChildren<QThread *>())
    reader->wait();
}

// Runs once, from the constructor. Controls made with an empty position are placed by
// layoutControls, and creation order sets the stacking: later siblings lie above earlier ones.
void TForm_play::createControls() {
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Image2 = picture(Panel2, "Image2", "preview_top", true);
  Image3 = picture(Panel2, "Image3", "preview_title");
  KroButton3 = TKroButton::create(Panel2, "KroButton3", "preview_close", QStringLiteral("Close"), {662, 2});
  KroButton4 = TKroButton::create(Panel2, "KroButton4", "preview_max", QStringLiteral("Maximize"), {638, 2});
  KroButton5 =
      TKroButton::create(Panel2, "KroButton5", "preview_restore", QStringLiteral("Restore"), {638, 2});
  KroButton5->hide();

  // Both screens get the same rectangle. PLAY_WINDOW is made second and so covers this one until
  // sourceRead hides it.
  PaintBox1 = new PlayerScreen(this);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  PLAY_WINDOW = new PlayerScreen(this);
  PLAY_WINDOW->setObjectName(QStringLiteral("PLAY_WINDOW"));
  Image5 = picture(PLAY_WINDOW, "Image5", "preview_logo");
  for (QWidget *video : {static_cast<QWidget *>(PaintBox1), static_cast<QWidget *>(PLAY_WINDOW)}) {
    // Without tracking, moves would arrive only with a button held, and the seek bar would not
    // appear on a plain hover.
    video->setMouseTracking(true);
    video->installEventFilter(this);
  }
  // Clicks on the logo must reach PLAY_WINDOW under it, where the event filter turns them into
  // play or pause.
  Image5->setAttribute(Qt::WA_TransparentForMouseEvents);
  PaintBox1->setAccessibleName(QStringLiteral("Video"));
  PLAY_WINDOW->setAccessibleName(QStringLiteral("Video"));

  jd_bar = new QSlider(Qt::Horizontal, this);
  jd_bar->setObjectName(QStringLiteral("jd_bar"));
  jd_bar->setRange(0, SliderMax);
  jd_bar->setTracking(true);
  jd_bar->setAccessibleName(QStringLiteral("Position"));
  // The groove's side margins of 15 pixels match the played part, which starts at x 15 and spans
  // at most the bar's width less 30.
  jd_bar->setStyleSheet(
      QStringLiteral("QSlider { background: rgba(0,0,0,160); }"
                     "QSlider::groove:horizontal { height: 5px; margin: 0 15px; background: #445270; }"
                     "QSlider::handle:horizontal { width: 11px; margin: -4px 0; border-radius: 5px; "
                     "background: #e8edf5; }"));
  jd_bar->installEventFilter(this);
  jd_bar->hide();
  Image1 = picture(jd_bar, "Image1", "preview_seek_fill", true);
  Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
  Image1->resize(0, 5);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Image4 = picture(Panel1, "Image4", "preview_bottom", true);
  Image8 = picture(Panel1, "Image8", "preview_bottom_end");
  stop_button = TKroButton::create(Panel1, "stop_button", "preview_stop", QStringLiteral("Stop"), {});
  pre_button = TKroButton::create(Panel1, "pre_button", "preview_prev", QStringLiteral("Previous"), {});
  play_button = TKroButton::create(Panel1, "play_button", "preview_play", QStringLiteral("Play"), {});
  pause_button = TKroButton::create(Panel1, "pause_button", "preview_pause", QStringLiteral("Pause"), {});
  next_button = TKroButton::create(Panel1, "next_button", "preview_next", QStringLiteral("Next"), {});
  pause_button->hide();
  Label8 = timeLabel(Panel1, "Label8", QStringLiteral("00:00:00"));
  Label9 = timeLabel(Panel1, "Label9", QStringLiteral("/"));
  Label7 = timeLabel(Panel1, "Label7", QStringLiteral("00:00:00"));
  Image14 = TKroButton::create(Panel1, "Image14", "preview_sound", QStringLiteral("Mute"), {});
  Image15 = TKroButton::create(Panel1, "Image15", "preview_muted", QStringLiteral("Sound on"), {});
  Image15->hide();
  Image11 = picture(Panel1, "Image11", "preview_volume_back");
  Image13 = picture(Panel1, "Image13", "preview_volume_fill", true);
  Image12 = new TMYPaintBox(Panel1);
  Image12->setObjectName(QStringLiteral("Image12"));
  Image12->resize(5, 10);
  Image12->setCursor(Qt::PointingHandCursor);
  Image12->setAccessibleName(QStringLiteral("Volume"));
  Image12->onPaint = [](QPainter &p) {
    p.drawImage(0, 0, Art::image(QStringLiteral("preview_volume_knob")));
  };
  // Positions go on in screen coordinates because the knob moves during the drag: an x relative to
  // the knob would change with the knob's own movement.
  Image12->onMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    Image12MouseDown(Image12->mapToGlobal(QPoint(x, y)).x());
  };
  Image12->onMouseMove = [this](Qt::KeyboardModifiers, int x, int y) {
    Image12MouseMove(Image12->mapToGlobal(QPoint(x, y)).x());
  };
  Image12->onMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { Image12MouseUp(); };

  Image9 = new TMYPaintBox(Panel1);
  Image9->setObjectName(QStringLiteral("Image9"));
  Image9->resize(GripSize, GripSize);
  Image9->setCursor(Qt::SizeFDiagCursor);
  Image9->setAccessibleName(QStringLiteral("Resize"));
  // The bar's art is cut from row 51 - 25 = 26, so that it continues the bar's picture behind the
  // grip.
  Image9->onPaint = [](QPainter &p) {
    // The bar's end under the grip, then the grip.
    p.drawImage(
        0, 0,
        Art::image(QStringLiteral("preview_bottom_end")).copy(0, BottomBar - GripSize, GripSize, GripSize));
    p.drawImage(0, 0, Art::image(QStringLiteral("preview_grip")));
  };
  Image9->onMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    m_gripStart = Image9->mapToGlobal(QPoint(x, y));
    m_gripSize = size();
  };
  // The size is worked out from the size at the press, not from the last move, so clamping leaves
  // no error behind. From a width of 689, a drag 100 to the left gives 589, and one 600 to the
  // left would give 89 and stops at 210. An empty m_gripSize means no drag is on.
  Image9->onMouseMove = [this](Qt::KeyboardModifiers, int x, int y) {
    if (m_gripSize.isEmpty()) return;
    const QPoint d = Image9->mapToGlobal(QPoint(x, y)) - m_gripStart;
    resize(std::max(MinimumSize.width(), m_gripSize.width() + d.x()),
           std::max(MinimumSize.height(), m_gripSize.height() + d.y()));
  };
  Image9->onMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { m_gripSize = QSize(); };

  S_H_Timer1 = new QTimer(this);
  S_H_Timer1->setObjectName(QStringLiteral("S_H_Timer1"));
  S_H_Timer1->setSingleShot(true);
  S_H_Timer1->setInterval(300);
  // Until this fires, SeekPending keeps position reports from moving the slider. Starting it again
  // begins the 5 seconds anew.
  seek_timer = new QTimer(this);
  seek_timer->setObjectName(QStringLiteral("seek_timer"));
  seek_timer->setSingleShot(true);
  seek_timer->setInterval(5000);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Play1 = menuItem(PopupMenu1, "Play1", "Play");
  Pause1 = menuItem(PopupMenu1, "Pause1", "Pause");
  Stop1 = menuItem(PopupMenu1, "Stop1", "Stop");
  FullScreen1 = menuItem(PopupMenu1, "FullScreen1", "Full screen");
  Exitfullscreen1 = menuItem(PopupMenu1, "Exitfullscreen1", "Exit full screen");
  for (QAction *a : {Pause1, Stop1, FullScreen1, Exitfullscreen1})
    a->setEnabled(false);

  connect(play_button, &QAbstractButton::clicked, this, &TForm_play::play_buttonClick);
  connect(pause_button, &QAbstractButton::clicked, this, &TForm_play::pause_buttonClick);
  connect(stop_button, &QAbstractButton::clicked, this, &TForm_play::stop_buttonClick);
  connect(pre_button, &QAbstractButton::clicked, this, &TForm_play::pre_buttonClick);
  connect(next_button, &QAbstractButton::clicked, this, &TForm_play::next_buttonClick);
  connect(Image14, &QAbstractButton::clicked, this, &TForm_play::Image14Click);
  connect(Image15, &QAbstractButton::clicked, this, &TForm_play::Image15Click);
  connect(KroButton3, &QAbstractButton::clicked, this, [this] {
    m_player.Stop(true);
    setModalResult(2);
  });
  connect(KroButton4, &QAbstractButton::clicked, this, [this] {
    showMaximized();
    // The swap itself waits another 300 ms on S_H_Timer1, so the restore button appears about 310
    // ms after the click.
    QTimer::singleShot(10, this, [this] { swapButtons(KroButton5, KroButton4); });
  });
  connect(KroButton5, &QAbstractButton::clicked, this, [this] {
    showNormal();
    swapButtons(KroButton4, KroButton5);
  });
  connect(S_H_Timer1, &QTimer::timeout, this, &TForm_play::S_H_Timer1Timer);
  connect(seek_timer, &QTimer::timeout, this, [this] { SeekPending = false; });
  connect(Play1, &QAction::triggered, this, &TForm_play::play_buttonClick);
  connect(Pause1, &QAction::triggered, this, &TForm_play::pause_buttonClick);
  connect(Stop1, &QAction::triggered, this, &TForm_play::stop_buttonClick);
  connect(FullScreen1, &QAction::triggered, this, [this] { toggleFullScreen(false); });
  connect(Exitfullscreen1, &QAction::triggered, this, [this] { toggleFullScreen(false); });
  // Fires for values set by the code as well as by the user. The played part follows both, but
  // only a held thumb seeks; otherwise each position report would seek the player. At a width of
  // 689 and half of SliderMax the part is 659 / 2 = 329.5, rounded to 330 pixels.
  connect(jd_bar, &QSlider::valueChanged, this, [this](int value) {
    Image1->resize(int(std::lround(double(value) / SliderMax * (jd_bar->width() - 30))), 5);
    if (jd_bar->isSliderDown()) jd_barChange();
  });
  connect(jd_bar, &QSlider::sliderReleased, this, &TForm_play::jd_barMouseUp);
}

// The height is held at zero or more, so a window lower than both bars gives an empty area and not
// a negative one.
QRect TForm_play::videoArea() const {
  if (FullScreenOn) return rect();
  return QRect(0, TopBar, width(), std::max(0, height() - TopBar - BottomBar));
}

// Run for the first layout, for each later resize and when full screen is switched. It reads
// positions left by the previous run, for the window buttons and the volume knob.
void TForm_play::layoutControls() {
  const int w = width(), h = height();
  Panel2->setGeometry(0, 0, w, TopBar);
  Image2->setGeometry(0, 0, w, TopBar);
  Image3->move(0, 0);
  // The window buttons keep their distance from the right edge.
  const int shift = w - m_lastWidth;
  for (TKroButton *b : {KroButton3, KroButton4, KroButton5})
    b->move(b->x() + shift, b->y());

  const QRect video = videoArea();
  PLAY_WINDOW->setGeometry(video);
  PaintBox1->setGeometry(video);
  Image5->move(PLAY_WINDOW->width() / 2 - Image5->width() / 2,
               PLAY_WINDOW->height() / 2 - Image5->height() / 2);
  // QRect::bottom() is the last row inside, hence the + 1. At the design size it is 421, so the
  // seek bar starts at 397 and ends just above the bottom bar at 422.
  jd_bar->setGeometry(0, video.bottom() + 1 - SeekBarHeight, w, SeekBarHeight);
  // Worked out again here because a new width changes the played part without any change of the
  // slider's value.
  Image1->setGeometry(15, 10, int(std::lround(double(jd_bar->value()) / SliderMax * (w - 30))), 5);

  Panel1->setGeometry(0, h - BottomBar, w, BottomBar);
  Image4->setGeometry(0, 0, w, BottomBar);
  Image8->move(w - Image8->width(), 0);
  play_button->move(w / 2 - play_button->width() / 2, (BottomBar - play_button->height()) / 2);
  pause_button->move(play_button->pos());
  const int side = (BottomBar - pre_button->height()) / 2;
  pre_button->move(play_button->x() - pre_button->width() - 6, side);
  next_button->move(play_button->x() + play_button->width() + 6, side);
  stop_button->move(pre_button->x() - stop_button->width() - 6, side);
  // The sound switch and the volume bar follow the next button; the knob keeps its volume.
  const int knobOffset = Image12->x() - VolumeBarLeft;
  const int n = next_button->x() + next_button->width();
  Image14->move(n + 26, 18);
  Image15->move(Image14->pos());
  Image11->move(n + 47, 20);
  // Moves the knob's zero point. The offset above had to be taken from the old one: with the zero
  // at 456 and the knob at 480 it is 24, and a new zero of 500 puts the knob at 524.
  VolumeBarLeft = Image11->x() + 2;
  // In the first layout the knob still stands at x 0, which makes the offset negative; the clamp
  // turns that into zero.
  placeVolumeKnob(VolumeBarLeft + std::clamp(knobOffset, 0, VolumeTravel));
  Label8->move(21, 7);
  Label9->move(Label8->geometry().right() + 4, 7);
  Label7->move(Label9->geometry().right() + 4, 7);
  Image9->move(w - GripSize, BottomBar - GripSize);
  // The next layout measures its shift from here. Going from 689 to 800 gives 111, which moves the
  // close button from 662 to 773.
  m_lastWidth = w;
}

// Moves only the picture of the volume: the fill's width is the knob's distance from
// VolumeBarLeft, and the player is not told. Callers that change the volume do that themselves.
void TForm_play::placeVolumeKnob(int left) {
  Image12->move(left, 20);
  Image13->setGeometry(VolumeBarLeft, 20, left - VolumeBarLeft, 10);
  Image12->raise();
}

void TForm_play::resizeEvent(QResizeEvent *e) {
  FramelessWindow::resizeEvent(e);
  // A resize can arrive before createControls has run, when the pointers the layout uses are still
  // null.
  if (!Panel1) return;
  layoutControls();
  fitPicture();
}

void TForm_play::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  Label7->setText(ShortDurationText(Label7->text()));
  Label7->adjustSize();
}

void TForm_play::hideEvent(QHideEvent *e) {
  FramelessWindow::hideEvent(e);
  // A spontaneous hide comes from the window system, as when the window is minimised; playback
  // goes on then.
  if (e->spontaneous()) return;
  // Closed: the player stops and the hook lets go of the task's cues.
  clearHook();
  endOpening();
  // A reader still at work will answer later; the new number makes sourceRead drop that answer.
  ++m_ticket;
  m_player.Stop(false);
  // Must come before full screen is left: toggleFullScreen refuses while a file of this window
  // plays as waves, and an empty name makes playerIsOurs false.
  m_playingFile.clear();
  if (FullScreenOn) toggleFullScreen(false);
}

void TForm_play::closeEvent(QCloseEvent *e) {
  m_player.Stop(false);
  setModalResult(2);
  FramelessWindow::closeEvent(e);
}

void TForm_play::keyPressEvent(QKeyEvent *e) {
  // Esc only leaves full screen; it never closes the window.
  if (e->key() == Qt::Key_Escape) {
    if (FullScreenOn) toggleFullScreen(false);
    e->accept();
    return;
  }
  FramelessWindow::keyPressEvent(e);
}

void TForm_play::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::RightButton) {
    PopupMenu1->popup(e->globalPosition().toPoint());
    return;
  }
  // A maximised or full-screen window stays where it is.
  if (FullScreenOn || isMaximized()) return;
  FramelessWindow::mousePressEvent(e);
}

// Returning true ends an event here, and false lets the widget have it too. Presses on the video
// are ended, so they do not reach mousePressEvent and the window's own handling there.
bool TForm_play::eventFilter(QObject *watched, QEvent *event) {
  if (watched == jd_bar) {
    // During a drag the cursor may leave the bar, which has to stay until the thumb is let go.
    if (event->type() == QEvent::Leave && !jd_bar->isSliderDown()) jd_bar->hide();
    return false;
  }
  auto *video = qobject_cast<QWidget *>(watched);
  if (video != PaintBox1 && video != PLAY_WINDOW) return false;
  switch (event->type()) {
  case QEvent::MouseMove: {
    const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
    videoMouseMove(video, p.x(), p.y());
    return false;
  }
  case QEvent::MouseButtonPress: {
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() == Qt::RightButton) {
      PopupMenu1->popup(me->globalPosition().toPoint());
      return true;
    }
    // Only a left press arms the click; the release must also fall inside the same screen, so
    // dragging off the video cancels it.
    m_mousePressed = me->button() == Qt::LeftButton;
    return true;
  }
  case QEvent::MouseButtonRelease: {
    auto *me = static_cast<QMouseEvent *>(event);
    // A click toggles play and pause.
    if (m_mousePressed && me->button() == Qt::LeftButton &&
        video->rect().contains(me->position().toPoint())) {
      m_mousePressed = false;
      if (play_button->isVisible())
        play_buttonClick();
      else
        pause_buttonClick();
    }
    m_mousePressed = false;
    return true;
  }
  case QEvent::MouseButtonDblClick:
    // Its first click has toggled play and pause already.
    m_mousePressed = false;
    // The second release of a double click finds m_mousePressed false, so it does not toggle play
    // and pause once more.
    if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) toggleFullScreen(true);
    return true;
  default:
    return false;
  }
}

void TForm_play::videoMouseMove(QWidget *over, int x, int y) {
  // For a video of 689 by 401 this means y above 321 and x from 21 to 668.
  const bool near =
      y > over->height() - SeekBarReach && x > SeekBarMargin && x < over->width() - SeekBarMargin;
  if (near) {
    if (!jd_bar->isVisible()) {
      jd_bar->show();
      jd_bar->raise();
      if (!m_barRaised && !FullScreenOn) {
        m_barRaised = true;
        Panel1->update();
      }
    }
  } else if (!jd_bar->isSliderDown()) {
    jd_bar->hide();
  }
}

// Looks the entry up afresh at each call and gives an empty item when there is no list or the
// index is outside it. Callers must test the result before using it.
PDVDItem TForm_play::entry() const {
  ::TaskList *list = m_state.PreviewList;
  if (!list || m_state.PreviewIndex < 0 || m_state.PreviewIndex >= list->count()) return {};
  return list->at(m_state.PreviewIndex);
}

// The player is shared, so an open file may have been opened elsewhere. Resuming and seeking are
// allowed only when its name is also the one recorded by sourceRead.
bool TForm_play::playerIsOurs() const {
  return !m_playingFile.isEmpty() && m_player.isOpen() && m_player.fileName() == m_playingFile;
}

// Holds a single pair on a single timer: a call made before the timeout replaces the waiting pair
// and starts the wait again.
void TForm_play::swapButtons(QWidget *show, QWidget *hide, int ms) {
  ShowButton = show;
  HideButton = hide;
  S_H_Timer1->start(ms);
}

void TForm_play::S_H_Timer1Timer() {
  S_H_Timer1->stop();
  if (ShowButton) ShowButton->show();
  if (HideButton) HideButton->hide();
  PLAY_WINDOW->update();
}

void TForm_play::setFullScreenItems() {
  if (FullScreenOn || isMaximized()) {
    FullScreen1->setEnabled(false);
    Exitfullscreen1->setEnabled(true);
  } else {
    // Waves have no picture to enlarge, and toggleFullScreen refuses them as well.
    FullScreen1->setEnabled(m_player.showMode() != media::ShowMode::Waves);
    Exitfullscreen1->setEnabled(false);
  }
}

void TForm_play::setMenuPlaying(bool playing) {
  Play1->setEnabled(!playing);
  Pause1->setEnabled(playing);
  Stop1->setEnabled(true);
  setFullScreenItems();
}

// The installed hook loads the cues anew for each frame, so storing null ends the drawing without
// touching the hook. A frame already being drawn keeps its own hold on the cues.
void TForm_play::clearHook() { m_hookCues->store(nullptr); }

void TForm_play::showLogo() {
  Image5->move(PLAY_WINDOW->width() / 2 - Image5->width() / 2,
               PLAY_WINDOW->height() / 2 - Image5->height() / 2);
  Image5->show();
}

void TForm_play::play_buttonClick() {
  if (EditorPlayback::tooShortToEdit(m_state.CurrentItemDuration)) {
    // Nothing to play: the pause button flashes.
    play_button->hide();
    pause_button->show();
    // The pair is the reverse of a normal start: the play button comes back after half a second.
    swapButtons(play_button, pause_button, 500);
    return;
  }
  Image5->hide();
  // Only a paused file of this window is resumed. Anything else, even a file of its own that is
  // playing, is opened from the start.
  if (playerIsOurs() && m_player.isPaused()) {
    m_player.Resume();
    swapButtons(pause_button, play_button);
    setMenuPlaying(true);
    return;
  }
  const PDVDItem task = entry();
  if (!task) {
    showLogo();
    return;
  }
  clearHook();
  m_player.Stop(true);
  m_playingFile.clear();
  m_player.setScreenSize(QSize());
  // Override cursors stack in Qt, so each one set needs one restore. A second start during an
  // opening must not push another, since endOpening takes off just one.
  if (!m_opening) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (TForm_wait *busy = onDemand(Form_wait)) {
      busy->centreOver(this);
      busy->show();
    }
  }
  m_opening = true;
  m_player.setAudioHookEnabled(false);
  // sourceRead compares this with the entry's file and fails the opening if the two differ by
  // then.
  m_state.CurrentItemFile = task->S_file;
  // The source's facts are read on a thread of its own; the answer comes back queued.
  const quint64 ticket = ++m_ticket;
  // The thread works on its own copy of the name and never touches the task.
  const QString file = task->S_file;
  QThread *reader = QThread::create([this, ticket, file] {
    const SourceFacts facts = ReadSourceFacts(file);
    QMetaObject::invokeMethod(
        this, [this, ticket, facts] { sourceRead(ticket, facts); }, Qt::QueuedConnection);
  });
  // As a child of the window the reader can be found by the destructor; it deletes itself once
  // finished.
  reader->setParent(this);
  connect(reader, &QThread::finished, reader, &QObject::deleteLater);
  reader->start();
}

// Runs on the window's thread. The player is set up first and opened last, and m_playingFile is
// set only after Open succeeds, so a failed opening never counts as this window's file.
void TForm_play::sourceRead(quint64 ticket, const SourceFacts &facts) {
  if (ticket != m_ticket || !m_opening) return; // stopped, closed or another entry asked for since
  const PDVDItem task = entry();
  if (!facts.opened || !task || task->S_file != m_state.CurrentItemFile) {
    openFailed();
    return;
  }
  // These two and m_target are what fitPicture works from, so they are set before it is called.
  PreviewAspect = facts.aspect;
  m_frameSize = facts.frame;
  const QString subtitle = task->Subtitle_index >= 0 && task->Subtitle_index < task->Subtitle_list.size()
                               ? task->Subtitle_list[task->Subtitle_index]
                               : QString();
  m_target = ChooseTarget(facts.hasVideo, task->S_file, subtitle);
  m_player.setVideoEnabled(true);
  m_player.setDisplayEnabled(true);
  m_player.setShowMode(m_target == PictureTarget::Waves ? media::ShowMode::Waves : media::ShowMode::Video);
  PlayerScreen *screen = PLAY_WINDOW;
  if (m_target == PictureTarget::PaintBox) {
    screen = PaintBox1;
    PLAY_WINDOW->hide();
    fitPicture();
  } else {
    PLAY_WINDOW->show();
  }
  // A subtitle file of the user's is drawn on each frame by the hook, from the cues it holds now.
  m_hookCues->store(DrawsTaskCues(*task) ? task->SubText.load() : SubCues());
  // The hook captures the shared holder and not the window, so it does not depend on the window's
  // lifetime. `held` keeps the cues alive while they are drawn, even if clearHook runs meanwhile.
  m_player.setVideoHook([cues = m_hookCues](QImage &frame, qint64 pts) {
    if (const SubCues held = cues->load()) DrawSubCues(frame, *held, pts);
  });
  m_player.setVideoHookEnabled(true);
  if (!m_player.Open(task->S_file, screen, false)) {
    qWarning("preview: %s", qPrintable(m_player.LastErrMsg()));
    openFailed();
    return;
  }
  m_playingFile = task->S_file;
  // With no value the player's own choice of audio stream stands.
  if (const std::optional<int> audio = AudioStream(*task)) m_player.setAudioStreamIndex(*audio);
  m_player.setSubtitleStreamIndex(SubtitleStream(*task));
  endOpening();
  swapButtons(pause_button, play_button);
  setMenuPlaying(true);
}

// May be called when nothing is opening: the flag lets the cursor be restored once per opening.
// Form_wait may not exist and is checked.
void TForm_play::endOpening() {
  if (!m_opening) return;
  m_opening = false;
  QApplication::restoreOverrideCursor();
  if (Form_wait) Form_wait->hide();
}

// The opening is ended before stop_buttonClick, which then has none to drop, and the wait cursor
// is gone before the message appears.
void TForm_play::openFailed() {
  clearHook();
  endOpening();
  stop_buttonClick();
  Prompt::tips(0, loadFailedText());
}

// Applies to the paint box alone. For the other targets the player keeps the empty size that
// play_buttonClick gave it. Called again whenever the area changes.
void TForm_play::fitPicture() {
  if (m_target != PictureTarget::PaintBox || m_frameSize.isEmpty()) return;
  const QRect fitted =
      FitRect(QRect(QPoint(), m_frameSize), QRect(QPoint(), PaintBox1->size()), PreviewAspect);
  // The player scales each picture to the fitted size; the paint box centres it on black.
  m_player.setScreenSize(fitted.size());
}

// Leaves m_playingFile as it is, which is how the next press of play knows to resume.
void TForm_play::pause_buttonClick() {
  m_player.Pause();
  swapButtons(play_button, pause_button);
  setMenuPlaying(false);
}

// Serves the button, a failed opening and the end of the file alike, so it must work in each of
// those states.
void TForm_play::stop_buttonClick() {
  // The logo is a child of this screen and would stay unseen while the screen is hidden, as it is
  // after paint box playback.
  PLAY_WINDOW->show();
  clearHook();
  if (m_opening) {
    ++m_ticket; // the opening under way is dropped
    endOpening();
  }
  m_player.Stop(false);
  m_playingFile.clear();
  m_player.setScreenSize(QSize());
  swapButtons(play_button, pause_button);
  Play1->setEnabled(true);
  for (QAction *a : {Pause1, Stop1, FullScreen1, Exitfullscreen1})
    a->setEnabled(false);
  jd_bar->hide();
  jd_bar->setValue(0);
  PaintBox1->update();
  PLAY_WINDOW->update();
  showLogo();
  Label8->setText(QStringLiteral("00:00:00"));
}

// Must run before play_buttonClick, which tests this duration; the slider's conversions to and
// from time use it too.
void TForm_play::showEntryDuration() {
  const PDVDItem task = entry();
  m_state.CurrentItemDuration = task ? task->FDuration : 0;
  Label7->setText(EditorPlayback::DurationToHMS(m_state.CurrentItemDuration));
  Label7->adjustSize();
}

void TForm_play::pre_buttonClick() {
  if (m_state.PreviewIndex <= 0) return;
  --m_state.PreviewIndex;
  showEntryDuration();
  m_player.Stop(true);
  // With the old name kept, a paused player would be resumed with the previous entry. Stopping
  // here also matters because play_buttonClick returns early for an entry that is too short.
  m_playingFile.clear();
  play_buttonClick();
}

void TForm_play::next_buttonClick() {
  ::TaskList *list = m_state.PreviewList;
  // Without a list this is false as well, and the press ends at the logo.
  if (list && m_state.PreviewIndex < list->count() - 1) {
    ++m_state.PreviewIndex;
    showEntryDuration();
    m_player.Stop(true);
    m_playingFile.clear();
    play_buttonClick();
    return;
  }
  // The last entry: the logo, and the player left as it is.
  PLAY_WINDOW->show();
  showLogo();
  jd_bar->setValue(0);
}

void TForm_play::toggleFullScreen(bool fromDoubleClick) {
  Q_UNUSED(fromDoubleClick);
  if (m_player.showMode() == media::ShowMode::Waves && playerIsOurs()) return;
  jd_bar->hide();
  // Switched before the layout below, because videoArea reads it to choose between the whole
  // window and the space between the bars.
  FullScreenOn = !FullScreenOn;
  FullScreen1->setEnabled(!FullScreenOn);
  Exitfullscreen1->setEnabled(FullScreenOn);
  for (QWidget *w : {Panel1, Panel2})
    w->setVisible(!FullScreenOn);
  if (FullScreenOn) {
    m_savedState = windowState();
    setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowFullScreen);
  } else {
    // Brings back the state from before full screen, so a window that was maximised is maximised
    // again.
    setWindowState(m_savedState & ~Qt::WindowFullScreen);
  }
  layoutControls();
  fitPicture();
  PaintBox1->show();
  jd_bar->hide();
}

void TForm_play::Image12MouseDown(int screenX) { m_volumeDragX = screenX; }

// Moves the knob by the cursor's step since the last call. With the zero at 456, the knob at 470
// and a step from 900 to 908 the knob goes to 478, which is offset 22 for VolumeForKnob, unless
// the clamp stops it sooner.
void TForm_play::Image12MouseMove(int screenX) {
  if (m_volumeDragX < 0) return;
  const int left =
      std::clamp(Image12->x() + screenX - m_volumeDragX, VolumeBarLeft, VolumeBarLeft + VolumeTravel);
  m_volumeDragX = screenX;
  placeVolumeKnob(left);
  m_player.setAudioVolume(VolumeForKnob(left - VolumeBarLeft));
}

void TForm_play::Image12MouseUp() { m_volumeDragX = -1; }

void TForm_play::Image14Click() {
  // Muting is separate from the volume: the knob stays where it is.
  m_player.setMute(true);
  Image14->hide();
  Image15->show();
}

void TForm_play::Image15Click() {
  m_player.setMute(false);
  Image15->hide();
  Image14->show();
}

void TForm_play::jd_barChange() {
  if (!playerIsOurs()) return;
  // Only the first move of a drag can find the file playing. Later moves find it paused and leave
  // ResumeAfterSeek as it was, so a file paused before the drag stays paused after it.
  if (!m_player.isPaused()) {
    m_player.Pause();
    ResumeAfterSeek = true;
  }
  MouseHeld = true;
  SeekPending = true;
  const int64_t time = SliderTime(jd_bar->value(), m_state.CurrentItemDuration);
  m_player.Seek(time);
  // Only the time label changes through this call: MouseHeld is set, so FFPlayerPosition returns
  // before it moves the slider.
  if (play_button->isVisible()) FFPlayerPosition(time);
}

// Does nothing unless jd_barChange has acted during this drag. The last seek asks for
// SeekAnyFrame, unlike those made on the way, and comes before Resume so that playing starts from
// the chosen place.
void TForm_play::jd_barMouseUp() {
  if (!MouseHeld) return;
  m_player.Seek(SliderTime(jd_bar->value(), m_state.CurrentItemDuration), media::SeekAnyFrame);
  if (ResumeAfterSeek) {
    m_player.Resume();
    ResumeAfterSeek = false;
  }
  MouseHeld = false;
  // SeekPending stays set until this runs out, so position reports go on updating the label but do
  // not move the thumb.
  seek_timer->start();
}

void TForm_play::FFPlayerFileOpen(qint64) {
  if (!isVisible()) return;
  jd_bar->setValue(0);
  // The knob is set from the player's own volume each time a file opens.
  placeVolumeKnob(VolumeBarLeft + KnobForVolume(m_player.AudioVolume()));
}

void TForm_play::FFPlayerPosition(qint64 pts) {
  if (!isVisible()) return;
  Label8->setText(FormatPlayTime(pts));
  Label8->adjustSize();
  // The label above follows every report, but the slider is left alone while the user holds it or
  // has just sought.
  if (jd_bar->isSliderDown() || MouseHeld || SeekPending) return;
  jd_bar->setValue(SliderValue(pts, m_state.CurrentItemDuration));
}

void TForm_play::FFPlayerState(media::PlayState state) {
  switch (state) {
  case media::PlayState::Stop:
    Label8->setText(QStringLiteral("00:00:00"));
    jd_bar->setValue(0);
    break;
  case media::PlayState::EndOfFile:
    // stop_buttonClick stops the shared player, so a hidden window must not react to a file ending
    // there.
    if (!isVisible()) return;
    stop_buttonClick();
    jd_bar->setValue(0);
    break;
  default:
    break;
  }
}
