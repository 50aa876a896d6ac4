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
#include "core/FormatCatalog.h"
#include "platform/IniFile.h"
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
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>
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

namespace {
// A program folder with what start-up reads from it, in a folder of its own.
struct ProgramFolderCopy {
  QTemporaryDir dir;
  ProgramFolderCopy() {
    QDir(dir.path()).mkpath("Data");
    for (const char *f : {"format.dat", "Data/oldfilm.dat"})
      EXPECT_TRUE(QFile::copy(QStringLiteral(VANTIRO_BIN_DIR "/") + f, dir.filePath(f))) << f;
  }
  QString path() const { return dir.path() + "/"; }
};

// Bytes a file manager might show as a settings file after a bad copy: random, with NULs.
QByteArray randomBytes(int size) {
  QRandomGenerator random(7);
  QByteArray bytes(size, '\0');
  for (char &c : bytes)
    c = char(random.bounded(256));
  bytes[10] = '\0';
  return bytes;
}

// Text after the given bytes until the file is over `size` bytes: comment lines, so only the size
// is wrong with it.
QByteArray paddedTo(QByteArray bytes, qint64 size) {
  const QByteArray line = QByteArray(1023, ';') + '\n';
  bytes.reserve(size + line.size() + bytes.size());
  while (bytes.size() <= size)
    bytes += line;
  return bytes;
}

// The message for a settings file start-up does not use.
QString refusedText(const QString &file, const QString &reason) {
  return QString::fromUtf16(SettingsFileRefusedText) + '\n' + file + '\n' + reason;
}
} // namespace

TEST(Startup, SettingsFilesFromOutsideNeverStopTheStartAndAreNeverWrittenOver) {
  const QByteArray settings = "[ProFiles]\nDefault=7\nRecent_1=3\n[Setup]\nOutputDIR=/nowhere/out/\n";
  const QByteArray catalogue = testsupport::readFile(QStringLiteral(VANTIRO_BIN_DIR "/format.dat"));
  ASSERT_TRUE(catalogue.contains("<Width>-1</Width>") && catalogue.contains("<Name>"));
  const QByteArray hugeWidth =
      QByteArray(catalogue).replace("<Width>-1</Width>", "<Width>2147483647</Width>");
  const QByteArray badUtf8 = QByteArray(catalogue).replace("<Name>", "<Name>\x83\x72\x83\x66\x83\x49");
  const QString refused = "003"; // the start-up failure with the catalogue's code
  const QString notText = QString::fromUtf16(SettingsFileNotTextText);
  const QString tooLarge = QString::fromUtf16(SettingsFileTooLargeText);

  struct Case {
    const char *what;
    QString file; // in the data folder, or "format.dat" in the program folder
    QByteArray bytes;
    QString message;           // "" = none, a refusal's reason, or "003"
    int format = 5;            // the current profile start-up takes
    QString outputFolder = {}; // "" = the default one
  };
  const Case cases[] = {
      {"settings: random bytes", "Se001.ini", randomBytes(4096), notText},
      {"settings: text beyond the size limit", "Se001.ini", paddedTo(settings, IniFile::MaxFileSize),
       tooLarge},
      {"settings: cut in the middle of a line", "Se001.ini", settings.left(settings.size() - 8), "", 7,
       "/nowhe"},
      {"settings: a folder that is not UTF-8", "Se001.ini",
       "[ProFiles]\nDefault=3\n[Setup]\nOutputDIR=/home/\x83\x72\x83\x66\x83\x49/\n", "", 3},
      {"settings: huge and negative numbers", "Se001.ini",
       "[ProFiles]\nDefault=99999999999999\nRecent_1=-7\nRecent_2=2147483647\nBuiltinCount=-2147483648\n"
       "[LastClick]\nSubitem=2147483647\n[Setup]\nBatchCount=-3\nCpuCore=2147483647\nThreadMode=-2147483648\n"
       "Download_Thread=99999999999\nDate_count=2147483647\nAutoupdata=-1\n",
       ""},
      {"user profiles: random bytes", "User.ini", randomBytes(2000), notText},
      {"user profiles: text beyond the size limit", "User.ini",
       paddedTo("[Save_1]\nIndex=5\nName=Mine\n", IniFile::MaxFileSize), tooLarge},
      {"user profiles: huge and negative numbers", "User.ini",
       "[Save_1]\nIndex=5\nName=Mine\nWidth=2147483647\nHeight=-99999\nFrame_Rate=1e308\n"
       "Channels=-2147483648\nSample_Rate=99999999999\n",
       ""},
      {"catalogue: random bytes", "format.dat", randomBytes(5000), refused},
      {"catalogue: cut in half", "format.dat", catalogue.left(catalogue.size() / 2), refused},
      {"catalogue: not UTF-8", "format.dat", badUtf8, refused},
      {"catalogue: widths of the largest integer", "format.dat", hugeWidth, refused},
      {"catalogue: beyond the size limit", "format.dat", paddedTo(catalogue, FormatCatalog::MaxFileSize),
       refused},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::FreshHome home;
    ProgramFolderCopy program;
    FolderOverride programFolder(program.path());
    const QString file = c.file == "format.dat" ? program.dir.filePath(c.file) : home.dataFolder() + c.file;
    ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
    ASSERT_TRUE(testsupport::writeFile(file, c.bytes));
    // Refused settings files and every catalogue fault leave the file as it was; a file start-up
    // uses may gain keys, and keeps every line it had.
    const bool unchanged = !c.message.isEmpty();
    testsupport::ScopedPrompt prompt;
    {
      Startup::Forms forms;
      const bool started = forms.create();
      EXPECT_EQ(forms.creationOrder(), kOrder); // every window made, whatever the files hold
      ASSERT_TRUE(Haldorin);
      if (c.message == refused) {
        EXPECT_FALSE(started);
        EXPECT_EQ(prompt->texts(), QStringList{QString::fromUtf16(InitFailedText) + refused});
        continue;
      }
      EXPECT_TRUE(started);
      const QString shown = refusedText(file, c.message);
      EXPECT_EQ(prompt->texts(), c.message.isEmpty() ? QStringList() : QStringList{shown});
      // What start-up took from the settings: the defaults wherever the file's value can't be used.
      const ProgramState &state = Haldorin->state();
      EXPECT_EQ(state.CurrentFormat, c.format);
      EXPECT_EQ(Haldorin->Edit1->text(),
                c.outputFolder.isEmpty() ? home.dataFolder() + "OutputVideo/" : c.outputFolder);
      // The user profiles: the readable section, its unusable numbers at their default.
      const bool userProfile = c.file == "User.ini" && c.message.isEmpty();
      ASSERT_EQ(int(state.Formats.size()), state.LastBuiltinFormat + 1 + (userProfile ? 1 : 0));
      if (userProfile) {
        const TFormat &mine = state.Formats.back();
        EXPECT_EQ(mine.Name, "Mine");
        for (const double v : {double(mine.Width), double(mine.Height), mine.Frame_Rate,
                               double(mine.Channels), double(mine.Sample_Rate)})
          EXPECT_EQ(v, -1);
      }
    }
    const QByteArray after = testsupport::readFile(file);
    if (unchanged) {
      EXPECT_TRUE(after == c.bytes) << "the file was written over";
      continue;
    }
    // A line start-up did not keep is a list choice the options dialog put back inside its list.
    const QList<QByteArray> lines = after.split('\n');
    for (const QByteArray &line : c.bytes.split('\n')) {
      if (lines.contains(line)) continue;
      const QByteArray key = line.left(line.indexOf('=') + 1);
      const auto now =
          std::find_if(lines.begin(), lines.end(), [&](const QByteArray &l) { return l.startsWith(key); });
      ASSERT_NE(now, lines.end()) << line.constData();
      bool number = false;
      const int index = now->mid(key.size()).toInt(&number);
      EXPECT_TRUE(number && index >= 0 && index < 100) << line.constData() << " became " << now->constData();
    }
  }
}

