/*
 * Runs the shared life of an editor window, from activation through playback and seeking to the
 * modal result. Each decoded picture lands in FrameBitmap, goes to the left pane, and reaches the
 * subclass through redraw, which calls drawEdited for the right pane. A subclass calls
 * beginActivation first and loadSource second, because loading tests the duration that activation
 * copied. Playback, the thumb and stop share one decoder, so each of them moves the same read
 * position. Until m_loaded is set there is no scale or picture place, and playing, drawing and
 * seeking return early.
 */
#include "ui/editors/EditorWindow.h"

#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/PicturePane.h"
#include "core/EditorPlayback.h"
#include "core/ProgramState.h"
#include "media/FFDecoder.h"
#include "model/TaskList.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/Prompt.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <cmath>

using namespace EditorPlayback;

namespace {
// Both panes have this size, and wholeViewport hands the same size to the band, so a band over the
// whole pane runs from 0,0 to 440,330.
constexpr QSize PaneSize(440, 330);
// Decodes one try may spend before the source counts as stuck.
constexpr int DecodeAttempts = 25;

// The size is taken last, once font and text are set, because the constructor places the
// neighbouring labels from the resulting geometry.
QLabel *timeLabel(QWidget *parent, const char *name, const QString &text, int x, int y) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(Fonts::font(QStringLiteral("MS Sans Serif"), 14, true));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, palette::text);
  label->setPalette(pal);
  label->move(x, y);
  label->adjustSize();
  return label;
}
} // namespace

QString EditorWindow::playbackFailedText() { return QString::fromUtf16(u"ビデオ再生失敗しました。"); }

EditorWindow::EditorWindow(ProgramState &state, const EditorLayout &layout, QWidget *parent)
    : ModalEditorWindow(parent, true), m_state(state), m_layout(layout),
      m_decoder(std::make_unique<media::FFDecoder>()) {
  setBackground(Art::image(QLatin1String(layout.background)));
  resize(900, 600);
  setRoundedOutline(true);
  setDragBand(20);
  setAttribute(Qt::WA_OpaquePaintEvent); // the background covers the window: drawn once, no flicker

  Image32 = new PicturePane(this);
  Image32->setObjectName(QStringLiteral("Image32"));
  Image32->setGeometry(QRect(QPoint(4, 34), PaneSize));
  Image = new PicturePane(this);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setGeometry(QRect(QPoint(456, 34), PaneSize));
  // The band starts hidden and deaf; loadSource turns it on once there is a picture to mark. The
  // callback goes through the virtual bandResized, so a subclass override receives it.
  RubberBand &band = Image32->rubberBand();
  band.Visible = false;
  band.MouseEnabled = false;
  band.onResizing = [this] { bandResized(); };

  Play_Button = TKroButton::create(this, "Play_Button", "editor_play", QStringLiteral("Play"), layout.play);
  pause_button =
      TKroButton::create(this, "pause_button", "editor_pause", QStringLiteral("Pause"), layout.play);
  stop_button = TKroButton::create(this, "stop_button", "editor_stop", QStringLiteral("Stop"), layout.stop);
  Play_Button->setToolTip(QString::fromUtf16(u"再生"));
  pause_button->setToolTip(QString::fromUtf16(u"ポーズ"));
  stop_button->setToolTip(QString::fromUtf16(u"ストップ"));
  pause_button->hide();
  stop_button->setEnabled(false);
  rest_button = TKroButton::create(this, "rest_button", "editor_reset", QStringLiteral("Reset"), {790, 384});
  rest_button->setEnabled(false);
  OK_button = TKroButton::create(this, "OK_button", "btn_ok", QStringLiteral("OK"), {708, 568});
  cancel_button =
      TKroButton::create(this, "cancel_button", "btn_cancel", QStringLiteral("Cancel"), {797, 568});
  KroButton1 = TKroButton::create(this, "KroButton1", "btn_close", QStringLiteral("Close"), {870, 1});

  Label8 = timeLabel(this, "Label8", QStringLiteral("00:00:00"), 19, layout.labelTop);
  Label9 = timeLabel(this, "Label9", QStringLiteral("/"), 70, layout.labelTop);
  Label7 = timeLabel(this, "Label7", QStringLiteral("00:00:00"), 78, layout.labelTop);
  // The three share one line: the current time, "/", the total, each as wide as its text.
  Label9->move(Label8->geometry().right() + 4, layout.labelTop);
  // Label7 can be placed only after Label9 has moved. QRect::right() is left + width - 1, so
  // adding 4 leaves three blank pixels: a label at 19 that is 60 wide ends at 78 and the next
  // starts at 82.
  Label7->move(Label9->geometry().right() + 4, layout.labelTop);

  Image_volume = new QLabel(this);
  Image_volume->setObjectName(QStringLiteral("Image_volume"));
  Image_volume->setPixmap(Art::pixmap(QStringLiteral("Progress_image")));
  Image_volume->setScaledContents(true);
  Image_volume->setGeometry(ThumbMin, layout.fillTop, 0, 8);
  Image_volume_button = new TMYPaintBox(this);
  Image_volume_button->setObjectName(QStringLiteral("Image_volume_button"));
  Image_volume_button->setGeometry(ThumbMin, layout.thumbTop, 19, 19);
  Image_volume_button->setCursor(Qt::PointingHandCursor);
  // The thumb paints the piece of window background lying under its present place before its own
  // picture, so it has to be repainted from its current geometry after each move.
  Image_volume_button->onPaint = [this](QPainter &p) {
    p.drawImage(0, 0, background().copy(Image_volume_button->geometry()));
    p.drawImage(0, 0, Art::image(QStringLiteral("editor_thumb")));
  };
  // Screen coordinates are used because the thumb moves while it is dragged; an x relative to the
  // thumb would shift with every move it makes.
  Image_volume_button->onMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    thumbDown(Image_volume_button->mapToGlobal(QPoint(x, y)).x());
  };
  Image_volume_button->onMouseMove = [this](Qt::KeyboardModifiers, int x, int y) {
    thumbMove(Image_volume_button->mapToGlobal(QPoint(x, y)).x());
  };
  Image_volume_button->onMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { thumbUp(); };

  Timer_edit = new QTimer(this);
  Timer_edit->setInterval(layout.tickMs);
  // Gives the user half a second after a failed load before the window closes by itself.
  // closeEditor stops this timer, so closing by hand earlier does not lead to a second close.
  Timer_close = new QTimer(this);
  Timer_close->setInterval(500);
  Timer_close->setSingleShot(true);
  connect(Timer_edit, &QTimer::timeout, this, &EditorWindow::Timer_editTimer);
  connect(Timer_close, &QTimer::timeout, this, [this] { closeEditor(2); });

  connect(Play_Button, &QAbstractButton::clicked, this, &EditorWindow::Play_ButtonClick);
  connect(pause_button, &QAbstractButton::clicked, this, &EditorWindow::pause_buttonClick);
  connect(stop_button, &QAbstractButton::clicked, this, &EditorWindow::stop_buttonClick);
  connect(rest_button, &QAbstractButton::clicked, this, [this] { rest_buttonClick(); });
  connect(OK_button, &QAbstractButton::clicked, this, &EditorWindow::OK_buttonClick);
  connect(cancel_button, &QAbstractButton::clicked, this, &EditorWindow::cancel_buttonClick);
  connect(KroButton1, &QAbstractButton::clicked, this, &EditorWindow::cancel_buttonClick);
}

