// The end-of-batch notice: its texts, the open button through the shell, turning it off.
#include "ui/notices/EndNotice.h"
#include "RecordingShell.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "controls/PictureButton.h"
#include "core/SetupOptions.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A program state with a data folder of its own.
struct NoticeScope {
  // Runs after both members exist. The slash matters because the tests append names straight to
  // DataFolder: DataFolder + "OutputVideo" has to be the folder created here.
  NoticeScope() {
    state.DataFolder = dir.path() + "/";
    QDir(dir.path()).mkpath("OutputVideo");
  }
  // Declared before state, so it is destroyed after it and the folder outlasts the program state
  // that points into it.
  QTemporaryDir dir;
  ProgramState state;
};

const QString kInstruction =
    QStringLiteral("「保存先を開く」をクリックして、変換されたファイルを確認してください。");

} // namespace

TEST(EndNotice, CountLineAndTheTwoTexts) {
  struct Case {
    int finished;
    bool merged;
    QString line;
  };
  // The merged text wins over the number, so 0 and 1 give the same line. A single task has no
  // space after its digit, while 2 and 12 do. With nothing finished and nothing merged the line is
  // empty.
  const Case cases[] = {
      {0, false, ""},
      {1, false, "1タスクが終了しました。"},
      {2, false, "2 タスクが終了しました。"},
      {12, false, "12 タスクが終了しました。"},
      {1, true, "タスクはマージしました!"},
      {0, true, "タスクはマージしました!"},
  };
  for (const Case &c : cases) {
    const QString line = TForm_end_tip_reg::countLine(c.finished, c.merged);
    EXPECT_EQ(line, c.line) << c.finished;
    // The separator stays even when the count line is empty: for 0 tasks the expected notice
    // begins with the "\r".
    EXPECT_EQ(TForm_end_tip_reg::noticeText(line), c.line + "\r" + kInstruction);
    EXPECT_EQ(TForm_end_tip_reg::questionText(line), c.line + "\r出力フォルダを開きますか?");
  }
}

TEST(EndNotice, WindowLayoutAndNames) {
  ProgramState state;
  TForm_end_tip_reg notice(state);
  EXPECT_EQ(notice.objectName(), "Form_end_tip_reg");
  EXPECT_EQ(notice.size(), QSize(782, 510));
  EXPECT_FALSE(notice.roundedOutline());
  EXPECT_FALSE(notice.background().isNull());
  EXPECT_EQ(notice.background().size(), QSize(782, 510));
  struct Control {
    QWidget *widget;
    const char *name;
    QRect geometry;
  };
  const Control controls[] = {
      {notice.KroButton1, "KroButton1", {178, 460, 125, 32}},
      {notice.kwosys_max, "kwosys_max", {754, 9, 18, 18}},
      {notice.KroButton3, "KroButton3", {477, 469, 125, 19}},
  };
  for (const Control &c : controls) {
    EXPECT_EQ(c.widget->objectName(), c.name);
    EXPECT_EQ(c.widget->geometry(), c.geometry) << c.name;
    EXPECT_FALSE(c.widget->accessibleName().isEmpty()) << c.name;
    EXPECT_NE(qobject_cast<QAbstractButton *>(c.widget), nullptr) << c.name;
  }
  EXPECT_EQ(notice.Label1->objectName(), "Label1");
  EXPECT_EQ(notice.Label1->pos(), QPoint(154, 41));
  // pixelSize() gives -1 for a font sized in points, so this also holds the label to a size set in
  // pixels.
  EXPECT_EQ(notice.Label1->font().pixelSize(), 16);
}

