// The main window's show, close and top-bar commands: the first show with the start-up update rule
// and the new-version notice, the questions before closing, the companion program, the options,
// help and about windows, the information menu and the two output-folder buttons.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/MainWindowRun.h"

#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "core/SetupOptions.h"
#include "core/UpdateCheck.h"
#include "core/UserFolders.h"
#include "platform/CompanionLink.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"
#include "ui/FormPlaceholders.h"
#include "ui/settings/OptionsDialog.h"
#include "ui/update/InfoWindows.h"
#include "ui/update/NewVersionWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace {
// The maker's addresses outside the update site.
constexpr const char *SupportMail = "support@quorvanesoft.com";
constexpr const char *SocialPage = "https://twitter.com/quorvanesoft";
// How long closing waits for all download threads together to end.
constexpr int DownloadJoinMs = 5000;
// How long a command to the companion program may wait for its answer.
constexpr int CompanionAnswerMs = 1000;
// The companion program's file in the program folder.
constexpr const char *CompanionProgram = "belvik";

QString siteOf(const ProgramState &state) { return UpdateCheck::site(state.settingsFile()); }

// Centres `dialog` over the main window and shows it modally.
void showCentred(FramelessWindow *dialog, QWidget *over) {
  if (!dialog) return;
  dialog->centreOver(over);
  dialog->showModal();
}
} // namespace

void THaldorin::connectShellCommands() {
  reg_timer = new QTimer(this);
  reg_timer->setObjectName(QStringLiteral("reg_timer"));
  reg_timer->setInterval(10);
  reg_timer->setSingleShot(true);
  connect(reg_timer, &QTimer::timeout, this, &THaldorin::reg_timerTimer);
  connect(kwosys_max, &QAbstractButton::clicked, this, &THaldorin::kwosys_maxClick);
  connect(KroButton8, &QAbstractButton::clicked, this, &THaldorin::KroButton8Click);
  connect(KroButton4, &QAbstractButton::clicked, this, &THaldorin::KroButton4Click);
  connect(KroButton3, &QAbstractButton::clicked, this, &THaldorin::KroButton3Click);
  connect(KroButton2, &QAbstractButton::clicked, this, &THaldorin::KroButton2Click);
  connect(KroButton1, &QAbstractButton::clicked, this, &THaldorin::KroButton1Click);
  connect(KroButton5, &QAbstractButton::clicked, this, &THaldorin::KroButton5Click);
  connect(KroButton7, &QAbstractButton::clicked, this, &THaldorin::KroButton7Click);
  connect(EmailSupport1, &QAction::triggered, this, &THaldorin::EmailSupport1Click);
  connect(ProductInfo1, &QAction::triggered, this, &THaldorin::ProductInfo1Click);
  connect(CheckUpdate1, &QAction::triggered, this, &THaldorin::CheckUpdate1Click);
  connect(CheckUpdateLog1, &QAction::triggered, this, &THaldorin::CheckUpdateLog1Click);
  connect(About1, &QAction::triggered, this, &THaldorin::About1Click);
}

void THaldorin::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  FormShow();
}

void THaldorin::FormShow() {
  if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.left() + s.width() / 2 - width() / 2, s.top() + s.height() / 2 - height() / 2);
  }
  if (!m_state.StartingUp) return;
  if (Form_option) {
    // The start-up rule: count this start day; check when the interval has passed and checking is on.
    const int interval = UpdateCheck::intervalDays(Form_option->ComboBox3->currentIndex());
    Form_option->NewVersionFound = false;
    const bool due = UpdateCheck::countStartDay(m_state.settingsFile(), QDate::currentDate(), interval);
    if (due && Form_option->update_check->isChecked()) {
      // The reply comes later, off the GUI thread; a newer version then shows the notice.
      connect(
          Form_option, &TForm_option::updateCheckDone, this,
          [this] {
            if (Form_option && Form_option->NewVersionFound) reg_timer->start();
          },
          Qt::SingleShotConnection);
      Form_option->Button_nowClick();
    }
  }
  m_state.StartingUp = false;
  reg_timer->start();
}

void THaldorin::reg_timerTimer() {
  reg_timer->stop();
  if (Form_option && Form_option->NewVersionFound && !(Form28 && Form28->isVisible())) showNewVersionWindow();
}

void THaldorin::showNewVersionWindow() {
  if (!Form28) return;
  const QImage snapshot = grab().toImage().scaled(size());
  const QRect covered(width() / 2 - Form28->width() / 2, height() / 2 - Form28->height() / 2, Form28->width(),
                      Form28->height());
  Form28->NewVersionBackground = snapshot.copy(covered);
  Form28->showModal();
}

void THaldorin::KroButton4Click() {
  if (!Form_option) return;
  Form_option->NewVersionFound = false;
  connect(
      Form_option, &TForm_option::updateCheckDone, this,
      [this](bool ok) {
        // A failed check has said so itself; only a check that read the server's version may say
        // this is the newest one.
        if (!ok || !Form_option) return;
        if (Form_option->NewVersionFound)
          showNewVersionWindow();
        else
          Prompt::tips(0, QString::fromUtf16(u"今は最新版です。"));
      },
      Qt::SingleShotConnection);
  Form_option->Button_nowClick();
}

