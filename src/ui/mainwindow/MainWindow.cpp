/*
 * Builds the main window, prepares it for use and passes user actions on to the parts that do the
 * work. The constructor makes the media components, the controls and the run controller;
 * FormCreate then does what can fail: media libraries, task list, profile catalogue, saved
 * settings and hardware probes. Until it has run, m_addSources and TaskList are null, which is why
 * the handlers test them. Files from the dialog or a drop go to m_addSources, which asks back
 * through newTaskInputs and ends in afterAdding. m_state carries the current profile, folders and
 * flags between these steps, and the destructor stops the workers before the list and the window
 * go.
 */
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/MainWindowRun.h"
#include "ui/tasklist/TaskListCanvas.h"

#include "controls/OpenFileDialog.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/ToggleButton.h"
#include "core/ChoiceTexts.h"
#include "core/FormatCatalog.h"
#include "core/HardwareProbe.h"
#include "core/MediaFileFilters.h"
#include "core/MergeJoin.h"
#include "core/UserFolders.h"
#include "media/FFEncoder.h"
#include "media/FFLogger.h"
#include "media/FFPlayer.h"
#include "media/LibraryCheck.h"
#include "media/OutputFiles.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/IniFile.h"
#include "platform/Palette.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "ui/download/DownloadedFilesBrowser.h"
#include "ui/merge/MergeEditor.h"
#include "ui/profiles/ProfileMenuPages.h"
#include "ui/settings/OutputSettingsDialog.h"
#include "ui/upload/FtpUploadDialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

// Not set in this file's constructor; the destructor clears it, but only when it still points at
// the window being destroyed.
THaldorin *Haldorin = nullptr;