EditorWindow::~EditorWindow() = default;

// The timer is the only record of playback, so stopping Timer_edit is enough to end it.
bool EditorWindow::playing() const { return Timer_edit->isActive(); }

// Although const, this corrects the shared PreviewIndex: with three tasks, an index of 3 or -1
// becomes 0 for the rest of the program too. A missing or empty list leaves the index alone and
// gives null.
PDVDItem EditorWindow::editedTask() const {
  ::TaskList *list = m_state.PreviewList;
  if (!list || list->count() == 0) return PDVDItem();
  if (m_state.PreviewIndex < 0 || m_state.PreviewIndex >= list->count()) m_state.PreviewIndex = 0;
  return list->at(m_state.PreviewIndex);
}

QRectF EditorWindow::wholeViewport() const { return QRectF(QPointF(0, 0), QSizeF(PaneSize)); }

// Normalizing first accepts corners stored in swapped order; a rectangle without width or height
// falls back to the whole pane.
void EditorWindow::restoreBand(const QRectF &stored, bool usable) {
  const QRectF r = stored.normalized();
  Image32->rubberBand().setLocation(usable && !r.isEmpty() ? r : wholeViewport());
  Image32->update();
}

FrameRegion EditorWindow::regionUnderBand() const {
  if (!m_loaded) return FrameRegion();
  const FrameRegion under =
      regionFromBand(Image32->rubberBand().Location(), PictureRect, FrameScaleX, FrameScaleY);
  return clampRegion(under, FrameBitmap.width(), FrameBitmap.height());
}

// Under the default rounding mode nearbyint takes halves to the even neighbour: 10.5 becomes 10
// and 11.5 becomes 12.
std::array<int, 4> EditorWindow::roundedBand() const {
  const QRectF band = Image32->rubberBand().Location();
  auto round = [](double v) { return int(std::nearbyint(v)); };
  return {round(band.left()), round(band.top()), round(band.right()), round(band.bottom())};
}

