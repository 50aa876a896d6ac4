/*
 * Carries a conversion from the start button to its end, standing between the main window and
 * ConversionRun. A start checks the output folder, has the chosen subtitle streams read on another
 * thread, waits for joins of downloaded parts, then locks the window's controls and starts the
 * run. From there the run reports through the ConversionHost methods, and runEnded gives the
 * window back. The two waits return to the event loop and go on from a signal, so a start is
 * spread over several calls; preparing() and the run's running() together keep a second one out.
 */
#include "ui/mainwindow/MainWindowRun.h"

#include "controls/OnDemandForm.h"
#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "controls/ToggleButton.h"
#include "core/EmbeddedSubtitles.h"
#include "core/OldFilmReader.h"
#include "core/SetupOptions.h"
#include "media/FFEncoder.h"
#include "model/TaskList.h"
#include "platform/CompletionSound.h"
#include "platform/FreedMemory.h"
#include "platform/IniFile.h"
#include "platform/PowerControl.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "platform/PromptWakeups.h"
#include "platform/Shell.h"
#include "ui/notices/EndNotice.h"
#include "ui/notices/SubtitleWaitBox.h"
#include "ui/settings/OptionsDialog.h"
#include "ui/settings/OutputSettingsDialog.h"
#include "ui/upload/FtpUploadDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>

MainWindowRun::MainWindowRun(THaldorin &window) : m_window(window) {
  // This is the GUI thread: while a run's encoders fill the processors it must still wake at once.
  PromptWakeups::request();
  // Task ends free the encoders' memory; unmapping it there would stall this thread.
  FreedMemory::hold();
  m_releaseMemory = new QTimer(this);
  m_releaseMemory->setSingleShot(true);
  m_releaseMemory->setInterval(5000);
  connect(m_releaseMemory, &QTimer::timeout, this, [this] {
    // The run is asked again at the timeout, so that nothing is given back while encoders are
    // working; startJobs also stops this timer.
    if (!m_run || !m_run->running()) FreedMemory::releaseInBackground();
  });
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] {
    if (m_run) m_run->tick();
  });
  m_showNotice = new QTimer(this);
  m_showNotice->setSingleShot(true);
  m_showNotice->setInterval(20);
  connect(m_showNotice, &QTimer::timeout, this, [this] {
    // A notice destroyed within the 20 ms leaves the QPointer null, and nothing is shown.
    if (m_noticeToShow) m_noticeToShow->show();
  });
  Timer_close = new QTimer(this);
  Timer_close->setObjectName(QStringLiteral("Timer_close"));
  Timer_close->setInterval(1000);
  connect(Timer_close, &QTimer::timeout, this, [this] {
    // This timer repeats, and close() may be refused or stop at a question; stopped first, it does
    // not ask again every second.
    Timer_close->stop();
    m_window.close();
  });
}

MainWindowRun::~MainWindowRun() {
  // The extraction thread and the run's workers end before what they use goes.
  m_subtitles.reset();
  // With the loader gone, no finished signal will come to hide the wait box, so it is hidden here.
  hideSubtitleWait();
  // The run holds this object as its host. Left to the member destructors, it would go after
  // m_subtitles, m_oldFilm and the other members declared below it, which its host calls may still
  // use.
  m_run.reset();
}

// Covers both waits between the click and the jobs. In neither does the run count as running()
// yet, so a caller that wants to know whether the window is busy has to ask both.
bool MainWindowRun::preparing() const { return m_waitingForJoin || (m_subtitles && m_subtitles->running()); }

