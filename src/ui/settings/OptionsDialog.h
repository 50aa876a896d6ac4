#pragma once
// `TForm_option`: the options dialog. Its controls are the program's current options: the conversion and the
// update check read them at the moment of use. Every control writes its value into Se001.ini the
// moment it changes; OK only closes, Cancel and the close button put back the values the dialog
// had when it was shown.
#include "controls/FramelessWindow.h"

#include <QList>
#include <QString>
#include <functional>

class QAction;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class UpdateChecker;
class QRadioButton;
class QStackedWidget;
class SkinCheckBox;
class SkinComboBox;
class TKroButton;
class TKroButton_trun;

// A radio group that is never shown: an index among `count` items (-1 for none). Changing the
// index, by code too, emits Click.
class HiddenRadioGroup : public QObject {
  Q_OBJECT
public:
  HiddenRadioGroup(int count, QObject *parent);
  int ItemIndex() const { return FItemIndex; }
  void setItemIndex(int index); // outside -1 .. count-1: ignored
  int count() const { return FCount; }

signals:
  void Click();

private:
  int FCount;
  int FItemIndex = -1;
};

class TForm_option : public FramelessWindow {
  Q_OBJECT
public:
  // Builds the dialog and reads [Setup] of `settingsFile` (DataFolder + "Se001.ini") into its
  // controls, storing back what the handlers store (on a first start this creates the file).
  explicit TForm_option(const QString &settingsFile, QWidget *parent = nullptr);
  ~TForm_option() override;

  const QString &settingsFile() const { return m_settingsFile; }

  // The six radio items of the main window's completion menu in order (NoAction1, Exit1,
  // OpenDestinationFolder1, ExitandOpenDestinaltionFolder1, RestartComputer1, ShutDown1);
  // the item of ComboBox1's index is checked at once.
  void setCompletionMenu(const QList<QAction *> &items);

  // Tests reach the wave-file dialog before it runs (to pick a file and close it).
  using OpenDialogHook = std::function<void(QFileDialog &)>;
  static void setOpenDialogHook(OpenDialogHook hook);
  // The wave-file dialog (OpenDialog1), made on first use.
  QFileDialog &openDialog();

  // Handlers.
  void FormActivate();
  void ComboBox2Change();
  void RadioButtonClick(int tag);
  void grpPriorityClick();
  void ComboBox4Change();
  void bsSkinCheckRadioBox2Click();
  void Sound_completeClick();
  void openfolderbuttonClick();
  void Edit3Change();
  void ComboBox1Change();
  void update_checkClick();
  void ComboBox3Change();
  void DVDloadtip_checkClick();
  void bsSkinCheckRadioBox1Click();
  void KroButton5Click();
  void KroButton6Click();
  void KroButton7Click();
  void KroButton9Click();
  void KroButton2Click(); // OK
  void KroButton1Click(); // close and Cancel
  void KroButton4Click(); // Default

  // The update check ("Check Now", Button_now): fetches the site's version file off the GUI thread
  // and reports through updateCheckDone. Unless the program is starting up it shows the busy box
  // meanwhile, and when the server cannot be reached or sends no version it says so. A newer
  // version sets NewVersionFound and fills Form28's labels. False when a check already runs (it
  // then reports as if asked now).
  bool Button_nowClick();
  bool NewVersionFound = false;
  // Whether the program is still starting up (start-up checks stay silent); none: not starting.
  std::function<bool()> startingUp;
  // The check itself (tests shorten its limits).
  UpdateChecker &updateChecker() { return *m_checker; }

  // Assigns a check box's state the way the form library does: its click handler runs on every
  // assignment, also when the state stays the same.
  void assignChecked(SkinCheckBox *box, bool checked);