// m_activated is set even when there is no task; a subclass tests it to skip repeated activations,
// and closeEditor clears it so that the next opening starts afresh.
PDVDItem EditorWindow::beginActivation() {
  const PDVDItem task = editedTask();
  Play_Button->show();
  pause_button->hide();
  stop_button->setEnabled(false);
  clearChanged();
  m_activated = true;
  // Nothing of an earlier task or frame stays: no picture, no place, no scale until this one loads.
  m_loaded = false;
  FrameBitmap = QImage();
  PictureRect = QRect();
  FrameScaleX = FrameScaleY = 1;
  Image32->setBitmap(QImage());
  Image->setBitmap(QImage());
  RubberBand &band = Image32->rubberBand();
  band.Visible = false;
  band.MouseEnabled = false;
  band.setLocation(wholeViewport());
  emptyTimeline();
  m_duration = m_state.CurrentItemDuration;
  Label7->setText(DurationToHMS(m_duration));
  Label7->adjustSize();
  Label8->setText(QStringLiteral("00:00:00"));
  return task;
}

// End of file and a stall stay separate because the timer rewinds on the first and reports the
// second. With keep false the picture is passed over and FrameBitmap stays as it was.
EditorWindow::Step EditorWindow::decodePicture(bool keep) {
  media::FFDecoder &d = *m_decoder;
  const DecodeOutcome r =
      decodeBounded([&d] { return d.Decode(); }, [&d] { return d.Eof(); }, DecodeAttempts);
  if (r == DecodeOutcome::EndOfFile) return Step::EndOfFile;
  if (r == DecodeOutcome::Stalled) return Step::Stalled;
  if (!keep) return Step::Picture;
  // Two pictures take turns: the one shown last is still in the pane while the next is written.
  QImage &picture = m_pictures[m_nextPicture];
  // A failed conversion counts as a stall. The turn is not passed on, so FrameBitmap still holds
  // the previous picture and the next try writes into the same buffer.
  if (!d.pictureInto(picture, QImage::Format_BGR888)) return Step::Stalled;
  m_nextPicture ^= 1;
  FrameBitmap = picture;
  return Step::Picture;
}

