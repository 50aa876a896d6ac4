#include "main/Startup.h"

#include "controls/BusyBox.h"
#include "controls/MessageBox.h"
#include "controls/OnDemandForm.h"
#include "controls/ProfileNamePrompt.h"
#include "core/OldFilmReader.h"
#include "core/TextHelpers.h"
#include "platform/Prompt.h"
#include "platform/SingleInstance.h"
#include "platform/StopSignals.h"
#include "ui/FormPlaceholders.h"
#include "ui/download/DownloadedFilesBrowser.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/notices/EndNotice.h"
#include "ui/notices/SplashWindow.h"
#include "ui/notices/SubtitleWaitBox.h"
#include "ui/settings/OptionsDialog.h"
#include "ui/settings/OutputSettingsDialog.h"
#include "ui/sourceinfo/SourceInfoWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

namespace Startup {

bool claimSingleInstance(SingleInstance &instance) {
  if (instance.tryAcquire()) return true;
  Prompt::system(QString::fromLatin1(SecondCopyTitle), QString::fromLatin1(SecondCopyText));
  return false;
}

Forms::Forms() = default;

Forms::~Forms() {
  for (const auto &reset : m_makerResets)
    reset();
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
    it->clear();
    it->window.reset();
  }
}

template <typename T, typename Make> void Forms::add(T *&variable, const char *name, Make make) {
  std::unique_ptr<T> window = make();
  if (window->objectName().isEmpty()) window->setObjectName(QString::fromLatin1(name));
  // Only the main window ends the program when it closes.
  window->setAttribute(Qt::WA_QuitOnClose, false);
  variable = window.get();
  m_order << QString::fromLatin1(name);
  T **slot = &variable;
  m_entries.push_back({std::move(window), [slot] { *slot = nullptr; }});
}

template <typename T, typename Make> void Forms::addOnDemand(T *&variable, const char *name, Make make) {
  m_onDemand << QString::fromLatin1(name);
  T **slot = &variable;
  FormMaker<T>::make = [this, slot, name, make] { add(*slot, name, make); };
  m_makerResets.push_back([] { FormMaker<T>::make = nullptr; });
}

namespace {
std::unique_ptr<FramelessWindow> placeholder() { return std::make_unique<FramelessWindow>(nullptr, true); }
} // namespace