TEST(Startup, AHundredMegabyteSettingsFileIsRefusedWithoutReadingIt) {
  testsupport::FreshHome home;
  ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
  const QString file = home.dataFolder() + "Se001.ini";
  {
    // Real settings text, repeated: only its size is wrong.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QByteArray block;
    for (int i = 0; block.size() < 1024 * 1024; ++i)
      block += "[Setup" + QByteArray::number(i) + "]\nOutputDIR=/home/u/Videos/\nBatchCount=3\n";
    while (out.size() < 100 * 1024 * 1024)
      ASSERT_EQ(out.write(block), block.size());
  }
  QCryptographicHash before(QCryptographicHash::Sha256);
  {
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    before.addData(&in);
  }
  const qint64 size = QFileInfo(file).size();
  testsupport::ScopedPrompt prompt;
  QElapsedTimer clock;
  clock.start();
  {
    Startup::Forms forms;
    ASSERT_TRUE(forms.create());
    // Reading it whole even once would cost seconds and a hundred megabytes; it is refused by its size.
    EXPECT_EQ(IniFile::readCount(file), 0);
    EXPECT_EQ(prompt->texts(), QStringList{refusedText(file, QString::fromUtf16(SettingsFileTooLargeText))});
    EXPECT_EQ(Haldorin->state().CurrentFormat, 5);
  }
  EXPECT_LT(clock.elapsed(), 30000); // it took minutes when the file was read whole at every look-up
  EXPECT_EQ(QFileInfo(file).size(), size);
  QCryptographicHash after(QCryptographicHash::Sha256);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  after.addData(&in);
  EXPECT_EQ(after.result(), before.result());
}

TEST(Startup, EachSettingsFileIsReadOnce) {
  testsupport::FreshHome home;
  ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
  const QStringList files = {home.dataFolder() + "Se001.ini", home.dataFolder() + "User.ini"};
  ASSERT_TRUE(testsupport::writeFile(files[0], "[ProFiles]\nDefault=3\n[Setup]\nBatchCount=2\nGPU=0\n"));
  ASSERT_TRUE(testsupport::writeFile(files[1], "[Save_1]\nIndex=5\nName=Mine\n"));
  for (const QString &file : files) {
    // Written an hour ago: a file of an earlier run.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }
  testsupport::ScopedPrompt prompt;
  Startup::Forms forms;
  ASSERT_TRUE(forms.create());
  EXPECT_EQ(Haldorin->state().CurrentFormat, 3);
  EXPECT_EQ(Haldorin->state().Formats.back().Name, "Mine");
  // Start-up looks values up dozens of times and writes some; what it wrote it knows.
  for (const QString &file : files)
    EXPECT_EQ(IniFile::readCount(file), 1) << qPrintable(file);
}
