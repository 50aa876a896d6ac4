/*
 * Lets the user open a media file, mark a section with two handles, hear it in a loop and save it
 * as a ringtone. The player's signals supply the duration, move the progress bar and trigger the
 * jump back to the section's start. Dragging a handle changes the section's times, which section()
 * copies for the save flow. Volume fades run on a timer and end in a continuation, so a pause or a
 * save that needs a fade happens after its last step. Audio blocks reach the level meter through a
 * hook and a queued call, and the player must be detached before the window goes.
 */
#include "ui/ringtone/RingtoneEditor.h"

#include "controls/OpenFileDialog.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/ToggleButton.h"
#include "core/MediaFileFilters.h"
#include "core/RingtoneEditing.h"
#include "core/TextHelpers.h"
#include "media/FFPlayer.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/Prompt.h"
#include "ui/ringtone/PhoneChoiceWindow.h"
#include "ui/ringtone/RingtoneProgram.h"
#include "ui/ringtone/RingtoneSaveFlow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>

using namespace RingtoneEditing;

namespace {
// The handles move only sideways, so every move uses this same y.
constexpr int HandleTop = 232;
// Used both for the box on the window and for the pictures made in the audio hook, so the two
// sizes agree.
constexpr int MeterWidth = 800, MeterHeight = 7;
const QString ZeroTime = QStringLiteral("00:00:00:000");
constexpr int FullVolume = 128;

// One hook is shared by all editor windows. When it is set, ADD_BUTTONClick takes the path from it
// and does not run the dialog.
TfrmRing::DialogHook &dialogHook() {
  static TfrmRing::DialogHook hook;
  return hook;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QPoint at, int pixelHeight,
                  const QColor &colour) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  l->setFont(Fonts::font(QStringLiteral("Tahoma"), pixelHeight));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  l->move(at);
  l->adjustSize();
  return l;
}

void setTextColour(QLabel *label, const QColor &colour) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
}

// A label's text that may grow: the label follows its text's width.
void setLabelText(QLabel *label, const QString &text) {
  label->setText(text);
  label->adjustSize();
}
} // namespace

