// The program's start: one copy, the windows in their order, the splash.
#include "main/Startup.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "controls/BusyBox.h"
#include "controls/MessageBox.h"
#include "controls/OnDemandForm.h"
#include "controls/PictureButton.h"
#include "controls/ProfileNamePrompt.h"
#include "controls/PromptDialogs.h"
#include "platform/ProgramFolder.h"
#include "platform/SingleInstance.h"
#include "ui/FormPlaceholders.h"
#include "ui/download/DownloadDialog.h"
#include "ui/download/DownloadedFilesBrowser.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/notices/EndNotice.h"
#include "ui/notices/SplashWindow.h"
#include "ui/notices/SubtitleWaitBox.h"
#include "ui/settings/OptionsDialog.h"
#include "ui/sourceinfo/SourceInfoWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
// The windows start-up makes, in their order; the others are made when first needed.
const QStringList kOrder = {
    "Haldorin",    "Form_play",     "Form_download", "Form_Set",     "Form_clip",         "Form_crop",
    "Form_merge",  "Form_sub_wait", "Form28",        "Form_Network", "Form_downloadfile", "Form_edit",
    "Form_option", "Form_about",    "Form_help",     "LOGO_FLASH",   "Form_WAVEFILE",
};
const QStringList kOnDemand = {"Form_Tips", "Form_wait", "Form_saveof", "Form_end_tip_reg", "Form_INFO"};

// Asks for each on-demand window as the code that shows it does.
std::vector<std::pair<QString, std::function<QWidget *()>>> onDemandWindows() {
  return {
      {"Form_Tips", [] { return onDemand(Form_Tips); }},
      {"Form_wait", [] { return onDemand(Form_wait); }},
      {"Form_saveof", [] { return onDemand(Form_saveof); }},
      {"Form_end_tip_reg", [] { return onDemand(Form_end_tip_reg); }},
      {"Form_INFO", [] { return onDemand(Form_INFO); }},
  };
}

// The form variables by name, as they stand now.
std::vector<std::pair<QString, QWidget *>> formVariables() {
  return {
      {"Form_Tips", Form_Tips},
      {"Haldorin", Haldorin},
      {"Form_wait", Form_wait},
      {"Form_play", Form_play},
      {"Form_download", Form_download},
      {"Form_Set", Form_Set},
      {"Form_clip", Form_clip},
      {"Form_crop", Form_crop},
      {"Form_merge", Form_merge},
      {"Form_saveof", Form_saveof},
      {"Form_sub_wait", Form_sub_wait},
      {"Form28", Form28},
      {"Form_Network", Form_Network},
      {"Form_end_tip_reg", Form_end_tip_reg},
      {"Form_downloadfile", Form_downloadfile},
      {"Form_edit", Form_edit},
      {"Form_option", Form_option},
      {"Form_about", Form_about},
      {"Form_help", Form_help},
      {"Form_INFO", Form_INFO},
      {"LOGO_FLASH", LOGO_FLASH},
      {"Form_WAVEFILE", Form_WAVEFILE},
  };
}

struct FolderOverride {
  explicit FolderOverride(const QString &dir) { ProgramFolder::setOverride(dir); }
  ~FolderOverride() { ProgramFolder::setOverride(QStringLiteral(VANTIRO_BIN_DIR)); }
};
} // namespace

TEST(Startup, SecondCopyIsRefusedWithTheNotice) {
  testsupport::FreshHome home; // its own runtime folder for the lock
  testsupport::ScopedPrompt prompt;
  SingleInstance first("Vantiro");
  ASSERT_TRUE(Startup::claimSingleInstance(first));
  EXPECT_EQ(prompt->count(), 0);

  const int windowsBefore = int(QApplication::topLevelWidgets().size());
  SingleInstance second("Vantiro");
  EXPECT_FALSE(Startup::claimSingleInstance(second));
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_EQ(prompt->last().kind, Prompt::Kind::System);
  EXPECT_EQ(prompt->last().title, "Tip");
  EXPECT_EQ(prompt->last().text, "Initializing, please wait a few seconds without double-click again....");
  EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windowsBefore);
  // The first copy keeps its lock.
  EXPECT_TRUE(first.isHeld());
  first.release();
  EXPECT_TRUE(Startup::claimSingleInstance(second));
}

