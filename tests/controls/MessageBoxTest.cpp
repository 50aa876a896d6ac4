/*
 * Drives the message dialog through its modal showings and checks layout, result, texts and rename
 * mode. A test sets the tag and caption, starts the showing through runModal, and passes a lambda
 * that inspects the open dialog and then ends it. Whatever depends on visibility has to be copied
 * out inside that lambda, since the dialog is hidden again by the time the result comes back.
 * Result 2 means consent and 1 means refusal. One dialog object is often shown several times, so
 * state carried from one showing to the next is under test too.
 */
#include "controls/MessageBox.h"
#include "DialogTestUtil.h"
#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using dialogtest::runModal;

namespace {
// One way to end an open dialog. The name labels failures and also serves to pick out the Cancel
// row where that button is hidden; result is what ShowModal must then return.
struct WayOut {
  const char *name;
  std::function<void(TForm_Tips &)> act;
  int result;
};

// The list is a function-local static, built on first use, so the returned reference stays valid
// between tests. Only the OK row expects 2.
const std::vector<WayOut> &waysOut() {
  static const std::vector<WayOut> ways = {
      {"OK button", [](TForm_Tips &f) { f.OK_BUTTON->click(); }, 2},
      {"Cancel button", [](TForm_Tips &f) { f.CANCEL_BUTTON->click(); }, 1},
      {"close button", [](TForm_Tips &f) { f.kwosys_max->click(); }, 1},
      {"Escape", [](TForm_Tips &f) { dialogtest::typeKey(f, Qt::Key_Escape); }, 1},
      {"window manager close", [](TForm_Tips &f) { f.close(); }, 1},
      {"hidden by someone", [](TForm_Tips &f) { f.hide(); }, 1},
  };
  return ways;
}

// Tag and caption are set before ShowModal, which turns them into the layout and the memo lines.
// Each act passed in must end the dialog itself, and the return value is the dialog's own result.
int showTips(TForm_Tips &f, int tag, const QString &caption, const std::function<void()> &act) {
  f.Tag = tag;
  f.setCaption(caption);
  return runModal(
      f, [&f] { return f.ShowModal(); }, act);
}
} // namespace

TEST(MessageBox, ControlsSitAtTheirPlaces) {
  TForm_Tips f;
  EXPECT_EQ(f.size(), QSize(400, 210));
  EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(f.roundedOutline());
  EXPECT_FALSE(f.background().isNull());
  struct Place {
    const char *name;
    QRect rect;
  };
  for (const Place &p : {Place{"kwosys_max", {370, 1, 24, 24}}, Place{"Memo1", {40, 60, 329, 65}},
                         Place{"CheckBox1", {16, 132, 353, 25}}, Place{"Rename", {144, 71, 225, 21}}}) {
    // Children are found by object name, so renaming one in the dialog fails here even if its
    // place is unchanged.
    auto *w = f.findChild<QWidget *>(QLatin1String(p.name));
    ASSERT_NE(w, nullptr) << p.name;
    EXPECT_EQ(w->geometry(), p.rect) << p.name;
  }
  EXPECT_EQ(f.findChild<QLabel *>("Label1")->pos(), QPoint(40, 36));
  EXPECT_EQ(f.OK_BUTTON->objectName(), QStringLiteral("OK_BUTTON"));
  EXPECT_EQ(f.CANCEL_BUTTON->objectName(), QStringLiteral("CANCEL_BUTTON"));
  for (TKroButton *b : {f.OK_BUTTON, f.CANCEL_BUTTON}) {
    EXPECT_EQ(b->size(), QSize(80, 23));
    EXPECT_EQ(b->y(), 177);
    EXPECT_FALSE(b->accessibleName().isEmpty());
  }
  EXPECT_EQ(f.CheckBox1->text(), QStringLiteral("ソースビデオファイルを削除したい."));
  EXPECT_EQ(f.RenameLabel->text(), QStringLiteral("新しい名前を入力してください:"));
  EXPECT_EQ(f.RenameLabel->buddy(), f.Rename);
  EXPECT_TRUE(f.CheckBox1->isChecked());
  EXPECT_TRUE(f.Memo1->isReadOnly());
}