bool Forms::create() {
  m_terminated = false;
  // Shown only when asked for: the message box, the busy box, the name prompt, the end notice and
  // the information window.
  addOnDemand(Form_Tips, "Form_Tips", [] { return std::make_unique<TForm_Tips>(); });
  add(Haldorin, "Haldorin", [this] {
    auto main = std::make_unique<THaldorin>();
    FramelessWindow::setMainWindow(main.get());
    Haldorin = main.get(); // its creation work may already use it
    if (!main->FormCreate()) m_terminated = true;
    return main;
  });
  Haldorin->setAttribute(Qt::WA_QuitOnClose, true);
  // The windows made after the main window share its state; they go before it at the end.
  THaldorin &main = *Haldorin;
  addOnDemand(Form_wait, "Form_wait", [] { return std::make_unique<TForm_wait>(); });
  add(Form_play, "Form_play", [&main] { return std::make_unique<TForm_play>(main.state(), *main.FFPlayer); });
  add(Form_download, "Form_download", [&main] { return std::make_unique<TForm_download>(main.state()); });
  add(Form_Set, "Form_Set", [&main] {
    auto dialog = std::make_unique<TForm_Set>(main.state(), &main);
    // The size estimate's stream-copy rule asks the main window's run control.
    dialog->setCopyTest([&main](TDVDItem &task, const TForm_Set &) { return main.videoIsCopied(task); });
    return dialog;
  });
  add(Form_clip, "Form_clip", [&main] { return std::make_unique<TForm_clip>(main.state(), *main.FFPlayer); });
  add(Form_crop, "Form_crop", [&main] { return std::make_unique<TForm_crop>(main.state()); });
  add(Form_merge, "Form_merge",
      [&main] { return std::make_unique<TForm_merge>(main.state(), *main.TaskList); });
  addOnDemand(Form_saveof, "Form_saveof", [] { return std::make_unique<TForm_saveof>(); });
  add(Form_sub_wait, "Form_sub_wait", [] { return std::make_unique<TForm_sub_wait>(); });
  add(Form28, "Form28", [&main] { return std::make_unique<TForm28>(main.state().settingsFile()); });
  add(Form_Network, "Form_Network",
      [&main] { return std::make_unique<TForm_Network>(main.state().settingsFile()); });
  addOnDemand(Form_end_tip_reg, "Form_end_tip_reg",
              [&main] { return std::make_unique<TForm_end_tip_reg>(main.state()); });
  add(Form_downloadfile, "Form_downloadfile", [&main] {
    auto browser = std::make_unique<TForm_downloadfile>(main);
    // The browser lists the folder the download dialog saves to.
    browser->downloadDialogFolder = [] { return Form_download ? Form_download->Edit3->text() : QString(); };
    return browser;
  });
  add(Form_edit, "Form_edit", [this, &main] {
    // The preview's own old-film clip: the program is not whole without it.
    std::shared_ptr<OldFilmClip> oldFilm = OldFilmReader::openShipped();
    if (!oldFilm && !m_terminated) {
      Prompt::tips(0, QString::fromUtf16(InitFailedText) + QStringLiteral("005"));
      m_terminated = true;
    }
    return std::make_unique<TForm_edit>(main.state(), std::move(oldFilm));
  });
  add(Form_option, "Form_option", [&main] {
    auto options = std::make_unique<TForm_option>(main.state().settingsFile());
    options->setCompletionMenu(main.completionItems());
    options->startingUp = [&main] { return main.state().StartingUp; };
    return options;
  });
  add(Form_about, "Form_about", [] { return std::make_unique<TForm_about>(); });
  add(Form_help, "Form_help", [&main] { return std::make_unique<TForm_help>(main.state().settingsFile()); });
  addOnDemand(Form_INFO, "Form_INFO", [] { return std::make_unique<TForm_INFO>(); });
  add(LOGO_FLASH, "LOGO_FLASH", [] { return std::make_unique<TLOGO_FLASH>(); });
  add(Form_WAVEFILE, "Form_WAVEFILE", placeholder);
  // Play times drop their milliseconds while a player window shows.
  setShortPlayTimeProvider(
      [] { return (Form_play && Form_play->isVisible()) || (Form_clip && Form_clip->isVisible()); });
  return !m_terminated;
}

void Forms::showSplash(const std::function<void()> &whileShown) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(),
                         [](const Entry &e) { return e.window.get() == LOGO_FLASH; });
  if (it == m_entries.end() || !LOGO_FLASH) return;
  TLOGO_FLASH *splash = LOGO_FLASH;
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    splash->move(s.left() + s.width() / 2 - splash->width() / 2,
                 s.top() + s.height() / 2 - splash->height() / 2);
  }
  if (whileShown) {
    // Runs once the modal show has begun.
    auto *wait = new QTimer(splash);
    wait->setInterval(0);
    QObject::connect(wait, &QTimer::timeout, splash, [splash, wait, whileShown] {
      if (!splash->inModalLoop()) return;
      wait->stop();
      whileShown();
    });
    wait->start();
  }
  splash->showModal();
  it->clear();
  it->window.reset();
  m_entries.erase(it);
}

void endOnStopSignals(StopSignals &watcher, bool *stopping) {
  QObject::connect(&watcher, &StopSignals::received, [stopping] {
    *stopping = true;
    QCoreApplication::exit(0);
  });
}

int run() {
  SingleInstance instance(QStringLiteral("Vantiro"));
  if (!claimSingleInstance(instance)) return 0;
  QApplication::setApplicationName(QStringLiteral("Vantiro"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vantiro"));

  Forms forms;
  // A logout, a kill or Ctrl+C ends the program as a cancel ends a run: the event loops are left,
  // and the windows going stop the conversions, whose partial files go with them.
  StopSignals stopSignals;
  bool stopping = false;
  endOnStopSignals(stopSignals, &stopping);
  if (!forms.create()) return 0;
  forms.showSplash();
  if (stopping) return 0;
  Haldorin->show();
  return QApplication::exec();
}

} // namespace Startup
