/*
 * Takes a page address through analysis to a download task. KroButton1Click runs the downloader
 * two or three times, for titles, a thumbnail if there is one, and the format table; each run goes
 * through runDownloader, which fills Memo2 and waits in a nested event loop. The results stay in
 * the dialog's fields until KroButton2Click turns the chosen format into a task and hands it to
 * the main window's download threads. Since events are handled during an analysis, the dialog can
 * be closed midway, and the code after each run has to check for that.
 */
#include "ui/download/DownloadDialog.h"

#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/SkinComboBox.h"
#include "core/DownloadThread.h"
#include "core/DownloadedFiles.h"
#include "core/ProgramState.h"
#include "platform/Art.h"
#include "platform/ConsoleRunner.h"
#include "platform/Fonts.h"
#include "platform/IniFile.h"
#include "platform/Palette.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/OutputSettingsDialog.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <cmath>

TForm_download *Form_download = nullptr;

using namespace DownloadFormats;

namespace {
// FormCreate and KroButton4Click read the folder under this section and key, and KroButton3Click
// also writes it, so all three must use the same pair.
const QString SetupSection = QStringLiteral("Setup");
const QString FolderKey = QStringLiteral("DownFilePath");

// Used both to draw the format list and to measure it in ComboBox1DropDown; with two different
// fonts the computed width would not fit the text.
QFont listFont() {
  QFont f = Fonts::font(QStringLiteral("Courier"), 13);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  return f;
}

} // namespace

QString TForm_download::exampleAddress() {
  return QStringLiteral("https://video.example.com/watch?v=0123456789");
}

TForm_download::TForm_download(ProgramState &state, QWidget *parent)
    : FramelessWindow(parent, true), m_state(state) {
  setObjectName(QStringLiteral("Form_download"));
  setWindowTitle(QStringLiteral("Download"));
  setBackground(Art::image(QStringLiteral("download_back")));
  setFixedSize(600, 470);
  Image1 = Art::image(QStringLiteral("download_bar_back"));
  Image2 = Art::image(QStringLiteral("download_bar_fill"));
  Image_video = Art::image(QStringLiteral("download_stock"));
  Memo2 = new ConsoleMemo(this);

  const QFont labelFont = Fonts::font(QStringLiteral("MS UI Gothic"), 13);
  QPalette labelPalette;
  labelPalette.setColor(QPalette::WindowText, palette::text);
  auto label = [&](const char *name, QPoint at) {
    auto *l = new QLabel(this);
    l->setObjectName(QLatin1String(name));
    l->setFont(labelFont);
    l->setPalette(labelPalette);
    l->move(at);
    // Clicks on a label go through to the dialog beneath it.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
  };
  Label1 = label("Label1", {33, 61});
  Label2 = label("Label2", {33, 106});
  Label3 = label("Label3", {33, 151});

  const QString editStyle =
      QStringLiteral("QLineEdit { background: %1; border: none; padding: 0 2px; }").arg(palette::text.name());
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(132, 58, 335, 17);
  Edit1->setStyleSheet(editStyle);
  Edit1->installEventFilter(this);
  Edit3 = new QLineEdit(this);
  Edit3->setObjectName(QStringLiteral("Edit3"));
  Edit3->setGeometry(133, 151, 316, 16);
  Edit3->setReadOnly(true);
  Edit3->setStyleSheet(editStyle);
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setGeometry(-200, -200, 20, 20);

  // The progress bar and the format list share one place. ComboBox1 is created later and so lies
  // on top: hiding it uncovers the bar, showing it covers the bar again.
  PaintBox1 = new TMYPaintBox(this);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  PaintBox1->setGeometry(127, 102, 345, 21);
  PaintBox1->onPaint = [this](QPainter &p) { PaintBox1Paint(p); };
  ComboBox1 = new SkinComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(127, 102, 346, 21);
  ComboBox1->setFont(listFont());
  ComboBox1->view()->setFont(listFont());

  KroButton1 = TKroButton::create(this, "KroButton1", "download_analyze", QStringLiteral("分析"), {488, 54});
  KroButton2 =
      TKroButton::create(this, "KroButton2", "download_start", QStringLiteral("ダウンロード"), {488, 101});
  KroButton3 =
      TKroButton::create(this, "KroButton3", "download_folder", QStringLiteral("フォルダの選択"), {451, 150});
  KroButton4 =
      TKroButton::create(this, "KroButton4", "download_open", QStringLiteral("フォルダを開く"), {488, 147});
  kwosys_max = TKroButton::create(this, "kwosys_max", "btn_close", QStringLiteral("閉じる"), {570, 1});
  connect(KroButton1, &QAbstractButton::clicked, this, &TForm_download::KroButton1Click);
  connect(KroButton2, &QAbstractButton::clicked, this, &TForm_download::KroButton2Click);
  connect(KroButton3, &QAbstractButton::clicked, this, &TForm_download::KroButton3Click);
  connect(KroButton4, &QAbstractButton::clicked, this, &TForm_download::KroButton4Click);
  connect(kwosys_max, &QAbstractButton::clicked, this, &TForm_download::kwosys_maxClick);
  connect(ComboBox1, &QComboBox::activated, this, &TForm_download::ComboBox1Select);
  FormCreate();
}

