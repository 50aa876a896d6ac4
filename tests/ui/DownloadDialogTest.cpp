// The download dialog's analysis through its buttons: the real downloader
// against the local site (format list items, the network-error message and the
// button states), and a stand-in downloader printing canned lines (the table
// parser, the thumbnail, the run limit, unsafe addresses).
#include "ui/download/DownloadDialog.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "LocalWebServer.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WindowDriving.h"
#include "controls/PictureButton.h"
#include "controls/SkinComboBox.h"
#include "core/DownloadRecords.h"
#include "core/ProgramState.h"
#include "platform/ConsoleRunner.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QStringList items(const SkinComboBox &box) {
  QStringList out;
  for (int i = 0; i < box.count(); ++i)
    out << box.itemText(i);
  return out;
}

class DownloadDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    state.DataFolder = home.dataFolder();
    QDir().mkpath(state.DataFolder);
    dialog = std::make_unique<TForm_download>(state);
  }
  // Types the address and presses Analyze; returns when the analysis has ended.
  void analyse(const QString &address) {
    dialog->Edit1MouseDown();
    dialog->Edit1->setText(address);
    dialog->KroButton1->click();
  }
  // The idle, failed or listed state's controls: Edit1 and Analyze enabled,
  // Download as given, the list shown exactly when it was filled.
  void expectReady(bool listed) {
    EXPECT_TRUE(dialog->Edit1->isEnabled());
    EXPECT_TRUE(dialog->KroButton1->isEnabled());
    EXPECT_EQ(dialog->KroButton2->isEnabled(), listed);
    EXPECT_EQ(dialog->ComboBox1->isVisibleTo(dialog.get()), listed);
    EXPECT_EQ(dialog->Label2->isVisibleTo(dialog.get()), listed);
  }

  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  ProgramState state;
  std::unique_ptr<TForm_download> dialog;
};

} // namespace

TEST_F(DownloadDialogTest, CreatedIdleWithTheExampleAndTheDownloadFolder) {
  expectReady(false);
  EXPECT_EQ(dialog->Edit1->text(), TForm_download::exampleAddress());
  EXPECT_EQ(dialog->Edit3->text(), state.DataFolder + "Download_Video/");
  EXPECT_EQ(dialog->Label1->text(), "URLの追加:");
  EXPECT_EQ(dialog->Label2->text(), "ビデオ画質:");
  EXPECT_EQ(dialog->Label3->text(), "..に保存します");
  // The grey example, an empty box and blanks analyse nothing.
  dialog->KroButton1->click();
  for (const char *nothing : {"", "   "})
    analyse(QString::fromLatin1(nothing));
  EXPECT_EQ(prompt->count(), 0);
  EXPECT_EQ(dialog->AnalyzeCaption, QString());
}

TEST_F(DownloadDialogTest, RealDownloaderListsTheLocalHlsFormats) {
  testsupport::LocalWebServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  analyse(server.hlsMaster());
  EXPECT_EQ(prompt->count(), 0) << prompt->texts().join('\n').toStdString();
  EXPECT_EQ(items(*dialog->ComboBox1), QStringList({
                                           "Recommended download(640x360/mp4/ )",
                                           "640x360     mp4               ",
                                           "320x180     mp4               ",
                                           "            mp4               ",
                                       }));
  EXPECT_EQ(dialog->ComboBox1->currentIndex(), 0);
  EXPECT_EQ(dialog->ComboBox1->toolTip(), "Recommended download(640x360/mp4/ )");
  EXPECT_EQ(dialog->VideoTitle, "master");
  EXPECT_FALSE(dialog->ThumbnailLoaded);
  EXPECT_EQ(dialog->AnalyzeProgress, 100);
  expectReady(true);

  // The two-video page: one code in two tables is listed once with its count.
  analyse(server.twoVideoPage());
  EXPECT_EQ(items(*dialog->ComboBox1),
            QStringList({"Recommended download", "unknown     mp4               ,x2"}));
  EXPECT_EQ(dialog->TitleLines, QStringList({"Two clips (1)", "Two clips (2)"}));
}

