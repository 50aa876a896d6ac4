/*
 * Probes one media file and shows its facts as thirteen read-only texts in a modal window. Each
 * activation runs FormActivate, which asks sourceFile for the path, has ReadSourceInfo open it in
 * the window's own decoder and turn the stream facts into texts, closes the file again and fills
 * the boxes. The path is either the one given for the current show or the main window's selected
 * task; hiding the window drops the former. A file that cannot be read closes the window instead
 * of leaving old texts in it.
 */
#include "ui/sourceinfo/SourceInfoWindow.h"

#include "controls/PictureButton.h"
#include "core/SourceProbe.h"
#include "core/TextHelpers.h"
#include "media/FFDecoder.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/Shell.h"
#include "ui/mainwindow/MainWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QStringList>

#include <cmath>

TForm_INFO *Form_INFO = nullptr;

namespace {

// The overall "bitrate: " field of the decoder's duration line ("8256 kb/s", "N/A").
QString overallBitrateField(const QString &info) {
  const QStringList lines = info.split(QStringLiteral("\r\n"));
  for (const QString &line : lines) {
    // The decoder writes it indented by two blanks; metadata lines are indented further.
    if (!line.startsWith(QLatin1String("  Duration: "))) continue;
    // For "  Duration: 00:01:02.50, start: 0.00, bitrate: 8256 kb/s" the 11 characters of the
    // marker are skipped and "8256 kb/s" is returned; anything after a further comma is cut off.
    const qsizetype b = line.indexOf(QLatin1String(", bitrate: "));
    if (b < 0) return {};
    QString field = line.mid(b + 11);
    const qsizetype comma = field.indexOf(u',');
    if (comma >= 0) field.truncate(comma);
    return field.trimmed();
  }
  return {};
}

// The duration shown: the decoder's duration text, else the file's, else the video stream's,
// else 1 microsecond. A text that is not three numbers reads as zero.
int64_t shownDuration(const InfoFacts &facts, int64_t fileDuration, int64_t videoDuration) {
  const QString text = facts.durationText.trimmed();
  // Only a text that begins with a digit is parsed; "N/A", "None" or an empty one falls through to
  // the numeric durations.
  if (!text.isEmpty() && text != QLatin1String("None") && !text.startsWith(QLatin1String("N/A")) &&
      text.front().isDigit()) {
    const int64_t d = ParsePlayTime(text);
    return d < 0 ? 0 : d;
  }
  // kNoTime marks an unknown time and is refused along with negative values, so the next source
  // gets its turn.
  if (fileDuration >= 0 && fileDuration != media::kNoTime) return fileDuration;
  if (videoDuration >= 0 && videoDuration != media::kNoTime) return videoDuration;
  // clockText drops fractions of a second, so this reads "00:00:00".
  return 1;
}

// Cuts to whole seconds: 3725900000 gives 3725 s and "01:02:05". Hours are not wrapped at 24 and
// take more than two digits when needed.
QString clockText(int64_t microseconds) {
  const int64_t s = microseconds / 1000000;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QChar(u'0'))
      .arg((s / 60) % 60, 2, 10, QChar(u'0'))
      .arg(s % 60, 2, 10, QChar(u'0'));
}

// A number for a box; empty when it is a "missing" -1 (any text with a minus sign).
QString unlessMissing(const QString &text) { return text.contains(u'-') ? QString() : text; }

} // namespace

// 29.97 stays "29.97" and 25 goes from "25.00" through "25." to "25". A rate such as 0.004 rounds
// to "0.00", shrinks to "0" and comes back empty.
QString FrameRateText(double rate) {
  if (!std::isfinite(rate) || rate <= 0) return {};
  QString t = QString::number(rate, 'f', 2);
  // The two decimals are there even for whole rates, so the loop stops at the point at the latest
  // and 30 does not lose its own zero.
  while (t.endsWith(u'0'))
    t.chop(1);
  if (t.endsWith(u'.')) t.chop(1);
  return t == QLatin1String("0") ? QString() : t;
}

QString FileCreationText(const QString &path) {
  const QFileInfo fi(path);
  if (!fi.exists()) return {};
  // Linux file systems report a birth time only where they keep one (statx); elsewhere the last
  // modification time stands in for the creation time.
  QDateTime when = fi.birthTime();
  // An invalid birth time would format as an empty text, hence the fallback before formatting.
  if (!when.isValid()) when = fi.lastModified();
  return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd,HH:mm:ss"));
}

