// The main window's creation: data folder, libraries, catalogue, current profile, output folder,
// hardware flags, controls, and the task list's effects on the window.
#include "ui/mainwindow/MainWindow.h"
#include "FreshHome.h"
#include "ProbeFixtures.h"
#include "ScopedProgramFolder.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WidgetInput.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/ToggleButton.h"
#include "core/HardwareProbe.h"
#include "media/FFEncoder.h"
#include "media/FFLogger.h"
#include "media/LibraryCheck.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {
// Sets the failure code that LibraryCheck reports for as long as the object lives. The setting is
// static and outlasts a window, so the destructor puts 0 back; otherwise the tests that follow
// would fail to start too. It has to exist before FormCreate runs.
struct FailLibraries {
  explicit FailLibraries(int which) { LibraryCheck::setFailureForTests(which); }
  ~FailLibraries() { LibraryCheck::setFailureForTests(0); }
};

// A probe encoder whose runs end at once, successfully or not by encoder name.
class ScriptedProbe : public ProbeEncoder {
public:
  // Encoder names whose run is to succeed; a name that is not listed fails. Filled before
  // FormCreate, since the probes run inside it.
  QStringList usable;
  // The encoder names in the order SetOutput received them, so a test can check both which probes
  // ran and their sequence.
  QStringList asked;
  bool errorsOnly = false;
  // Gets one entry for each Start, holding the value of errorsOnly at that moment. The final value
  // alone could not show that the level was lowered while the probes ran.
  QList<bool> levelDuringProbe;
  QString current;
  int AddTask(const QString &, const QString &) override { return 0; }
  // Takes the second space-separated word of the options as the encoder name: "a b c" gives "b".
  // Start judges its result by that word, so SetOutput has to come before it.
  int SetOutput(int, const QString &, const QString &options) override {
    current = options.section(' ', 1, 1);
    asked << current;
    m_tasks = 1;
    return 0;
  }
  bool RemoveTask(int) override { return true; }
  void ClearTasks() override { m_tasks = 0; }
  int TasksCount() const override { return m_tasks; }
  bool Start(int) override {
    levelDuringProbe << errorsOnly;
    const bool ok = usable.contains(current);
    // The zero timer delivers the reports from the event loop, after Start has returned, so the
    // caller must be waiting for signals by then. The result is captured by value because a later
    // SetOutput changes current. Task 0 reports its result first, then index -1 follows with both
    // flags false.
    QTimer::singleShot(0, this, [this, ok] {
      emit terminated(0, ok, !ok, QString());
      emit terminated(-1, false, false, QString());
    });
    return true;
  }
  void Stop() override {}
  QString LastErrMsg() const override { return {}; }
  void setErrorsOnly(bool on) override { errorsOnly = on; }

private:
  int m_tasks = 0;
};

// Creates a whole window in a temporary home just to learn how many profiles the catalogue holds.
// The size is turned into an index, so an empty list gives -1, which the caller's check against 7
// rejects.
int lastIndexOfShippedCatalogue() {
  THaldorin w;
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  EXPECT_TRUE(w.FormCreate());
  return int(w.state().Formats.size()) - 1;
}
} // namespace

TEST(MainWindow, FreshHomeCreatesTheDataFolderAndReadsTheShippedCatalogue) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  THaldorin w;
  // Starts from a wrong value, so that the 5 expected below can only have been set by FormCreate.
  w.state().CurrentFormat = 0;
  ASSERT_TRUE(w.FormCreate());
  EXPECT_EQ(prompt->count(), 0);
  EXPECT_EQ(w.state().DataFolder, home.dataFolder());
  // The names are appended without a separator, so this also relies on DataFolder ending in a
  // slash.
  for (const char *sub : {"Download_Video", "MergeVideo", "Subtitle", "OutputVideo", "OutputPicture"})
    EXPECT_TRUE(QFileInfo(w.state().DataFolder + sub).isDir()) << sub;
  EXPECT_EQ(w.state().settingsFile(), home.dataFolder() + "Se001.ini");
  // The main window reads the settings file; it writes none of it.
  EXPECT_FALSE(QFileInfo::exists(w.state().settingsFile()));
  // More than five entries are needed because index 5 is the default profile and is read below.
  EXPECT_GT(w.state().Formats.size(), 5u);
  // A fresh home has no profiles of the user, so the last built-in one is also the last of the
  // list.
  EXPECT_EQ(w.state().LastBuiltinFormat, int(w.state().Formats.size()) - 1);
  EXPECT_EQ(w.state().CurrentFormat, 5);
  EXPECT_EQ(w.FORMAT_BUTTON->MYText(), w.state().Formats[5].FourCC);
  EXPECT_EQ(w.Edit1->text(), home.dataFolder() + "OutputVideo/");
  EXPECT_EQ(w.state().CompressPercent, 100);
  // FormCreate leaves this flag set when it returns; ending the start-up phase is not part of what
  // it does.
  EXPECT_TRUE(w.state().StartingUp);
  EXPECT_FALSE(w.state().MergeMode);
  EXPECT_FALSE(w.state().SideJobBusy);
  EXPECT_TRUE(w.state().LastOutputFile.isEmpty());
  ASSERT_TRUE(w.TaskList);
  EXPECT_TRUE(w.TaskList->isEmpty());
  EXPECT_EQ(w.TaskList->SelectedTaskIndex, -1);
  EXPECT_EQ(w.listHover.RowHoverFadeIn, 0);
  EXPECT_EQ(w.listHover.RowHoverAlpha, 80);
}