TEST(Startup, WindowsAreCreatedInTheirOrderAndReleased) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  {
    Startup::Forms forms;
    ASSERT_TRUE(forms.create());
    EXPECT_FALSE(forms.terminated());
    EXPECT_EQ(forms.creationOrder(), kOrder);
    EXPECT_EQ(forms.onDemandForms(), kOnDemand);
    for (const auto &[name, window] : formVariables()) {
      if (kOnDemand.contains(name)) {
        EXPECT_EQ(window, nullptr) << qPrintable(name);
        continue;
      }
      ASSERT_TRUE(window) << qPrintable(name);
      EXPECT_TRUE(window->isWindow()) << qPrintable(name);
      EXPECT_TRUE(window->isHidden()) << qPrintable(name);
      EXPECT_EQ(window->objectName(), name);
      // Only the main window ends the program when it closes.
      EXPECT_EQ(window->testAttribute(Qt::WA_QuitOnClose), window == Haldorin) << qPrintable(name);
    }
    EXPECT_EQ(FramelessWindow::mainWindow(), Haldorin);
    EXPECT_EQ(prompt->count(), 0);
    // The options dialog was created after the main window: it found the data folder and the
    // completion menu.
    EXPECT_TRUE(QFileInfo::exists(home.dataFolder() + "Se001.ini"));
    const QList<QAction *> done = Haldorin->completionItems();
    EXPECT_EQ(std::count_if(done.begin(), done.end(), [](QAction *a) { return a->isChecked(); }), 1);
  }
  for (const auto &[name, window] : formVariables())
    EXPECT_EQ(window, nullptr) << qPrintable(name);
}

TEST(Startup, AMissingProgramFileEndsTheProgramAfterTheRemainingWindows) {
  struct Case {
    const char *what;
    QStringList files; // copied from the program folder
    const char *code;
  } cases[] = {
      {"no catalogue: the main window fails", {}, "003"},
      {"no old-film clip: the effects editor fails", {"format.dat"}, "005"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::FreshHome home;
    QTemporaryDir folder;
    for (const QString &f : c.files)
      ASSERT_TRUE(QFile::copy(QStringLiteral(VANTIRO_BIN_DIR "/") + f, folder.filePath(f)));
    FolderOverride programFolder(folder.path() + "/");
    testsupport::ScopedPrompt prompt;
    Startup::Forms forms;
    EXPECT_FALSE(forms.create());
    EXPECT_TRUE(forms.terminated());
    EXPECT_EQ(forms.creationOrder(), kOrder);
    ASSERT_EQ(prompt->count(), 1);
    EXPECT_EQ(prompt->last().text, QString::fromUtf16(InitFailedText) + c.code);
    for (const auto &[name, window] : formVariables())
      EXPECT_EQ(bool(window), !kOnDemand.contains(name)) << qPrintable(name);
  }
}

TEST(Startup, WindowsStartUpDoesNotShowAreMadeOnceWhenFirstNeeded) {
  testsupport::FreshHome home;
  {
    Startup::Forms forms;
    ASSERT_TRUE(forms.create());
    ASSERT_EQ(Form_Tips, nullptr);
    // A question through the program's own message box makes the box and shows it.
    auto previous = Prompt::install(std::make_shared<DialogResponder>());
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
      if (Form_Tips && Form_Tips->isVisible()) Form_Tips->OK_BUTTON->click();
    });
    answer.start(10);
    EXPECT_EQ(Prompt::tips(1, QStringLiteral("Sure?")), 2);
    answer.stop();
    Prompt::install(previous);
    ASSERT_TRUE(Form_Tips);
    EXPECT_EQ(forms.creationOrder().last(), "Form_Tips");

    for (const auto &[name, make] : onDemandWindows()) {
      QWidget *window = make();
      ASSERT_TRUE(window) << qPrintable(name);
      EXPECT_EQ(make(), window) << qPrintable(name); // made once
      EXPECT_EQ(window->objectName(), name);
      EXPECT_TRUE(window->isWindow()) << qPrintable(name);
      EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose)) << qPrintable(name);
    }
    EXPECT_EQ(forms.creationOrder().size(), kOrder.size() + kOnDemand.size());
  }
  // Released with the others; nothing makes them any more.
  for (const auto &[name, make] : onDemandWindows())
    EXPECT_EQ(make(), nullptr) << qPrintable(name);
}