bool ReadSourceInfo(media::FFDecoder &dec, const QString &path, SourceInfoTexts &out) {
  // Cleared before the first exit, so a failed read leaves no texts of an earlier file in `out`.
  out = SourceInfoTexts{};
  if (path.isEmpty() || !dec.LoadFile(path)) return false;
  const QString info = dec.FileInfoText();
  const InfoFacts facts = ParseInfoText(info);
  // A cover picture is not the file's video: a file with only a cover shows no video facts.
  const std::vector<int> videoStreams = MovingVideoStreams(dec);
  const media::VideoStreamInfo vsi =
      videoStreams.empty() ? media::VideoStreamInfo() : dec.GetVideoStreamInfos(videoStreams.front());
  const media::AudioStreamInfo asi = dec.FirstAudioStreamInfo();

  const QFileInfo fi(path);
  out.name = fi.fileName();
  out.folder = fi.absolutePath();
  // The root folder already ends in "/" and must not get a second one.
  if (!out.folder.endsWith(u'/')) out.folder += u'/';

  out.duration = clockText(shownDuration(facts, dec.FileStreamInfo(), vsi.duration));

  out.bitrate = overallBitrateField(info);
  // The video stream's own rate replaces the overall text only when it lies strictly between 1000
  // and 5000000 bits per second: 4500000 shows "4500 kbps", while 8000000 keeps the decoder's
  // field.
  if (vsi.bitRate > 1000 && vsi.bitRate < 5000000)
    out.bitrate = QString::number(vsi.bitRate / 1000) + QStringLiteral(" kbps");

  out.size = facts.sizeText;
  out.created = FileCreationText(path);

  // Keeps the first word of the codec name, so "h264 (High)" would show as "h264".
  out.videoCodec = vsi.codecName.section(u' ', 0, 0);
  out.frameSize = QStringLiteral("%1 X %2 ピクセル").arg(vsi.width).arg(vsi.height);
  // A rate text that is no number converts to 0, which FrameRateText turns into an empty box.
  const double rate = vsi.frameRate.toDouble();
  const QString rateText = FrameRateText(rate);
  out.frameRate = rateText.isEmpty() ? QString() : rateText + QStringLiteral(" fps");

  out.audioCodec = asi.codecName.section(u' ', 0, 0);
  out.audioBitrate = unlessMissing(FloatToDotStr(double(asi.bitRate) / 1000.0) + QStringLiteral(" kbps"));
  // A missing rate of -1 would read "-1 Hz"; its minus sign is what empties the box.
  out.sampleRate = unlessMissing(QString::number(asi.sampleRate) + QStringLiteral(" Hz"));
  out.channels = unlessMissing(QString::number(asi.channels));
  return true;
}

namespace {
// Geometry of the rows: labels on the left, boxes on the right, three sections.
constexpr int LabelLeft = 20, LabelWidth = 122, BoxLeft = 150, BoxWidth = 276, RowHeight = 22;
// Rows are 28 apart inside a section and 54 apart across a section break (208 to 262, 318 to 372),
// which makes sections of six, three and four rows.
constexpr int RowTops[13] = {68, 96, 124, 152, 180, 208, 262, 290, 318, 372, 400, 428, 456};
} // namespace

TForm_INFO::TForm_INFO(QWidget *parent)
    : FramelessWindow(parent, true), m_decoder(std::make_unique<media::FFDecoder>()) {
  setObjectName(QStringLiteral("Form_INFO"));
  setWindowTitle(QStringLiteral("Source File Information"));
  setBackground(Art::image(QStringLiteral("info_back")));
  setFixedSize(450, 555);
  FormCreate();

  kwosys_max = TKroButton::create(this, "kwosys_max", "info_close", QStringLiteral("閉じる"), {420, 9});
  KroButton1 = TKroButton::create(this, "KroButton1", "info_folder", QStringLiteral("フォルダを開く"),
                                  {BoxLeft + BoxWidth - 26, RowTops[3]});
  KroButton2 = TKroButton::create(this, "KroButton2", "info_ok", QStringLiteral("OK"), {218, 510});
  KroButton3 = TKroButton::create(this, "KroButton3", "info_cancel", QStringLiteral("閉じる"), {326, 510});
  connect(kwosys_max, &QAbstractButton::clicked, this, &TForm_INFO::kwosys_maxClick);
  connect(KroButton1, &QAbstractButton::clicked, this, &TForm_INFO::KroButton1Click);
  connect(KroButton2, &QAbstractButton::clicked, this, &TForm_INFO::KroButton2Click);
  // Nothing can be edited here, so KroButton3 has nothing to undo and shares KroButton2's handler.
  connect(KroButton3, &QAbstractButton::clicked, this, &TForm_INFO::KroButton2Click);
}

// Defined here because the header only forward-declares FFDecoder, and unique_ptr needs the
// complete type to delete it.
TForm_INFO::~TForm_INFO() = default;