void THaldorin::changeEvent(QEvent *e) {
  FramelessWindow::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void THaldorin::FormActivate() {
  Edit3->setFocus();
  if (Form_download && Form_download->isVisible()) Form_download->raise();
}

void THaldorin::kwosys_maxClick() {
  if (isConverting()) {
    if (Prompt::tips(1, QString::fromUtf16(u"変換中です。終了を確定します?")) != 2) return;
    m_state.StopRequested = true;
    if (m_runControl) {
      if (ConversionRun *run = m_runControl->run()) run->cancel();
      m_runControl->Timer1->stop();
    }
  }
  close();
}

PDVDItem THaldorin::runningDownload() const {
  if (!TaskList) return {};
  for (int i = 0; i < TaskList->count(); ++i) {
    const PDVDItem t = TaskList->at(i);
    if (!t || !t->isDown) continue;
    const auto *thread = qobject_cast<const TDownloadThread *>(t->DownloadThread.data());
    if (thread && !thread->isend()) return t;
  }
  return {};
}

bool THaldorin::FormCloseQuery() {
  if (!runningDownload()) return true;
  if (Prompt::tips(1, QString::fromUtf16(u"あるタスクをダウンロードしています。すべてのタスクを削除しますか？"
                                         u"未完のタスクが正しく保存されません。")) != 2)
    return false;
  // Every download ends before anything it writes to is freed: its downloader's process group is
  // killed and its thread joined, all within one bounded wait.
  if (m_downloads) m_downloads->stopAll(DownloadJoinMs);
  return true;
}

void THaldorin::closeEvent(QCloseEvent *e) {
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  m_state.StopRequested = true;
  FormClose();
  FramelessWindow::closeEvent(e);
}

void THaldorin::FormClose() { CompanionLink::quit(CompanionLink::companionTitle(), CompanionAnswerMs); }

void THaldorin::KroButton8Click() {
  if (CompanionLink::raise(CompanionLink::companionTitle(), CompanionAnswerMs)) return;
  const QString program = ProgramFolder::path() + QString::fromLatin1(CompanionProgram);
  // The copy started last that does not answer yet is still coming up: a second one would only
  // stand beside it.
  if (CompanionLink::isProcessOf(m_companionPid, program)) return;
  m_companionPid = 0;
  const QFileInfo file(program);
  if (!file.isFile() || !file.isExecutable()) {
    Prompt::tips(0, QString::fromUtf16(u"着信音メーカー Belvik が見つかりません:\n%1").arg(program));
    return;
  }
  // Started by its absolute path, detached, without a shell.
  qint64 pid = 0;
  if (!Shell::startProgram(program, {}, &pid)) {
    Prompt::tips(0, QString::fromUtf16(u"着信音メーカー Belvik を起動できません:\n%1").arg(program));
    return;
  }
  m_companionPid = pid;
}

void THaldorin::KroButton3Click() { showCentred(Form_option, this); }

void THaldorin::KroButton2Click() { showCentred(Form_help, this); }

void THaldorin::About1Click() { showCentred(Form_about, this); }

void THaldorin::KroButton1Click() { PopupMenu_info->popup(KroButton1->mapToGlobal(QPoint(0, 20))); }

void THaldorin::EmailSupport1Click() {
  Shell::openUrl(UpdateCheck::pageAddress(siteOf(m_state), UpdateCheck::ProductPath));
}

void THaldorin::ProductInfo1Click() { Shell::openMail(QString::fromLatin1(SupportMail)); }

void THaldorin::CheckUpdate1Click() { Shell::openUrl(QString::fromLatin1(SocialPage)); }

void THaldorin::CheckUpdateLog1Click() {
  Shell::openUrl(UpdateCheck::pageAddress(siteOf(m_state), UpdateCheck::ChangeLogPath));
}

void THaldorin::KroButton5Click() {
  const QString output = m_state.DataFolder + QStringLiteral("OutputVideo/");
  const QString fallback = QFileInfo(output).isDir() ? output : ProgramFolder::path();
  const QString folder =
      IniFile(m_state.settingsFile()).readString(SetupKey::Section, SetupKey::OutputDIR, fallback);
  // The last converted file selected in the file manager while it exists; else the folder, when it
  // is one.
  if (!m_state.LastOutputFile.isEmpty() && QFileInfo(m_state.LastOutputFile).isFile()) {
    Shell::showInFileManager(m_state.LastOutputFile);
    return;
  }
  Shell::openFolder(folder);
}

void THaldorin::KroButton7Click() {
  QString fallback = m_state.DataFolder + QStringLiteral("OutputVideo/");
  if (m_state.DataFolder.isEmpty() || !QDir().mkpath(fallback))
    fallback = ProgramFolder::path() + QStringLiteral("OutputVideo/");
  const QString current =
      IniFile(m_state.settingsFile()).readString(SetupKey::Section, SetupKey::OutputDIR, fallback);
  const QString chosen = Prompt::selectFolder(QString::fromUtf16(u"パスを選択してください:"), current);
  if (chosen.isEmpty()) return;
  Edit1->setText(chosen);
  Edit1->setCursorPosition(0);
  IniFile(m_state.settingsFile()).writeString(SetupKey::Section, SetupKey::OutputDIR, Edit1->text());
}