namespace {
// The task list's paint box and the side panel's, in window coordinates.
const QRect kListRect(1, 115, 728, 470);
// PaintBox2 gets this rectangle as its geometry, and FormCreate cuts the same area out of the
// background. Getpng takes the area from PaintBox2 instead, so moving the paint box elsewhere
// would make the two disagree.
const QRect kSideRect(739, 143, 200, 230);
// The top of the quality knob. createControls and resetQualityControls both use it, so a reset
// puts the knob back at the height where it was created.
constexpr int kQcTop = 451;

// Returns the pointer it was given, with its own type, so a control can be created, named and
// stored in one expression.
template <typename T> T *named(T *w, const char *name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// The parent owns the button. No size is set here, and an empty hint leaves the button without a
// tooltip, as for FORMAT_BUTTON.
TKroButton *pictureButton(QWidget *parent, const char *name, const char *picture, int x, int y,
                          const QString &hint = QString()) {
  auto *b = named(new TKroButton(parent), name);
  b->setPicture(Art::image(QString::fromLatin1(picture)));
  b->move(x, y);
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

// The counterpart of pictureButton for switches. The hint has no default here, so each caller must
// name one.
TKroButton_trun *toggleButton(QWidget *parent, const char *name, const char *picture, int x, int y,
                              const QString &hint) {
  auto *b = named(new TKroButton_trun(parent), name);
  b->setPicture(Art::image(QString::fromLatin1(picture)));
  b->move(x, y);
  b->setToolTip(hint);
  return b;
}

// The palette is copied, changed and set back, because palette() hands out a read-only reference.
// Only the text colour differs from the inherited palette; the fonts of Label1 to Label3 follow
// later in setTexts.
QLabel *label(QWidget *parent, const char *name, const QRect &r, const QString &text = QString()) {
  auto *l = named(new QLabel(text, parent), name);
  l->setGeometry(r);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, palette::text);
  l->setPalette(pal);
  return l;
}

// The menu owns the action it creates, so the pointers kept in the window's members are valid as
// long as their menu is.
QAction *menuItem(QMenu *menu, const char *name, const QString &caption) {
  QAction *a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}
} // namespace

// The click is connected in createControls, before the run controller exists, and the destructor
// drops the controller while the button is still there; the null test covers both ends.
void THaldorin::run_buttonClick() {
  if (m_runControl) m_runControl->run_buttonClick();
}

void THaldorin::cancel_buttonClick() {
  if (m_runControl) m_runControl->cancel_buttonClick();
}

// Without a run controller the answer is false, so a task then counts as one whose video is
// encoded. newTaskInputs passes this test on for the estimate of new tasks.
bool THaldorin::videoIsCopied(TDVDItem &task) const {
  return m_runControl && m_runControl->videoIsCopied(task);
}

// The order matters: the media components come first and the controls next, so that MainWindowRun
// receives a window whose members are already filled. Steps that can fail are left to FormCreate,
// which can report failure by its return value.
THaldorin::THaldorin(QWidget *parent) : FramelessWindow(parent, false) {
  setObjectName(QStringLiteral("Haldorin"));
  setWindowTitle(QStringLiteral("Vantiro"));
  setBackground(Art::image(QStringLiteral("haldorin_back")));
  setFixedSize(1000, 670);
  FFEncoder = named(new media::FFEncoder(this), "FFEncoder");
  FFLogger1 = named(new media::FFLogger(this), "FFLogger1");
  FFPlayer = named(new media::FFPlayer(this), "FFPlayer");
  createControls();
  m_runControl = std::make_unique<MainWindowRun>(*this);
}

// The resets are written out because the order counts. During this body the members and child
// widgets still exist; the members go after it, and the children last, in the base class. Left to
// that, workers could still reach tasks or widgets that are gone.
THaldorin::~THaldorin() {
  // Downloads end (processes killed, threads joined) before the tasks they write go.
  m_downloads.reset();
  // A running conversion stops before the window it reports to goes.
  m_runControl.reset();
  // The player's threads end before the windows it shows in go.
  FFPlayer->Stop(true);
  // Merge parts left behind are not needed any more (only the merge folder's own files go).
  if (!m_state.DataFolder.isEmpty()) ClearMergeFolder(m_state.DataFolder + QStringLiteral("MergeVideo/"));
  // Probe and add events must not reach a half-destroyed window.
  m_addSources.reset();
  // The default probe holds on to FFEncoder and FFLogger1, which are children of the window, so it
  // goes before they do.
  m_probeEncoder.reset();
  // The list was created with this window as its host and is destroyed only after this body, so it
  // is detached first and can't call back into a window that is going.
  if (TaskList) TaskList->setHost(nullptr);
  if (Haldorin == this) Haldorin = nullptr;
}

// Runs once from the constructor. Each control gets a parent and is deleted with it. Creation
// order is also stacking order, later siblings on top: the logo covers the list, the quality knob
// lies on its scale and PRO_MENU lies over the controls made before it. Moving a block can
// therefore hide a control.
void THaldorin::createControls() {
  // Top bar.
  KroButton8 = pictureButton(this, "KroButton8", "main_companion", 770, 11, QStringLiteral("Ringtone Maker"));
  KroButton4 = pictureButton(this, "KroButton4", "main_update", 802, 11, QStringLiteral("Check Update"));
  KroButton3 = pictureButton(this, "KroButton3", "main_options", 834, 11, QStringLiteral("Options"));
  KroButton2 = pictureButton(this, "KroButton2", "main_help", 866, 11, QStringLiteral("Help"));
  KroButton1 = pictureButton(this, "KroButton1", "main_menu", 898, 11, QStringLiteral("Menu"));
  KroButton6 = pictureButton(this, "KroButton6", "main_minimise", 930, 11, QStringLiteral("Minimize"));
  kwosys_max = pictureButton(this, "kwosys_max", "main_close", 962, 11, QStringLiteral("Close"));
  connect(KroButton6, &QAbstractButton::clicked, this, &QWidget::showMinimized);

  // Tool row.
  ADD_VIDEO = pictureButton(this, "ADD_VIDEO", "main_add", 12, 62, QStringLiteral("ファイル追加"));
  KroButton9 =
      pictureButton(this, "KroButton9", "main_add_more", 144, 62, QStringLiteral("Add Videos / Add Audios"));
  DOWNLOAD_VIDEO =
      pictureButton(this, "DOWNLOAD_VIDEO", "main_download", 178, 62, QStringLiteral("ダウンロード"));
  videofile_button =
      pictureButton(this, "videofile_button", "main_download_more", 310, 62, QStringLiteral("Download List"));
  Clear_button = pictureButton(this, "Clear_button", "main_clear", 344, 62, QStringLiteral("クリア"));
  Ftp_upload = pictureButton(this, "Ftp_upload", "main_ftp", 454, 62, QStringLiteral("FTP"));
  merge_button = pictureButton(this, "merge_button", "main_merge", 564, 62, QStringLiteral("マージ"));
  Clear_button->setEnabled(false);

  // Task list.
  PaintBox1 = named(new TMYPaintBox(this), "PaintBox1");
  PaintBox1->setGeometry(kListRect);
  PaintBox1->onPaint = [this](QPainter &p) { PaintBox1Paint(p); };
  LOGO_IMAGE = named(new QLabel(this), "LOGO_IMAGE");
  // The logo has the same rectangle as the paint box and lies above it, so the list is covered
  // until the logo is hidden. FormCreate shows it and afterAdding hides it.
  LOGO_IMAGE->setGeometry(kListRect);
  LOGO_IMAGE->setPixmap(Art::pixmap(QStringLiteral("main_logo")));
  LOGO_IMAGE->setAccessibleName(QStringLiteral("Drop files here"));
  LOGO_IMAGE->hide();
  ListBox_item = named(new QListWidget(this), "ListBox_item");
  ListBox_item->setGeometry(154, 200, 140, 100);
  ListBox_item->hide();
  Edit3 = named(new QLineEdit(this), "Edit3");
  // Placed wholly outside the window: it spans x from -300 to -200, so it exists and has a parent
  // but is out of sight.
  Edit3->setGeometry(-300, -300, 100, 21);

  // Side panel and quality controls.
  FORMAT_BUTTON = pictureButton(this, "FORMAT_BUTTON", "main_format", 739, 115);
  FORMAT_BUTTON->setMYTextColor(palette::text);
  FORMAT_BUTTON->setMYTextSize(15);
  FORMAT_BUTTON->setMYTextLeft_Space(-10);
  PaintBox2 = named(new TMYPaintBox(this), "PaintBox2");
  PaintBox2->setGeometry(kSideRect);
  PaintBox2->onPaint = [this](QPainter &p) { PaintBox2Paint(p); };
  Label2 = label(this, "Label2", QRect(742, 380, 250, 16));
  Label3 = label(this, "Label3", QRect(742, 400, 250, 16));
  QC_Image = named(new QLabel(this), "QC_Image");
  QC_Image->setGeometry(762, 446, 232, 97);
  QC_Image->setPixmap(Art::pixmap(QStringLiteral("main_qc_scale")));
  // The knob starts at x 775, which is the scale's left edge 762 plus 13. resetQualityControls
  // works out the same spot from QC_Image, so both places must change together.
  QC_BUTTON = pictureButton(this, "QC_BUTTON", "main_qc_knob", 762 + 13, kQcTop, QStringLiteral("Quality"));
  QC_AUTO = toggleButton(this, "QC_AUTO", "main_qc_auto", 767, 486, QStringLiteral("Auto"));
  QC_480 = toggleButton(this, "QC_480", "main_qc_480", 811, 486, QStringLiteral("480"));
  QC_720 = toggleButton(this, "QC_720", "main_qc_720", 855, 486, QStringLiteral("720"));
  QC_1080 = toggleButton(this, "QC_1080", "main_qc_1080", 900, 486, QStringLiteral("1080"));
  QC_4K = toggleButton(this, "QC_4K", "main_qc_4k", 944, 486, QStringLiteral("4K"));
  for (TKroButton_trun *b : {QC_AUTO, QC_480, QC_720, QC_1080, QC_4K})
    b->setIsDownType(true);
  QC_AUTO->setDown(true);
  Set_button = pictureButton(this, "Set_button", "main_set", 907, 575, QStringLiteral("設定"));

  // Compression row.
  KroButton_trun1 =
      toggleButton(this, "KroButton_trun1", "main_compress_switch", 9, 589, QStringLiteral("Compression"));
  // The text starts at 0 % while the matching m_state.CompressPercent is 100; resetCompression
  // sets the pair together.
  Label4 = label(this, "Label4", QRect(34, 590, 60, 18), QStringLiteral("0 %"));
  compress_button = pictureButton(this, "compress_button", "main_compress_knob", 187, 589,
                                  QStringLiteral("Compression level"));

  // Output row and start.
  Label1 = label(this, "Label1", QRect(12, 628, 90, 18), QStringLiteral("出力フォルダ:"));
  Edit1 = named(new QLineEdit(this), "Edit1");
  Edit1->setGeometry(104, 624, 470, 26);
  Edit1->setReadOnly(true);
  Edit1->setAccessibleName(QStringLiteral("出力フォルダ"));
  // The markers take the three colours in order: %1 the background, %2 the text, %3 the border.
  // QColor::name() gives them in the #rrggbb form that style sheets accept.
  Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                      "border-radius: 4px; padding: 0 6px; }")
                           .arg(palette::ink.name(), palette::text.name(), palette::line.name()));
  KroButton7 = pictureButton(this, "KroButton7", "main_folder_choose", 580, 624, QStringLiteral("Browse"));
  KroButton5 = pictureButton(this, "KroButton5", "main_folder_open", 616, 624, QStringLiteral("Open Folder"));
  run_button = pictureButton(this, "run_button", "main_run", 800, 612, QStringLiteral("Start conversion"));
  // Sits exactly on run_button, so one of the two is meant to show at a time. Its hidden flag is
  // also what isConverting reads, so showing or hiding it changes what the rest of the window
  // allows.
  cancel_button = pictureButton(this, "cancel_button", "main_cancel", 800, 612, QStringLiteral("Stop"));
  cancel_button->hide();
  // Controls that wait for the first task.
  run_button->setEnabled(false);
  // The resets touch the quality buttons, the compression switch, its knob and Label4, so they can
  // run only after those have been created. They also put the start value into
  // m_state.CompressPercent.
  resetQualityControls();
  resetCompression();
  setupQualityControls();

  // Profile menu panel, slid in over the list later.
  PRO_MENU = named(new QWidget(this), "PRO_MENU");
  // Hidden until the profile menu opens. The panel reaches from x 139 to 999 in a window 1000
  // wide. Menu_Canvas is its child, so the canvas starts at 0, 0 in the panel's own coordinates.
  PRO_MENU->setGeometry(139, 110, 860, 499);
  PRO_MENU->hide();
  Menu_Canvas = named(new TMYPaintBox(PRO_MENU), "Menu_Canvas");
  Menu_Canvas->setGeometry(0, 0, 860, 499);
  Ani = named(new QTimer(this), "Ani");
  // Only the intervals are set here, in milliseconds; neither timer is started.
  Ani->setInterval(10);
  ANi_Timer = named(new QTimer(this), "ANi_Timer");
  ANi_Timer->setInterval(50);
  setupTaskList();

  // Menus with the form's captions; FormCreate sets the shown ones.
  PopupMenu_list = named(new QMenu(this), "PopupMenu_list");
  Preview1 = menuItem(PopupMenu_list, "Preview1", QStringLiteral(" Preview"));
  PopupMenu_list->addSeparator()->setObjectName(QStringLiteral("N1"));
  Remove1 = menuItem(PopupMenu_list, "Remove1", QStringLiteral(" Remove"));
  Clear1 = menuItem(PopupMenu_list, "Clear1", QStringLiteral(" Clear"));
  Clear1->setEnabled(false);
  PopupMenu_list->addSeparator()->setObjectName(QStringLiteral("N2"));
  Rename1 = menuItem(PopupMenu_list, "Rename1", QStringLiteral(" Rename"));
  Edit2 = menuItem(PopupMenu_list, "Edit2", QStringLiteral(" Edit"));
  Selectall1 = menuItem(PopupMenu_list, "Selectall1", QStringLiteral(" Activate all"));
  Deactivateall1 = menuItem(PopupMenu_list, "Deactivateall1", QStringLiteral(" Deactivate all"));
  PopupMenu_list->addSeparator()->setObjectName(QStringLiteral("N3"));
  OpenFildLocation1 = menuItem(PopupMenu_list, "OpenFildLocation1", QStringLiteral(" Open File Location"));
  SourceFileInformation1 =
      menuItem(PopupMenu_list, "SourceFileInformation1", QStringLiteral(" Source File Information"));
  PopupMenu_list->addSeparator()->setObjectName(QStringLiteral("N4"));
  CopyURL1 = menuItem(PopupMenu_list, "CopyURL1", QStringLiteral(" Copy URL"));
  GotoSourcePage1 = menuItem(PopupMenu_list, "GotoSourcePage1", QStringLiteral(" Go to Source Page"));

  PopupMenu_info = named(new QMenu(this), "PopupMenu_info");
  EmailSupport1 = menuItem(PopupMenu_info, "EmailSupport1", QStringLiteral("Product Overview"));
  ProductInfo1 = menuItem(PopupMenu_info, "ProductInfo1", QStringLiteral("Support via Email"));
  CheckUpdate1 = menuItem(PopupMenu_info, "CheckUpdate1", QStringLiteral("Support via Twitter"));
  CheckUpdate1->setData(99); // the form's Tag
  CheckUpdateLog1 = menuItem(PopupMenu_info, "CheckUpdateLog1", QStringLiteral("Check Update Log"));
  About1 = menuItem(PopupMenu_info, "About1", QStringLiteral("About"));

  PopupMenu2 = named(new QMenu(this), "PopupMenu2");
  DownloadedVideos1 = menuItem(PopupMenu2, "DownloadedVideos1", QStringLiteral("Download List"));
  PopupMenu2->addSeparator();
  OpenFileLocation2 = menuItem(PopupMenu2, "OpenFileLocation2", QStringLiteral("Open File Location"));

  PopupMenu3 = named(new QMenu(this), "PopupMenu3");
  MenuItem1 = menuItem(PopupMenu3, "MenuItem1", QStringLiteral("Add Videos"));
  MenuItem3 = menuItem(PopupMenu3, "MenuItem3", QStringLiteral("Add Audios"));

  // The completion menu: radio items in the order of the options dialog's completion list.
  PopupMenu_done = named(new QMenu(this), "PopupMenu_done");
  // The exclusive group makes the checkable items act as radio items: ticking one clears the one
  // before. None is ticked here. The menu is the group's parent, so the group goes with it.
  auto *doneGroup = new QActionGroup(PopupMenu_done);
  doneGroup->setExclusive(true);
  const std::pair<const char *, const char16_t *> done[] = {
      {"NoAction1", u"操作なし"},
      {"Exit1", u"終了"},
      {"OpenDestinationFolder1", u"フォルダ開き"},
      {"ExitandOpenDestinaltionFolder1", u"終了＆フォルダ開き"},
      {"RestartComputer1", u"リスタート"},
      {"ShutDown1", u"シャットダウン"},
  };
  // Position in the table is what identifies an item, since completionItems returns the actions in
  // this order: index 0 is NoAction1 and index 5 is ShutDown1. A new row in the middle shifts the
  // ones after it.
  for (const auto &[name, caption] : done) {
    QAction *a = menuItem(PopupMenu_done, name, QString::fromUtf16(caption));
    a->setCheckable(true);
    doneGroup->addAction(a);
  }

  // Adding files: the button (all supported formats), its menu (video or audio formats).
  connect(ADD_VIDEO, &KroFadeButton::OnMouseDown, this, [this] {
    // The mouse-down signal comes before clicked, so the filter is back at 1 by the time
    // ADD_VIDEOClick opens the dialog, even if the menu last set it to 2 or 3.
    if (m_addSources) m_addSources->filterIndex = 1;
  });
  connect(ADD_VIDEO, &QAbstractButton::clicked, this, &THaldorin::ADD_VIDEOClick);
  connect(KroButton9, &QAbstractButton::clicked, this, &THaldorin::KroButton9Click);
  connect(Clear_button, &QAbstractButton::clicked, this, &THaldorin::Clear_buttonClick);
  connect(merge_button, &QAbstractButton::clicked, this, &THaldorin::merge_buttonClick);
  connect(Ftp_upload, &QAbstractButton::clicked, this, &THaldorin::Ftp_uploadClick);
  connect(run_button, &QAbstractButton::clicked, this, &THaldorin::run_buttonClick);
  connect(cancel_button, &QAbstractButton::clicked, this, &THaldorin::cancel_buttonClick);
  connect(videofile_button, &TKroButton::clicked, this, &THaldorin::videofile_buttonClick);
  connect(DownloadedVideos1, &QAction::triggered, this, &THaldorin::DownloadedVideos1Click);
  connect(MenuItem1, &QAction::triggered, this, [this] {
    // Calls ADD_VIDEOClick directly instead of clicking the button. That way the button's
    // mouse-down handler doesn't run and put the filter back to 1.
    if (m_addSources) m_addSources->filterIndex = 2;
    ADD_VIDEOClick();
  });
  connect(MenuItem3, &QAction::triggered, this, [this] {
    if (m_addSources) m_addSources->filterIndex = 3;
    ADD_VIDEOClick();
  });
  connectListMouse();
  connectShellCommands();
  setupDownloadCommands();
}