TEST_F(DownloadDialogTest, MissingPageShowsTheNetworkErrorAndAllowsANewAddress) {
  testsupport::LocalWebServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  // A page analysed before: its list goes away when the next analysis fails.
  analyse(server.hlsMaster());
  ASSERT_TRUE(dialog->KroButton2->isEnabled());
  analyse(server.missingPage());
  EXPECT_EQ(prompt->texts(), QStringList{QString::fromUtf16(DownloadFormats::NetworkErrorText)});
  EXPECT_EQ(prompt->last().tag, 0);
  expectReady(false);
  EXPECT_EQ(dialog->AnalyzeProgress, 0);
  EXPECT_EQ(dialog->AnalyzeCaption, QString());
  // A port nobody listens on reads the same.
  prompt->clearRequests();
  analyse(QStringLiteral("http://127.0.0.1:9/page.html"));
  EXPECT_EQ(prompt->texts(), QStringList{QString::fromUtf16(DownloadFormats::NetworkErrorText)});
  expectReady(false);
}

namespace {

// A program folder whose Data/dl is a stand-in: it records each run's arguments
// (one run per line, NUL-separated) and prints the canned output of the run's
// kind.
class StandInDownloader : public DownloadDialogTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    QDir().mkpath(folder.filePath("Data"));
    ProgramFolder::setOverride(folder.path());
    DownloadDialogTest::SetUp();
  }
  void TearDown() override { ProgramFolder::setOverride(QStringLiteral(VANTIRO_BIN_DIR)); }

  // `titleRun`, `thumbnailRun` and `formatRun` are shell commands.
  void script(const QString &titleRun, const QString &thumbnailRun, const QString &formatRun) {
    QFile f(folder.filePath("Data/dl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("#!/bin/sh\n"
                           "printf '%s|' \"$@\" >> '%1'; echo >> '%1'\n"
                           "case \"$1\" in\n"
                           "  --get-title) %2 ;;\n"
                           "  --write-thumbnail) %3 ;;\n"
                           "  --list-formats) %4 ;;\n"
                           "esac\n")
                .arg(folder.filePath("runs"), titleRun, thumbnailRun, formatRun)
                .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  }
  QStringList runs() const {
    QFile f(folder.filePath("runs"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir folder;
};

const char *const CannedTable = "printf '%s\\n' '[info] Available formats for x:' "
                                "'format code  extension  resolution  note' "
                                "'140          m4a        audio only   tiny , 3.02MiB' "
                                "'18           mp4        640x360      medium , 12.50MiB' "
                                "'rtmp-22      flv        1920x1080    live' "
                                "'22           mp4        1280x720     hd720 , 1.02GiB (best)' "
                                "'[info] Available formats for y:' "
                                "'format code  extension  resolution  note' "
                                "'18           mp4        640x360      medium , 12.50MiB'";

} // namespace

TEST_F(StandInDownloader, CannedLinesPinTheTableTitleAndThumbnail) {
  // The thumbnail run writes a picture where it is told to.
  script("printf '%s\\n' 'My:Clip?' 'http://127.0.0.1:9/img/p.jpg?size=1.exe'",
         "ffmpeg -v error -f lavfi -i color=red:s=64x48 -frames:v 1 -y \"$4\" "
         "</dev/null",
         CannedTable);
  QStringList progressSeen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QString at = QString::number(dialog->AnalyzeProgress);
    if (progressSeen.isEmpty() || progressSeen.back() != at) progressSeen << at;
  });
  watch.start(1);
  const QString address = QStringLiteral("http://127.0.0.1:9/watch?v=1");
  analyse(address);
  watch.stop();
  EXPECT_EQ(prompt->count(), 0);
  EXPECT_EQ(items(*dialog->ComboBox1), QStringList({
                                           "Recommended download(1280x720/mp4/1.02GB)",
                                           "1280x720    mp4   1.02GB      ",
                                           "640x360     mp4   12.50MB     ,x2",
                                           "            m4a   3.02MB      ",
                                       }));
  EXPECT_EQ(dialog->VideoTitle, "My_Clip_");
  ASSERT_TRUE(dialog->ThumbnailLoaded);
  EXPECT_EQ(dialog->ImageEn1.size(), QSize(130, 100));
  EXPECT_GT(dialog->ImageEn1.pixelColor(65, 50).red(), 200); // fitted, not lost
  EXPECT_LT(dialog->ImageEn1.pixelColor(65, 50).green(), 60);
  EXPECT_FALSE(QFile::exists(state.DataFolder + "VideoTemp.jpg"));
  // The three runs, the address always after "--".
  EXPECT_EQ(runs(), QStringList({
                        "--get-title|--get-thumbnail|--|" + address + "|",
                        "--write-thumbnail|--skip-download|-o|" + state.DataFolder + "VideoTemp.jpg|--|" +
                            address + "|",
                        "--list-formats|--|" + address + "|",
                    }));
  EXPECT_TRUE(progressSeen.contains("30"));
  EXPECT_TRUE(progressSeen.contains("60"));
  EXPECT_EQ(dialog->AnalyzeProgress, 100);
  expectReady(true);
}