TfrmRing::TfrmRing(RingtoneProgram &program, QWidget *parent)
    : FramelessWindow(parent, false), m_program(program), m_player(std::make_unique<media::FFPlayer>()) {
  setObjectName(QStringLiteral("frmRing"));
  setWindowTitle(RingtoneProgram::title());
  setBackground(Art::image(QStringLiteral("ring_back")));

  ADD_BUTTON = TKroButton::create(this, "ADD_BUTTON", "ring_add", QStringLiteral("Open a file"), {581, 116});
  SAVE_BUTTON = TKroButton::create(this, "SAVE_BUTTON", "ring_save", QStringLiteral("Save"), {581, 428});
  EXIT_BUTTON = TKroButton::create(this, "EXIT_BUTTON", "ring_exit", QStringLiteral("Exit"), {773, 8});
  // The play button lies above the pause button: showing it covers the pause button.
  pause_button = TKroButton::create(this, "pause_button", "ring_pause", QStringLiteral("Pause"), {325, 341});
  PLAY_BUTTON = TKroButton::create(this, "PLAY_BUTTON", "ring_play", QStringLiteral("Play"), {325, 341});
  phone_check = new TKroButton_trun(this);
  sms_check = new TKroButton_trun(this);
  const struct {
    TKroButton_trun *button;
    const char *name, *picture, *caption;
    int x;
  } kinds[] = {{phone_check, "phone_check", "ring_phone_kind", "Ringtone", 54},
               {sms_check, "sms_check", "ring_sms_kind", "Message tone", 233}};
  for (const auto &k : kinds) {
    k.button->setObjectName(QLatin1String(k.name));
    k.button->setPicture(Art::image(QLatin1String(k.picture)));
    k.button->setAccessibleName(QLatin1String(k.caption));
    k.button->move(k.x, 443);
  }
  // One kind is down from the start, and the two click handlers keep the pair opposite from then
  // on.
  phone_check->setDown(true);

  Image_process = new QLabel(this);
  Image_process->setObjectName(QStringLiteral("Image_process"));
  Image_process->setPixmap(Art::pixmap(QStringLiteral("ring_progress")));
  // The picture stretches with the label, so changing the label's width is all it takes to show
  // progress; width 0 shows nothing.
  Image_process->setScaledContents(true);
  Image_process->setGeometry(70, 271, 0, 23);
  KroButton_start = TKroButton::create(this, "KroButton_start", "ring_handle_start",
                                       QStringLiteral("Section start"), {StartHandleMin, HandleTop});
  KroButton_end = TKroButton::create(this, "KroButton_end", "ring_handle_end", QStringLiteral("Section end"),
                                     {EndHandleMax, HandleTop});
  for (TKroButton *handle : {KroButton_start, KroButton_end}) {
    handle->setCursor(Qt::SizeHorCursor);
    // The handles' mouse events pass through this window's eventFilter, which turns them into
    // drags.
    handle->installEventFilter(this);
  }

  PaintBox1 = new TMYPaintBox(this);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  PaintBox1->setGeometry(0, 75, MeterWidth, MeterHeight);
  PaintBox1->onPaint = [this](QPainter &p) {
    // Until the first meter picture arrives there is nothing to paint, so the box shows the
    // meter's ground colour.
    if (m_meterPaints > 0)
      LevelMeter::paint(p, m_meterPicture);
    else
      p.fillRect(PaintBox1->rect(), LevelMeter::groundColour());
  };
  PaintBox2 = new TMYPaintBox(this);
  PaintBox2->setObjectName(QStringLiteral("PaintBox2"));
  PaintBox2->setGeometry(54, 137, 502, 24);
  PaintBox2->onPaint = [this](QPainter &p) {
    // The box keeps what it showed: the background's piece comes first.
    p.drawImage(0, 0, background().copy(PaintBox2->geometry()));
    QFont f = Fonts::font(QStringLiteral("Tahoma"), 16);
    p.setFont(f);
    p.setPen(palette::text);
    const QString name = QFileInfo(SourceFile).fileName();
    const QString shown = QFontMetrics(f).elidedText(name, Qt::ElideRight, PaintBox2->width());
    p.drawText(PaintBox2->rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  };

  // The times sit on the light display of the background, in the dark text the section's colour
  // rule starts from.
  lblStatus = makeLabel(this, "lblStatus", ZeroTime, {328, 300}, 10, Qt::black);
  Label2 = makeLabel(this, "Label2", QStringLiteral("/"), {399, 300}, 10, Qt::black);
  Label1 = makeLabel(this, "Label1", ZeroTime, {409, 300}, 10, Qt::black);
  Label3 = makeLabel(this, "Label3", sectionText(0), {345, 319}, 10, Qt::black);
  Label4 = makeLabel(this, "Label4", QString(), {378, 185}, 36, palette::text);
  Label5 = makeLabel(this, "Label5", QString(), {378, 15}, 12, palette::textDim);

  m_fadeTimer = new QTimer(this);
  connect(m_fadeTimer, &QTimer::timeout, this, &TfrmRing::stepFade);

  connect(ADD_BUTTON, &QAbstractButton::clicked, this, &TfrmRing::ADD_BUTTONClick);
  connect(SAVE_BUTTON, &QAbstractButton::clicked, this, &TfrmRing::SAVE_BUTTONClick);
  m_saveFlow = new RingtoneSaveFlow(this);
  RingtoneSaver &saver = m_saveFlow->saver();
  connect(&saver, &RingtoneSaver::started, this, &TfrmRing::savingStarted);
  connect(&saver, &RingtoneSaver::percentChanged, this,
          [this](const QString &text) { setLabelText(Label4, text); });
  connect(&saver, &RingtoneSaver::ended, this, &TfrmRing::savingEnded);
  connect(EXIT_BUTTON, &QAbstractButton::clicked, this, &TfrmRing::EXIT_BUTTONClick);
  connect(PLAY_BUTTON, &QAbstractButton::clicked, this, &TfrmRing::PLAY_BUTTONClick);
  connect(pause_button, &QAbstractButton::clicked, this, &TfrmRing::pause_buttonClick);
  connect(phone_check, &QAbstractButton::clicked, this, &TfrmRing::phone_checkClick);
  connect(sms_check, &QAbstractButton::clicked, this, &TfrmRing::sms_checkClick);

  media::FFPlayer *player = m_player.get();
  connect(player, &media::FFPlayer::fileOpened, this, &TfrmRing::FFPlayerFileOpen);
  connect(player, &media::FFPlayer::position, this, &TfrmRing::FFPlayerPosition);
  connect(player, &media::FFPlayer::stateChanged, this, &TfrmRing::FFPlayerState);
  player->setAudioHook([this](const int16_t *samples, int bytes, int rate, int channels) {
    FFPlayerAudioHook(samples, bytes, rate, channels);
  });
  // Enabled only after the hook is in place. Video and display are off, since the editor works
  // with the sound alone.
  player->setAudioHookEnabled(true);
  player->setVideoEnabled(false);
  player->setDisplayEnabled(false);

  Form1 = new TForm1(m_program, nullptr);
  m_program.addWindow(this);
  m_program.addWindow(Form1);
}

// Detaching comes before Stop, so that neither the state change nor a last audio block reaches a
// window that is being destroyed.
TfrmRing::~TfrmRing() {
  detachPlayer();
  m_player->Stop(true);
  delete Form1; // a window of its own (no parent), kept until the program ends
}

// Puts the window into its state without a file before asking for the phone. The modal choice
// comes last, so the mode is known by the time a file can be opened.
void TfrmRing::FormCreate() {
  setAcceptDrops(true);
  Label4->clear();
  SourceFile.clear();
  FileDropped = false;
  MeterBusy = false;
  Image_process->resize(0, Image_process->height());
  setFileControlsEnabled(false);
  Form1->showModal();
}

void TfrmRing::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  // Centres the window only when the program shows it, not when the window system restores it.
  if (!e->spontaneous()) FormShow();
}