TEST(MainWindow, MissingSubFoldersAreCreatedAgainAtTheNextStart) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  {
    // The inner scope destroys the first window before the folders are removed, so the second
    // window makes a real new start on the same home.
    THaldorin w;
    ASSERT_TRUE(w.FormCreate());
  }
  ASSERT_TRUE(QDir(home.dataFolder() + "Subtitle").removeRecursively());
  ASSERT_TRUE(QDir(home.dataFolder() + "OutputVideo").removeRecursively());
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  EXPECT_TRUE(QFileInfo(home.dataFolder() + "Subtitle").isDir());
  EXPECT_TRUE(QFileInfo(home.dataFolder() + "OutputVideo").isDir());
  // The output folder box takes the re-created default.
  EXPECT_EQ(w.Edit1->text(), home.dataFolder() + "OutputVideo/");
}

TEST(MainWindow, StoredProfileIndexAndOutputFolder) {
  const int last = lastIndexOfShippedCatalogue();
  // Index 7 must exist and must differ from the last index, or the rows "a profile" and "the last
  // profile" would test the same thing.
  ASSERT_GT(last, 7);
  struct Case {
    const char *name;
    const char *stored; // nullptr: no key
    int expected;
  };
  // The rows below keep raw pointers into these two arrays, so both must live as long as the
  // table. A temporary inside the row would leave a dangling pointer.
  const QByteArray lastText = QByteArray::number(last);
  // The first index past the end: if the last profile were 40, this would store 41, and the window
  // would have to take 5 instead.
  const QByteArray beyond = QByteArray::number(last + 1);
  const Case cases[] = {
      {"no key", nullptr, 5},
      {"a profile", "7", 7},
      {"the last profile", lastText.constData(), last},
      {"beyond the catalogue", beyond.constData(), 5},
      {"negative", "-3", 5},
      {"not a number", "abc", 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshHome home;
    testsupport::ScopedPrompt prompt;
    // The settings are written before any window exists, so the data folder has to be made here
    // rather than by FormCreate.
    ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
    IniFile ini(home.dataFolder() + "Se001.ini");
    if (c.stored) {
      // Written with today's catalogue: its count of built-in profiles goes with the index.
      ASSERT_TRUE(ini.writeInteger("ProFiles", "BuiltinCount", last + 1));
      ASSERT_TRUE(ini.writeString("ProFiles", "Default", c.stored));
    }
    // The test never creates this folder. The box must still show the stored text unchanged,
    // including its final slash.
    ASSERT_TRUE(ini.writeString("Setup", "OutputDIR", "/srv/videos/out/"));
    THaldorin w;
    ASSERT_TRUE(w.FormCreate());
    EXPECT_EQ(w.state().CurrentFormat, c.expected);
    EXPECT_EQ(w.FORMAT_BUTTON->MYText(), w.state().Formats[size_t(c.expected)].FourCC);
    EXPECT_EQ(w.Edit1->text(), "/srv/videos/out/");
    // The stored value itself is left alone.
    EXPECT_EQ(ini.readString("ProFiles", "Default", "none"), c.stored ? c.stored : "none");
  }
}

TEST(MainWindow, ValidProfileIndexFallsBackTo5Or0) {
  struct Case {
    int stored, count, expected;
  };
  // An index from 0 to count - 1 is kept. Otherwise 5 is used if the list has such an entry, else
  // 0. So 9 of 6 gives 5, as the valid indices are 0 to 5, while 4 of 4 gives 0 because entry 5
  // does not exist either. An empty list also gives 0, so the result is not proof that a profile
  // exists.
  const Case cases[] = {{5, 100, 5}, {0, 100, 0}, {99, 100, 99}, {100, 100, 5}, {-1, 100, 5},
                        {3, 4, 3},   {4, 4, 0},   {9, 6, 5},     {7, 0, 0},     {-8, 3, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(ValidProfileIndex(c.stored, c.count), c.expected) << c.stored << " of " << c.count;
}

TEST(MainWindow, StartFailureCodes) {
  struct Case {
    const char *code;
    int library;    // LibraryCheck failure, 0 none
    bool catalogue; // catalogue present
  };
  // The first two rows keep the catalogue in place and fail a library; the third does the reverse.
  // Each row thus has a single cause, and the code in the message can be tied to it.
  const Case cases[] = {{"001", 1, true}, {"002", 2, true}, {"003", 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    testsupport::FreshHome home;
    QTemporaryDir empty;
    // For the missing catalogue the program folder points to an empty directory. That directory is
    // declared first, so it is removed only after the program folder has been put back.
    testsupport::ScopedProgramFolder folder(c.catalogue ? QStringLiteral(VANTIRO_BIN_DIR) : empty.path());
    FailLibraries fail(c.library);
    testsupport::ScopedPrompt prompt;
    THaldorin w;
    EXPECT_FALSE(w.FormCreate());
    // Exactly one message: the start must stop at the first failure and not go on to report
    // others.
    ASSERT_EQ(prompt->count(), 1);
    EXPECT_EQ(prompt->last().kind, Prompt::Kind::Tips);
    EXPECT_EQ(prompt->last().tag, 0);
    EXPECT_EQ(prompt->last().text, QString::fromUtf16(InitFailedText) + c.code);
    // The data folder exists already when a later step fails.
    EXPECT_TRUE(QFileInfo(home.dataFolder() + "OutputVideo").isDir());
  }
}

TEST(MainWindow, BadCatalogueShowsCode003AndStops) {
  struct Case {
    const char *name;
    QByteArray content;
  };
  // A file that exists but cannot be used must end the same way as a missing one. The second
  // content breaks off with its Profile and Product elements still open.
  const Case cases[] = {
      {"empty", QByteArray("")},
      {"truncated", QByteArray("<Product>\n<Profile ID=\"1\" Format=\".mp4\" FourCC=\"MP4\" Icon=\"mp4\" "
                               "categoryid=\"2\">\n<Name>x</Name>\n")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshHome home;
    QTemporaryDir dir;
    // The catalogue is the only file in this program folder, so its content alone decides the
    // result.
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("format.dat"), c.content));
    testsupport::ScopedProgramFolder folder(dir.path());
    testsupport::ScopedPrompt prompt;
    THaldorin w;
    EXPECT_FALSE(w.FormCreate());
    ASSERT_EQ(prompt->count(), 1);
    EXPECT_EQ(prompt->last().text, QString::fromUtf16(InitFailedText) + "003");
  }
}

TEST(MainWindow, UserProfilesAreAppendedAfterTheCatalogue) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  QString askedFile;
  THaldorin w;
  // The loader has to be set before FormCreate, which calls it once the catalogue is read. It
  // extends the list in place, and its reference to formats[5] works only because the built-in
  // profiles are already there.
  w.setUserProfileLoader([&](std::vector<TFormat> &formats, const QString &userIni) {
    askedFile = userIni;
    TFormat mine = formats[5];
    mine.Name = "mine";
    formats.push_back(mine);
  });
  ASSERT_TRUE(w.FormCreate());
  EXPECT_EQ(askedFile, home.dataFolder() + "User.ini");
  EXPECT_EQ(w.state().Formats.back().Name, "mine");
  // One profile was appended, so the last built-in one is second from the end. With 41 built-in
  // profiles the size is 42, the new one has index 41 and this value is 40.
  EXPECT_EQ(w.state().LastBuiltinFormat, int(w.state().Formats.size()) - 2);
}

TEST(MainWindow, HardwareFlagsComeFromTheProbes) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  // On this machine the program's own encoder finds no hardware encoder.
  {
    THaldorin w;
    // All four flags begin as true, so a false afterwards shows that the probe wrote its result
    // and did not merely leave a default.
    w.state().HasH264QSV = w.state().HasHEVCQSV = w.state().HasH264NVENC = w.state().HasHEVCNVENC = true;
    ASSERT_TRUE(w.FormCreate());
    // With one of these device files present a hardware encoder may really be found, so the flags
    // cannot be predicted and their checks are skipped.
    const bool gpu = QFileInfo::exists("/dev/nvidia0") || QFileInfo::exists("/dev/dri/renderD128");
    if (!gpu) {
      EXPECT_FALSE(w.state().HasH264QSV);
      EXPECT_FALSE(w.state().HasHEVCQSV);
      EXPECT_FALSE(w.state().HasH264NVENC);
      EXPECT_FALSE(w.state().HasHEVCNVENC);
    }
    // Probing lowers the log level and uses the window's encoder for its trial runs. Both must be
    // back to normal afterwards, or conversions would log too little or start with a leftover
    // task.
    EXPECT_EQ(w.FFLogger1->logLevel(), media::FFLogger::Info);
    EXPECT_EQ(w.FFEncoder->TasksCount(), 0);
  }
  // Each flag follows its own probe, in the documented order, with errors-only logging.
  struct Case {
    QStringList usable;
    bool h264qsv, hevcqsv, h264nvenc, hevcnvenc;
  };
  const Case cases[] = {
      {{}, false, false, false, false},
      {{"hevc_qsv"}, false, true, false, false},
      {{"h264_qsv", "hevc_nvenc"}, true, false, false, true},
      {{"h264_qsv", "hevc_qsv", "h264_nvenc", "hevc_nvenc"}, true, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(qPrintable(c.usable.join(',')));
    THaldorin w;
    auto probe = std::make_unique<ScriptedProbe>();
    // Ownership moves to the window below, so this raw pointer is the test's only way to read the
    // records, and it must not be used after w is gone.
    ScriptedProbe *p = probe.get();
    p->usable = c.usable;
    w.setProbeEncoder(std::move(probe));
    ASSERT_TRUE(w.FormCreate());
    // The same four names are expected in every row: neither a success nor a failure may cut the
    // later probes short.
    EXPECT_EQ(p->asked, QStringList({"h264_qsv", "hevc_qsv", "h264_nvenc", "hevc_nvenc"}));
    EXPECT_EQ(p->levelDuringProbe, QList<bool>({true, true, true, true}));
    EXPECT_FALSE(p->errorsOnly);
    EXPECT_EQ(w.state().HasH264QSV, c.h264qsv);
    EXPECT_EQ(w.state().HasHEVCQSV, c.hevcqsv);
    EXPECT_EQ(w.state().HasH264NVENC, c.h264nvenc);
    EXPECT_EQ(w.state().HasHEVCNVENC, c.hevcnvenc);
  }
}

TEST(MainWindow, WindowAndControls) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  EXPECT_EQ(w.size(), QSize(1000, 670));
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(w.windowTitle(), "Vantiro");
  EXPECT_TRUE(w.roundedOutline());
  EXPECT_TRUE(w.acceptDrops());
  EXPECT_EQ(w.PaintBox1->geometry(), QRect(1, 115, 728, 470));
  EXPECT_EQ(w.PaintBox2->geometry(), QRect(739, 143, 200, 230));
  // The list paints over this copy of the window's background, so it must be cut from exactly the
  // rectangle of PaintBox1. Moving the box without the copy would shift the picture behind the
  // rows.
  EXPECT_EQ(w.ListBackground, w.background().copy(1, 115, 728, 470));
  EXPECT_EQ(w.PRO_MENU->geometry(), QRect(139, 110, 860, 499));
  EXPECT_EQ(w.Menu_Canvas->geometry(), QRect(0, 0, 860, 499));
  // isHidden is used because the window itself is never shown here. isVisible would be false for
  // all of its children and would prove nothing, while isHidden tells whether the control itself
  // was hidden.
  EXPECT_TRUE(w.PRO_MENU->isHidden());
  EXPECT_FALSE(w.LOGO_IMAGE->isHidden());
  EXPECT_TRUE(w.cancel_button->isHidden());
  EXPECT_EQ(w.list_1.format(), QImage::Format_RGB888);
  EXPECT_EQ(w.list_1.size(), QSize(716, 104));
  EXPECT_EQ(w.list_2.size(), QSize(716, 104));
  EXPECT_FALSE(w.list_mask.isNull());

  // Top-bar hints, then the Japanese texts of the menus.
  const std::pair<TKroButton *, const char16_t *> hints[] = {
      {w.KroButton8, u"Tolvaro"},        {w.KroButton4, u"アップデートの確認"}, {w.KroButton3, u"オプション"},
      {w.KroButton2, u"ヘルプセンター"}, {w.KroButton1, u"メニュー"},           {w.KroButton6, u"最小化"},
      {w.kwosys_max, u"閉じる"},
  };
  // The buttons are pictures without text, so the hint doubles as the name that a screen reader
  // gets; the two must stay equal.
  for (const auto &[button, hint] : hints) {
    EXPECT_EQ(button->toolTip(), QString::fromUtf16(hint)) << qPrintable(button->objectName());
    EXPECT_EQ(button->accessibleName(), QString::fromUtf16(hint));
  }
  const std::pair<QAction *, const char16_t *> captions[] = {
      {w.Preview1, u"プレビュー"},
      {w.Remove1, u"削除"},
      {w.Clear1, u"クリア"},
      {w.Rename1, u"リネーム"},
      {w.Edit2, u"編集"},
      {w.Selectall1, u"すべてアクティブ化"},
      {w.Deactivateall1, u"すべて非アクティブ化"},
      {w.OpenFildLocation1, u"ファイル保存先を開く"},
      {w.SourceFileInformation1, u"ソースファイル情報"},
      {w.CopyURL1, u"URLの追加"},
      {w.GotoSourcePage1, u"ソースページへ"},
      {w.EmailSupport1, u"再生"},
      {w.ProductInfo1, u"電子メールサポート"},
      {w.CheckUpdate1, u"Twitterサポート"},
      {w.CheckUpdateLog1, u"アップデートログをチェック"},
      {w.About1, u"アバウト"},
      {w.DownloadedVideos1, u"ダウンロードリスト"},
      {w.OpenFileLocation2, u"ファイル保存先を開く"},
  };
  for (const auto &[action, caption] : captions)
    EXPECT_EQ(action->text(), QString::fromUtf16(caption)) << qPrintable(action->objectName());
  // These two entries have English captions, which is why they are checked apart from the Japanese
  // table.
  EXPECT_EQ(w.MenuItem1->text(), "Add Videos");
  EXPECT_EQ(w.MenuItem3->text(), "Add Audios");
  EXPECT_EQ(w.completionItems().size(), 6);
  EXPECT_EQ(w.completionItems().first()->objectName(), "NoAction1");
  EXPECT_EQ(w.completionItems().last()->objectName(), "ShutDown1");

  // Every picture control is a named button with an accessible name.
  const auto buttons = w.findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
  // Only direct children of the window are counted, so buttons placed inside the profile menu do
  // not matter, but a new one on the window itself changes this number.
  EXPECT_EQ(buttons.size(), 28); // with the merge button of the tool row
  EXPECT_TRUE(buttons.contains(w.merge_button));
  for (QAbstractButton *b : buttons) {
    EXPECT_FALSE(b->objectName().isEmpty());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(b);
    ASSERT_TRUE(iface) << qPrintable(b->objectName());
    EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << qPrintable(b->objectName());
  }
  // Before the first task the task commands, the quality and the compression controls rest.
  for (QWidget *c : std::initializer_list<QWidget *>{w.Clear_button, w.run_button, w.QC_BUTTON, w.QC_AUTO,
                                                     w.QC_4K, w.KroButton_trun1, w.compress_button})
    EXPECT_FALSE(c->isEnabled()) << qPrintable(c->objectName());
  // The menu's clear command is an action and not a widget, so it cannot stand in the list above,
  // yet it has to rest together with Clear_button.
  EXPECT_FALSE(w.Clear1->isEnabled());
  EXPECT_TRUE(w.ADD_VIDEO->isEnabled());
}

TEST(MainWindow, AddDialogFilters) {
  const auto &filters = THaldorin::addFileFilters();
  // A fatal check, because the entries up to index 11 are read below.
  ASSERT_EQ(filters.size(), 12u);
  EXPECT_TRUE(
      filters[0].description.startsWith(QString::fromUtf16(u"すべてのサポートフォーマット(*.wtv;*.ogv;")));
  EXPECT_TRUE(filters[0].description.endsWith("*.mp2;*.ape;)"));
  EXPECT_EQ(filters[1].description,
            QString::fromUtf16(u"すべてのサポートビデオフォーマット(") + filters[1].patterns + ")");
  EXPECT_EQ(filters[2].description,
            QString::fromUtf16(u"すべてのサポートオーディオフォーマット(") + filters[2].patterns + ")");
  // Compares separators instead of whole lists: the combined entry has four more than the video
  // and audio entries together. With 20 and 10 it would hold 34, so a format added to only one of
  // the lists shows up here.
  EXPECT_EQ(filters[0].patterns.count(';'),
            4 + filters[1].patterns.count(';') + filters[2].patterns.count(';'));
  EXPECT_EQ(filters[5].description, "Apple Ringtome (*.m4r)");
  EXPECT_EQ(filters[11].patterns, "*.*");
  const QStringList qt = THaldorin::addFileNameFilters();
  EXPECT_EQ(qt[3], "Apple Video file (*.m4v) (*.m4v)");
  // For the dialog the patterns are put in brackets with spaces in place of semicolons, which is
  // the form Qt reads. The bare star of the last entry also takes names without a dot.
  EXPECT_EQ(qt[7], "Windows Media video (*.wmv;*.asf) (*.wmv *.asf)");
  EXPECT_TRUE(qt[11].endsWith(" (*)"));

  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  // Start-up does not make the dialog; its first use does, once.
  EXPECT_EQ(w.OpenDialog2, nullptr);
  QFileDialog *d = &w.openDialog();
  EXPECT_EQ(d, w.OpenDialog2);
  EXPECT_EQ(&w.openDialog(), d);
  EXPECT_EQ(d->objectName(), "OpenDialog2");
  EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(d->nameFilters(), qt);
  // The descriptions show as written, the first one chosen.
  EXPECT_EQ(d->selectedNameFilter().left(filters[0].description.size()), filters[0].description);
}

TEST(MainWindow, SidePanelShowsTheCurrentProfile) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  const TFormat &mp4 = w.state().Formats[5];
  // A profile's codec names are shown in capitals, unlike those of a task further down, which
  // appear as stored.
  EXPECT_EQ(w.Label2->text(), QString::fromUtf16(u"ビデオコーデック: ") + mp4.VideoEncoder.toUpper());
  EXPECT_EQ(w.Label3->text(), QString::fromUtf16(u"オーディオコーデック: ") + mp4.AudioEncoder.toUpper());
  // The profile's picture is drawn over the background.
  ASSERT_TRUE(QFileInfo::exists(ProgramFolder::path() + "Format/" + mp4.Icon + ".png"));
  EXPECT_EQ(w.SidePanelBack.size(), QSize(200, 230));
  EXPECT_NE(w.SidePanelBack, w.background().copy(739, 143, 200, 230));

  // With tasks the first task's encoders are shown; "-1" follows the source.
  auto task = std::make_shared<TDVDItem>();
  task->VideoEncoder = "-1";
  task->AudioEncoder = "libmp3lame";
  w.TaskList->append(task);
  // The argument still names profile 5, but once the list has a task the labels follow that task.
  // Only the picture is chosen by the index.
  w.Getpng(5);
  EXPECT_EQ(w.Label2->text(), QString::fromUtf16(u"ビデオコーデック: スマートフィット"));
  EXPECT_EQ(w.Label3->text(), QString::fromUtf16(u"オーディオコーデック: libmp3lame"));

  // Without its picture the panel shows the plain background.
  QTemporaryDir dir;
  ASSERT_TRUE(QFile::copy(QStringLiteral(VANTIRO_BIN_DIR "/format.dat"), dir.filePath("format.dat")));
  // This folder holds the catalogue but no Format directory. The window already exists, so the
  // check also relies on Getpng looking up the program folder anew at each call.
  testsupport::ScopedProgramFolder folder(dir.path());
  w.Getpng(5);
  EXPECT_EQ(w.SidePanelBack, w.background().copy(739, 143, 200, 230));
}