// Reads the widgets anew at each call, so it belongs on the GUI thread. The option dialogs and the
// folder box may be missing; their fields then keep the defaults of RunSettings, apart from the
// folder, which becomes empty.
RunSettings MainWindowRun::currentSettings() const {
  RunSettings s;
  OptionSettings &o = s.options;
  o.outputFolder = m_window.Edit1 ? m_window.Edit1->text() : QString();
  // File names can be appended directly: "/home/me/out" becomes "/home/me/out/". An empty folder
  // stays empty, because a lone slash would name the root.
  if (!o.outputFolder.isEmpty() && !o.outputFolder.endsWith(u'/')) o.outputFolder += u'/';
  o.dataFolder = m_window.state().DataFolder;
  o.compressPercent = m_window.state().CompressPercent;
  o.hasH264QSV = m_window.state().HasH264QSV;
  o.hasHEVCQSV = m_window.state().HasHEVCQSV;
  o.hasH264NVENC = m_window.state().HasH264NVENC;
  o.hasHEVCNVENC = m_window.state().HasHEVCNVENC;
  if (Form_Set) o.takeDialog(Form_Set->values());
  // Set after takeDialog, so the main window's value stands whatever the dialog's values brought.
  o.audioMuted = m_window.state().AudioMuted;
  if (m_window.KroButton_trun1) {
    o.compressEnabled = m_window.KroButton_trun1->isEnabled();
    o.compressDown = m_window.KroButton_trun1->Down();
  }
  if (Form_option) {
    o.gpu = Form_option->bsSkinCheckRadioBox2->isChecked();
    o.threadIndex = Form_option->ComboBox4->currentIndex();
    // A box with no choice reports -1, which becomes entry 0 here; the thread and completion
    // indexes are passed on as they are, -1 included.
    s.batchIndex = std::max(0, Form_option->ComboBox2->currentIndex());
    s.priority = Form_option->grpPriority->ItemIndex() < 0 ? 3 : Form_option->grpPriority->ItemIndex();
    s.completionIndex = Form_option->ComboBox1->currentIndex();
    s.sound = Form_option->Sound_complete->isChecked();
  }
  return s;
}

// Notes each control's state before switching it off. Two calls without restoreControls between
// them would note everything as disabled and leave the window locked afterwards. Direct children
// are enough, since Qt disables a widget's own children with it.
void MainWindowRun::disableControls() {
  static const QStringList untouched{"main_back",     "KroButton6", "kwosys_max",
                                     "KroScrollBar1", "run_button", "cancel_button",
                                     "PRO_MENU",      "PaintBox1",  "Edit3"};
  ControlEnabledBackup.clear();
  for (QObject *child : m_window.children()) {
    auto *w = qobject_cast<QWidget *>(child);
    if (!w || w->isWindow() || qobject_cast<QLabel *>(w) || untouched.contains(w->objectName())) continue;
    ControlEnabledBackup.emplace_back(w, w->isEnabled());
    w->setEnabled(false);
  }
}

// A control deleted during the run has become a null QPointer and is passed over. The list is
// emptied at the end, so a second call changes nothing.
void MainWindowRun::restoreControls() {
  for (auto &[w, enabled] : ControlEnabledBackup)
    if (w) w->setEnabled(enabled);
  ControlEnabledBackup.clear();
}

// The start button is switched off here and stays off through the waits. Each later way out that
// does not lead to a run has to switch it on again: a loader that will not start, a failed
// extraction, a start refused in startJobs.
void MainWindowRun::run_buttonClick() {
  if ((m_run && m_run->running()) || preparing()) return;
  if (!m_window.TaskList) return;
  // The output folder is made when missing and remembered.
  const QString folder = m_window.Edit1 ? m_window.Edit1->text() : QString();
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    Prompt::tips(
        0, QStringLiteral(
               "無効な出力パス!\r黄色のフォルダアイコンをクリックして、出力フォルダを選択してください。"));
    return;
  }
  IniFile(m_window.state().settingsFile()).writeString(QStringLiteral("Setup"), SetupKey::OutputDIR, folder);
  m_window.closeProfileMenu();
  if (m_window.Ani) m_window.Ani->stop();
  m_window.FFEncoder->setPreviewBitmap(true);
  // Made at the first start and used again for later ones, so run() still answers for the last run
  // after it has ended.
  if (!m_run) m_run = std::make_unique<ConversionRun>(*m_window.TaskList, *m_window.FFEncoder, *this);
  m_window.run_button->setEnabled(false);

  // The chosen subtitle streams are read into the tasks' cues before the jobs are built; the
  // extraction runs on a thread of its own and the wait box shows meanwhile.
  std::vector<PDVDItem> tasks;
  for (int i = 0; i < m_window.TaskList->count(); ++i)
    tasks.push_back(m_window.TaskList->at(i));
  // An empty task list also counts as having nothing to extract and goes straight to startJobs,
  // where the run itself decides whether it can start.
  if (std::none_of(tasks.begin(), tasks.end(),
                   [](const PDVDItem &t) { return t && RunExtractsSubtitle(*t); })) {
    for (const PDVDItem &t : tasks)
      if (t) t->SubIndex = 0;
    startJobs();
    return;
  }
  if (!m_subtitles) {
    // The loader is kept for later starts and its signals are connected once, here. Connecting at
    // each start would call subtitlesLoaded twice on the second run, and so start the jobs twice.
    m_subtitles = std::make_unique<EmbeddedSubtitleLoader>();
    connect(m_subtitles.get(), &EmbeddedSubtitleLoader::progress, this, [](int percent) {
      if (Form_sub_wait && Form_sub_wait->isVisible()) Form_sub_wait->ProgressBar1->setValue(percent);
    });
    connect(m_subtitles.get(), &EmbeddedSubtitleLoader::finished, this, &MainWindowRun::subtitlesLoaded);
  }
  // The loader gets the same predicate as the test above, so both agree on which tasks need an
  // extraction.
  if (!m_subtitles->start(m_window.state().DataFolder, tasks, RunExtractsSubtitle)) {
    m_window.run_button->setEnabled(true);
    return;
  }
  if (Form_sub_wait) Form_sub_wait->showOver(&m_window);
}

