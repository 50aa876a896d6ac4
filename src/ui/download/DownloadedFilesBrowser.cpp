/*
 * Lists the media files of the download folder as scrollable picture rows and runs commands on
 * them. Showing or activating the window starts a scan: a worker thread probes the files and posts
 * its outcomes to the GUI thread, where they are appended to DownloadFileList. Painting and
 * pointer handling both start from the scroll position, so a click lands on the row that was drawn
 * there. A press sets DownloadFileIndex, and the menu commands act on that selection.
 * FolderScanned and m_scanThread together keep a second scan from starting, and m_scanCancel ends
 * a running one early.
 */
#include "ui/download/DownloadedFilesBrowser.h"

#include "controls/BusyBox.h"
#include "controls/OnDemandForm.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/SkinScrollBar.h"
#include "core/ConversionRun.h"
#include "core/DownloadRecords.h"
#include "core/EditorPlayback.h"
#include "media/FFDecoder.h"
#include "media/FFPlayer.h"
#include "pixels/PixelBuffer.h"
#include "pixels/PixelEffects.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/MainWindowRun.h"
#include "ui/preview/PreviewWindow.h"
#include "ui/sourceinfo/SourceInfoWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <exception>

using namespace DownloadedFiles;

TForm_downloadfile *Form_downloadfile = nullptr;