// Picks the items by their checkable flag, so a separator or a plain command added to the menu
// would not shift the indexes.
QList<QAction *> THaldorin::completionItems() const {
  QList<QAction *> items;
  for (QAction *a : PopupMenu_done->actions())
    if (a->isCheckable()) items << a;
  return items;
}

// The list is built on the first call and kept for the rest of the run, so the returned reference
// stays valid. The first group stands in the order that AddSources::filterIndex counts from 1: all
// formats, video, audio. Reordering it would make the Add Videos and Add Audios items open the
// wrong filter.
const std::vector<THaldorin::FileFilter> &THaldorin::addFileFilters() {
  const QString &video = MediaFileFilters::videoPatterns();
  const QString &audio = MediaFileFilters::audioPatterns();
  const QString &all = MediaFileFilters::allPatterns();
  static const std::vector<FileFilter> filters = MediaFileFilters::withDeviceFilters(
      {
          {QString::fromUtf16(u"すべてのサポートフォーマット") + '(' + all + ')', all},
          {QString::fromUtf16(u"すべてのサポートビデオフォーマット") + '(' + video + ')', video},
          {QString::fromUtf16(u"すべてのサポートオーディオフォーマット") + '(' + audio + ')', audio},
      },
      {
          {QString::fromUtf16(u"マイクロソフトデジタルビデオレコーダー (*.dvr-ms)"),
           QStringLiteral("*.dvr-ms")},
          {QString::fromUtf16(u"ロスレスオーディオファイル (*.wav;*.ape;*.flac)"),
           QStringLiteral("*.wav;*.ape;*.flac")},
          {QStringLiteral("High-definition files (*.mts;*.ts;*.m2ts;*.m2t;*.tp;*.trp)"),
           QStringLiteral("*.mts;*.ts;*.m2ts;*.m2t;*.tp;*.trp")},
          {QString::fromUtf16(u"すべてのファイル (*.*)"), QStringLiteral("*.*")},
      });
  return filters;
}