  // Buttons and pages.
  TKroButton *KroButton1 = nullptr;       // the close cross (as Cancel)
  TKroButton *KroButton2 = nullptr;       // OK
  TKroButton *KroButton3 = nullptr;       // Cancel
  TKroButton *KroButton4 = nullptr;       // Default
  TKroButton_trun *KroButton5 = nullptr;  // page button: general
  TKroButton_trun *KroButton6 = nullptr;  // page button: conversion
  TKroButton_trun *KroButton7 = nullptr;  // page button: download
  TKroButton_trun *KroButton9 = nullptr;  // page button: HD
  QStackedWidget *PageControl1 = nullptr; // the pages

  // Page 0.
  QLabel *Label1 = nullptr;               // caption of ComboBox2
  SkinComboBox *ComboBox2 = nullptr;      // files converted at once in a batch (1-10)
  QPlainTextEdit *Memo1 = nullptr;        // the note on the batch limit
  QLineEdit *Edit3 = nullptr;             // the completion sound's file
  TKroButton *openfolderbutton = nullptr; // picks the completion sound's file
  SkinCheckBox *Sound_complete = nullptr; // play the completion sound
  QFileDialog *OpenDialog1 = nullptr;     // the completion sound's file dialog (made by openDialog)
  QLabel *LabelDone = nullptr;            // caption of the completion action list
  SkinComboBox *ComboBox1 = nullptr;      // the action after the conversion

  // Page 1.
  QLabel *Label6 = nullptr;          // caption of ComboBox4
  SkinComboBox *ComboBox4 = nullptr; // encoder threads (cores); item 0 is automatic
  QLabel *LabelPriority = nullptr;   // caption of the priority buttons
  // Thread priority, idle to highest.
  QRadioButton *RadioButton1 = nullptr;
  QRadioButton *RadioButton2 = nullptr;
  QRadioButton *RadioButton3 = nullptr;
  QRadioButton *RadioButton4 = nullptr;
  QRadioButton *RadioButton5 = nullptr;
  QRadioButton *RadioButton6 = nullptr;
  HiddenRadioGroup *grpPriority = nullptr;      // the priority's index
  SkinCheckBox *bsSkinCheckRadioBox2 = nullptr; // GPU acceleration

  // Page 2.
  QLabel *Label7 = nullptr;          // caption of ComboBox5
  SkinComboBox *ComboBox5 = nullptr; // most download tasks at once

  // Page 4.
  SkinCheckBox *DVDloadtip_check = nullptr; // allow SD video to be converted to HD
  QLabel *LabelDVDTip = nullptr;
  SkinCheckBox *bsSkinCheckRadioBox1 = nullptr; // picture enhancement
  QRadioButton *bsSkinCheckRadioBox3 = nullptr; // enhancement: normal mode
  QLabel *LabelNormalMode = nullptr;
  QRadioButton *bsSkinCheckRadioBox4 = nullptr; // enhancement: force mode
  QLabel *LabelForceMode = nullptr;

  // The update options: no visible control of their own.
  SkinCheckBox *update_check = nullptr; // check for updates
  SkinComboBox *ComboBox3 = nullptr;    // how often: daily, 7 days, 30 days

  QPushButton *Button_now = nullptr; // hidden: the update check

  QRadioButton *priorityButton(int index) const;

signals:
  // The check ended: `ok` when the server's version file was read (newer or not).
  void updateCheckDone(bool ok);

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

private:
  // The values taken at activation; Cancel puts them back.
  struct Snapshot {
    int completion = 2;
    int priority = 3;
    int autoupdate = 0;
    int cores = 0;
    int maxTasks = 0;
    QString soundFile;
    bool sound = true;
    bool update = true;
    bool dvdTip = true;
  };

  void buildPages();
  void FormCreate();
  void showPage(int page, TKroButton_trun *pressed);
  void restoreSnapshot();

  QString m_settingsFile;
  QList<QAction *> m_completionMenu;
  Snapshot m_snapshot;
  bool m_closing = false; // a button is closing the dialog
  UpdateChecker *m_checker = nullptr;
  bool m_checkQuiet = false; // the running check was started during start-up
  void updateCheckFinished(bool ok, bool newer, const QString &version, const QString &headline);
};

extern TForm_option *Form_option;