TEST(MainWindow, TaskListCommandsResetTheWindow) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  for (int i = 0; i < 2; ++i) {
    auto task = std::make_shared<TDVDItem>();
    task->S_file = QString("/v/%1.mp4").arg(i);
    w.TaskList->append(task);
  }
  // From here the window is put by hand into the state that adding tasks and using the controls
  // would leave. Every value is set away from its rest position, so that the reset has something
  // to undo.
  w.LOGO_IMAGE->hide();
  w.setClearEnabled(true);
  w.run_button->setEnabled(true);
  w.QC_BUTTON->setEnabled(true);
  // The knob rests 13 pixels from the left edge of its track; 90 more moves it clearly off that
  // place.
  w.QC_BUTTON->move(w.QC_Image->x() + 13 + 90, w.QC_BUTTON->y());
  w.KroButton_trun1->setEnabled(true);
  w.KroButton_trun1->setDown(true);
  w.compress_button->setEnabled(true);
  w.compress_button->move(400, w.compress_button->y());
  w.state().CompressPercent = 60;
  w.ListBox_item->show();
  EXPECT_TRUE(w.isClearEnabled());

  // Only the list is emptied and no button is clicked, so all the changes checked below must come
  // from the list informing the window.
  w.TaskList->clear();
  EXPECT_TRUE(w.TaskList->isEmpty());
  EXPECT_FALSE(w.LOGO_IMAGE->isHidden());
  EXPECT_FALSE(w.isClearEnabled());
  EXPECT_FALSE(w.Clear1->isEnabled());
  EXPECT_FALSE(w.run_button->isEnabled());
  EXPECT_TRUE(w.ListBox_item->isHidden());
  EXPECT_FALSE(w.QC_BUTTON->isEnabled());
  EXPECT_EQ(w.QC_BUTTON->x(), w.QC_Image->x() + 13);
  EXPECT_FALSE(w.KroButton_trun1->Down());
  EXPECT_FALSE(w.KroButton_trun1->isEnabled());
  EXPECT_FALSE(w.compress_button->isEnabled());
  EXPECT_EQ(w.compress_button->x(), 187);
  // At rest the label reads 0 % while CompressPercent holds 100, so the two are not the same
  // figure and neither can be copied into the other.
  EXPECT_EQ(w.Label4->text(), "0 %");
  EXPECT_EQ(w.state().CompressPercent, 100);

  // A conversion runs while the cancel button shows: removal by name does nothing then.
  auto task = std::make_shared<TDVDItem>();
  task->S_file = "/v/a.mp4";
  w.TaskList->append(task);
  // isConverting follows the shown state of this button, so showing it is enough to imitate a
  // conversion without starting one.
  w.cancel_button->show();
  EXPECT_TRUE(w.isConverting());
  // The return value is the number of tasks removed: 0 while converting, then 1 for the same name
  // once the button is hidden again.
  EXPECT_EQ(w.TaskList->delete_list_item("/v/a.mp4"), 0);
  w.cancel_button->hide();
  EXPECT_EQ(w.TaskList->delete_list_item("/v/a.mp4"), 1);
}