QStringList THaldorin::addFileNameFilters() { return MediaFileFilters::nameFilters(addFileFilters()); }

// The window owns the dialog, and each later call returns the same one. Callers get a reference
// and must not delete it.
QFileDialog &THaldorin::openDialog() {
  // Built on first use: a file dialog is costly to make and start-up does not show it.
  if (!OpenDialog2) {
    OpenDialog2 = named(new QFileDialog(this), "OpenDialog2");
    setupOpenDialog();
  }
  return *OpenDialog2;
}

// ExistingFiles lets the user choose several files at once and refuses names that don't exist. The
// dialog must already be there, which openDialog sees to.
void THaldorin::setupOpenDialog() {
  setUpOpenDialog(*OpenDialog2, addFileNameFilters(), QFileDialog::ExistingFiles);
}

// Replaces captions and tooltips that createControls gave, so a caption changed only there won't
// show for the items listed here. Items not listed, such as MenuItem1 and MenuItem3, keep their
// first caption.
void THaldorin::setTexts() {
  for (QLabel *l : {Label1, Label2, Label3}) {
    const int size = (l == Label1) ? 12 : 11; // 8 points
    l->setFont(Fonts::font(QStringLiteral("MS UI Gothic"), size));
  }
  Preview1->setText(QString::fromUtf16(u"プレビュー"));
  Remove1->setText(QString::fromUtf16(u"削除"));
  Clear1->setText(QString::fromUtf16(u"クリア"));
  Rename1->setText(QString::fromUtf16(u"リネーム"));
  Edit2->setText(QString::fromUtf16(u"編集"));
  Selectall1->setText(QString::fromUtf16(u"すべてアクティブ化"));
  Deactivateall1->setText(QString::fromUtf16(u"すべて非アクティブ化"));
  OpenFildLocation1->setText(QString::fromUtf16(u"ファイル保存先を開く"));
  SourceFileInformation1->setText(QString::fromUtf16(u"ソースファイル情報"));
  CopyURL1->setText(QString::fromUtf16(u"URLの追加"));
  GotoSourcePage1->setText(QString::fromUtf16(u"ソースページへ"));

  EmailSupport1->setText(QString::fromUtf16(u"再生"));
  ProductInfo1->setText(QString::fromUtf16(u"電子メールサポート"));
  CheckUpdate1->setText(QString::fromUtf16(u"Twitterサポート"));
  CheckUpdateLog1->setText(QString::fromUtf16(u"アップデートログをチェック"));
  About1->setText(QString::fromUtf16(u"アバウト"));

  KroButton8->setToolTip(QStringLiteral("Tolvaro"));
  KroButton4->setToolTip(QString::fromUtf16(u"アップデートの確認"));
  KroButton3->setToolTip(QString::fromUtf16(u"オプション"));
  KroButton2->setToolTip(QString::fromUtf16(u"ヘルプセンター"));
  KroButton1->setToolTip(QString::fromUtf16(u"メニュー"));
  KroButton6->setToolTip(QString::fromUtf16(u"最小化"));
  kwosys_max->setToolTip(QString::fromUtf16(u"閉じる"));

  DownloadedVideos1->setText(QString::fromUtf16(u"ダウンロードリスト"));
  OpenFileLocation2->setText(QString::fromUtf16(u"ファイル保存先を開く"));
}