TEST(MessageBox, LayoutFollowsTheTagAndOtherTagsKeepThePreviousOne) {
  TForm_Tips f;
  struct Case {
    int tag;
    int okLeft;
    bool cancel, check;
  };
  // In order: each row starts from the layout the row before it left.
  const Case cases[] = {{0, 270, false, false}, {1, 206, true, false},  {2, 206, true, true},
                        {5, 206, true, true},   {0, 270, false, false}, {-1, 270, false, false},
                        {1, 206, true, false},  {3, 206, true, false}};
  // Tags 0, 1 and 2 choose a layout and the others used here leave it alone. Tag 5 follows 2 and
  // keeps Cancel and the check box, -1 follows 0 and keeps OK at 270, and 3 follows 1 and keeps
  // Cancel without the check box. Reordering the rows changes what these expect.
  for (const Case &c : cases) {
    // Read while the dialog is open, because isVisible is false for every child once it has
    // closed.
    int okLeft = -1;
    bool cancel = false, check = false, ok = false;
    const int r = showTips(f, c.tag, QStringLiteral("message"), [&] {
      okLeft = f.OK_BUTTON->x();
      ok = f.OK_BUTTON->isVisible();
      cancel = f.CANCEL_BUTTON->isVisible();
      check = f.CheckBox1->isVisible();
      if (cancel) {
        EXPECT_EQ(f.CANCEL_BUTTON->x(), 306) << c.tag;
      }
      f.OK_BUTTON->click();
    });
    EXPECT_EQ(r, 2) << c.tag;
    EXPECT_TRUE(ok) << c.tag;
    EXPECT_EQ(okLeft, c.okLeft) << c.tag;
    EXPECT_EQ(cancel, c.cancel) << c.tag;
    EXPECT_EQ(check, c.check) << c.tag;
  }
}

TEST(MessageBox, OnlyOkConsentsEveryOtherWayOutRefuses) {
  TForm_Tips f;
  for (int tag : {0, 1, 2}) {
    for (const WayOut &w : waysOut()) {
      // The std::string makes this compare characters; two const char pointers would compare
      // addresses.
      if (tag == 0 && std::string(w.name) == "Cancel button") continue; // not shown with tag 0
      const int r = showTips(f, tag, QStringLiteral("Delete?"), [&] { w.act(f); });
      EXPECT_EQ(r, w.result) << w.name << " tag " << tag;
      EXPECT_FALSE(f.isVisible()) << w.name;
    }
  }
}

TEST(MessageBox, CaptionBecomesMemoLinesAtCarriageReturns) {
  TForm_Tips f;
  struct Case {
    QString caption;
    QStringList lines;
  };
  const Case cases[] = {
      {QStringLiteral("A\r\rB"), {"A", "", "B"}},
      {QStringLiteral("one line only"), {"one line only"}},
      {QStringLiteral("x\r"), {"x", ""}},
      {QStringLiteral("\rA"), {"", "A"}},
      {QStringLiteral("ファイル:\rC:/a b.mp4"), {QStringLiteral("ファイル:"), "C:/a b.mp4"}},
  };
  // Each carriage return ends a line, and empty lines count: two in a row leave an empty line
  // between A and B, and one at the end leaves an empty last line.
  for (const Case &c : cases) {
    QStringList shown;
    showTips(f, 0, c.caption, [&] {
      shown = f.memoLines();
      f.OK_BUTTON->click();
    });
    EXPECT_EQ(shown, c.lines) << c.caption.toStdString();
    // The label receives the caption unsplit, with its carriage returns still in it.
    EXPECT_EQ(f.Label1->text(), c.caption);
  }
}

TEST(MessageBox, OutsideTextsAreShownAsPlainText) {
  TForm_Tips f;
  const QString caption = QStringLiteral("<b>x</b>\r<img src=\"y.png\">&amp;");
  QString memo;
  showTips(f, 1, caption, [&] {
    memo = f.Memo1->toPlainText();
    f.CANCEL_BUTTON->click();
  });
  // Only the carriage return changes, into a line break. Tags and the &amp; entity must come
  // through literally, since captions may carry file names and other text not meant as markup.
  EXPECT_EQ(memo, QStringLiteral("<b>x</b>\n<img src=\"y.png\">&amp;"));
  EXPECT_EQ(f.Label1->textFormat(), Qt::PlainText);
  EXPECT_EQ(f.Label1->text(), caption);
  EXPECT_EQ(f.RenameLabel->textFormat(), Qt::PlainText);
}