TEST(EndNotice, ModalShowCarriesTheCaptionAndClosesWithoutBlocking) {
  ProgramState state;
  TForm_end_tip_reg notice(state);
  const QString text = TForm_end_tip_reg::noticeText(TForm_end_tip_reg::countLine(3, false));
  // The caption is how the message reaches the notice: showing it copies the window title into
  // Label1, with the "\r" turned into "\n".
  notice.setWindowTitle(text);
  notice.Tag = 1;
  QString shown;
  bool visibleWhileModal = false;
  // Queued before the modal loop exists, so it fires inside showModal(). The label and the
  // visibility are copied out there and checked after the notice has closed.
  QTimer::singleShot(0, &notice, [&] {
    shown = notice.Label1->text();
    visibleWhileModal = notice.isVisible() && notice.inModalLoop();
    notice.kwosys_max->click();
  });
  // A safety net: never hang the test run.
  QTimer::singleShot(5000, &notice, [&] { notice.setModalResult(2); });
  EXPECT_EQ(notice.showModal(), 1);
  EXPECT_TRUE(visibleWhileModal);
  EXPECT_EQ(shown, "3 タスクが終了しました。\n" + kInstruction);
  EXPECT_FALSE(notice.isVisible());
}

// The message's fonts are made ready a piece at a time for every character a notice can show; the
// notice stays as it was and shows the same pixels as one never prepared.
TEST(EndNotice, PreparedTextLeavesTheNoticeAsItWas) {
  const QStringList pieces = TForm_end_tip_reg::preparedPieces();
  QString prepared;
  for (const QString &piece : pieces) {
    EXPECT_FALSE(piece.isEmpty());
    prepared += piece;
  }
  // Together these counts contain all ten digits, and 1 and the larger numbers cover both
  // wordings. The "\r" is left out because it breaks the line and draws no character.
  for (const bool merged : {false, true})
    for (const int finished : {1, 2, 9, 10, 37, 458, 1006})
      for (const QChar c : TForm_end_tip_reg::noticeText(TForm_end_tip_reg::countLine(finished, merged)))
        if (c != u'\r') EXPECT_TRUE(prepared.contains(c)) << finished << " " << QString(c).toStdString();

  ProgramState state;
  // The second notice is never prepared and serves as the reference for both picture comparisons.
  TForm_end_tip_reg notice(state), plain(state);
  const QString label = notice.Label1->text(), caption = notice.windowTitle();
  notice.prepareText();
  EXPECT_TRUE(notice.preparingText());
  // The preparation is still going on when prepareText() returns. It has to end before the checks
  // below, or they would look at a half-prepared notice.
  ASSERT_TRUE(testsupport::waitFor([&] { return !notice.preparingText(); }, 10000));
  EXPECT_FALSE(notice.isVisible());
  EXPECT_EQ(notice.Label1->text(), label);
  EXPECT_EQ(notice.windowTitle(), caption);
  notice.prepareText(); // once is enough
  // Read straight after the call, with no wait: a repeated call starts no new work, unlike the
  // first one.
  EXPECT_FALSE(notice.preparingText());

  const QString text = TForm_end_tip_reg::noticeText(TForm_end_tip_reg::countLine(2, false));
  QImage shots[2];
  int k = 0;
  for (TForm_end_tip_reg *n : {&notice, &plain}) {
    n->setWindowTitle(text);
    // Called directly, it fills the label from the caption without showing the window, and grab()
    // then renders the hidden widget.
    n->FormShow();
    shots[k++] = n->grab().toImage();
  }
  // Two null images compare equal, so without this check a failed grab of both notices would pass.
  ASSERT_FALSE(shots[0].isNull());
  EXPECT_EQ(notice.Label1->text(), "2 タスクが終了しました。\n" + kInstruction);
  EXPECT_EQ(shots[0], shots[1]);

  // Shown, the prepared notice puts on the screen what the plain one does.
  QImage screens[2];
  k = 0;
  for (TForm_end_tip_reg *n : {&notice, &plain}) {
    n->show();
    // Showing and painting go through the event loop, so a few rounds are run before the screen is
    // read.
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
    screens[k++] = n->screen()->grabWindow(n->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    n->hide();
  }
  // Guards against two equally empty grabs. The size is in device pixels, so it matches the layout
  // size only at a screen scale of 1.
  ASSERT_EQ(screens[0].size(), QSize(782, 510));
  EXPECT_EQ(screens[0], screens[1]);
}

TEST(EndNotice, OpenButtonShowsTheFileOrOpensTheOutputFolder) {
  NoticeScope scope;
  const QString output = scope.dir.filePath("Chosen Output");
  ASSERT_TRUE(QDir().mkpath(output));
  // Stored with a trailing slash, yet the folder is expected at the shell without it.
  ASSERT_TRUE(SetupOptions::writeText(scope.state.settingsFile(), SetupKey::OutputDIR, output + "/"));
  const QString finished = output + "/clip 1.mp4";
  ASSERT_TRUE(testsupport::writeFile(finished, "x"));

  TForm_end_tip_reg notice(scope.state);
  testsupport::ScopedShell shell;

  // Set after the notice was built: the button reads the state at each click, which lets one
  // notice serve all three cases.
  scope.state.LastOutputFile = finished; // the finished file, selected in its folder
  notice.KroButton1->click();
  ASSERT_EQ(shell->count(), 1);
  EXPECT_EQ(shell->last().what, "showInFileManager");
  EXPECT_EQ(shell->last().target, finished);

  // LastOutputFile still holds the path, so it is the file's absence on disk that makes the button
  // choose the folder.
  QFile::remove(finished); // gone meanwhile: the output folder itself
  notice.KroButton1->click();
  ASSERT_EQ(shell->count(), 2);
  EXPECT_EQ(shell->last().what, "openFolder");
  EXPECT_EQ(shell->last().target, output);

  scope.state.LastOutputFile.clear(); // nothing finished
  notice.KroButton1->click();
  ASSERT_EQ(shell->count(), 3);
  EXPECT_EQ(shell->last().what, "openFolder");
  EXPECT_EQ(shell->last().target, output);
}

TEST(EndNotice, OpenButtonFallsBackToTheDefaultOutputFolder) {
  NoticeScope scope; // no OutputDIR in the settings
  TForm_end_tip_reg notice(scope.state);
  testsupport::ScopedShell shell;
  // outputFolder() keeps the trailing slash, while the target handed to the shell below has none.
  EXPECT_EQ(TForm_end_tip_reg::outputFolder(scope.state), scope.state.DataFolder + "OutputVideo/");
  notice.KroButton1->click();
  ASSERT_EQ(shell->count(), 1);
  EXPECT_EQ(shell->last().what, "openFolder");
  EXPECT_EQ(shell->last().target, scope.state.DataFolder + "OutputVideo");
}

TEST(EndNotice, NeverAgainAsksAndWritesOnlyOnYes) {
  NoticeScope scope;
  TForm_end_tip_reg notice(scope.state);
  testsupport::ScopedPrompt prompt;

  prompt->queueCode(1); // No
  notice.KroButton3->click();
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_EQ(prompt->last().text, TForm_end_tip_reg::neverAgainQuestion());
  EXPECT_EQ(prompt->last().tag, 1);
  // After No the key must be absent altogether, not merely 0, and the modal result of 0 below
  // means the notice stays open.
  EXPECT_FALSE(IniFile(scope.state.settingsFile()).valueExists("Setup", "ENDTips"));
  EXPECT_EQ(notice.modalResult(), 0);

  prompt->queueCode(2); // Yes
  notice.KroButton3->click();
  EXPECT_EQ(prompt->count(), 2);
  // The default of 0 makes a missing key fail here. Yes also ends the notice, with the same result
  // 1 as its close button.
  EXPECT_EQ(IniFile(scope.state.settingsFile()).readInteger("Setup", "ENDTips", 0), 1);
  EXPECT_EQ(notice.modalResult(), 1);
}