// Returns an empty string for a file that can be used, which FormCreate takes as nothing to
// report. Otherwise the message has three lines: the general text, the file's path and the reason.
// The switch has no default, so a new Refusal value needs its own case here, or the last line
// stays empty.
QString settingsRefusalText(const QString &settingsFile) {
  const char16_t *reason = nullptr;
  switch (IniFile(settingsFile).refusal()) {
  case IniFile::Refusal::None:
    return {};
  case IniFile::Refusal::TooLarge:
    reason = SettingsFileTooLargeText;
    break;
  case IniFile::Refusal::NotText:
    reason = SettingsFileNotTextText;
    break;
  case IniFile::Refusal::Unreadable:
    reason = SettingsFileUnreadableText;
    break;
  }
  return QString::fromUtf16(SettingsFileRefusedText) + u'\n' + settingsFile + u'\n' +
         QString::fromUtf16(reason);
}

// The order is fixed: the built-in profiles fill the list, their count corrects the stored
// indexes, and then the user profiles are loaded behind them. A missing or unreadable catalogue
// ends the start with code 003, before any user profile is touched.
bool THaldorin::loadProfiles() {
  const FormatCatalog::Result catalogue = FormatCatalog::readFile(ProgramFolder::path() + "format.dat");
  if (!catalogue.ok) {
    qWarning("format.dat: %s", qPrintable(catalogue.error));
    Prompt::tips(0, QString::fromUtf16(InitFailedText) + QStringLiteral("003"));
    return false;
  }
  m_state.Formats = catalogue.formats;
  // Taken before the user profiles are loaded, while the list holds built-in ones alone. With 200
  // built-in profiles this is 199, the count passed on below is 200, and the first user profile
  // gets index 200.
  m_state.LastBuiltinFormat = int(m_state.Formats.size()) - 1;
  // Stored indexes of user profiles follow the number of built-in profiles in front of them.
  if (!UserProfileStore::adaptStoredIndexes(m_state.settingsFile(), m_state.LastBuiltinFormat + 1))
    qWarning("%s: the stored profile indexes could not be updated", qPrintable(m_state.settingsFile()));
  // A loader that has been set replaces the standard store completely; it gets the list with the
  // built-in profiles already in it.
  if (m_userProfileLoader)
    m_userProfileLoader(m_state.Formats, m_state.userProfilesFile());
  else
    m_userProfiles.load(m_state.Formats, m_state.LastBuiltinFormat, m_state.userProfilesFile());
  return true;
}