void MainWindowRun::hideSubtitleWait() {
  if (Form_sub_wait && Form_sub_wait->isVisible()) {
    // Hidden before the modality is changed, because Qt ignores a change of modality on a visible
    // window.
    Form_sub_wait->hide();
    Form_sub_wait->setWindowModality(Qt::NonModal);
  }
}

// The wait box goes first, so that it does not block the message below. After a failure only the
// start button needs restoring: the other controls are not locked until startJobs.
void MainWindowRun::subtitlesLoaded(bool ok, const QString &error) {
  hideSubtitleWait();
  if (!ok) {
    qWarning("Subtitle extraction: %s", qUtf8Printable(error));
    m_window.run_button->setEnabled(true);
    Prompt::tips(0, QStringLiteral("サブタイトルロード失敗しました。"));
    return;
  }
  startJobs();
}

void MainWindowRun::startJobs() {
  // A join of downloaded parts goes first; the start follows when the last join has ended.
  DownloadThreads *downloads = m_window.downloads();
  if (downloads && downloads->joinBusy()) {
    // One connection is already waiting; a second would start the jobs twice when the joins end.
    if (m_waitingForJoin) return;
    m_waitingForJoin = true;
    connect(
        downloads, &DownloadThreads::joinsIdle, this,
        [this] {
          // Cleared before startJobs is entered again. If another join is busy by then, that call
          // must be able to connect anew; with the flag still set it would return without waiting,
          // and the start would never go on.
          m_waitingForJoin = false;
          startJobs();
        },
        Qt::SingleShotConnection);
    return;
  }
  // The automatic upload sends this run's outputs only.
  if (Form_Network && Form_Network->automaticUpload()) Form_Network->KroButton5Click();
  disableControls();
  const RunSettings settings = currentSettings();
  const ConversionRun::StartResult r = m_run->start(settings, m_window.state().SideJobBusy);
  if (r != ConversionRun::StartResult::Started) {
    restoreControls();
    m_window.run_button->show();
    m_window.run_button->setEnabled(true);
    m_window.cancel_button->hide();
    m_window.cancel_button->setEnabled(false);
    return;
  }
  // Cleared only once the run has started, so a refused start keeps the last file for the window's
  // output-folder button.
  m_window.state().LastOutputFile.clear();
  m_releaseMemory->stop();
  // The end notice, when the run ends with it, is made now rather than among the run's last events,
  // and its fonts are made ready while the run goes on.
  if (DecideCompletion(settings.completionIndex, false, 1) == CompletionAction::EndNotice &&
      onDemand(Form_end_tip_reg))
    Form_end_tip_reg->prepareText();
  Timer1->start();
  m_window.repaintList();
}