TForm_download::~TForm_download() {
  // The runner writes the flags and the memo until its program has ended.
  if (AnalyzeBusy.load()) {
    AnalyzeStop = true;
    QElapsedTimer waited;
    waited.start();
    while (AnalyzeBusy.load() && waited.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

// Sets the starting state of the controls, so the constructor calls it last, when all of them
// exist.
void TForm_download::FormCreate() {
  Label1->setText(QStringLiteral("URLの追加:"));
  Label2->setText(QStringLiteral("ビデオ画質:"));
  Label3->setText(QStringLiteral("..に保存します"));
  for (QLabel *l : {Label1, Label2, Label3})
    l->adjustSize();
  setRoundedOutline(true);
  setDragBand(20);
  Edit2->setFocus();
  ComboBox1->clear();
  KroButton2->setEnabled(false);
  // The colour carries meaning: KroButton1Click ignores the example address only while the text is
  // not black.
  QPalette grey = Edit1->palette();
  grey.setColor(QPalette::Text, QColor(0x6d, 0x6d, 0x6d));
  Edit1->setPalette(grey);
  Edit1->setText(exampleAddress());
  ComboBox1->hide();
  Label2->hide();
  VideoFormatList.clear();
  TitleLines.clear();
  VideoTitle.clear();
  Edit3->setText(
      IniFile(m_state.settingsFile())
          .readString(SetupSection, FolderKey, m_state.DataFolder + QStringLiteral("Download_Video/")));
}

void TForm_download::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  m_dropAnalysis = false;
  // The example stays unselected: the focus starts outside the visible area.
  Edit2->setFocus();
}

void TForm_download::hideEvent(QHideEvent *e) {
  // Closing during an analysis ends the downloader; the analysis is dropped
  // without a message.
  if (analysing()) {
    // Two flags are needed. AnalyzeStop ends the current run but is cleared when the next one
    // starts; m_dropAnalysis outlasts that, so closing between two runs is still noticed when the
    // next run returns.
    m_dropAnalysis = true;
    AnalyzeStop = true;
  }
  FramelessWindow::hideEvent(e);
}

// Watches Edit1's clicks and loss of focus without swallowing them: both events still go on to the
// base class.
bool TForm_download::eventFilter(QObject *watched, QEvent *event) {
  if (watched == Edit1) {
    if (event->type() == QEvent::MouseButtonPress) {
      // After the edit's own handling, which would place the cursor.
      QTimer::singleShot(0, this, &TForm_download::Edit1MouseDown);
    } else if (event->type() == QEvent::FocusOut) {
      Edit1Exit();
    }
  }
  return FramelessWindow::eventFilter(watched, event);
}

void TForm_download::kwosys_maxClick() { close(); }

// Black marks the text as the user's own, and selecting it all lets the next key typed replace the
// example.
void TForm_download::Edit1MouseDown() {
  QPalette black = Edit1->palette();
  black.setColor(QPalette::Text, Qt::black);
  Edit1->setPalette(black);
  Edit1->selectAll();
}

// Only an emptied box gets the grey example back; anything else in it is left alone.
void TForm_download::Edit1Exit() {
  if (!Edit1->text().isEmpty()) return;
  QPalette grey = Edit1->palette();
  grey.setColor(QPalette::Text, QColor(0x6d, 0x6d, 0x6d));
  Edit1->setPalette(grey);
  Edit1->setText(exampleAddress());
}

// Called once the items are in the list. The popup gets the widest item plus 20 pixels, but is
// never narrower than the box: an item of 400 gives 420, while one of 200 gives 220, which is
// raised to the box's 346.
void TForm_download::ComboBox1DropDown() {
  const QFontMetrics fm(listFont());
  int widest = 0;
  for (int i = 0; i < ComboBox1->count(); ++i)
    widest = std::max(widest, fm.horizontalAdvance(ComboBox1->itemText(i)));
  ComboBox1->view()->setMinimumWidth(std::max(widest + 20, ComboBox1->width()));
}

void TForm_download::ComboBox1Select(int index) { ComboBox1->setToolTip(ComboBox1->itemText(index)); }

void TForm_download::PaintBox1Paint(QPainter &p) {
  // The bar is composed on a copy, so the trough image stays unpainted for the next call; without
  // that image a plain bar of the same size stands in.
  QImage work = Image1.isNull() ? QImage(346, 21, QImage::Format_RGB32) : Image1.copy();
  if (Image1.isNull()) work.fill(palette::ink);
  QPainter w(&work);
  // Halves go to the even neighbour: at 100 the fill ends at x = 345.
  const int right = int(std::nearbyint(AnalyzeProgress * 3.45));
  // The first column of the fill image is stretched to the needed width. At 60 percent, right is
  // 207 and the fill is 206 pixels wide, from x = 1 to 206; at 0 nothing is drawn.
  if (right > 1 && !Image2.isNull())
    w.drawImage(QRect(1, 1, right - 1, 18), Image2, QRect(0, 0, 1, std::min(18, Image2.height())));
  w.setFont(Fonts::font(QStringLiteral("Arial"), 14));
  w.setPen(palette::text);
  w.drawText(QRect(2, 2, 341, 18), Qt::AlignHCenter | Qt::AlignTop, AnalyzeCaption);
  w.end();
  p.drawImage(0, 0, work);
}

// Repaints at once instead of waiting for the event loop, then handles pending events. The dialog
// may therefore have been closed by the time this returns.
void TForm_download::setProgress(int percent, const QString &caption) {
  AnalyzeProgress = percent;
  AnalyzeCaption = caption;
  PaintBox1->repaint();
  QCoreApplication::processEvents();
}

// Switching off does not enable KroButton2 again: only an analysis that found formats does that,
// as its last step.
void TForm_download::setAnalysing(bool on) {
  m_analysing = on;
  KroButton1->setEnabled(!on);
  Edit1->setEnabled(!on);
  if (on) KroButton2->setEnabled(false);
}

bool TForm_download::runDownloader(const QStringList &arguments) {
  // Both flags are set before the start, because the runner works on them from then on. Setting
  // AnalyzeBusy afterwards could hide the end of a very short run and leave the loop waiting.
  AnalyzeStop = false;
  AnalyzeBusy = true;
  Memo2->clear();
  ConsoleCommand command;
  command.program = DownloaderProgram(ProgramFolder::path());
  command.arguments = arguments;
  dos_command::start(command, &AnalyzeBusy, &AnalyzeStop, Memo2);
  QElapsedTimer started;
  started.start();
  QEventLoop wait;
  QTimer poll;
  poll.setInterval(15);
  // The loop ends on Memo2's signal or when this poll sees AnalyzeBusy cleared. Passing the time
  // limit only requests a stop; the wait goes on until the run has ended.
  connect(&poll, &QTimer::timeout, &wait, [&] {
    if (started.elapsed() > m_runLimitMs) AnalyzeStop = true;
    if (!AnalyzeBusy.load()) wait.quit();
  });
  connect(Memo2, &ConsoleMemo::ended, &wait, &QEventLoop::quit);
  poll.start();
  if (AnalyzeBusy.load()) wait.exec();
  // Tells about the dialog, not about the run: a run ended by the time limit also returns true,
  // and the caller judges it by its output.
  return !m_dropAnalysis;
}

// An empty message means a silent end, as after closing the dialog. The controls are released
// last, because setProgress handles events and a click must not start a new analysis before the
// reset is done.
void TForm_download::analysisFailed(const QString &message) {
  KroButton2->setEnabled(false);
  if (!message.isEmpty()) Prompt::tips(0, message);
  setProgress(0, QString());
  setAnalysing(false);
}

void TForm_download::loadThumbnail(const QString &file) {
  // Fitted into the 130 x 100 view, keeping its shape, centred.
  QImage picture(file);
  // An unreadable picture leaves ThumbnailLoaded false, and the task then gets the stock image.
  if (picture.isNull()) return;
  QImage view(130, 100, QImage::Format_RGB32);
  view.fill(Qt::black);
  // A 1280 x 720 picture becomes 130 x 73 and is drawn at x = 0, y = 13, with black above and
  // below.
  const QImage fitted = picture.scaled(view.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter p(&view);
  p.drawImage((view.width() - fitted.width()) / 2, (view.height() - fitted.height()) / 2, fitted);
  p.end();
  ImageEn1 = view;
  ThumbnailLoaded = true;
}

void TForm_download::KroButton1Click() {
  // The nested event loops can bring control back here while an earlier call is still waiting.
  if (analysing()) return;
  QString address = Edit1->text().trimmed();
  // The grey example is no address of the user's.
  if (Edit1->palette().color(QPalette::Text) != Qt::black && address == exampleAddress()) address.clear();
  if (address.isEmpty()) return;
  if (!IsAcceptedPageAddress(address)) {
    Prompt::tips(0, QStringLiteral("URLが正しくありません。http:// または "
                                   "https:// で始まる動画ページのアドレスを"
                                   "入力してください。"));
    return;
  }
  m_dropAnalysis = false;
  ComboBox1->clear();
  ComboBox1->hide();
  Label2->hide();
  setAnalysing(true);
  // From here on this local name hides the analysing() method.
  const QString analysing = QString::fromUtf16(AnalyzingCaption);
  setProgress(0, analysing);

  // Run 1: the title and the thumbnail's address.
  if (!runDownloader(TitleRunArguments(address))) return analysisFailed({});
  // Memo2 has to be read before the next run, which clears it.
  const TitleRun titles = ReadTitleRun(Memo2->lines());
  if (titles.error) return analysisFailed(QString::fromUtf16(NetworkErrorText));
  VideoTitle = titles.videoTitle;
  TitleLines = titles.titleLines;
  setProgress(30, analysing);
  // Forget the previous page's picture, or a page without a thumbnail would show it.
  ThumbnailLoaded = false;
  ImageEn1 = QImage();

  // Run 2: the thumbnail, written into the data folder and read back.
  if (!titles.thumbnailExt.isEmpty()) {
    const QString file = m_state.DataFolder + QStringLiteral("VideoTemp") + titles.thumbnailExt;
    // With any old file gone, a file found after the run was written by that run. The result is
    // checked only after the second removal, so a dropped analysis leaves no file behind. A
    // missing picture does not fail the analysis.
    QFile::remove(file);
    const bool kept = runDownloader(ThumbnailRunArguments(file, address));
    if (QFileInfo::exists(file)) loadThumbnail(file);
    QFile::remove(file);
    if (!kept) return analysisFailed({});
    setProgress(60, analysing);
  }

  // Run 3: the format table.
  if (!runDownloader(FormatRunArguments(address))) return analysisFailed({});
  VideoFormatList = ParseFormatTable(Memo2->lines());
  SortFormats(VideoFormatList);
  setProgress(100, analysing);
  if (VideoFormatList.empty()) return analysisFailed(QString::fromUtf16(NetworkErrorText));

  // KroButton2Click uses the box's index to choose from VideoFormatList, so the list must be
  // sorted before this and keep its order afterwards.
  ComboBox1->addItems(FormatItems(VideoFormatList));
  ComboBox1->setCurrentIndex(0);
  // Setting the index in code does not emit activated, so ComboBox1Select is not called and the
  // tooltip is set here.
  ComboBox1->setToolTip(ComboBox1->itemText(0));
  ComboBox1DropDown();
  // Edit1 can be changed after the analysis; the download uses this address, which matches the
  // listed formats.
  m_analysedAddress = address;
  ComboBox1->show();
  Label2->show();
  setAnalysing(false);
  KroButton2->setEnabled(true);
}

QString TForm_download::downloadFolder() const {
  return DownloadedFiles::downloadFolder(Edit3->text(), m_state.DataFolder);
}

// A stored folder takes precedence over the default, which falls back to the program folder when
// the data folder's one cannot be created. Cancelling changes nothing.
void TForm_download::KroButton3Click() {
  QString fallback = m_state.DataFolder + QStringLiteral("Download_Video/");
  if (!QDir().mkpath(fallback)) fallback = ProgramFolder::path() + QStringLiteral("Download_Video/");
  IniFile ini(m_state.settingsFile());
  const QString current = ini.readString(SetupSection, FolderKey, fallback);
  const QString chosen = Prompt::selectFolder(QStringLiteral("パスを選択してください:"), current);
  QCoreApplication::processEvents();
  if (chosen.isEmpty()) return;
  Edit3->setText(chosen);
  ini.writeString(SetupSection, FolderKey, Edit3->text());
}

// Opens the stored folder; the one worked out here is created first and serves only when the
// setting is missing.
void TForm_download::KroButton4Click() {
  QString folder = downloadFolder();
  if (!QDir().mkpath(folder)) folder = ProgramFolder::path() + QStringLiteral("Download_Video/");
  Shell::openFolder(IniFile(m_state.settingsFile()).readString(SetupSection, FolderKey, folder));
}

void TForm_download::KroButton2Click() {
  THaldorin *main = Haldorin;
  DownloadThreads *downloads = main ? main->downloads() : nullptr;
  if (!main || !downloads || !main->TaskList || VideoFormatList.empty()) return;
  if (downloads->activeCount() >= 100) {
    Prompt::tips(0, QStringLiteral("最大タスクに達しました。後でタスクを追加してください。"));
    return;
  }
  const QString folder = downloadFolder();
  if (!QDir().mkpath(folder)) {
    Prompt::tips(0,
                 QStringLiteral("おっと！ダウンロードフォルダを作成できません。!\r\rSolutions:\r"
                                "1. 現在のアカウントが管理者アカウントではなく、管理者としてログインして、 \r"
                                "    もう一度お試しください。\r2. ディスクスペースを確認してください。"));
    return;
  }
  const QString page = m_analysedAddress;
  const FormatChoice choice = ChooseFormat(VideoFormatList, ComboBox1->currentIndex());
  // The same format of the same page is not fetched twice at once.
  for (const PDVDItem &task : *main->TaskList) {
    if (task->isDown && task->isDownloadWork && task->SourcePage == page && task->URL == choice.key()) {
      Prompt::tips(0, QStringLiteral("ダウンロードタスクが完了＆進行中で、別の解像度を選択してください。"
                                     "或は、新しいダウンロードリンクを入力してください。"));
      return;
    }
  }

  auto item = std::make_shared<TDVDItem>();
  item->outname = VideoTitle;
  item->isDown = true;
  item->_converter = QStringLiteral("0");
  // Ten is the neutral position and is stored as -1, not 100; it also applies when there is no
  // settings dialog. Other positions are multiplied by ten, so 7 gives 70 and 0 stays 0.
  const int volume = Form_Set && Form_Set->TrackBar1 ? Form_Set->TrackBar1->value() : 10;
  item->Audio_Volume = volume == 10 ? -1 : volume * 10;
  item->URL = choice.key();
  item->SourcePage = page;
  item->S_EXT = choice.ext;
  item->Size_s = QStringLiteral("0");
  item->ico = ThumbnailLoaded && !ImageEn1.isNull() ? ImageEn1 : Image_video.scaled(130, 100);
  item->Down_tip = QStringLiteral("ダウンロードが完了すると、自動的にリストタスクに追加されます。");

  if (main->LOGO_IMAGE) main->LOGO_IMAGE->hide();
  main->TaskList->SelectedTaskIndex = main->TaskList->count() - 1;
  const bool severalVideos = TitleLines.size() >= 2;
  if (severalVideos) main->Timer_downloadTag = 1;
  downloads->start(item, folder + OutputTemplate(VideoTitle, int(TitleLines.size())), page,
                   ProgramFolder::path(), choice.code, choice.ext, choice.audioCode, choice.videoOnly);
  close();
}