// Returns false at three points, each with its own number in the message: 001 for the encoder
// libraries, 002 for the player libraries, 003 for the catalogue. After 001 or 002 there is no
// task list, and the window must not be used as if there were. The steps build on each other, so
// their order has to stay.
bool THaldorin::FormCreate() {
  setTexts();

  // The data folder (the process's own user; there is no console user to look up).
  m_state.DataFolder = UserFolders::prepare(UserFolders::documentsFolder());
  // A settings file that can't be used is left as it is; the run starts from the defaults.
  for (const QString &file : {m_state.settingsFile(), m_state.userProfilesFile()})
    if (const QString why = settingsRefusalText(file); !why.isEmpty()) Prompt::tips(0, why);

  // Shared state and the list's resources.
  m_state.CompressPercent = 100;
  // Drops are accepted from here on, before m_addSources exists; dragEnterEvent and dropEvent
  // ignore them until it does.
  setAcceptDrops(true);
  // Both crops use window coordinates, so they match what the window paints behind the two boxes.
  // They rely on the background set in the constructor.
  ListBackground = background().copy(kListRect);
  SidePanelBack = background().copy(kSideRect);
  // All three pictures get one format, three bytes a pixel without alpha. QImage pads each row to
  // a multiple of four bytes: a row of 10 pixels holds 30 bytes but takes 32, so code that walks
  // the pixels must go by bytesPerLine.
  list_1 = Art::image(QStringLiteral("list_1")).convertToFormat(QImage::Format_RGB888);
  list_2 = Art::image(QStringLiteral("list_2")).convertToFormat(QImage::Format_RGB888);
  list_mask = Art::image(QStringLiteral("list_mask")).convertToFormat(QImage::Format_RGB888);
  m_state.LastOutputFile.clear();
  // Still true when FormCreate returns, on success as well as on failure.
  m_state.StartingUp = true;
  m_state.MergeMode = false;
  m_state.SideJobBusy = false;
  LOGO_IMAGE->show();
  setRoundedOutline(true);

  // The media libraries, then the shared lists; without the libraries the start ends here.
  QString why;
  // The detailed reason goes to the log; the user sees the general text with the number. The check
  // stands before the lists are made, so a failed start leaves TaskList, m_addSources and
  // m_downloads null.
  if (!LibraryCheck::encoder(&why)) {
    qWarning("encoder libraries: %s", qPrintable(why));
    Prompt::tips(0, QString::fromUtf16(InitFailedText) + QStringLiteral("001"));
    return false;
  }
  if (!LibraryCheck::player(&why)) {
    qWarning("player libraries: %s", qPrintable(why));
    Prompt::tips(0, QString::fromUtf16(InitFailedText) + QStringLiteral("002"));
    return false;
  }
  // The leading :: is needed because the member TaskList hides the class of the same name.
  TaskList = std::make_unique<::TaskList>(this);
  TaskList->SelectedTaskIndex = -1;
  // AddSources keeps a reference to the list, so the list must be made first and must outlive it.
  // The destructor keeps to this by resetting m_addSources and m_downloads while the list still
  // exists.
  m_addSources = std::make_unique<AddSources>(this, *TaskList, this);
  m_downloads = std::make_unique<DownloadThreads>(*TaskList, m_state, this);
  // The notice follows the end of the last running download.
  connect(m_downloads.get(), &DownloadThreads::allEnded, Timer_download, qOverload<>(&QTimer::start));
  listHover.RowHoverFadeIn = 0;
  listHover.RowHoverAlpha = 80;

  // The catalogue and the user profiles; the profile menu's panel.
  if (!loadProfiles()) return false;
  buildProfileMenu();

  // The current profile: the saved one, profile 5 when none is saved or it is out of range.
  IniFile settings(m_state.settingsFile());
  m_state.CurrentFormat =
      ValidProfileIndex(settings.readInteger(QStringLiteral("ProFiles"), QStringLiteral("Default"), 5),
                        int(m_state.Formats.size()));
  // An empty catalogue has no profile to show, and indexing it would read past the end. No task
  // exists yet, so Getpng shows the codecs of the profile itself.
  if (!m_state.Formats.empty()) {
    FORMAT_BUTTON->setMYText(m_state.Formats[size_t(m_state.CurrentFormat)].FourCC);
    Getpng(m_state.CurrentFormat);
  }

  // The output folder: the saved one, else the default under the data folder.
  Edit1->setText(settings.readString(QStringLiteral("Setup"), QStringLiteral("OutputDIR"),
                                     UserFolders::defaultOutputFolder(m_state.DataFolder)));
  // Setting the text leaves the cursor at its end, which would scroll a long path to its last
  // folders. At 0 the field shows the start of the path.
  Edit1->setCursorPosition(0);
  // Partial files of a run that was killed are cleared from the folders conversions write to: only
  // the program's own hidden partial files that no running conversion holds.
  media::removeLeftoverParts(Edit1->text());
  // With no data folder the path would become just MergeVideo/, relative to the current directory,
  // and files could be cleared from the wrong place. The destructor has the same test for the same
  // reason.
  if (!m_state.DataFolder.isEmpty())
    media::removeLeftoverParts(m_state.DataFolder + QStringLiteral("MergeVideo/"));

  // The hardware encoders, probed with only their errors reported.
  probeEncoder().setErrorsOnly(true);
  // All four start as false, and each checkGPU call then sets the flag of its own code, so nothing
  // of an earlier result remains.
  m_state.HasH264QSV = m_state.HasHEVCQSV = m_state.HasH264NVENC = m_state.HasHEVCNVENC = false;
  for (const char *code : {"h264_qsv", "hevc_qsv", "h264_nvenc", "hevc_nvenc"})
    checkGPU(QString::fromLatin1(code));
  // The probe encoder is kept after the checks, so the errors-only mode is taken back for whatever
  // it runs next.
  probeEncoder().setErrorsOnly(false);
  return true;
}

// Takes ownership. To be used for the start-up checks it must be set before FormCreate; after a
// null pointer the next probeEncoder call makes the default one.
void THaldorin::setProbeEncoder(std::unique_ptr<ProbeEncoder> encoder) {
  m_probeEncoder = std::move(encoder);
}

ProbeEncoder &THaldorin::probeEncoder() {
  if (!m_probeEncoder) m_probeEncoder = std::make_unique<FFEncoderProbe>(*FFEncoder, *FFLogger1);
  return *m_probeEncoder;
}