// Builds the rows from parallel arrays: index i means the same row in the captions, box names,
// labels, boxes and RowTops. A change of the row order has to be made in all of them and in
// FormActivate's fill.
void TForm_INFO::FormCreate() {
  static const char16_t *const captions[13] = {
      u"名前 :",         u"デュレーション :", u"ビットレート :", u"ロケーション :",   u"ファイルサイズ :",
      u"作成した :",     u"エンコーダ :",     u"解像度 :",       u"フレームレート :", u"エンコーダ :",
      u"ビットレート :", u"サンプルレート :", u"チャネル :"};
  static const char *const boxNames[13] = {"Edit1", "Edit2", "Edit3",  "edit4",  "edit5",  "edit6", "edit7",
                                           "edit8", "edit9", "edit10", "edit11", "edit12", "edit13"};
  // Addresses of the member pointers, so the loop can store each new widget in its named member.
  QLabel **labels[13] = {&Label1, &Label2, &Label3,  &Label4,  &Label5,  &Label6, &Label7,
                         &Label8, &Label9, &Label10, &Label11, &Label12, &Label13};
  QLineEdit **boxes[13] = {&Edit1, &Edit2, &Edit3,  &edit4,  &edit5,  &edit6, &edit7,
                           &edit8, &edit9, &edit10, &edit11, &edit12, &edit13};

  const QFont labelFont = Fonts::font(QStringLiteral("MS UI Gothic"), 13);
  const QFont boxFont = Fonts::font(QStringLiteral("Arial"), 14);
  QPalette labelPalette;
  labelPalette.setColor(QPalette::WindowText, palette::text);
  const QString boxStyle = QStringLiteral("QLineEdit { background: %1; color: black; border: 1px solid %2;"
                                          " border-radius: 3px; padding: 0 4px; }")
                               .arg(palette::text.name(), palette::line.name());
  for (int i = 0; i < 13; ++i) {
    auto *label = new QLabel(QString::fromUtf16(captions[i]), this);
    label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    label->setFont(labelFont);
    label->setPalette(labelPalette);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(LabelLeft, RowTops[i], LabelWidth, RowHeight);
    // Presses on a label drag like the background around it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    *labels[i] = label;

    auto *box = new QLineEdit(this);
    box->setObjectName(QLatin1String(boxNames[i]));
    box->setReadOnly(true);
    box->setFont(boxFont);
    box->setStyleSheet(boxStyle);
    // Row 3 holds the folder: its box ends at x 394 and the button starts at 400.
    const int width = i == 3 ? BoxWidth - 32 : BoxWidth; // room for the folder button
    box->setGeometry(BoxLeft, RowTops[i], width, RowHeight);
    label->setBuddy(box);
    *boxes[i] = box;
  }

  setRoundedOutline(true);
  setDragBand(20);
  // Qt no longer clears the window before painting, so the paint code has to cover its whole area.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QString TForm_INFO::sourceFile() const {
  if (!m_file.isEmpty()) return m_file;
  if (Haldorin && Haldorin->TaskList) {
    if (const PDVDItem task = Haldorin->TaskList->selected()) return task->S_file;
  }
  return {};
}

int TForm_INFO::ShowFile(const QString &path) {
  // Must come before m_file is set: hiding runs hideEvent, which clears m_file and would lose the
  // new path.
  if (isVisible()) hide();
  m_file = path;
  centreOver(FramelessWindow::mainWindow());
  return showModal();
}

bool TForm_INFO::event(QEvent *e) {
  const bool handled = FramelessWindow::event(e);
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return handled;
}

// The fill is queued so that it runs after the show has finished, and it checks visibility because
// the window may be closed by then. A show that comes from the window system, such as restoring a
// minimized window, queues nothing.
void TForm_INFO::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  // Filled once shown even where the window manager does not make the window active; the
  // activations after that fill it again.
  if (!e->spontaneous())
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (isVisible()) FormActivate();
        },
        Qt::QueuedConnection);
}

void TForm_INFO::hideEvent(QHideEvent *e) {
  // Ends the hold of ShowFile's path; the next show follows the selected task unless a file is set
  // again.
  m_file.clear();
  FramelessWindow::hideEvent(e);
}

void TForm_INFO::FormActivate() {
  // processEvents below can deliver another activation or the queued first fill; without this
  // guard that call would use the same decoder in the middle of this one.
  if (m_filling) return;
  m_filling = true;
  // Lets the window paint before the probe blocks the interface thread.
  QCoreApplication::processEvents();
  SourceInfoTexts t;
  const bool ok = ReadSourceInfo(*m_decoder, sourceFile(), t);
  // Everything is read; the file is not held open while the window shows.
  m_decoder->CloseFile();
  m_filling = false;
  // Also reached when there is no file at all, since ReadSourceInfo refuses an empty path.
  if (!ok) {
    close();
    return;
  }
  Edit1->setText(t.name);
  Edit2->setText(t.duration);
  Edit3->setText(t.bitrate);
  edit4->setText(t.folder);
  edit5->setText(t.size);
  edit6->setText(t.created);
  edit7->setText(t.videoCodec);
  edit8->setText(t.frameSize);
  edit9->setText(t.frameRate);
  edit10->setText(t.audioCodec);
  edit11->setText(t.audioBitrate);
  edit12->setText(t.sampleRate);
  edit13->setText(t.channels);
  // setText leaves the cursor at the end, which would scroll a long name or folder out of view at
  // its start.
  for (QLineEdit *box :
       {Edit1, Edit2, Edit3, edit4, edit5, edit6, edit7, edit8, edit9, edit10, edit11, edit12, edit13})
    box->setCursorPosition(0);
}

void TForm_INFO::kwosys_maxClick() { close(); }

void TForm_INFO::KroButton2Click() { close(); }

// Takes the folder from the box, so it opens what is shown even if the selection has changed
// since.
void TForm_INFO::KroButton1Click() { Shell::openFolder(edit4->text()); }