TEST_F(StandInDownloader, UnsafeAddressesNeverReachTheDownloader) {
  script("echo T", "true", CannedTable);
  for (const char *bad :
       {"--exec=touch /tmp/owned", "file:///etc/passwd", "/home/user/clip.mp4", "ftp://h/a.mp4"}) {
    SCOPED_TRACE(bad);
    prompt->clearRequests();
    analyse(QString::fromLatin1(bad));
    EXPECT_EQ(prompt->count(), 1);
    expectReady(false);
  }
  EXPECT_TRUE(runs().isEmpty());
  // No thumbnail run for a last line that is not an address, nor for an
  // extension that is no plain picture extension.
  script("printf '%s\\n' 'Holiday v1.5'", "touch \"$4\"", CannedTable);
  analyse(QStringLiteral("https://127.0.0.1:9/a"));
  script("printf '%s\\n' 'T' 'http://127.0.0.1:9/p.j%3Brm'", "touch \"$4\"", CannedTable);
  analyse(QStringLiteral("https://127.0.0.1:9/b"));
  for (const QString &run : runs())
    EXPECT_FALSE(run.startsWith("--write-thumbnail")) << run.toStdString();
  EXPECT_EQ(dialog->ComboBox1->count(), 4);
}

TEST_F(StandInDownloader, SlowRunsAreEndedAndAnEmptyTableFails) {
  // A title run that hangs is ended at the run limit; what it printed is used.
  script("echo 'Slow page'; exec sleep 60", "true", "exec sleep 60");
  dialog->setRunLimit(700);
  bool disabledMeanwhile = false;
  QTimer::singleShot(300, [&] {
    disabledMeanwhile = !dialog->KroButton1->isEnabled() && !dialog->Edit1->isEnabled() &&
                        !dialog->KroButton2->isEnabled() && dialog->analysing();
  });
  QElapsedTimer took;
  took.start();
  analyse(QStringLiteral("http://127.0.0.1:9/slow"));
  EXPECT_LT(took.elapsed(), 20000);
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_EQ(dialog->VideoTitle, "Slow page");
  EXPECT_EQ(prompt->texts(), QStringList{QString::fromUtf16(DownloadFormats::NetworkErrorText)});
  expectReady(false);
  prompt->clearRequests();
  dialog->setRunLimit(90000);
  // A downloader that prints a header and no row, or only its error: the same message.
  script("echo T", "true", "printf '%s\\n' 'format code  extension  resolution  note' '[info] done'");
  analyse(QStringLiteral("http://127.0.0.1:9/header"));
  EXPECT_EQ(prompt->texts(), QStringList{QString::fromUtf16(DownloadFormats::NetworkErrorText)});
  expectReady(false);
  prompt->clearRequests();
  script("echo T", "true", "echo 'ERROR: [generic] Unsupported URL: http://127.0.0.1:9/empty'");
  analyse(QStringLiteral("http://127.0.0.1:9/empty"));
  EXPECT_EQ(prompt->texts(), QStringList{QString::fromUtf16(DownloadFormats::NetworkErrorText)});
  expectReady(false);
}

namespace {

// The main window with the download dialog and the settings dialog in their variables, as the
// program creates them; the dialog is opened with the main window's download button.
class DownloadThroughMainWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(w.FormCreate());
    settings = std::make_unique<testsupport::HeldSettingsDialog>(w);
    dialog = std::make_unique<TForm_download>(w.state());
    savedDialog = Form_download;
    Form_download = dialog.get();
  }
  void TearDown() override {
    if (w.downloads()) w.downloads()->stopAll();
    Form_download = savedDialog;
  }
  // Opens the dialog by the download button and runs `script` in it; true when the script ran and
  // the dialog closed by itself.
  bool inDialog(const std::function<void()> &script) {
    return testsupport::driveModal(
        *dialog, [&] { w.DOWNLOAD_VIDEO->click(); }, [] { return true; }, script, 120000);
  }
  void analyse(const QString &address) {
    dialog->Edit1MouseDown();
    dialog->Edit1->setText(address);
    dialog->KroButton1->click();
  }
  // Opens the dialog by the download button, analyses `page`, chooses item `item` and presses
  // Download; true when the dialog ran.
  bool download(const QString &page, int item) {
    return inDialog([&] {
      analyse(page);
      dialog->ComboBox1->setCurrentIndex(item);
      dialog->KroButton2->click();
      dialog->close(); // a refused download leaves the dialog open
    });
  }

  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  THaldorin w;
  std::unique_ptr<testsupport::HeldSettingsDialog> settings;
  std::unique_ptr<TForm_download> dialog;
  TForm_download *savedDialog = nullptr;
};

