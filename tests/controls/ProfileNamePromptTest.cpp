/*
 * Opens the name prompt modally again and again and checks which result code each way of closing
 * it gives. runModal gets the window, the call that blocks, and an act that works on the window
 * while it is shown. One form serves several showings in a test, so a result or selection left
 * from the previous showing would be noticed.
 */
#include "controls/ProfileNamePrompt.h"
#include "DialogTestUtil.h"
#include "controls/PictureButton.h"

#include <QLineEdit>

using dialogtest::runModal;

TEST(ProfileNamePrompt, ControlsSitAtTheirPlaces) {
  TForm_saveof f;
  EXPECT_EQ(f.size(), QSize(400, 180));
  EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(f.roundedOutline());
  EXPECT_EQ(f.Edit1->geometry(), QRect(24, 84, 353, 21));
  EXPECT_FALSE(f.Edit1->hasFrame());
  struct Place {
    const char *name;
    QPoint at;
  };
  // Buttons are looked up by object name rather than through the form's members, so the names
  // themselves are checked too.
  for (const Place &p :
       {Place{"ok_button", {208, 150}}, Place{"cancel_button", {304, 150}}, Place{"kwosys_max", {370, 1}}}) {
    auto *b = f.findChild<TKroButton *>(QLatin1String(p.name));
    ASSERT_NE(b, nullptr) << p.name;
    EXPECT_EQ(b->pos(), p.at) << p.name;
    EXPECT_FALSE(b->accessibleName().isEmpty()) << p.name;
  }
}

TEST(ProfileNamePrompt, OkGivesOneEveryOtherWayOutGivesTwo) {
  TForm_saveof f;
  struct WayOut {
    const char *name;
    std::function<void()> act;
    int result;
  };
  // The order matters: the 2 from Cancel follows a 1 from OK, and the last 1 follows a run of 2s,
  // so a result stuck at either value fails.
  const WayOut ways[] = {
      {"OK", [&f] { f.ok_button->click(); }, 1},
      {"Cancel", [&f] { f.cancel_button->click(); }, 2},
      {"close button", [&f] { f.kwosys_max->click(); }, 2},
      {"Escape", [&f] { dialogtest::typeKey(f, Qt::Key_Escape); }, 2},
      {"window manager close", [&f] { f.close(); }, 2},
      {"hidden by someone", [&f] { f.hide(); }, 2},
      {"OK again", [&f] { f.ok_button->click(); }, 1},
  };
  for (const WayOut &w : ways) {
    f.Edit1->setText(QStringLiteral("My profile"));
    QString selected;
    const int r = runModal(
        f, [&f] { return f.ShowModal(); },
        [&] {
          // Read before w.act(), while the prompt is still open.
          selected = f.Edit1->selectedText();
          w.act();
        });
    EXPECT_EQ(r, w.result) << w.name;
    EXPECT_EQ(selected, QStringLiteral("My profile")) << w.name; // all selected on showing
    EXPECT_FALSE(f.isVisible()) << w.name;
  }
}

TEST(ProfileNamePrompt, ResultOfTheLastShowingDoesNotCarryOver) {
  TForm_saveof f;
  EXPECT_EQ(runModal(
                f, [&f] { return f.ShowModal(); }, [&f] { f.ok_button->click(); }),
            1);
  // Shown again and closed without a button: not the stale OK.
  EXPECT_EQ(runModal(
                f, [&f] { return f.ShowModal(); }, [&f] { f.close(); }),
            2);
  // The typed name is what the caller reads.
  runModal(
      f, [&f] { return f.ShowModal(); },
      [&f] {
        f.Edit1->setText(QStringLiteral("Phone 720p"));
        f.ok_button->click();
      });
  // Edit1 is read after ShowModal has returned, so hiding the form must not clear it.
  EXPECT_EQ(f.Edit1->text(), QStringLiteral("Phone 720p"));
}