// A clip that is too short leaves the window open with nothing loaded, while a failed load also
// starts the delayed close.
bool EditorWindow::loadSource(const TDVDItem &task) {
  if (tooShortToEdit(m_duration)) {
    Prompt::tips(0, m_layout.tooShortText);
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_decoder->CloseFile();
  m_file = task.S_file;
  // The order matters: streamFacts is asked only once the file is open and the stream index is not
  // negative. A video stream that is merely an attached picture, such as cover art, is refused.
  const bool opened = m_decoder->LoadFile(m_file) && m_decoder->FirstVideoStreamIndex() >= 0 &&
                      !m_decoder->streamFacts(m_decoder->FirstVideoStreamIndex()).attachedPicture;
  const bool picture = opened && decodePicture() == Step::Picture;
  QApplication::restoreOverrideCursor();
  if (!picture) {
    m_decoder->CloseFile();
    Prompt::tips(0, QString::fromUtf16(u"ビデオロード失敗しました。"));
    Timer_close->start();
    return false;
  }
  showSource();
  Image->setBitmap(FrameBitmap);
  RubberBand &band = Image32->rubberBand();
  band.Visible = true;
  band.MouseEnabled = true;
  Image32->setCursor(Qt::SizeAllCursor);
  // Read after showSource, since the place belongs to the bitmap now in the pane. The scales are
  // frame pixels per pane pixel: a frame 1920 wide shown 440 wide gives about 4.36.
  PictureRect = Image32->bitmapRect();
  FrameScaleX = double(FrameBitmap.width()) / PictureRect.width();
  FrameScaleY = double(FrameBitmap.height()) / PictureRect.height();
  // Set last, so that nothing draws or measures the band before the picture's place and both
  // scales are known.
  m_loaded = true;
  return true;
}

void EditorWindow::showSource() { Image32->setBitmap(FrameBitmap); }

// Thumb and played part move together here; the played part is as wide as the thumb's distance
// from ThumbMin, so it is 0 at the start and 100 when the thumb is 100 pixels along.
void EditorWindow::setThumbLeft(int left) {
  Image_volume_button->move(left, Image_volume_button->y());
  Image_volume->resize(left - ThumbMin, Image_volume->height());
}

void EditorWindow::emptyTimeline() { setThumbLeft(ThumbMin); }

void EditorWindow::markChanged() {
  m_changed = true;
  rest_button->setEnabled(true);
}

void EditorWindow::clearChanged() {
  m_changed = false;
  rest_button->setEnabled(false);
}

// The flag keeps a drawing from starting inside another one; the timer and the thumb test it too
// before they replace FrameBitmap.
void EditorWindow::redraw() {
  if (!m_loaded || DrawingFrame) return;
  DrawingFrame = true;
  drawEdited();
  DrawingFrame = false;
}

// During playback the next tick draws with the new band, so only a standing picture is redrawn at
// once.
void EditorWindow::bandResized() {
  if (!playing()) redraw();
  markChanged();
}

void EditorWindow::Play_ButtonClick() {
  if (!m_loaded) return;
  const bool playable =
      playableSeconds(m_decoder->FileInfoText(), m_decoder->FirstVideoStreamInfo().duration) > 0;
  Play_Button->hide();
  pause_button->show();
  if (playable) {
    Timer_edit->start();
    stop_button->setEnabled(true);
    return;
  }
  // With no playable length the timer never starts; the pause button shows for 200 ms and then
  // gives way to Play again.
  QTimer::singleShot(200, this, [this] {
    pause_button->hide();
    Play_Button->show();
  });
}

// The decoder keeps its position, so Play goes on from here, and stop remains enabled.
void EditorWindow::pause_buttonClick() {
  Timer_edit->stop();
  pause_button->hide();
  Play_Button->show();
}

// Rewinds by opening the file again and decoding its first picture into FrameBitmap; m_file must
// have been set by loadSource.
bool EditorWindow::reopenSource() {
  m_decoder->CloseFile();
  return m_decoder->LoadFile(m_file) && decodePicture() == Step::Picture;
}

// Also the path taken at the end of the file. If reopening fails, the last picture stays in the
// panes while the timeline and the time still return to zero.
void EditorWindow::stop_buttonClick() {
  Timer_edit->stop();
  pause_button->hide();
  Play_Button->show();
  stop_button->setEnabled(false);
  if (m_loaded && reopenSource()) {
    showSource();
    redraw();
  }
  emptyTimeline();
  Label8->setText(QStringLiteral("00:00:00"));
}

// Unlike stop, this does not rewind: picture, thumb and time stay where the source gave out.
void EditorWindow::stopWithFailure() {
  Timer_edit->stop();
  pause_button->hide();
  Play_Button->show();
  stop_button->setEnabled(false);
  Prompt::tips(0, playbackFailedText());
}

void EditorWindow::Timer_editTimer() {
  if (DrawingFrame || !m_loaded) return;
  // Two pictures a tick; the second is shown (the first is not even converted). A source at its
  // end rewinds; one that gives nothing for many decodes stops the playback.
  Step step = decodePicture(false);
  bool drew = false;
  if (step == Step::Picture) {
    step = decodePicture();
    if (step == Step::Picture) {
      showSource();
      redraw();
      drew = true;
    }
  }
  if (step == Step::EndOfFile) {
    stop_buttonClick();
    return;
  }
  if (step == Step::Stalled) {
    stopWithFailure();
    return;
  }
  const int64_t time = m_decoder->pictureTime();
  if (drew || m_layout.timeEveryTick) Label8->setText(DurationToHMS(time));
  setThumbLeft(thumbLeftFor(time, m_duration));
}

void EditorWindow::thumbDown(int screenX) {
  m_seeking = true;
  m_seekX = screenX;
}

void EditorWindow::thumbMove(int screenX) {
  if (!m_seeking) return;
  // Moves by the cursor's step since the last event: a thumb at 200 with the cursor going from 500
  // to 512 lands at 212, held between ThumbMin and ThumbMax.
  const int left = std::clamp(Image_volume_button->x() + (screenX - m_seekX), ThumbMin, ThumbMax);
  setThumbLeft(left);
  m_seekX = screenX;
  if (!m_loaded || DrawingFrame) return;
  m_decoder->Seek(seekTimeFor(left - ThumbMin, m_duration));
  const Step step = decodePicture();
  // When the seek gives no picture, the thumb keeps its new place while the panes and the time
  // keep the old one.
  if (step != Step::Picture) return;
  showSource();
  redraw();
  Label8->setText(DurationToHMS(m_decoder->pictureTime()));
}

void EditorWindow::thumbUp() { m_seeking = false; }

void EditorWindow::OK_buttonClick() {
  Timer_edit->stop();
  if (const PDVDItem task = editedTask()) writeTask(*task);
  closeEditor(1);
}

// Playback stops before the question so that no tick runs behind it. An unchanged editor closes
// without asking, and the result is 2 even when the answer had the values written.
void EditorWindow::cancel_buttonClick() {
  Timer_edit->stop();
  if (m_changed && Prompt::tips(1, QString::fromUtf16(u"変更を保存しますか?")) == 2) {
    if (const PDVDItem task = editedTask()) writeTask(*task);
  }
  closeEditor(2);
}

// The common way out for OK, cancel and the delayed close. It ends both timers and any drag before
// closing the file, so no later tick or thumb move reaches the closed decoder.
void EditorWindow::closeEditor(int result) {
  Timer_edit->stop();
  Timer_close->stop();
  m_seeking = false;
  m_activated = false;
  m_decoder->CloseFile();
  setModalResult(result);
  if (isVisible()) hide();
}
