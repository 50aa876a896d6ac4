#pragma once
// `TForm_downloadfile`: the downloaded-files browser: one picture row per media file of the
// download folder (thumbnail, name, format, duration, frame size), from which a file is previewed,
// added to the task list, shown in the file manager, described, traced to its web page or deleted.
#include "controls/FramelessWindow.h"
#include "core/DownloadedFiles.h"
#include "model/TaskList.h"

#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QThread;
class QTimer;
class TFastBMP;
class THaldorin;
class TKroButton;
class TKroScrollBar;
class TMYPaintBox;

class TForm_downloadfile : public FramelessWindow {
  Q_OBJECT
public:
  explicit TForm_downloadfile(THaldorin &main, QWidget *parent = nullptr);
  ~TForm_downloadfile() override;

  TMYPaintBox *PaintBox1 = nullptr;       // the rows
  TKroScrollBar *KroScrollBar1 = nullptr; // their scroll position; hidden while all rows fit
  TKroButton *kwosys_max = nullptr;       // close
  QTimer *ANi_Timer = nullptr;            // the play mark's hover fade, 50 ms
  QMenu *PopupMenu_list = nullptr;        // a row's menu
  QAction *Preview1 = nullptr, *Remove1 = nullptr, *OpenFildLocation1 = nullptr,
          *SourceFileInformation1 = nullptr, *CopyURL1 = nullptr, *GotoSourcePage1 = nullptr,
          *Clear1 = nullptr;
  QImage list_1, list_2; // row cards, normal and selected, with the row's buttons on them

  // The rows in the order the scan found them; never the main window's list.
  TaskList DownloadFileList;
  int DownloadFileIndex = -1; // the selected row
  QString DownloadFolder;     // the folder scanned, "/"-terminated
  bool FolderScanned = false; // scanned since the window was last closed
  int FileRowHoverRow = -1;   // the row whose thumbnail the pointer is over
  int FileRowHoverAlpha = DownloadedFiles::RestAlpha;
  bool FileRowFadeIn = false;

  // The download dialog's folder text (empty: the data folder's download folder).
  std::function<QString()> downloadDialogFolder;

  // The folder scan, once per showing: the probing runs on a worker thread, the rows arrive one
  // by one and scanFinished follows the failure message.
  void FormActivate();
  bool scanning() const { return m_scanThread != nullptr; }
  void kwosys_maxClick();

  void PaintBox1Paint(QPainter &p);
  void PaintBox1MouseMove(int x, int y);
  void ANi_TimerTimer();
  void PaintBox1MouseDown(Qt::MouseButton button, int x, int y);
  void PaintBox1MouseUp(Qt::MouseButton button, int x, int y);
  void PaintBox1DblClick();
  // A wheel turn: positive steps scroll up, negative down.
  void wheelTurn(int angleDelta);

  void Preview1Click();
  void Remove1Click();
  void OpenFildLocation1Click();
  void SourceFileInformation1Click();
  void CopyURL1Click();
  void GotoSourcePage1Click();
  void Clear1Click();

  // Adds a file to the task list through the main window's add. A file already listed (or being
  // added) is refused at once; a file that cannot be read gets the add's own failure message. The
  // result comes through `done` (and convertFinished) once the add has ended.
  enum class AddResult { Added, Duplicate, Unreadable };
  Q_ENUM(AddResult)
  void ADD_video_file(const QString &path, std::function<void(AddResult)> done);

  // "hh:mm:ss" of a microsecond count, hours not wrapped.
  static QString DurationToStr(int64_t microseconds);

  // The hint the pointer's place shows; empty for none.
  QString hint() const { return m_hint; }

  // Texts of the window's own messages.
  static QString deleteQuestion();
  static QString clearQuestion();
  static QString addedText();
  static QString duplicateText();
  static QString inUseText();

signals:
  void scanFinished();
  void convertFinished(TForm_downloadfile::AddResult result);

protected:
  void showEvent(QShowEvent *e) override;
  void changeEvent(QEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;

private:
  void createControls();
  void setTexts();
  void startScan();
  void rowProbed(const QString &path, const DownloadedFiles::RowOutcome &outcome);
  void scanDone();
  void stopScan();
  // Deletes row `row` after the question; `question` is the delete or the clear text. Returns
  // false when the user cancelled.
  bool deleteRow(int row, bool askFirst, bool removeFile);
  void afterConvert(const QString &path, int countBefore, std::function<void(AddResult)> done);
  void updateScrollExtents();
  PDVDItem selectedRow() const { return DownloadFileList.at(DownloadFileIndex); }
  QString playingFile() const;
  bool converting() const; // a conversion runs or is being started

  THaldorin &m_main;
  QString m_hint;
  std::unique_ptr<TFastBMP> m_play, m_playMask; // the main window's play mark, at thumbnail size
  QThread *m_scanThread = nullptr;
  std::shared_ptr<std::atomic<bool>> m_scanCancel;
  QStringList m_failed;
  QSet<QString> m_adding; // files whose add has not ended
};

extern TForm_downloadfile *Form_downloadfile;