// One call tests one encoder and stores the answer in the matching flag; a code outside the four
// changes only the log. m_probeLog is overwritten each time, so after FormCreate it holds the log
// of hevc_nvenc, the last one tried.
void THaldorin::checkGPU(const QString &code) {
  HardwareProbe probe(probeEncoder());
  const bool usable = probe.checkGPU(code, m_state.DataFolder + QStringLiteral("OutputVideo/temp.mp4"));
  m_probeLog = probe.Memo1;
  if (code == QLatin1String("h264_qsv"))
    m_state.HasH264QSV = usable;
  else if (code == QLatin1String("hevc_qsv"))
    m_state.HasHEVCQSV = usable;
  else if (code == QLatin1String("h264_nvenc"))
    m_state.HasH264NVENC = usable;
  else if (code == QLatin1String("hevc_nvenc"))
    m_state.HasHEVCNVENC = usable;
}

// Refreshes the codec labels and the side panel's picture. An index out of range leaves both as
// they are. The first task of the list, if there is one, decides the labels; the index decides the
// picture, and the labels only while the list is empty.
void THaldorin::Getpng(int index) {
  if (index < 0 || index >= int(m_state.Formats.size())) return;
  const TFormat &profile = m_state.Formats[size_t(index)];
  const PDVDItem first = TaskList ? TaskList->at(0) : PDVDItem();
  // Swaps the text for no encoder with the smart-fit text and passes other names through. A
  // profile's name is put into capitals first, so libx264 shows as LIBX264; a task's name is shown
  // as stored.
  auto codec = [](QString c) { return c == NoEncoderText ? SmartFitText : c; };
  Label2->setText(QString::fromUtf16(u"ビデオコーデック: ") +
                  codec(first ? first->VideoEncoder : profile.VideoEncoder.toUpper()));
  Label3->setText(QString::fromUtf16(u"オーディオコーデック: ") +
                  codec(first ? first->AudioEncoder : profile.AudioEncoder.toUpper()));

  // Starts from a fresh piece of the background, since drawing over the old panel would let the
  // previous picture show through transparent parts. If the new picture can't be loaded, the bare
  // background remains.
  SidePanelBack = background().copy(PaintBox2->geometry());
  const QImage picture(ProgramFolder::path() + QStringLiteral("Format/") + profile.Icon +
                       QStringLiteral(".png"));
  if (!picture.isNull()) {
    QPainter p(&SidePanelBack);
    p.drawImage(0, 0, picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  PaintBox2->update();
}

// Draws the stored picture and nothing else, so a change to SidePanelBack shows only after
// PaintBox2 is updated, as Getpng does at its end.
void THaldorin::PaintBox2Paint(QPainter &p) { p.drawImage(0, 0, SidePanelBack); }

// The window hook: the wheel anywhere over the window and a left press on its own surface.
void THaldorin::NewFormProc(QEvent *event) {
  // mousePressEvent and wheelEvent both pass their events here. The type is tested before each
  // cast, because the casts are unchecked. A wheel event ends here and never closes the profile
  // menu.
  if (event->type() == QEvent::Wheel) {
    ListBox_item->hide();
    wheelScrollList(static_cast<QWheelEvent *>(event));
    return;
  }
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && !PRO_MENU->isHidden())
    closeProfileMenu();
}

void THaldorin::mousePressEvent(QMouseEvent *e) {
  NewFormProc(e);
  FramelessWindow::mousePressEvent(e);
}

// Accepted and not passed to the base class, so the list scrolls once for a turn of the wheel.
// Child widgets that ignore the wheel pass it up to here.
void THaldorin::wheelEvent(QWheelEvent *e) {
  NewFormProc(e);
  e->accept();
}

// The test comes before openDialog, so the costly dialog isn't built when nothing could take its
// files. filterIndex must be set before this call.
void THaldorin::ADD_VIDEOClick() {
  if (m_addSources) m_addSources->addFromDialog(openDialog());
}

// Opens the menu at the button's lower left corner. popup returns at once, and the chosen item
// arrives through its triggered signal.
void THaldorin::KroButton9Click() {
  PopupMenu3->popup(KroButton9->mapToGlobal(QPoint(0, KroButton9->height())));
}

// Applies the same test as dropEvent, so the cursor promises a drop only when it holds local files
// that can be added.
void THaldorin::dragEnterEvent(QDragEnterEvent *e) {
  if (m_addSources && !AddSources::droppedFiles(e->mimeData()).isEmpty())
    e->acceptProposedAction();
  else
    e->ignore();
}

void THaldorin::dropEvent(QDropEvent *e) {
  const QStringList files = AddSources::droppedFiles(e->mimeData());
  if (!m_addSources || files.isEmpty()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  m_addSources->addDropped(files);
}

// Gathers the settings at the moment of the call, so a change made during a long add reaches the
// tasks made after it. With the profile index out of range the profile stays default-made while
// the index is still passed on. Without the settings dialog, volume and lossless keep their
// defaults.
NewTaskInputs THaldorin::newTaskInputs() {
  NewTaskInputs inputs;
  if (m_state.CurrentFormat >= 0 && m_state.CurrentFormat < int(m_state.Formats.size()))
    inputs.profile = m_state.Formats[size_t(m_state.CurrentFormat)];
  inputs.profileIndex = m_state.CurrentFormat;
  inputs.switches.compress = KroButton_trun1->Down();
  inputs.switches.compressPercent = m_state.CompressPercent;
  // A new task follows the settings dialog's volume and lossless box as they show now.
  if (Form_Set) {
    const SettingsDialogValues shown = Form_Set->values();
    inputs.volumePosition = shown.volumePosition;
    inputs.switches.lossless = shown.best;
  }
  // Its estimate gives a task whose video will be stream-copied its source's size.
  inputs.isCopy = [this](TDVDItem &task, const QString &) { return videoIsCopied(task); };
  return inputs;
}

// Changes only whether the two controls can be used; the switch position and the percentage stay
// as they are.
void THaldorin::applyCompressionState(const CompressionState &state) {
  KroButton_trun1->setEnabled(state.switchEnabled);
  compress_button->setEnabled(state.buttonEnabled);
}

void THaldorin::afterAdding(const PDVDItem &selected) {
  LOGO_IMAGE->hide();
  repaintList();
  setClearEnabled(true);
  run_button->setEnabled(true);
  // The window-wide changes above hold even without a task; from here on the task is dereferenced.
  if (!selected) return;
  m_state.CurrentItemDuration = selected->FDuration;
  if (Form_Set && m_state.CurrentFormat >= 0 && m_state.CurrentFormat < int(m_state.Formats.size())) {
    // The dialog follows the new task: its controls on, its lists and switches from the profile.
    Form_Set->setOutputControlsEnabled(true);
    const TFormat profile = m_state.Formats[size_t(m_state.CurrentFormat)];
    // The flag marks changes that come from code and not from the user. It is cleared by hand, so
    // an early return added between the two assignments would leave it set.
    m_state.SettingsUpdating = true;
    Form_Set->FillSettingsFromTask(profile, *selected);
    Form_Set->applyProfileSwitches(profile);
    m_state.SettingsUpdating = false;
  }
  // The labels follow the first task of the list, not the one just selected, so after a second add
  // they can keep showing the first task's codecs.
  Getpng(m_state.CurrentFormat);
}

// Does less than afterAdding: the logo, the preview state and the profile switches are left alone.
// A download can end during a conversion, and then run_button must stay hidden because
// cancel_button occupies its place.
void THaldorin::downloadTaskAdded(const PDVDItem &task) {
  if (Form_Set && task && m_state.CurrentFormat >= 0 && m_state.CurrentFormat < int(m_state.Formats.size())) {
    Form_Set->setOutputControlsEnabled(true);
    const TFormat profile = m_state.Formats[size_t(m_state.CurrentFormat)];
    m_state.SettingsUpdating = true;
    Form_Set->FillSettingsFromTask(profile, *task);
    m_state.SettingsUpdating = false;
  }
  setClearEnabled(true);
  if (!isConverting()) {
    run_button->show();
    run_button->setEnabled(true);
  }
}

void THaldorin::disableSettingsControls() {
  if (Form_Set) Form_Set->setOutputControlsEnabled(false);
}

void THaldorin::videofile_buttonClick() {
  PopupMenu2->popup(videofile_button->mapToGlobal(QPoint(0, videofile_button->height())));
}

void THaldorin::DownloadedVideos1Click() {
  if (!Form_downloadfile) return;
  Form_downloadfile->centreOver(this);
  Form_downloadfile->showModal();
}

// The state is read from the Stop button, not from a flag. isHidden reports an explicit hide, so a
// minimised window doesn't change the answer; isVisible would also depend on the window itself.
bool THaldorin::isConverting() const { return !cancel_button->isHidden(); }

void THaldorin::Clear_buttonClick() {
  // The list never changes while a conversion runs, also before its first progress report.
  const bool running = m_runControl && m_runControl->run() && m_runControl->run()->running();
  if (!TaskList || isConverting() || running) return;
  TaskList->clear();
}

void THaldorin::Ftp_uploadClick() {
  if (!Form_Network) return;
  Form_Network->KroButton5Click();
  Form_Network->centreOver(this);
  Form_Network->showModal();
}

void THaldorin::merge_buttonClick() {
  // The packs change the task list: not while a conversion runs.
  const bool running = m_runControl && m_runControl->run() && m_runControl->run()->running();
  // Keeps to the same conditions as Clear_buttonClick, and needs the merge window as well. A new
  // command that changes the list should test both isConverting and running, because each alone
  // can miss part of a run.
  if (!Form_merge || !TaskList || isConverting() || running) return;
  Form_merge->centreOver(this);
  Form_merge->showModal();
  repaintList();
}

// This and the next two pass changes on to the merge window, so that its packs and tiles follow
// the task list; without that window they do nothing.
void THaldorin::removeMergePack(int mergeIndex, const QStringList &memberFiles) {
  if (Form_merge) Form_merge->DelBar(mergeIndex, memberFiles);
}

void THaldorin::removeMergeTile(const QString &sourceFile) {
  if (Form_merge) Form_merge->Delplayer(sourceFile);
}

void THaldorin::clearMergeArrangements() {
  if (Form_merge) Form_merge->clearArrangements();
}

// Asks for the button's state relative to this window. While the whole window is disabled,
// isEnabled would say false, but this still gives the button's own setting.
bool THaldorin::isClearEnabled() const { return Clear_button->isEnabledTo(const_cast<THaldorin *>(this)); }

void THaldorin::showLogo() { LOGO_IMAGE->show(); }

// Passes false where the destructor passes true: there the player's threads must have ended before
// the window goes on.
void THaldorin::stopPlayer() { FFPlayer->Stop(false); }

// The button and the menu item are the same command, so they are switched together.
void THaldorin::setClearEnabled(bool enabled) {
  Clear_button->setEnabled(enabled);
  Clear1->setEnabled(enabled);
}

// Switches off what afterAdding switches on, for a list without usable tasks. cancel_button isn't
// touched, so isConverting keeps its answer.
void THaldorin::disableTaskCommands() {
  Clear_button->setEnabled(false);
  Clear1->setEnabled(false);
  run_button->setEnabled(false);
  ListBox_item->hide();
}

void THaldorin::resetQualityControls() {
  QC_BUTTON->move(QC_Image->x() + 13, kQcTop);
  // The list type is spelled out because the knob and the switches are of different classes, and
  // no common type could be deduced. Only the enabled state changes; the switch that is down stays
  // down.
  for (QWidget *w : std::initializer_list<QWidget *>{QC_BUTTON, QC_AUTO, QC_480, QC_720, QC_1080, QC_4K})
    w->setEnabled(false);
}

// Puts switch, knob, label and stored percentage back together, so what is shown and what
// newTaskInputs reads agree. The knob's x of 187 is the one createControls uses; its y is kept.
void THaldorin::resetCompression() {
  KroButton_trun1->setDown(false);
  KroButton_trun1->setEnabled(false);
  compress_button->setEnabled(false);
  compress_button->move(187, compress_button->y());
  Label4->setText(QStringLiteral("0 %"));
  m_state.CompressPercent = 100;
}