TEST(Startup, SplashRunsItsCourseThenIsGone) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  Startup::Forms forms;
  ASSERT_TRUE(forms.create());
  std::vector<int> drawn;
  QObject::connect(LOGO_FLASH, &TLOGO_FLASH::drawn, [&](int a) { drawn.push_back(a); });
  bool shownModal = false;
  forms.showSplash([&] {
    // Stepped while the modal show runs: 19 fade-in ticks, the hold, 26 fade-out ticks.
    TLOGO_FLASH *splash = LOGO_FLASH;
    shownModal = splash->isVisible() && splash->inModalLoop();
    for (int i = 0; i < 19; ++i)
      splash->Timer1Timer();
    splash->Timer2Timer();
    for (int i = 0; i < 26 && splash->isVisible(); ++i)
      splash->Timer1Timer();
  });
  EXPECT_TRUE(shownModal);
  EXPECT_EQ(drawn.size(), 18u + 26u);
  EXPECT_EQ(drawn.front(), 0);
  EXPECT_EQ(LOGO_FLASH, nullptr);
  // The other windows stay.
  EXPECT_TRUE(Haldorin);
  EXPECT_TRUE(Form_WAVEFILE);
  EXPECT_TRUE(Haldorin->isHidden());
}

TEST(Startup, ProgramOnAFreshHomeBuildsItsDataFolderAndSettings) {
  const QString binary = QStringLiteral(VANTIRO_BIN_DIR "/vantiro");
  if (!QFileInfo(binary).isExecutable()) GTEST_SKIP() << "the program is not built";
  testsupport::FreshHome home;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", home.path());
  env.insert("XDG_CONFIG_HOME", home.dir.filePath(".config"));
  env.insert("XDG_RUNTIME_DIR", home.path());
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(binary, {});
  ASSERT_TRUE(program.waitForStarted(10000));
  const QString settings = home.dataFolder() + "Se001.ini";
  QElapsedTimer clock;
  clock.start();
  while (!QFileInfo::exists(settings) && clock.elapsed() < 30000 && program.state() == QProcess::Running)
    program.waitForFinished(100);
  EXPECT_EQ(program.state(), QProcess::Running) << program.readAll().constData();
  EXPECT_TRUE(QFileInfo::exists(settings));
  for (const char *sub : {"Download_Video", "MergeVideo", "Subtitle", "OutputVideo", "OutputPicture"})
    EXPECT_TRUE(QFileInfo(home.dataFolder() + sub).isDir()) << sub;
  // It holds the single-copy lock while it runs.
  SingleInstance other("Vantiro");
  EXPECT_FALSE(other.tryAcquire());
  program.terminate();
  if (!program.waitForFinished(10000)) {
    program.kill();
    program.waitForFinished(10000);
  }
}

TEST(Startup, TheBrowserListsTheFolderTheDownloadDialogSavesTo) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  QTemporaryDir chosen;
  ASSERT_TRUE(chosen.isValid());
  const QString clip = testsupport::makeOnce(chosen.path(), QStringLiteral("clip.mp4"),
                                             testsupport::testPattern(1, 160, 120) + testsupport::x264Fast());
  ASSERT_FALSE(clip.isEmpty());
  Startup::Forms forms;
  ASSERT_TRUE(forms.create());
  // The download dialog saves elsewhere than the data folder's default.
  Form_download->Edit3->setText(chosen.path());
  bool scanned = false;
  QObject::connect(Form_downloadfile, &TForm_downloadfile::scanFinished, [&] { scanned = true; });
  Form_downloadfile->show();
  ASSERT_TRUE(testsupport::waitFor([&] { return scanned; }));
  EXPECT_EQ(Form_downloadfile->DownloadFolder, chosen.path() + "/");
  ASSERT_EQ(Form_downloadfile->DownloadFileList.count(), 1);
  EXPECT_EQ(Form_downloadfile->DownloadFileList.at(0)->S_file, clip);
  Form_downloadfile->hide();
}