namespace {

constexpr int FormWidth = 900, FormHeight = 600;
const QColor RowText(50, 50, 50);

// The play mark of the task rows brought to the thumbnail's size.
std::unique_ptr<TFastBMP> thumbSized(const char *name) {
  const QImage picture = Art::image(QString::fromLatin1(name));
  // Without the picture there is no mark to blend; PaintBox1Paint tests both pointers and then
  // draws the rows without it.
  if (picture.isNull()) return nullptr;
  return std::make_unique<TFastBMP>(
      picture.scaled(ThumbWidth, ThumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// A text cut with an ellipsis to the box, drawn at the box's top left.
void drawCut(QPainter &p, const QRect &box, const QString &text) {
  p.drawText(box, Qt::AlignLeft | Qt::AlignTop,
             p.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
}

} // namespace

TForm_downloadfile::TForm_downloadfile(THaldorin &main, QWidget *parent)
    : FramelessWindow(parent, true), m_main(main) {
  setObjectName(QStringLiteral("Form_downloadfile"));
  setWindowTitle(QStringLiteral("Download File"));
  setBackground(Art::image(QStringLiteral("dlfile_back")));
  resize(FormWidth, FormHeight);
  setRoundedOutline(true);
  setDragBand(20);
  // setTexts writes to the paint box and the menu actions made here, so this call has to come
  // first.
  createControls();
  setTexts();
  // The cards are converted once to the pixel format of the paint frame; painting then works on
  // copies of them.
  list_1 = Art::image(QStringLiteral("dlfile_row")).convertToFormat(QImage::Format_RGB32);
  list_2 = Art::image(QStringLiteral("dlfile_row_selected")).convertToFormat(QImage::Format_RGB32);
  m_play = thumbSized("play_image");
  m_playMask = thumbSized("play_mask_image");
}

// The worker's function captures this, so the thread must have ended before the members go. The
// flag is tested between files, so the wait can last as long as the probe in progress. A queued
// scanDone no longer reaches a destroyed object, which is why the wait window and the cursor are
// put back here as well.
TForm_downloadfile::~TForm_downloadfile() {
  if (m_scanCancel) m_scanCancel->store(true);
  if (m_scanThread) {
    m_scanThread->wait();
    delete m_scanThread;
    m_scanThread = nullptr;
    if (Form_wait) Form_wait->close();
    QApplication::restoreOverrideCursor();
  }
  // The preview must not keep walking rows that are gone.
  ProgramState &state = m_main.state();
  // Preview1Click hands out the address of DownloadFileList, a member of this window, so the
  // pointer is taken back only if it still points here.
  if (state.PreviewList == &DownloadFileList) {
    state.PreviewList = nullptr;
    state.PreviewIndex = -1;
  }
}

void TForm_downloadfile::createControls() {
  PaintBox1 = new TMYPaintBox(this);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  PaintBox1->setGeometry(2, 27, BoxWidth, BoxHeight);
  PaintBox1->onPaint = [this](QPainter &p) { PaintBox1Paint(p); };
  PaintBox1->onMouseMove = [this](Qt::KeyboardModifiers, int x, int y) { PaintBox1MouseMove(x, y); };
  PaintBox1->onMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    PaintBox1MouseDown(b, x, y);
  };
  PaintBox1->onMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    PaintBox1MouseUp(b, x, y);
  };
  PaintBox1->onDblClick = [this] { PaintBox1DblClick(); };

  KroScrollBar1 = new TKroScrollBar(this);
  KroScrollBar1->setObjectName(QStringLiteral("KroScrollBar1"));
  KroScrollBar1->setPicture_Button1(Art::image(QStringLiteral("scroll_up")));
  KroScrollBar1->setPicture_Button2(Art::image(QStringLiteral("scroll_down")));
  KroScrollBar1->setPicture_Space(Art::image(QStringLiteral("scroll_space")));
  KroScrollBar1->setPicture_Bar(Art::image(QStringLiteral("scroll_bar")));
  // ShowHeight + 1 is also the height given to the whole bar below, so this is what remains
  // between its ends after twice BH1().
  KroScrollBar1->setBSPACH(ShowHeight + 1 - 2 * KroScrollBar1->BH1());
  KroScrollBar1->setGeometry(878, 26, KroScrollBar1->width(), ShowHeight + 1);
  KroScrollBar1->setAccessibleName(QStringLiteral("Downloaded files"));
  KroScrollBar1->setMaxHeight(ShowHeight);
  KroScrollBar1->setShowHeight(ShowHeight);
  KroScrollBar1->hide();
  // The new position is not passed on: the next paint reads Position() itself.
  KroScrollBar1->OnChanged = [this](QObject *, int &) { PaintBox1->update(); };

  kwosys_max = TKroButton::create(this, "kwosys_max", "dlfile_close", QStringLiteral("Close"), {870, 1});
  connect(kwosys_max, &TKroButton::clicked, this, &TForm_downloadfile::kwosys_maxClick);

  ANi_Timer = new QTimer(this);
  ANi_Timer->setObjectName(QStringLiteral("ANi_Timer"));
  ANi_Timer->setInterval(50);
  connect(ANi_Timer, &QTimer::timeout, this, &TForm_downloadfile::ANi_TimerTimer);

  PopupMenu_list = new QMenu(this);
  PopupMenu_list->setObjectName(QStringLiteral("PopupMenu_list"));
  // The actions start without text and get it in setTexts; the object name is the fixed handle
  // that does not depend on the wording.
  auto item = [this](const char *name, void (TForm_downloadfile::*handler)()) {
    QAction *a = PopupMenu_list->addAction(QString());
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  Preview1 = item("Preview1", &TForm_downloadfile::Preview1Click);
  PopupMenu_list->addSeparator();
  Remove1 = item("Remove1", &TForm_downloadfile::Remove1Click);
  PopupMenu_list->addSeparator();
  OpenFildLocation1 = item("OpenFildLocation1", &TForm_downloadfile::OpenFildLocation1Click);
  SourceFileInformation1 = item("SourceFileInformation1", &TForm_downloadfile::SourceFileInformation1Click);
  PopupMenu_list->addSeparator();
  CopyURL1 = item("CopyURL1", &TForm_downloadfile::CopyURL1Click);
  GotoSourcePage1 = item("GotoSourcePage1", &TForm_downloadfile::GotoSourcePage1Click);
  PopupMenu_list->addSeparator();
  Clear1 = item("Clear1", &TForm_downloadfile::Clear1Click);
}

void TForm_downloadfile::setTexts() {
  PaintBox1->setToolTip(QStringLiteral("変換 ..."));
  Preview1->setText(QStringLiteral("プレビュー"));
  Remove1->setText(QStringLiteral("削除"));
  OpenFildLocation1->setText(QStringLiteral("ファイル保存先を開く"));
  SourceFileInformation1->setText(QStringLiteral("ソースファイル情報"));
  CopyURL1->setText(QStringLiteral("URLの追加"));
  GotoSourcePage1->setText(QStringLiteral("ソースページへ"));
  Clear1->setText(QStringLiteral("クリア"));
}

QString TForm_downloadfile::deleteQuestion() { return QStringLiteral("アイテムを削除しますか?"); }
QString TForm_downloadfile::clearQuestion() {
  return QStringLiteral("すべてのアイテムを削除してもよろしいですか?");
}
QString TForm_downloadfile::addedText() { return QStringLiteral("変換リストにタスクを成功に追加しました。"); }
QString TForm_downloadfile::duplicateText() {
  return QStringLiteral("このビデオはもうリストの中で、重複したコンテンツを追加しないでください。");
}
QString TForm_downloadfile::inUseText() {
  return QStringLiteral("このファイルは変換中、ダウンロード中または再生中のため、削除できません。");
}

QString TForm_downloadfile::DurationToStr(int64_t microseconds) {
  return EditorPlayback::DurationToHMS(microseconds);
}

// ---- showing, closing and the folder scan ----

void TForm_downloadfile::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  // Showing a window usually activates it too, so FormActivate can be called twice for one
  // showing; FolderScanned turns the second call into a no-op.
  FormActivate();
}

void TForm_downloadfile::changeEvent(QEvent *e) {
  FramelessWindow::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TForm_downloadfile::closeEvent(QCloseEvent *e) {
  // Clearing the flag makes the next showing scan the folder again; rows already listed are kept
  // and not probed twice.
  FolderScanned = false;
  FramelessWindow::closeEvent(e);
}

void TForm_downloadfile::hideEvent(QHideEvent *e) {
  FolderScanned = false;
  // A scan still running is given up; its rows so far stay.
  if (m_scanCancel) m_scanCancel->store(true);
  // The alpha stays where the fade stopped; the next pointer move starts the timer again if there
  // is still some way to go.
  ANi_Timer->stop();
  FramelessWindow::hideEvent(e);
}

void TForm_downloadfile::kwosys_maxClick() {
  FolderScanned = false;
  close();
}

void TForm_downloadfile::FormActivate() {
  // A given-up scan may still hold its thread when the window is shown again. This call then does
  // nothing, and scanDone calls FormActivate once the thread has ended.
  if (FolderScanned || scanning()) return;
  // Set before startScan, because the wait window shown there can move the activation away and
  // back while m_scanThread is still null.
  FolderScanned = true;
  startScan();
}

void TForm_downloadfile::startScan() {
  DownloadFolder =
      downloadFolder(downloadDialogFolder ? downloadDialogFolder() : QString(), m_main.state().DataFolder);
  m_failed.clear();
  // A copy of the listed paths goes to the worker, so it does not read DownloadFileList while the
  // GUI thread changes it.
  QSet<QString> known;
  for (const PDVDItem &row : DownloadFileList)
    known.insert(row->S_file);
  if (onDemand(Form_wait)) Form_wait->show();
  // Override cursors are stacked, so this one needs exactly one restore: in scanDone, or in the
  // destructor if the window goes first.
  QApplication::setOverrideCursor(Qt::WaitCursor);

  // Every scan gets a flag of its own. The worker and its posted calls share ownership, so the
  // flag outlives the reset in scanDone, and a late call from a cancelled scan still sees its own
  // flag set.
  m_scanCancel = std::make_shared<std::atomic<bool>>(false);
  auto cancel = m_scanCancel;
  const QString folder = DownloadFolder;
  m_scanThread = QThread::create([this, folder, known, cancel] {
    media::FFDecoder decoder;
    for (const QString &path : scanEntries(folder)) {
      if (cancel->load()) return;
      if (known.contains(path)) continue;
      RowOutcome outcome;
      // An exception must not leave the thread function. It becomes the reason text of this file's
      // outcome, and the loop goes on with the next file.
      try {
        outcome = probeRow(decoder, path);
      } catch (const std::exception &e) {
        outcome.reason = QString::fromUtf8(e.what());
      } catch (...) {
        outcome.reason = QStringLiteral("unexpected failure");
      }
      // Rows and widgets belong to the GUI thread, so the outcome is copied into a queued call.
      // The flag is tested again there, since the scan may be cancelled while the call still waits
      // in the event queue.
      QMetaObject::invokeMethod(
          this,
          [this, path, outcome, cancel] {
            if (!cancel->load()) rowProbed(path, outcome);
          },
          Qt::QueuedConnection);
    }
  });
  // Connected before the start so that even an empty folder's quick finish is seen. Being queued
  // behind the outcomes posted earlier by the worker, scanDone runs after the last rowProbed.
  connect(m_scanThread, &QThread::finished, this, &TForm_downloadfile::scanDone, Qt::QueuedConnection);
  m_scanThread->start();
}

// Runs on the GUI thread. Failures are collected by bare file name and reported together in
// scanDone, so that a folder with several bad files gives one message.
void TForm_downloadfile::rowProbed(const QString &path, const RowOutcome &outcome) {
  if (!outcome.ok) {
    m_failed << QFileInfo(path).fileName();
    return;
  }
  // The worker's set of known paths dates from the start of the scan, so the list itself is
  // checked once more before appending.
  for (const PDVDItem &row : DownloadFileList)
    if (row->S_file == path) return;
  DownloadFileList.append(outcome.row);
  PaintBox1->update();
}

void TForm_downloadfile::scanDone() {
  // Read before the reset below, which drops this window's hold on the flag.
  const bool cancelled = m_scanCancel && m_scanCancel->load();
  if (m_scanThread) {
    // The finished signal is sent while the thread is still winding down, and deleting a running
    // QThread is fatal, hence the wait. Clearing the pointer makes scanning() false, without which
    // the FormActivate call below would return at once.
    m_scanThread->wait();
    delete m_scanThread;
    m_scanThread = nullptr;
  }
  m_scanCancel.reset();
  if (Form_wait) Form_wait->close();
  QApplication::restoreOverrideCursor();
  // A cancelled scan ends without a failure message, a new selection or scanFinished.
  if (cancelled) {
    // Shown again while the given-up scan ended: this showing scans afresh.
    if (isVisible()) FormActivate();
    return;
  }
  if (!m_failed.isEmpty()) Prompt::tips(0, failureMessage(m_failed));
  m_failed.clear();
  if (!DownloadFileList.isEmpty()) {
    // A completed scan selects the last row, even if it added none: with five rows the index
    // becomes 4.
    DownloadFileIndex = DownloadFileList.count() - 1;
    PaintBox1->update();
  }
  emit scanFinished();
}

// ---- drawing ----

void TForm_downloadfile::updateScrollExtents() {
  // Called from each paint, so the bar follows rows added by the scan or deleted by a command
  // without those places having to touch it.
  const int rows = DownloadFileList.count();
  KroScrollBar1->setMaxHeight(maxHeight(rows));
  KroScrollBar1->setShowHeight(ShowHeight);
  KroScrollBar1->setVisible(KroScrollBar1->MaxHeight() > KroScrollBar1->ShowHeight());
}

void TForm_downloadfile::PaintBox1Paint(QPainter &p) {
  // The rows are composed in an off-screen frame in two passes, first the cards and then the play
  // marks, because the marks are blended by FXMaskDraw on a TFastBMP and not by QPainter. The
  // inner block ends the frame's painter before the frame is passed on.
  updateScrollExtents();
  QImage frame(BoxWidth, BoxHeight, QImage::Format_RGB32);
  struct Placed {
    int y;
    int row;
  };
  std::vector<Placed> placed;
  {
    QPainter fp(&frame);
    // Takes the window background from the paint box's own corner so that the picture runs on
    // behind the rows; it is scaled where the two rectangles differ in size.
    fp.drawImage(QRect(0, 0, BoxWidth, BoxHeight), background(),
                 QRect(PaintBox1->x(), PaintBox1->y(), BoxWidth + 4, ShowHeight));
    const QFont font = Fonts::font(QStringLiteral("Arial"), 14);
    const int position = KroScrollBar1->Position();
    // The quotient is the first row in view and the remainder is how far it is pushed up. A
    // position 10 pixels past one whole row gives first = 1 and y = FirstRowTop - 10, so that row
    // is partly cut at the top.
    const int first = position / RowHeight;
    int y = FirstRowTop - position % RowHeight;
    for (int r = first; r < first + VisibleRows && r < DownloadFileList.count(); ++r, y += RowHeight) {
      const PDVDItem row = DownloadFileList.at(r);
      // The text and thumbnail are painted into the card, so a copy is used; otherwise they would
      // remain on the shared card for the next row.
      QImage card = r == DownloadFileIndex ? list_2.copy() : list_1.copy();
      QPainter rp(&card);
      rp.setFont(font);
      rp.setPen(RowText);
      // Built from two corner points, both inclusive: 481 wide and 15 high. The boxes below give
      // left, top, width and height instead, so their 600 is a width and not a right edge.
      drawCut(rp, QRect(QPoint(120, 5), QPoint(600, 19)), QStringLiteral("ファイル名 :"));
      rp.drawText(QRect(120, 25, 600, 16), Qt::AlignLeft | Qt::AlignTop,
                  QStringLiteral("フォーマット     : ") + row->S_EXT);
      rp.drawText(QRect(120, 41, 600, 16), Qt::AlignLeft | Qt::AlignTop,
                  QStringLiteral("デュレーション   : ") + row->length);
      rp.drawText(QRect(120, 57, 600, 16), Qt::AlignLeft | Qt::AlignTop,
                  QStringLiteral("解像度: %1 x %2").arg(row->S_WIDTH).arg(row->S_HEIGHT));
      rp.drawImage(2, 2, row->ico);
      // The name starts after the caption even where the face runs wider than the caption's room.
      const int nameLeft =
          std::max(175, 120 + rp.fontMetrics().horizontalAdvance(QStringLiteral("ファイル名 :")) + 6);
      // A caption 40 pixels wide gives max(175, 166) = 175, and one 70 wide gives 196. The right
      // edge stays at 740, so a wider caption shortens the room for the name.
      drawCut(rp, QRect(QPoint(nameLeft, 5), QPoint(740, 30)), QFileInfo(row->S_file).fileName());
      rp.end();
      fp.drawImage(5, y, card);
      placed.push_back({y, r});
    }
  }
  TFastBMP buffer(frame);
  // Only the hovered row uses the animated alpha; the others rest at RestAlpha. As there is one
  // alpha for the window, moving straight to another thumbnail carries the current value over to
  // the new row.
  if (m_play && m_playMask)
    for (const Placed &at : placed)
      FXMaskDraw(*m_play, *m_playMask, buffer, PlayMarkLeft, at.y + PlayMarkTop,
                 at.row == FileRowHoverRow ? FileRowHoverAlpha : RestAlpha);
  buffer.Draw(p, 0, 0);
}

void TForm_downloadfile::wheelEvent(QWheelEvent *e) {
  wheelTurn(e->angleDelta().y());
  e->accept();
}

void TForm_downloadfile::wheelTurn(int angleDelta) {
  // There is nothing to scroll while the rows fit. Otherwise the sign alone counts: a delta of 120
  // and one of 240 both move by one WheelStep.
  if (angleDelta == 0 || KroScrollBar1->MaxHeight() <= KroScrollBar1->ShowHeight()) return;
  KroScrollBar1->setPosition(KroScrollBar1->Position() + (angleDelta > 0 ? -WheelStep : WheelStep));
  PaintBox1->update();
}

// ---- the pointer ----

void TForm_downloadfile::PaintBox1MouseMove(int x, int y) {
  // Every move starts from no hint and the arrow cursor, and the areas below change them. The
  // cursor shape is also state: PaintBox1DblClick takes the arrow to mean that no button or
  // thumbnail is under the pointer.
  m_hint.clear();
  PaintBox1->setCursor(Qt::ArrowCursor);
  const int position = KroScrollBar1->Position();
  const int row = rowAt(y, position);
  const Area area = row >= 0 && row < DownloadFileList.count() ? areaAt(x, y, row, position) : Area::None;
  switch (area) {
  case Area::Thumbnail:
    PaintBox1->setCursor(Qt::PointingHandCursor);
    FileRowHoverRow = row;
    FileRowFadeIn = true;
    // At 255 the mark is fully faded in and the timer need not start.
    if (FileRowHoverAlpha <= 254) ANi_Timer->start();
    return;
  case Area::Delete:
    m_hint = QStringLiteral("Delete");
    break;
  case Area::OpenFolder:
    m_hint = QStringLiteral("フォルダオープン");
    break;
  case Area::Convert:
    m_hint = QStringLiteral("...に変換します");
    break;
  case Area::None:
    break;
  }
  if (area != Area::None) {
    PaintBox1->setCursor(Qt::PointingHandCursor);
    if (PaintBox1->underMouse()) QToolTip::showText(PaintBox1->mapToGlobal(QPoint(x, y)), m_hint, PaintBox1);
    return;
  }
  QToolTip::hideText();
  // FileRowHoverRow keeps its value, so the fade-out is drawn on the row the pointer has left.
  FileRowFadeIn = false;
  if (FileRowHoverAlpha > RestAlpha) ANi_Timer->start();
}

void TForm_downloadfile::ANi_TimerTimer() {
  // Each tick moves the alpha one step in the direction given by FileRowFadeIn. Pointer moves only
  // set that direction and start the timer; it stops itself here at the end of the fade, and the
  // repaint after that shows the final value.
  const FadeStepResult next = fadeStep(FileRowHoverAlpha, FileRowFadeIn);
  FileRowHoverAlpha = next.alpha;
  if (!next.running) ANi_Timer->stop();
  PaintBox1->update();
}

// The mouse button is not looked at: a right press selects the row too, and the menu opened on
// release then acts on that selection.
void TForm_downloadfile::PaintBox1MouseDown(Qt::MouseButton, int x, int y) {
  const int position = KroScrollBar1->Position();
  int row = rowAt(y, position);
  if (row < 0 || row >= DownloadFileList.count()) return;
  const Area area = areaAt(x, y, row, position);
  // Handled before the selection changes, so a cancelled question leaves the selected row as it
  // was.
  if (area == Area::Delete) {
    deleteRow(row, true, false);
    PaintBox1->update();
    return;
  }
  DownloadFileIndex = row;
  const PDVDItem selected = selectedRow();
  if (area == Area::OpenFolder) OpenFildLocation1Click();
  if (area == Area::Convert) {
    ADD_video_file(selected->S_file, nullptr);
    PaintBox1->update();
    return;
  }
  PaintBox1->update();
  if (area == Area::Thumbnail) Preview1Click();
}

void TForm_downloadfile::PaintBox1MouseUp(Qt::MouseButton button, int x, int y) {
  if (button != Qt::RightButton) return;
  // The row under the release only decides whether the menu opens. Its commands use
  // DownloadFileIndex, which the press has set.
  const int row = rowAt(y, KroScrollBar1->Position());
  if (row < 0 || row >= DownloadFileList.count()) return;
  PopupMenu_list->popup(PaintBox1->mapToGlobal(QPoint(x, y)));
}

void TForm_downloadfile::PaintBox1DblClick() {
  // Over a thumbnail or a button the press has already acted, so a double click opens the preview
  // only where the cursor is the arrow.
  if (PaintBox1->cursor().shape() == Qt::ArrowCursor) Preview1Click();
}

// ---- row commands ----

QString TForm_downloadfile::playingFile() const {
  const media::FFPlayer *player = m_main.FFPlayer;
  return player && player->isOpen() ? player->fileName() : QString();
}

bool TForm_downloadfile::converting() const {
  // From the start button on, also before the run's first report shows the cancel button.
  const MainWindowRun *control = m_main.runControl();
  return m_main.isConverting() ||
         (control && (control->preparing() || (control->run() && control->run()->running())));
}

// With askFirst the answer's check box replaces removeFile. False means that the user cancelled;
// true does not prove that the row is gone, since a null item or a file in use also returns true
// with the row still there. Callers that need to know compare the row count.
bool TForm_downloadfile::deleteRow(int row, bool askFirst, bool removeFile) {
  const PDVDItem item = DownloadFileList.at(row);
  if (!item) return true;
  if (askFirst) {
    Prompt::Request request;
    request.kind = Prompt::Kind::Tips;
    request.tag = 2;
    request.text = deleteQuestion();
    const Prompt::Answer answer = Prompt::ask(request);
    if (answer.code != 2) return false;
    removeFile = answer.checked;
  }
  const QString path = item->S_file;
  if (removeFile) {
    // The source of a running conversion, a download being written or the file that plays
    // is never deleted: the row and the file stay.
    if (fileInUse(path, *m_main.TaskList, converting(), playingFile())) {
      Prompt::tips(0, inUseText() + QStringLiteral("\r\r") + QFileInfo(path).fileName());
      return true;
    }
    // The task list entry and the page record go only when the file has really been deleted. The
    // row is taken out below in either case.
    if (QFile::remove(path)) {
      m_main.TaskList->delete_list_item(path);
      DownloadRecords::erasePage(path);
      m_main.repaintList();
    }
  }
  DownloadFileList.take(row);
  // Keeps the index inside the list: deleting the last of three rows while it is selected moves
  // the index from 2 to 1, and deleting the only row gives -1, which Remove1Click takes as no
  // selection.
  if (DownloadFileIndex >= DownloadFileList.count()) DownloadFileIndex = DownloadFileList.count() - 1;
  if (FileRowHoverRow >= DownloadFileList.count()) FileRowHoverRow = -1;
  return true;
}

void TForm_downloadfile::Preview1Click() {
  const PDVDItem row = selectedRow();
  if (!row) return;
  m_main.stopPlayer();
  ProgramState &state = m_main.state();
  // The preview gets the list itself, not a copy. List, index and duration are set before
  // play_buttonClick starts the playing.
  state.PreviewList = &DownloadFileList;
  state.PreviewIndex = DownloadFileIndex;
  state.CurrentItemDuration = row->FDuration;
  if (!Form_play) return;
  Form_play->Label7->setText(DurationToStr(row->FDuration));
  Form_play->play_buttonClick();
  Form_play->showModal();
}

void TForm_downloadfile::Remove1Click() {
  if (DownloadFileIndex < 0) return;
  deleteRow(DownloadFileIndex, true, false);
  PaintBox1->update();
}

void TForm_downloadfile::OpenFildLocation1Click() {
  const PDVDItem row = selectedRow();
  // The file may have been moved or deleted since the scan, so it is looked up on disk again.
  if (row && QFileInfo(row->S_file).isFile()) Shell::showInFileManager(row->S_file);
}

void TForm_downloadfile::SourceFileInformation1Click() {
  const PDVDItem row = selectedRow();
  if (row && onDemand(Form_INFO)) Form_INFO->ShowFile(row->S_file);
}

void TForm_downloadfile::CopyURL1Click() {
  const PDVDItem row = selectedRow();
  if (!row) return;
  QClipboard *clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(DownloadRecords::readPage(row->S_file));
}

void TForm_downloadfile::GotoSourcePage1Click() {
  const PDVDItem row = selectedRow();
  if (!row) return;
  // The address comes from a file anyone could have written: only http and https pages open.
  const QString page = DownloadRecords::readPage(row->S_file);
  if (!page.isEmpty()) Shell::openUrl(page);
}

void TForm_downloadfile::Clear1Click() {
  // Asks once for the whole list and then calls deleteRow without a question, passing the check
  // box on. Files in use are tested only when that box is checked, because otherwise no file is
  // deleted.
  Prompt::Request request;
  request.kind = Prompt::Kind::Tips;
  request.tag = 2;
  request.text = clearQuestion();
  const Prompt::Answer answer = Prompt::ask(request);
  if (answer.code != 2) return;
  // Rows whose file is in use stay (with their file); every other row goes.
  int row = 0;
  while (row < DownloadFileList.count()) {
    const int before = DownloadFileList.count();
    deleteRow(row, false, answer.checked);
    // After a deletion the next row has moved into this index, so the index advances only past a
    // row that stayed. With three rows and the middle one kept: row 0 goes, the kept row is now 0,
    // row becomes 1, the third goes, and the loop ends at count 1.
    if (DownloadFileList.count() == before) ++row;
    // Painted at once, because the loop does not go back to the event loop where an update would
    // be served.
    PaintBox1->repaint();
  }
}

// ---- adding to the task list ----

void TForm_downloadfile::ADD_video_file(const QString &path, std::function<void(AddResult)> done) {
  // m_adding covers the time between the request and the task's appearance in the list, so a
  // second click meanwhile counts as a duplicate too.
  bool listed = m_adding.contains(path);
  for (const PDVDItem &task : *m_main.TaskList)
    listed = listed || (task && task->S_file == path);
  if (listed) {
    if (done) done(AddResult::Duplicate);
    emit convertFinished(AddResult::Duplicate);
    if (Prompt::tips(1, duplicateText()) == 2) {
      // Clearing the flag lets FormActivate scan again although the window was not closed.
      FolderScanned = false;
      FormActivate();
    }
    return;
  }
  AddSources *adder = m_main.addSources();
  if (!adder) return;
  m_adding.insert(path);
  const int countBefore = m_main.TaskList->count();
  // The add ends with its own finished signal; the ones queued before this one end first.
  auto pending = std::make_shared<int>(adder->queuedCount() + (adder->isRunning() ? 1 : 0));
  // The handle is shared because the lambda must disconnect itself, yet is created before connect
  // returns the handle.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection =
      connect(adder, &AddSources::finished, this, [this, path, countBefore, done, pending, connection] {
        // With two adds queued and one running, pending starts at 3: three finished signals count
        // it down to 0 and the fourth is this add's. With an idle adder it starts at 0 and the
        // first signal counts.
        if ((*pending)-- > 0) return;
        disconnect(*connection);
        afterConvert(path, countBefore, done);
      });
  // Started after the connection is made, so its finished signal cannot be missed.
  adder->AddSourceFiles({path}, AddSources::Origin::Dialog);
}

void TForm_downloadfile::afterConvert(const QString &path, int countBefore,
                                      std::function<void(AddResult)> done) {
  // Taken out first, so that the file can be requested again whatever the result was.
  m_adding.remove(path);
  ::TaskList &tasks = *m_main.TaskList;
  PDVDItem added;
  // The finished signal is used without a result, so success is judged by the list: a task with
  // this path means Added, none means Unreadable.
  for (const PDVDItem &task : tasks)
    if (task && task->S_file == path) added = task;
  const AddResult result = added ? AddResult::Added : AddResult::Unreadable;
  if (added) {
    // Named after the whole file name and its place in the list: "name_mp4_Output_3".
    QString name = QFileInfo(path).fileName();
    // Every dot is replaced, not just the last: "my.clip.mp4" with countBefore 2 becomes
    // "my_clip_mp4_Output_3".
    name.replace(u'.', u'_');
    added->outname = name + QStringLiteral("_Output_") + QString::number(countBefore + 1);
    added->OUTPUT = added->outname;
    m_main.repaintList();
  }
  // Callback and signal go out before the message box, so listeners need not wait for the user to
  // close it.
  if (done) done(result);
  emit convertFinished(result);
  // A file that cannot be read has had the add's own failure message.
  if (added) Prompt::tips(0, addedText());
}
