#pragma once
// `TForm_Network`: the FTP upload dialog: the account, a browsable listing of the remote folder, the
// queue of local files and their upload one after another with progress and a state per file; with
// its automatic switch on, the conversion queues its outputs and opens it to upload them.
#include "controls/FramelessWindow.h"
#include "platform/FtpSession.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class FtpWorker;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QTimer;
class SkinCheckBox;
class TKroButton;

class TForm_Network : public FramelessWindow {
  Q_OBJECT
public:
  // `settingsFile`: Se001.ini, whose [Setup] holds the account.
  explicit TForm_Network(const QString &settingsFile, QWidget *parent = nullptr);
  ~TForm_Network() override;

  // The states of `UploadStatus`.
  enum : char { Idle = 0, Queued = 1, Uploading = 2, Done = 3, Failed = 4 };

  // Texts the dialog shows.
  static QString connectFailedText();
  static QString overwriteQuestion(const QString &path);
  static QString retryQuestion();
  static QString successText();
  static QString openFailedText(const QString &path);
  static QString closeQuestion();

  void FormCreate();
  void FormShow();
  void FormActivate();
  void Button3Click();            // connect
  void Button4Click();            // parent folder
  void ListBox1DblClick(int row); // enter a folder of the listing
  void DeleteFile1Click();        // delete the selected remote file
  void KroButton1Click();         // add files
  void KroButton3Click();         // remove the selected file from the queue
  void KroButton5Click();         // clear the queue
  void KroButton4Click();         // upload the queue
  void OK_buttonClick();          // store the account and close
  void KroButton2Click();         // title-bar close
  void ftp_timerTimer();          // progress, every 200 ms
  void Timer_runTimer();          // the automatic upload's start
  void FTPUPLOAD();               // the upload run

  // For the conversion: a finished output joins the queue (once per path); the automatic start
  // shows the dialog over the main window and starts the upload half a second later.
  void QueueUploadFile(const QString &path);
  void startAutomaticUpload();
  bool automaticUpload() const;

  // The files a press of KroButton1 adds: the file dialog's choice, or the hook's when one is set.
  using DialogHook = std::function<QStringList(QFileDialog &)>;
  static void setDialogHook(DialogHook hook);

  // The queue: names shown, full paths (hidden), one state per entry.
  QStringList queuedPaths() const;
  QByteArray UploadStatus;
  qint64 UploadLocalSize = 0;    // size of the file being uploaded, 0 when none
  qint64 UploadRemoteOffset = 0; // bytes counted as sent before the transfer: always 0, see FTPUPLOAD
  bool UploadStopRequested = false;
  bool UploadRunning = false;
  // True while a connect, folder change, listing or delete is under way.
  bool browsing() const { return m_browseCalls > 0; }

  QLineEdit *LabeledEdit1 = nullptr; // host
  QLineEdit *LabeledEdit2 = nullptr; // port
  QLineEdit *LabeledEdit3 = nullptr; // user
  QLineEdit *LabeledEdit4 = nullptr; // password, masked
  QLabel *LabeledEdit1Label = nullptr;
  QLabel *LabeledEdit2Label = nullptr;
  QLabel *LabeledEdit3Label = nullptr;
  QLabel *LabeledEdit4Label = nullptr;
  QPlainTextEdit *Memo1 = nullptr; // the note
  TKroButton *Button3 = nullptr;   // connect
  QLineEdit *Edit1 = nullptr;      // the remote target folder, read-only
  TKroButton *Button4 = nullptr;   // parent folder
  QListWidget *ListBox1 = nullptr; // remote listing
  QMenu *PopupMenu1 = nullptr;
  QAction *DeleteFile1 = nullptr;
  QListWidget *ListBox2 = nullptr;  // the queue's names
  QListWidget *ListBox3 = nullptr;  // hidden: the queue's full paths
  TKroButton *KroButton1 = nullptr; // add files
  TKroButton *KroButton3 = nullptr; // remove file
  TKroButton *KroButton5 = nullptr; // clear
  TKroButton *KroButton4 = nullptr; // upload
  TKroButton *OK_button = nullptr;
  TKroButton *KroButton2 = nullptr;     // close
  SkinCheckBox *CheckBox1 = nullptr;    // upload automatically after a conversion
  QLabel *Label2 = nullptr;             // its caption
  SkinCheckBox *CheckBox_tls = nullptr; // refuse servers that do not switch to TLS
  QLabel *Label_tls = nullptr;
  QLabel *Image3 = nullptr; // progress bar, width 0 .. 884
  QLabel *Label1 = nullptr; // progress text
  QTimer *ftp_timer = nullptr;
  QTimer *Timer_run = nullptr;

protected:
  void showEvent(QShowEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *e) override;

private:
  FtpAccount account() const;
  void setButtons(const QList<QWidget *> &buttons, bool enabled);
  QList<QWidget *> runButtons() const; // disabled while an upload runs
  void showListing(std::vector<FtpEntry> entries);
  // Runs a browsing call on the worker: a folder change or delete followed by a fresh listing.
  void browse(std::function<bool(FtpSession &)> step, std::function<void(bool)> after);
  void addToQueue(const QString &path);
  void resetStates();
  void uploadNext();
  void uploadEntry(int index);
  void afterTransfer(int index, bool ok, bool stopped);
  void endRun();
  void FormClose();
  static QString fileLine(const FtpEntry &entry);

  QString m_settingsFile;
  std::unique_ptr<FtpWorker> m_worker;
  int m_browseCalls = 0;
  int m_entry = 0;    // the queue entry the run is at
  int m_failures = 0; // failed entries of the run
};

extern TForm_Network *Form_Network;