void TfrmRing::FormShow() { placeAboveScreenCentre(this); }

// The three combined patterns serve as both the filter's text and its pattern. The list is static,
// so it is put together once and reused.
QStringList TfrmRing::openFilters() {
  using namespace MediaFileFilters;
  const QString &all = allPatterns(), &video = videoPatterns(), &audio = audioPatterns();
  static const std::vector<FileFilter> filters = withDeviceFilters(
      {
          {QStringLiteral("All Supported Formats(") + all + ')', all},
          {QStringLiteral("All Supported Video Formats(") + video + ')', video},
          {QStringLiteral("All Supported Audio Formats(") + audio + ')', audio},
      },
      {
          {QStringLiteral("Microsoft Digital Video Recorder (*.dvr-ms)"), QStringLiteral("*.dvr-ms")},
          {QStringLiteral("Lossless Audio files (*.wav;*.ape;*.flac)"), QStringLiteral("*.wav;*.ape;*.flac")},
          {QStringLiteral("High-definition files (*.mts;*.ts;*.m2ts;*.m2t;*.tp;*.trp)"),
           QStringLiteral("*.mts;*.ts;*.m2ts;*.m2t;*.tp;*.trp")},
          {QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")},
      });
  return nameFilters(filters);
}

QFileDialog &TfrmRing::OpenDialog1() {
  // Made on first use: a file dialog is costly and start-up does not show it.
  if (!m_openDialog) {
    m_openDialog = new QFileDialog(this);
    m_openDialog->setObjectName(QStringLiteral("OpenDialog1"));
    setUpOpenDialog(*m_openDialog, openFilters(), QFileDialog::ExistingFile);
  }
  return *m_openDialog;
}

void TfrmRing::setDialogHook(DialogHook hook) { dialogHook() = std::move(hook); }

// Serves both the button and a drop. With FileDropped set, SourceFile already holds the path and
// the dialog is skipped. The flag is cleared on each way out, so the next click asks again.
void TfrmRing::ADD_BUTTONClick() {
  // The media libraries are linked into the program: there is nothing to load first.
  if (!FileDropped) {
    QFileDialog &dialog = OpenDialog1();
    QString pick;
    if (dialogHook())
      pick = dialogHook()(dialog);
    else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      pick = dialog.selectedFiles().first();
    // A cancelled dialog returns before the player is touched, so the file already open stays open
    // and goes on as it was.
    if (pick.isEmpty()) {
      FileDropped = false;
      return;
    }
    SaveTarget = pick;
    SourceFile = SaveTarget;
  }
  if (m_player->isOpen()) m_player->Pause();
  const bool opened = m_player->Open(SourceFile, nullptr, false);
  // A file without a known duration can't be cut into a section (and each position would be past
  // its end): it counts as one that does not open.
  if (!opened || m_player->Duration() <= 0) {
    const QString message =
        opened ? QStringLiteral("The length of this file is unknown; it cannot be made into a ringtone.")
               : m_player->LastErrMsg();
    // A file with an unknown length did open, so it has to be stopped; after a failed open there
    // is nothing to stop.
    if (opened) m_player->Stop(true);
    openFailed(message);
  } else {
    PaintBox2->update();
    PaintBox1->show();
    setFileControlsEnabled(true);
    // Hiding the play button uncovers the pause button and marks the file as playing, since
    // playing() reads nothing else.
    PLAY_BUTTON->hide();
    resetHandles();
    m_player->setVideoEnabled(false);
    m_player->setDisplayEnabled(false);
    m_player->setAudioVolume(FullVolume);
    m_player->setMute(false);
    // PLAY_BUTTONClick ramps up to this value, so a new file must not inherit the volume of the
    // one before.
    SavedVolume = FullVolume;
  }
  FileDropped = false;
}

// Returns the window to its state without a file. The total of 0 also matters to the player's
// handlers: FFPlayerPosition and FFPlayerState then neither seek nor move the progress bar.
void TfrmRing::openFailed(const QString &message) {
  Prompt::system(RingtoneProgram::title(), message);
  SourceFile.clear();
  PaintBox2->update();
  PaintBox1->hide();
  setFileControlsEnabled(false);
  PLAY_BUTTON->show();
  resetHandles();
  TotalDuration = SectionStart = SectionEnd = SectionLength = 0;
  Image_process->resize(0, Image_process->height());
  setLabelText(lblStatus, ZeroTime);
  setLabelText(Label1, ZeroTime);
  setLabelText(Label3, QStringLiteral("Section : ") + ZeroTime);
}

// The open and exit buttons are left out on purpose of use: they work without a file. Saving
// switches the open button separately.
void TfrmRing::setFileControlsEnabled(bool on) {
  for (QWidget *w : std::initializer_list<QWidget *>{PLAY_BUTTON, pause_button, SAVE_BUTTON, phone_check,
                                                     sms_check, KroButton_start, KroButton_end})
    w->setEnabled(on);
}

// Moves the pictures only. The matching times are set by FFPlayerFileOpen or, after a failure, by
// openFailed.
void TfrmRing::resetHandles() {
  KroButton_start->move(StartHandleMin, HandleTop);
  KroButton_end->move(EndHandleMax, HandleTop);
}

void TfrmRing::dragEnterEvent(QDragEnterEvent *e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TfrmRing::dropEvent(QDropEvent *e) {
  QStringList paths;
  // Links that are not local files are dropped here, so the list may end up empty; dropFiles then
  // does nothing.
  for (const QUrl &url : e->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  e->acceptProposedAction();
  dropFiles(paths);
}

void TfrmRing::dropFiles(const QStringList &paths) {
  // While saving the open button is off and so are drops: the file being saved stays open. The
  // path is taken whole, however long.
  if (paths.isEmpty() || !ADD_BUTTON->isEnabled() || m_saveFlow->isSaving()) return;
  // Only the first of several dropped files is used. The flag makes the open routine take this
  // path without showing the dialog.
  SourceFile = paths.first();
  FileDropped = true;
  ADD_BUTTONClick();
}

// A new file starts with all of it as the section: start 0, and end, total and length equal to the
// duration. This fits the handles, which resetHandles puts at their outer ends.
void TfrmRing::FFPlayerFileOpen(qint64 duration) {
  if (duration <= 0) return; // refused by the open routine
  setLabelText(Label1, FormatPlayTime(duration, true));
  SectionStart = 0;
  SectionEnd = TotalDuration = SectionLength = duration;
  Image_process->resize(0, Image_process->height());
  showSection();
}

// The colour depends on the phone mode, the kind of tone and the length. In the Unchanged case the
// label keeps the colour of an earlier call, so the result can depend on what was shown before.
void TfrmRing::showSection() {
  switch (sectionColour(m_program.IPhoneMode, phone_check->Down(), SectionLength)) {
  case SectionColour::Black:
    setTextColour(Label3, Qt::black);
    break;
  case SectionColour::Red:
    setTextColour(Label3, Qt::red);
    break;
  case SectionColour::Unchanged:
    break;
  }
  setLabelText(Label3, sectionText(SectionLength));
}

void TfrmRing::FFPlayerPosition(qint64 position) {
  setLabelText(lblStatus, FormatPlayTime(position, true));
  // Without a total there is no scale for the bar and no section to loop.
  if (TotalDuration <= 0) return;
  // During a drag the bar is left alone, because the start handle sets its width itself.
  if (!HandleDragging) Image_process->resize(playedWidth(position, TotalDuration), Image_process->height());
  // Going back to the start once the position passes the section's end is what makes the section
  // play in a loop.
  if (loopsBack(position, SectionEnd)) m_player->Seek(SectionStart);
}

void TfrmRing::FFPlayerState(media::PlayState state) {
  switch (state) {
  case media::PlayState::Stop:
  case media::PlayState::EndOfFile:
    // Whether playback stopped or ran out, the next play begins at the section's start.
    if (TotalDuration > 0) m_player->Seek(SectionStart);
    break;
  case media::PlayState::Play:
  case media::PlayState::Resume:
    // Only a request: the audio hook clears the meter's peak holds at its next picture, so m_meter
    // is used in that one place.
    m_resetHolds = true;
    break;
  case media::PlayState::Pause:
    break;
  }
}

// At most one meter picture is on its way at a time. MeterBusy is claimed here and released by
// meterArrived; blocks that come in between are left out of the meter, so a slow window does not
// pile up queued calls.
void TfrmRing::FFPlayerAudioHook(const int16_t *samples, int bytes, int sampleRate, int channels) {
  const LevelMeter::ChannelPeaks peaks = LevelMeter::GetChannelPeaks(samples, bytes, channels);
  bool idle = false;
  if (!MeterBusy.compare_exchange_strong(idle, true)) return; // the last picture is not painted yet
  // Reading and clearing the request in one atomic step means that one made at the same moment is
  // not lost.
  if (m_resetHolds.exchange(false)) m_meter.resetHolds();
  const LevelMeter::Picture picture = m_meter.update(peaks, QSize(MeterWidth, MeterHeight));
  // Widgets may only be touched on the window's own thread, so the picture travels by value in a
  // queued call. Qt drops the call if the window is destroyed first.
  QMetaObject::invokeMethod(
      this, [this, picture] { meterArrived(picture); }, Qt::QueuedConnection);
}

void TfrmRing::meterArrived(const LevelMeter::Picture &picture) {
  m_meterPicture = picture;
  ++m_meterPaints;
  PaintBox1->update();
  setLabelText(Label5, QString::number(picture.leftPeak));
  // Released last, after the picture has been stored, so the hook prepares the next one only when
  // this one has been taken over.
  MeterBusy = false;
}

// isHidden tells whether the button itself was hidden, even while the whole window is not on
// screen. The button changes only at the end of a fade, so a pause fade still counts as playing
// and a play ramp does not yet.
bool TfrmRing::playing() const { return PLAY_BUTTON->isHidden(); }

bool TfrmRing::fading() const { return m_fadeTimer->isActive() || m_fadeNext < m_fadeSteps.size(); }

// Replaces any fade in progress, whose continuation is then dropped without running. With no steps
// the continuation runs at once, before this call returns; otherwise the first step follows one
// interval later.
void TfrmRing::startFade(std::vector<int> steps, int intervalMs, std::function<void()> done) {
  m_fadeSteps = std::move(steps);
  m_fadeNext = 0;
  m_fadeDone = std::move(done);
  if (m_fadeSteps.empty()) {
    m_fadeTimer->stop();
    // Moved out before the call, so a continuation that starts another fade does not overwrite the
    // function being run.
    auto finish = std::move(m_fadeDone);
    if (finish) finish();
    return;
  }
  m_fadeTimer->start(intervalMs);
}

// One step per tick. With steps 80, 40, 0 the third tick sets 0, stops the timer and runs the
// continuation in the same call.
void TfrmRing::stepFade() {
  if (m_fadeNext >= m_fadeSteps.size()) return;
  m_player->setAudioVolume(m_fadeSteps[m_fadeNext++]);
  if (m_fadeNext < m_fadeSteps.size()) return;
  m_fadeTimer->stop();
  // The fade's state is cleared before the continuation runs, so fading() is already false there
  // and a new fade may begin.
  m_fadeSteps.clear();
  m_fadeNext = 0;
  auto finish = std::move(m_fadeDone);
  if (finish) finish();
}

void TfrmRing::pauseWithFade(std::function<void()> then) {
  // The fade runs on a timer rather than sleeping on this thread; the pause follows its last step.
  SavedVolume = m_player->AudioVolume();
  startFade(pauseFadeSteps(SavedVolume), PauseFadeIntervalMs, [this, then = std::move(then)] {
    m_player->Pause();
    PLAY_BUTTON->show();
    PaintBox1->hide();
    if (then) then();
  });
}

void TfrmRing::pause_buttonClick() {
  // A second fade started now would record a half-faded volume as the one to return to.
  if (fading()) return;
  pauseWithFade({});
}

void TfrmRing::SAVE_BUTTONClick() {
  if (fading() || m_saveFlow->isSaving()) return;
  // section() is read when the save runs, after any fade, so a handle moved during the fade still
  // counts.
  auto save = [this] { m_saveFlow->run(section()); };
  // Only playback is faded and its volume recorded: fading a paused player would record the
  // faded volume, and playing again would stay near silent.
  if (playing())
    pauseWithFade(save);
  else
    save();
}

// Copies the values as they stand, so handles moved afterwards do not alter the section handed
// over.
RingtoneSection TfrmRing::section() const {
  RingtoneSection s;
  s.sourceFile = SourceFile;
  s.iPhoneMode = m_program.IPhoneMode;
  s.androidMode = m_program.AndroidMode;
  s.phoneCheck = phone_check->Down();
  s.smsCheck = sms_check->Down();
  s.sectionStart = SectionStart;
  s.sectionEnd = SectionEnd;
  return s;
}

// Playback controls, handles and the open button all go off. dropFiles checks the open button too,
// which keeps drops from replacing the source.
void TfrmRing::savingStarted() {
  PaintBox1->hide();
  PLAY_BUTTON->show();
  setFileControlsEnabled(false);
  ADD_BUTTON->setEnabled(false);
}

// Runs when the saver reports its end. The source is still open, so all file controls come back
// and the play button covers the pause button.
void TfrmRing::savingEnded() {
  PLAY_BUTTON->show();
  setFileControlsEnabled(true);
  ADD_BUTTON->setEnabled(true);
}

void TfrmRing::PLAY_BUTTONClick() {
  if (fading()) return;
  m_player->setMute(false);
  // Silent before Resume, so the sound rises from nothing and does not start with a jump.
  m_player->setAudioVolume(0);
  m_player->Resume();
  startFade(playRampSteps(SavedVolume), PlayRampIntervalMs, [this] {
    // Sets the recorded volume exactly, whatever value the ramp's last step had. Only now does the
    // pause button appear.
    m_player->setAudioVolume(SavedVolume);
    PLAY_BUTTON->hide();
    PaintBox1->show();
  });
}

// The other button takes the opposite of this one's state after the click, so exactly one of the
// two is down.
void TfrmRing::phone_checkClick() { sms_check->setDown(!phone_check->Down()); }

void TfrmRing::sms_checkClick() { phone_check->setDown(!sms_check->Down()); }

// The player is paused without touching the play button, so playing() still tells the mouse-up
// handler whether to resume.
void TfrmRing::KroButton_startMouseDown(int screenX) {
  HandleDragging = true;
  m_dragX = screenX;
  m_player->Pause();
}

void TfrmRing::KroButton_endMouseDown(int screenX) {
  HandleDragging = true;
  m_dragX = screenX; // the player keeps playing
}

// Works with the pointer's movement since the last event: from 300 to 312, a handle at 100 asks
// for 112. dragStartHandle settles the position from the old place, the wanted one and the other
// handle, and the section's start is computed from the position it returns.
void TfrmRing::KroButton_startMouseMove(int screenX) {
  if (!HandleDragging) return;
  const int oldLeft = KroButton_start->x();
  const int left = dragStartHandle(oldLeft, oldLeft + (screenX - m_dragX), KroButton_end->x());
  m_dragX = screenX;
  KroButton_start->move(left, HandleTop);
  // The bar's right end follows the handle, so playback appears to begin where the section does.
  Image_process->resize(left - StartHandleMin, Image_process->height());
  SectionStart = startHandleTime(left, TotalDuration);
  SectionLength = SectionEnd - SectionStart;
  showSection();
}

// Unlike the start handle, this leaves the progress bar and the player alone. The next position
// report is compared with the new end, so the loop point moves while the sound plays.
void TfrmRing::KroButton_endMouseMove(int screenX) {
  if (!HandleDragging) return;
  const int oldLeft = KroButton_end->x();
  const int left = dragEndHandle(oldLeft, oldLeft + (screenX - m_dragX), KroButton_start->x());
  m_dragX = screenX;
  KroButton_end->move(left, HandleTop);
  SectionEnd = endHandleTime(left, TotalDuration);
  SectionLength = SectionEnd - SectionStart;
  showSection();
}

// The seek waits for the release and is not repeated for each move. Playback resumes only if it
// was running when the drag began.
void TfrmRing::KroButton_startMouseUp() {
  m_player->Seek(SectionStart);
  if (playing()) m_player->Resume();
  HandleDragging = false;
}

void TfrmRing::KroButton_endMouseUp() { HandleDragging = false; }

bool TfrmRing::eventFilter(QObject *watched, QEvent *e) {
  const bool start = watched == KroButton_start;
  if (!start && watched != KroButton_end) return FramelessWindow::eventFilter(watched, e);
  const auto type = e->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  const auto *m = static_cast<QMouseEvent *>(e);
  // Screen coordinates, because the handle moves under the pointer and a position relative to it
  // would shift with each move.
  const int x = int(m->globalPosition().x());
  // Only the left button drags. A move event has no button of its own, so its test looks at the
  // buttons held down.
  if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton)
    start ? KroButton_startMouseDown(x) : KroButton_endMouseDown(x);
  else if (type == QEvent::MouseMove && (m->buttons() & Qt::LeftButton))
    start ? KroButton_startMouseMove(x) : KroButton_endMouseMove(x);
  else if (type == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton)
    start ? KroButton_startMouseUp() : KroButton_endMouseUp();
  return false; // the handles still show their pressed picture
}

void TfrmRing::EXIT_BUTTONClick() {
  m_player->Stop(true);
  close();
}

// Cuts the signals first, then turns the hook off before emptying it. closeEvent and the
// destructor both call this, so it has to bear running twice.
void TfrmRing::detachPlayer() {
  m_player->disconnect(this);
  m_player->setAudioHookEnabled(false);
  m_player->setAudioHook({});
  m_player->setVideoHookEnabled(false);
}

// Stopping the timer also means that a fade still in progress never reaches its continuation, so a
// pause or save waiting on it does not take place.
void TfrmRing::closeEvent(QCloseEvent *e) {
  // Nothing of the player reaches the window once it closes; closing is always allowed and ends
  // the program.
  m_fadeTimer->stop();
  detachPlayer();
  FramelessWindow::closeEvent(e);
  m_program.Terminate();
}