TEST(MainWindow, WheelAndPressOnTheWindow) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  w.ListBox_item->show();
  // A delta of -120 is one notch downwards. The position lies over the list, but the event is sent
  // to the window itself, which must hide the row's controls.
  QWheelEvent wheel(QPointF(100, 200), QPointF(100, 200), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&w, &wheel);
  EXPECT_TRUE(w.ListBox_item->isHidden());

  // A left press on the window's own surface closes the profile menu; other buttons do not.
  w.PRO_MENU->show();
  // The menu's timer is started as well, since a press has to stop it along with hiding the menu.
  // A timer left running would go on working for a hidden menu.
  w.Ani->start();
  // The point lies on the window's bare surface: the menu begins at y = 110 and the press is at y
  // = 40.
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(600, 40), QPointF(600, 40), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &right);
  EXPECT_FALSE(w.PRO_MENU->isHidden());
  QMouseEvent left(QEvent::MouseButtonPress, QPointF(600, 40), QPointF(600, 40), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &left);
  EXPECT_TRUE(w.PRO_MENU->isHidden());
  EXPECT_FALSE(w.Ani->isActive());
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(600, 40), QPointF(600, 40), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &release);
}

namespace {
// Runs events until the window's add routine reports the end of an add.
bool waitForAdd(THaldorin &w) {
  // Call this directly after starting an add. It connects only now, so a finish reported earlier
  // is missed and the wait lasts the full minute.
  QEventLoop loop;
  bool done = false;
  // The loop is the context object, so the connection ends with it and the lambda cannot run later
  // with references to locals that are gone.
  QObject::connect(w.addSources(), &AddSources::finished, &loop, [&] {
    done = true;
    loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  // Still false if the timer ended the loop, which is how a caller tells a timeout from a
  // completed add.
  return done;
}

// The hook is static and usually refers to variables of the test, so it must be cleared before
// they go. Declare the guard after everything its hook captures; it is then destroyed first.
struct DialogHookGuard {
  explicit DialogHookGuard(AddSources::DialogHook hook) { AddSources::setDialogHook(std::move(hook)); }
  ~DialogHookGuard() { AddSources::setDialogHook({}); }
};

} // namespace

TEST(MainWindow, AddButtonItsMenuAndDropsAddTasks) {
  const QString mkv = probefixtures::multiTrackMkv();
  const QString mp3 = probefixtures::audioMp3();
  const QString rotated = probefixtures::rotatedMp4();
  ASSERT_FALSE(mkv.isEmpty());
  ASSERT_FALSE(mp3.isEmpty());
  ASSERT_FALSE(rotated.isEmpty());
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  ASSERT_TRUE(w.addSources());

  QStringList shownFilters;
  QStringList answer;
  // Takes the place of the user in the file dialog. It notes the filter shown and returns the
  // current value of answer, held by reference, so assigning answer before a click decides the
  // next reply.
  DialogHookGuard hook([&](QFileDialog &d) {
    EXPECT_EQ(&d, w.OpenDialog2);
    shownFilters << d.selectedNameFilter();
    return answer;
  });
  const auto &filters = THaldorin::addFileFilters();

  // The button: all supported formats; its first click makes the dialog.
  answer = {mkv};
  EXPECT_EQ(w.OpenDialog2, nullptr);
  testsupport::click(*w.ADD_VIDEO);
  ASSERT_TRUE(waitForAdd(w));
  ASSERT_EQ(w.TaskList->count(), 1);
  EXPECT_EQ(w.TaskList->at(0)->S_file, mkv);
  EXPECT_EQ(w.TaskList->at(0)->Index, w.state().CurrentFormat);
  EXPECT_EQ(w.TaskList->SelectedTaskIndex, 0);
  EXPECT_TRUE(w.LOGO_IMAGE->isHidden());
  EXPECT_TRUE(w.isClearEnabled());
  EXPECT_TRUE(w.Clear1->isEnabled());
  EXPECT_TRUE(w.run_button->isEnabled());
  EXPECT_TRUE(w.ADD_VIDEO->isEnabled()); // unlocked again

  // The menu's audio entry: audio formats.
  answer = {mp3};
  w.MenuItem3->trigger();
  ASSERT_TRUE(waitForAdd(w));
  EXPECT_EQ(w.TaskList->count(), 2);
  // The menu's video entry; a cancelled dialog adds nothing.
  answer = {};
  w.MenuItem1->trigger();
  // No waitForAdd here: the empty answer must not start an add, so the count is read as soon as
  // trigger returns.
  EXPECT_EQ(w.TaskList->count(), 2);
  // The button again, with another filter left chosen: back to all supported formats.
  w.openDialog().selectNameFilter(THaldorin::addFileNameFilters()[4]);
  testsupport::click(*w.ADD_VIDEO);
  EXPECT_EQ(w.TaskList->count(), 2);
  // One entry for each dialog: the button, the audio entry, the video entry and the button again.
  // The last must be back at entry 0 although entry 4 was chosen just before.
  ASSERT_EQ(shownFilters.size(), 4);
  EXPECT_TRUE(shownFilters[0].startsWith(filters[0].description));
  EXPECT_TRUE(shownFilters[1].startsWith(filters[2].description));
  EXPECT_TRUE(shownFilters[2].startsWith(filters[1].description));
  EXPECT_TRUE(shownFilters[3].startsWith(filters[0].description));

  // A drop of local files; a drop without local files is refused.
  QMimeData remote;
  remote.setUrls({QUrl("https://example.invalid/a.mp4")});
  QDragEnterEvent refused(QPoint(300, 300), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &refused);
  EXPECT_FALSE(refused.isAccepted());
  QMimeData local;
  // One new file and one that is already task 0, so the drop tests adding and skipping together.
  // The events keep only a pointer to this data, which must outlive them.
  local.setUrls({QUrl::fromLocalFile(rotated), QUrl::fromLocalFile(mkv)});
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &drop);
  ASSERT_TRUE(waitForAdd(w));
  // The file already in the list is skipped.
  ASSERT_EQ(w.TaskList->count(), 3);
  EXPECT_EQ(w.TaskList->at(2)->S_file, rotated);
  // The selection moves to the task just added: two were present, so the new one has index 2.
  EXPECT_EQ(w.TaskList->SelectedTaskIndex, 2);
  // Neither the skipped duplicate nor the refused drop or the cancelled dialogs may bring up a
  // message.
  EXPECT_EQ(prompt->count(), 0);
}