void MainWindowRun::cancel_buttonClick() {
  if (!m_run || !m_run->running()) return;
  if (Prompt::tips(1, QStringLiteral("変換をキャンセルしますか?")) != 2) return;
  m_window.cancel_button->setEnabled(false);
  // Returns at once: the stopped jobs report their end, and the last report restores the window
  // (runEnded); until then the controls stay locked and the start button hidden.
  m_run->cancel();
  Timer1->stop();
}

// Acts only while the cancel button is hidden, so repeated calls are harmless, and a cancel button
// that cancel_buttonClick has switched off is not switched on again while the jobs are stopping.
void MainWindowRun::showRunning() {
  if (m_window.cancel_button->isHidden()) {
    m_window.cancel_button->setEnabled(true);
    m_window.cancel_button->show();
    m_window.run_button->hide();
  }
}

// Both a finished and a cancelled run come through here. The two buttons are set by hand because
// disableControls leaves them out of the saved states. The memory is given back five seconds
// later, unless a new start stops the timer first.
void MainWindowRun::runEnded() {
  Timer1->stop();
  m_window.state().LastOutputFile = m_run ? m_run->lastOutputFile() : QString();
  m_window.run_button->show();
  m_window.run_button->setEnabled(true);
  m_window.cancel_button->hide();
  m_window.cancel_button->setEnabled(false);
  restoreControls();
  m_releaseMemory->start();
}

void MainWindowRun::repaintList() { m_window.repaintList(); }

// The file only joins the upload dialog's queue here; sending begins with uploadOutputs.
void MainWindowRun::outputFinished(const QString &file) {
  if (Form_Network && Form_Network->automaticUpload()) Form_Network->QueueUploadFile(file);
}

void MainWindowRun::uploadOutputs() {
  if (Form_Network && Form_Network->automaticUpload()) Form_Network->startAutomaticUpload();
}

void MainWindowRun::playCompletionSound() {
  CompletionSound::play(Form_option && Form_option->Edit3 ? Form_option->Edit3->text() : QString());
}

// The window closes from the event loop a second later, not inside the call the run is making.
void MainWindowRun::closeSoon() { Timer_close->start(); }

void MainWindowRun::powerOff(bool reboot) {
  if (reboot)
    PowerControl::restart();
  else
    PowerControl::powerOff();
}

void MainWindowRun::showEndNotice(const QString &text) {
  if (!onDemand(Form_end_tip_reg)) return;
  Form_end_tip_reg->Tag = 1;
  Form_end_tip_reg->setWindowTitle(text);
  Form_end_tip_reg->setWindowModality(Qt::ApplicationModal); // modal, without waiting here
  // Shown a moment later: the main window paints the run's end from the platform's update timer
  // (5 ms after the change), and the notice's first paint comes after it, apart.
  m_noticeToShow = Form_end_tip_reg;
  // The 20 ms leave room for the 5 ms update. A second call within that time restarts the wait, so
  // the notice is shown once.
  m_showNotice->start();
}

// A file that has been moved or deleted since the run falls back to opening the output folder.
void MainWindowRun::openOutput(const QString &lastFile) {
  m_window.state().LastOutputFile = lastFile;
  if (!lastFile.isEmpty() && QFileInfo::exists(lastFile))
    Shell::showInFileManager(lastFile);
  else
    Shell::openFolder(TForm_end_tip_reg::outputFolder(m_window.state()));
}

bool MainWindowRun::endTipsAsk() const {
  return IniFile(m_window.state().settingsFile())
             .readInteger(QStringLiteral("Setup"), SetupKey::ENDTips, 0) != 0;
}

bool MainWindowRun::gpuHint() const {
  return Form_option && Form_option->bsSkinCheckRadioBox2->isChecked() && m_window.state().HasH264NVENC;
}

std::shared_ptr<OldFilmClip> MainWindowRun::oldFilmClip() {
  // A failed opening leaves the pointer null, so the next call tries again.
  if (!m_oldFilm) m_oldFilm = OldFilmReader::openShipped();
  return m_oldFilm;
}

bool MainWindowRun::videoIsCopied(TDVDItem &task) const {
  return isCopy(task, task.EXT, currentSettings().options);
}
