#pragma once
// `THaldorin`: the main window: task list, tool bars, profile side panel; it owns the program state
// the other windows share, its conversion run and the user profile store.
#include "controls/FramelessWindow.h"
#include "core/DownloadThread.h"
#include "core/MediaFileFilters.h"
#include "core/ProgramState.h"
#include "core/TaskListDrawing.h"
#include "core/TaskListMouse.h"
#include "core/UserProfileStore.h"
#include "model/Task.h"
#include "model/TaskList.h"
#include "ui/mainwindow/AddSources.h"
#include "ui/settings/SettingsDialogHost.h"

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QFileDialog;
class QTimer;
struct ProfileMenuState;
class ProbeEncoder;
class TKroButton;
class TKroButton_trun;
class TMYPaintBox;
class TKroScrollBar;
class MainWindowRun;
class TaskListCanvas;

namespace media {
class FFEncoder;
class FFLogger;
class FFPlayer;
} // namespace media

class THaldorin : public FramelessWindow,
                  public TaskListHost,
                  public AddSourcesHost,
                  public SettingsDialogHost,
                  public DownloadHost {
  Q_OBJECT
public:
  explicit THaldorin(QWidget *parent = nullptr);
  ~THaldorin() override;

  // The creation work; false when the program cannot go on (the reason was shown).
  bool FormCreate();
  // Probes one hardware encoder and sets its flag (HasH264QSV, HasHEVCQSV, HasH264NVENC, HasHEVCNVENC).
  void checkGPU(const QString &code);
  // The wheel and the left button on the window's own surface (see NewFormProc in the .cpp).
  void NewFormProc(QEvent *event);
  // Redraws the side panel for profile `index`.
  void Getpng(int index);
  void PaintBox1Paint(QPainter &p);
  void PaintBox2Paint(QPainter &p);

  // The profile menu (MainWindowProfileMenu.cpp): built by FormCreate, opened by FORMAT_BUTTON and
  // the side-panel picture, closed after a choice, by a press on the window and when a run starts.
  void buildProfileMenu();
  void FORMAT_BUTTONClick();
  void PaintBox2Click();
  void Menu_CanvasPaint(QPainter &p);
  void Menu_CanvasMouseMove(int x, int y);
  void Menu_CanvasMouseDown(int x, int y);
  void Menu_CanvasMouseUp();
  // Makes profile `p` the current one and writes it into the tasks; refused while converting.
  void chooseProfile(int p);
  void closeProfileMenu();
  // The Custom page again from the user profiles of Formats (after a save or an erase).
  void rebuildCustomPage() override;
  // One step of the slide-in (the Ani timer's tick); false once the menu stands open.
  bool profileMenuSlideStep();
  ProfileMenuState &profileMenu() { return *m_profileMenu; }

  // The probe's encoder (the program's encoder and logger unless replaced, e.g. by tests).
  void setProbeEncoder(std::unique_ptr<ProbeEncoder> encoder);
  ProbeEncoder &probeEncoder();
  // The probe's log after the last checkGPU.
  QStringList probeLog() const { return m_probeLog; }

  // The values shared with the other windows and the core.
  ProgramState &state() { return m_state; }
  const ProgramState &state() const { return m_state; }

  // The user profiles of User.ini behind the catalogue (MainWindowUserProfiles.cpp).
  UserProfileStore &userProfiles() { return m_userProfiles; }
  // SAVE_BUTTON: saves `task` (the selected one) with the dialog's values; false when refused.
  bool saveUserProfile(const TDVDItem &task, const UserProfileSaveValues &values,
                       QString *why = nullptr) override;
  // The Custom page's "Clear" tile: erases every user profile.
  void eraseUserProfiles();
  // Appends the user profiles to the catalogue at creation; the store's own load unless a test
  // replaces it on this window before FormCreate.
  using UserProfileLoader = std::function<void(std::vector<TFormat> &formats, const QString &userIni)>;
  void setUserProfileLoader(UserProfileLoader loader) { m_userProfileLoader = std::move(loader); }

  // The add-files dialog's filters: description (as shown) and patterns, in order.
  using FileFilter = MediaFileFilters::FileFilter;
  static const std::vector<FileFilter> &addFileFilters();
  // The same as Qt name filters ("description (*.a *.b)").
  static QStringList addFileNameFilters();
  // The add-files dialog (OpenDialog2, set up with those filters), made on first use.
  QFileDialog &openDialog();

  // TaskListHost: what the task list's commands do to this window.
  bool isConverting() const override;
  bool isClearEnabled() const override;
  void showLogo() override;
  void repaintList() override;
  // The task list's painter (what its last paint did, for tests).
  const TaskListCanvas &listCanvas() const { return *m_listCanvas; }
  void setClearEnabled(bool enabled) override;
  void disableTaskCommands() override;
  void disableSettingsControls() override;
  void resetQualityControls() override;
  void resetCompression() override;
  // Stops the shared player without waiting for its threads.
  void stopPlayer() override;
  void removeMergePack(int mergeIndex, const QStringList &memberFiles) override;
  void removeMergeTile(const QString &sourceFile) override;
  void resetDownloads() override; // the notice's wording back to the single-video one
  void clearMergeArrangements() override;

  // DownloadHost: a finished download became a task; the settings dialog follows it.
  void downloadTaskAdded(const PDVDItem &task) override;
  // The running downloads (exists after FormCreate): the download dialog starts them, closing
  // stops them all.
  DownloadThreads *downloads() const { return m_downloads.get(); }

  // AddSourcesHost: what adding files needs of this window.
  NewTaskInputs newTaskInputs() override;
  void applyCompressionState(const CompressionState &state) override;
  void afterAdding(const PDVDItem &selected) override;

  // The add routine (files from the add dialog or dropped on the window); exists after FormCreate.
  AddSources *addSources() const { return m_addSources.get(); }
  void ADD_VIDEOClick();
  void KroButton9Click();
  // The top bar's clear button: empties the task list, unless a conversion runs.
  void Clear_buttonClick();
  // The merge editor, centred and modal; the list is repainted after it.
  void merge_buttonClick();
  // The download menu under videofile_button, and its first item: the downloaded-files browser,
  // centred and modal.
  void videofile_buttonClick();
  void DownloadedVideos1Click();
  // The FTP upload dialog with an empty queue, centred and modal.
  void Ftp_uploadClick();

  // Showing, closing and the top-bar commands (MainWindowShell.cpp).
  void FormShow();       // centres on the screen; at the first show runs the start-up update rule
  void FormActivate();   // focus to Edit3; the download dialog stays above
  bool FormCloseQuery(); // false: a running download and the user kept the window
  void FormClose();      // the window closes: the companion program ends with it
  void kwosys_maxClick();
  // The companion program: a running one comes to the front, else the program folder's belvik is
  // started; a missing program is reported in the message box.
  void KroButton8Click();
  // The companion process the button started last (0 when none).
  qint64 companionProcess() const { return m_companionPid; }
  void KroButton4Click(); // check for a new version now
  void KroButton3Click(); // options
  void KroButton2Click(); // help
  void KroButton1Click(); // the information menu
  void KroButton5Click(); // open the output folder
  void KroButton7Click(); // choose the output folder
  void reg_timerTimer();  // the new-version notice after the first show
  void EmailSupport1Click();
  void ProductInfo1Click();
  void CheckUpdate1Click();
  void CheckUpdateLog1Click();
  void About1Click();
  // Paints the window and shows the new-version window over the part it covers.
  void showNewVersionWindow();
  // A download task whose thread still runs; null when none.
  PDVDItem runningDownload() const;
  QTimer *reg_timer = nullptr; // 10 ms, once: the new-version notice

  // Download commands (MainWindowDownloads.cpp): the download dialog, centred and modal; the
  // download folder opened; the download-complete notice.
  void DOWNLOAD_VIDEOClick();
  void OpenFileLocation2Click();
  void Timer_downloadTimer();
  // The download folder: the download dialog's folder, else the data folder's "Download_Video/";
  // made when missing.
  QString downloadFolder() const;
  QTimer *Timer_download = nullptr; // the download-complete notice: 500 ms, started when none runs
  // Non-zero once a page with several videos was downloaded: the completion notice then speaks of
  // every download in the list. Cleared when the notice shows and when the list is reset.
  int Timer_downloadTag = 0;

  // The start and cancel buttons, handled by the window's own run control.
  MainWindowRun *runControl() const { return m_runControl.get(); }
  void run_buttonClick();
  void cancel_buttonClick();
  // Whether the task's video would be stream-copied with the settings a start would read now.
  bool videoIsCopied(TDVDItem &task) const;

  // Quality slider, compression switch and knob, settings button (MainWindowQuality.cpp). Slider
  // and compression changes are refused while a conversion runs.
  void setupQualityControls();
  // The slider for a task whose size list is in the settings dialog: knob, indicators, enabling.
  void SetQC(TDVDItem &t) override;
  // The knob and indicators for a size text of the dialog's Video_size1 (enabled states stay).
  void SetQCFromSizeText(const QString &sizeText) override;
  // The settings dialog's host: its task list, the compression switch, the start button.
  ::TaskList *settingsTasks() override { return TaskList.get(); }
  bool compressionDown() const override;
  void enableRun() override;
  void placeQualityKnob(int position); // 0 Auto .. 4 4K
  int qualityPosition() const;
  QList<TKroButton_trun *> qualityIndicators() const; // QC_AUTO .. QC_4K
  // Knob drags; positions are the mouse events' screen positions.
  void QC_BUTTONMouseDown(const QPoint &globalPos);
  void QC_BUTTONMouseMove(const QPoint &globalPos);
  void QC_BUTTONMouseUp();
  void KroButton_trun1Click();
  void compress_buttonMouseDown(const QPoint &globalPos);
  void compress_buttonMouseMove(const QPoint &globalPos);
  void compress_buttonMouseUp();
  void Set_buttonClick();

  // Task list drawing (MainWindowListPaint.cpp): the scroll bar's change, one step of the
  // highlight fade, and what the drawing reads besides the tasks.
  void KroScrollBar1Changed(QObject *sender, int &position);
  void ANi_TimerTimer();
  TaskListDrawing::ListState taskListState() const;

  // Task list mouse handling and the row menu (MainWindowListMouse.cpp).
  void PaintBox1MouseMove(Qt::KeyboardModifiers shift, int X, int Y);
  void PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
  void PaintBox1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
  void PaintBox1DblClick();
  void ListBox_itemListBoxClick(int index);
  void LOGO_IMAGEMouseMove();
  void Preview1Click();
  void Remove1Click();
  void Clear1Click();
  void Rename1Click();
  void Edit2Click();
  void Selectall1Click();
  void Deactivateall1Click();
  void OpenFildLocation1Click();
  void SourceFileInformation1Click();
  void CopyURL1Click();
  void GotoSourcePage1Click();
  // The windows a task row opens, centred and modal; nothing opens while one is still a placeholder.
  enum class TaskWindow { Preview, Clip, Crop, Effects, Info };
  void openTaskWindow(TaskWindow which);
  // Told just before a task window opens (also while it is a placeholder).
  std::function<void(TaskWindow)> onTaskWindow;
  // Asks for the subtitle file (OpenDialog3); empty when cancelled.
  std::function<QString()> chooseSubtitleFile;
  // The task list's scroll position.
  int listScrollPosition() const;
  // The hint shown over the task list; empty when none.
  QString listHint() const { return m_listHint; }

  // The tasks, in row order.
  std::unique_ptr<::TaskList> TaskList;

  // Media components shared by the windows.
  media::FFEncoder *FFEncoder = nullptr;
  media::FFLogger *FFLogger1 = nullptr;
  media::FFPlayer *FFPlayer = nullptr; // the one player the preview and the editors drive

  // Top bar.
  TKroButton *KroButton8 = nullptr; // the companion program
  TKroButton *KroButton4 = nullptr; // check for updates
  TKroButton *KroButton3 = nullptr; // options
  TKroButton *KroButton2 = nullptr; // help
  TKroButton *KroButton1 = nullptr; // information menu
  TKroButton *KroButton6 = nullptr; // minimise
  TKroButton *kwosys_max = nullptr; // close
  // Tool row.
  TKroButton *ADD_VIDEO = nullptr;        // add files (OpenDialog2)
  TKroButton *KroButton9 = nullptr;       // narrow button beside ADD_VIDEO: PopupMenu3
  TKroButton *DOWNLOAD_VIDEO = nullptr;   // the download dialog
  TKroButton *videofile_button = nullptr; // narrow button beside DOWNLOAD_VIDEO: PopupMenu2
  TKroButton *Clear_button = nullptr;     // empties the task list
  TKroButton *Ftp_upload = nullptr;       // the FTP upload dialog
  TKroButton *merge_button = nullptr;     // the merge editor
  // Task list.
  TMYPaintBox *PaintBox1 = nullptr;       // the task list's rows
  QLabel *LOGO_IMAGE = nullptr;           // the drop picture over an empty list
  QListWidget *ListBox_item = nullptr;    // a row's audio track or subtitle choice list
  TKroScrollBar *KroScrollBar1 = nullptr; // the task list's scroll bar
  QLineEdit *Edit3 = nullptr;             // hidden, outside the visible area
  // Side panel and quality controls.
  TKroButton *FORMAT_BUTTON = nullptr; // opens the profile menu; shows the profile's FourCC
  TMYPaintBox *PaintBox2 = nullptr;    // the side panel's profile picture (SidePanelBack)
  QLabel *Label2 = nullptr;            // the video codec line
  QLabel *Label3 = nullptr;            // the audio codec line
  QLabel *QC_Image = nullptr;          // the quality slider's scale
  TKroButton *QC_BUTTON = nullptr;     // the quality slider's knob
  TKroButton_trun *QC_AUTO = nullptr;  // quality indicators, Auto .. 4K
  TKroButton_trun *QC_480 = nullptr;
  TKroButton_trun *QC_720 = nullptr;
  TKroButton_trun *QC_1080 = nullptr;
  TKroButton_trun *QC_4K = nullptr;
  TKroButton *Set_button = nullptr; // the output settings dialog
  // Compression row.
  TKroButton_trun *KroButton_trun1 = nullptr; // the compression switch
  TKroButton *compress_button = nullptr;      // the compression knob
  QLabel *Label4 = nullptr;                   // the compression percent
  // Output row and start.
  QLabel *Label1 = nullptr;            // "出力フォルダ:"
  QLineEdit *Edit1 = nullptr;          // the output folder, read-only
  TKroButton *KroButton7 = nullptr;    // choose the output folder
  TKroButton *KroButton5 = nullptr;    // open the output folder
  TKroButton *run_button = nullptr;    // starts the conversion
  TKroButton *cancel_button = nullptr; // stops it; shown while converting
  // Profile menu panel.
  QWidget *PRO_MENU = nullptr;        // the profile menu's panel over the list
  TMYPaintBox *Menu_Canvas = nullptr; // its pages and tiles
  QTimer *Ani = nullptr;              // the profile menu's animation
  QTimer *ANi_Timer = nullptr;        // the row highlight fade, 50 ms
  // Menus and the add-files dialog.
  QMenu *PopupMenu_list = nullptr;           // a task row's menu
  QAction *Preview1 = nullptr;               // preview the row's task
  QAction *Remove1 = nullptr;                // remove the task
  QAction *Clear1 = nullptr;                 // remove every task
  QAction *Rename1 = nullptr;                // rename the task's output
  QAction *Edit2 = nullptr;                  // open the effects editor
  QAction *Selectall1 = nullptr;             // tick every task
  QAction *Deactivateall1 = nullptr;         // untick every task
  QAction *OpenFildLocation1 = nullptr;      // show the source file in the file manager
  QAction *SourceFileInformation1 = nullptr; // the source information window
  QAction *CopyURL1 = nullptr;               // copy a download's page address
  QAction *GotoSourcePage1 = nullptr;        // open a download's page in the browser
  QMenu *PopupMenu_info = nullptr;           // KroButton1's information menu
  QAction *EmailSupport1 = nullptr;          // first item: shown as the playback entry
  QAction *ProductInfo1 = nullptr;           // e-mail support
  QAction *CheckUpdate1 = nullptr;           // support on the social network
  QAction *CheckUpdateLog1 = nullptr;        // the update log
  QAction *About1 = nullptr;                 // the about window
  QMenu *PopupMenu2 = nullptr;               // videofile_button's menu
  QAction *DownloadedVideos1 = nullptr;      // the downloaded-files browser
  QAction *OpenFileLocation2 = nullptr;      // open the folder downloads are saved in
  QMenu *PopupMenu3 = nullptr;               // KroButton9's menu
  QAction *MenuItem1 = nullptr;              // add video files
  QAction *MenuItem3 = nullptr;              // add audio files
  QMenu *PopupMenu_done = nullptr;           // what the end of a run does
  QList<QAction *> completionItems() const;  // NoAction1 .. ShutDown1
  QFileDialog *OpenDialog2 = nullptr;        // the add-files dialog (made by openDialog)

  // Row pictures as 24-bit bitmaps.
  QImage list_1, list_2, list_mask;
  QImage ListBackground; // 728 x 470: the background under the task list
  QImage SidePanelBack;  // 200 x 230: the side panel's picture

  // The task list's hover state shared with its drawing, and the mark armed by the last press.
  TaskListMouse::HoverState listHover;
  bool ItemListIsSubtitle = false; // ListBox_item holds the subtitle entries (else the audio tracks)
  // Knob dragging: a press on the quality or compression knob until its release, from this point.
  bool SliderMouseDown = false;
  int DragStartX = 0, DragStartY = 0;

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void changeEvent(QEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  void dragEnterEvent(QDragEnterEvent *e) override;
  void dropEvent(QDropEvent *e) override;

private:
  void createControls();
  void connectShellCommands();
  void setTexts();
  void setupOpenDialog();
  void setupTaskList(); // the list's scroll bar and fade timer
  void setupDownloadCommands();
  void wheelScrollList(QWheelEvent *e);
  bool loadProfiles(); // fills Formats; false: code 003 was shown
  void connectListMouse();
  void showListHint(const QString &hint, bool longHint, const QPoint &at);
  void showChoiceList(bool subtitle, const PDVDItem &task, int row);
  void previewSelected();
  ProgramState m_state;
  UserProfileStore m_userProfiles;
  UserProfileLoader m_userProfileLoader;
  QString m_listHint;
  std::weak_ptr<TDVDItem> m_choiceTask; // the task ListBox_item was opened for
  std::unique_ptr<ProbeEncoder> m_probeEncoder;
  std::unique_ptr<AddSources> m_addSources;
  std::unique_ptr<DownloadThreads> m_downloads;
  qint64 m_companionPid = 0;
  std::unique_ptr<MainWindowRun> m_runControl;
  std::unique_ptr<ProfileMenuState> m_profileMenu;
  QStringList m_probeLog;
  std::unique_ptr<TaskListCanvas> m_listCanvas;
  QTimer *m_listWarmUp = nullptr; // readies the list's first paints, then goes
  bool m_listWarmUpDue = false;
  // The part of the task list whose drawing changed since its last paint (the whole list when it is
  // not painted yet or shows the logo).
  QRegion listChanges();
};

// The main window of the program's window registry.
extern THaldorin *Haldorin;

// The start-up failure text; the three-digit code follows it.
inline constexpr const char16_t *InitFailedText =
    u"初期化失敗しました。もう一度インストールしてください！ コード=";
// The message for a settings file the program does not use, empty when it uses it.
QString settingsRefusalText(const QString &settingsFile);
// A settings file the program does not use; its path and the reason follow on their own lines.
inline constexpr const char16_t *SettingsFileRefusedText =
    u"設定ファイルを読み込めません。既定の設定で起動します。このファイルは変更されません。";
inline constexpr const char16_t *SettingsFileTooLargeText = u"ファイルが大きすぎます。";
inline constexpr const char16_t *SettingsFileNotTextText = u"テキストファイルではありません。";
inline constexpr const char16_t *SettingsFileUnreadableText = u"ファイルを読み取れません。";