TEST(MessageBox, DeleteSourceBoxKeepsItsStateBetweenShowings) {
  TForm_Tips f;
  bool firstShown = false;
  showTips(f, 2, QStringLiteral("Delete?"), [&] {
    firstShown = f.CheckBox1->isChecked();
    f.CheckBox1->click(); // the user unticks it
    f.OK_BUTTON->click();
  });
  EXPECT_TRUE(firstShown);
  // Starts as the opposite of the expected value, so the test fails if the lambda never runs.
  bool secondShown = true;
  // A showing with tag 0 hides the check box; the unticked state has to survive that as well.
  showTips(f, 0, QStringLiteral("notice"), [&] { f.OK_BUTTON->click(); });
  showTips(f, 2, QStringLiteral("Delete?"), [&] {
    secondShown = f.CheckBox1->isChecked();
    f.OK_BUTTON->click();
  });
  EXPECT_FALSE(secondShown);
}

TEST(MessageBox, CentresOverTheMainWindow) {
  QWidget main;
  main.setGeometry(100, 80, 800, 600);
  main.show();
  FramelessWindow::setMainWindow(&main);
  TForm_Tips f;
  QPoint at;
  showTips(f, 0, QStringLiteral("m"), [&] {
    at = f.pos();
    f.OK_BUTTON->click();
  });
  // The pointer is static, so it is reset before later tests could centre their dialogs over this
  // window.
  FramelessWindow::setMainWindow(nullptr);
  const QRect outer = main.frameGeometry();
  // Half the dialog's 400 x 210 is 200 and 105. Where the main window has no frame this gives (100
  // + 400 - 200, 80 + 300 - 105) = (300, 275); a frame shifts it, hence frameGeometry.
  EXPECT_EQ(at, QPoint(outer.left() + outer.width() / 2 - 200, outer.top() + outer.height() / 2 - 105));
}

TEST(MessageBox, RenameModeShowsTheEditAndGivesBackTheName) {
  TForm_Tips f;
  struct Case {
    const char *name;
    std::function<void(TForm_Tips &)> act;
    int result;
  };
  const Case cases[] = {{"OK", [](TForm_Tips &t) { t.OK_BUTTON->click(); }, 2},
                        {"Cancel", [](TForm_Tips &t) { t.CANCEL_BUTTON->click(); }, 1},
                        {"Escape", [](TForm_Tips &t) { dialogtest::typeKey(t, Qt::Key_Escape); }, 1},
                        {"close", [](TForm_Tips &t) { t.close(); }, 1}};
  for (const Case &c : cases) {
    f.Tag = 0; // rename always has OK and Cancel
    // Each flag starts opposite to what is expected, so a lambda that never ran cannot pass.
    bool editShown = false, memoShown = true, cancelShown = false;
    QString selected;
    const int r = runModal(
        f, [&f] { return f.ShowRename(QStringLiteral("clip <1>.mp4")); },
        [&] {
          editShown = f.Rename->isVisible();
          memoShown = f.Memo1->isVisible();
          cancelShown = f.CANCEL_BUTTON->isVisible();
          // The whole name is selected on opening, so typing replaces it at once.
          selected = f.Rename->selectedText();
          f.Rename->setText(QStringLiteral("renamed.mp4"));
          c.act(f);
        });
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_TRUE(editShown) << c.name;
    EXPECT_FALSE(memoShown) << c.name;
    EXPECT_TRUE(cancelShown) << c.name;
    EXPECT_EQ(selected, QStringLiteral("clip <1>.mp4")) << c.name;
    // The edited text stays in the field after a refusal too, so only the result tells a caller
    // whether to use it.
    EXPECT_EQ(f.Rename->text(), QStringLiteral("renamed.mp4")) << c.name;
    // Back to the message layout afterwards.
    EXPECT_FALSE(f.Rename->isVisibleTo(&f)) << c.name;
    // The dialog is closed by now and isVisible would be false for both controls; isVisibleTo
    // tells whether each would appear if the dialog were shown.
    EXPECT_TRUE(f.Memo1->isVisibleTo(&f)) << c.name;
  }
}