// The main window with a downloader whose analysis runs print canned lines and whose downloads
// print their destination and wait.
class HeldDownloads : public DownloadThroughMainWindow {
protected:
  void SetUp() override {
    // The main window starts from the real program folder; the analysis and the downloads use this one.
    DownloadThroughMainWindow::SetUp();
    ASSERT_TRUE(programFolder.isValid());
    QDir().mkpath(programFolder.filePath("Data"));
    ASSERT_TRUE(
        testsupport::writeFile(programFolder.filePath("Data/dl"),
                               "#!/bin/sh\n"
                               "case \"$1\" in\n"
                               "  --get-title) echo Page ;;\n"
                               "  --list-formats) printf '%s\\n' 'format code  extension  resolution  note'"
                               " '140          m4a        audio only   tiny'"
                               " '18           mp4        640x360      video only'"
                               " '22           mp4        1280x720     video only (best)' ;;\n"
                               "  *) echo '[download] Destination: /nowhere/x.mp4'; exec sleep 60 ;;\n"
                               "esac\n"));
    QFile::setPermissions(programFolder.filePath("Data/dl"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ProgramFolder::setOverride(programFolder.path());
  }
  void TearDown() override {
    DownloadThroughMainWindow::TearDown();
    ProgramFolder::setOverride(QStringLiteral(VANTIRO_BIN_DIR));
  }
  bool download(int item) { return DownloadThroughMainWindow::download(page, item); }

  QTemporaryDir programFolder;
  const QString page = QStringLiteral("http://127.0.0.1:9/watch?v=1");
};

const QString FirstNotice = QStringLiteral("リスト内のすべてのダウンロードが完了しました。 "
                                           "[OK]をクリックして、ダウンロードしたファイルを探してください。");
const QString SecondNotice = QStringLiteral(
    "ダウンロードが完了したら、「OK」をクリックして、ダウンロードしたファイルを探してください。");

} // namespace

TEST_F(DownloadThroughMainWindow, TwoVideoPageDownloadsEachUnderItsTitleThenTheNotice) {
  testsupport::LocalWebServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  const QString folder = dialog->downloadFolder();
  ASSERT_TRUE(download(server.twoVideoPage(), 0));
  ASSERT_EQ(w.TaskList->count(), 1);
  const PDVDItem task = w.TaskList->at(0);
  EXPECT_TRUE(task->isDown);
  EXPECT_EQ(task->SourcePage, server.twoVideoPage());
  EXPECT_EQ(task->Down_tip, "ダウンロードが完了すると、自動的にリストタスクに追加されます。");
  EXPECT_EQ(task->ico.size(), QSize(130, 100));
  EXPECT_EQ(w.Timer_downloadTag, 1);
  EXPECT_TRUE(w.Clear_button->isEnabled());
  // The notice comes when the download has ended; its first wording names the whole list.
  ASSERT_TRUE(testsupport::waitFor([&] { return prompt->count() > 0; }, 180000));
  EXPECT_EQ(prompt->last().text, FirstNotice);
  EXPECT_EQ(prompt->last().tag, 1);
  EXPECT_EQ(w.Timer_downloadTag, 0);
  // The template "%(title)s.%(ext)s": each video under its own title.
  for (const char *name : {"Two clips (1).mp4", "Two clips (2).mp4"})
    EXPECT_TRUE(QFile::exists(folder + QString::fromUtf8(name))) << name;
}

TEST_F(HeldDownloads, SameFormatOfAPageIsNotFetchedTwiceAtOnce) {
  EXPECT_TRUE(download(1));
  ASSERT_EQ(w.TaskList->count(), 1);
  EXPECT_EQ(prompt->count(), 0);
  // The same item again while the first runs: refused; another item of the page: started.
  EXPECT_TRUE(download(1));
  EXPECT_EQ(w.TaskList->count(), 1);
  EXPECT_EQ(prompt->texts(), QStringList{"ダウンロードタスクが完了＆進行中で、別の解像度を選択してください。"
                                         "或は、新しいダウンロードリンクを入力してください。"});
  EXPECT_TRUE(download(2));
  EXPECT_EQ(w.TaskList->count(), 2);
  // A folder that cannot be made: the message, no task.
  prompt->clearRequests();
  dialog->Edit3->setText(QStringLiteral("/proc/vantiro-no-folder"));
  EXPECT_TRUE(download(0));
  EXPECT_EQ(w.TaskList->count(), 2);
  EXPECT_EQ(prompt->texts(),
            QStringList{"おっと！ダウンロードフォルダを作成できません。!\r\rSolutions:\r"
                        "1. 現在のアカウントが管理者アカウントではなく、管理者としてログインして、 \r"
                        "    もう一度お試しください。\r2. ディスクスペースを確認してください。"});
}

TEST_F(HeldDownloads, AtAHundredRunningDownloadsDownloadOnlyShowsTheLimit) {
  // 99 downloads run; the dialog starts the hundredth.
  const QString folder = dialog->downloadFolder();
  for (int i = 0; i < 99; ++i) {
    auto held = std::make_shared<TDVDItem>();
    held->isDown = true;
    w.downloads()->start(held, folder + QStringLiteral("held%1.mp4").arg(i), page, programFolder.path(), "18",
                         "mp4", {}, false);
  }
  ASSERT_EQ(w.downloads()->activeCount(), 99);
  EXPECT_TRUE(download(1));
  ASSERT_EQ(w.TaskList->count(), 100);
  EXPECT_EQ(w.downloads()->activeCount(), 100);
  EXPECT_EQ(prompt->count(), 0);
  // At the limit: only the message, no task, no download.
  EXPECT_TRUE(download(2));
  EXPECT_EQ(prompt->texts(), QStringList{"最大タスクに達しました。後でタスクを追加してください。"});
  EXPECT_EQ(w.TaskList->count(), 100);
  EXPECT_EQ(w.downloads()->activeCount(), 100);
  EXPECT_EQ(w.downloads()->RunningDownloads, 100);
  // One stopped download makes room again.
  requestDownloadStop(*w.TaskList->at(0));
  ASSERT_TRUE(testsupport::waitFor([&] { return w.downloads()->activeCount() == 99; }));
  prompt->clearRequests();
  EXPECT_TRUE(download(2));
  EXPECT_EQ(prompt->count(), 0);
  EXPECT_EQ(w.TaskList->count(), 101);
  EXPECT_EQ(w.downloads()->activeCount(), 100);
}

TEST_F(DownloadThroughMainWindow, AVideoOnlyFormatIsFetchedInTwoPartsAndJoinedIntoOneFile) {
  testsupport::LocalWebServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  const QString folder = dialog->downloadFolder();
  // The larger variant: video only, so its sound is fetched apart.
  ASSERT_TRUE(download(server.hlsMaster(), 1));
  EXPECT_EQ(dialog->ComboBox1->itemText(1).left(7), "640x360");
  ASSERT_EQ(w.TaskList->count(), 1);
  const PDVDItem task = w.TaskList->at(0);
  ASSERT_TRUE(testsupport::waitFor([&] { return prompt->count() > 0; }, 180000));
  EXPECT_EQ(prompt->last().text.left(20), SecondNotice.left(20));
  ASSERT_FALSE(task->isDown) << task->download_string.toStdString();
  const QString file = folder + "master-NA.mp4";
  EXPECT_EQ(task->S_file, file);
  EXPECT_EQ(task->outname, "master-NA_mp4_Output_2"); // the list held the placeholder
  // One joined file, no part left, and its page recorded beside it.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"Download.ini", "master-NA.mp4"}));
  EXPECT_EQ(DownloadRecords::readPage(file), server.hlsMaster());
  const QJsonObject probe = testsupport::probeMedia(file);
  QStringList streams;
  for (const auto &v : probe["streams"].toArray()) {
    const QJsonObject st = v.toObject();
    streams << st["codec_type"].toString() + ":" + st["codec_name"].toString() +
                   (st["codec_type"].toString() == "video"
                        ? QStringLiteral(":%1x%2").arg(st["width"].toInt()).arg(st["height"].toInt())
                        : QString());
  }
  streams.sort();
  EXPECT_EQ(streams, (QStringList{"audio:aac", "video:h264:640x360"}));
  EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), 2.0, 0.3);
}
