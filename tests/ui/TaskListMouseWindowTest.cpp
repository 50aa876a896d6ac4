// The main window's task list mouse handlers, driven on an offscreen window: presses, releases,
// the editors and the preview, the row menu, renaming and the choice lists.
#include "ListTaskFixtures.h"
#include "RecordingShell.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WidgetInput.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/SkinScrollBar.h"
#include "core/TaskListMouse.h"
#include "model/TaskList.h"
#include "ui/FormPlaceholders.h"
#include "ui/mainwindow/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPoint>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace TaskListMouse;
using listfixtures::plainTask;

namespace {
// The middle of an area of a row whose top is `top`.
QPoint centreOf(Area a, int top) { return areaRect(a, top).center(); }
} // namespace

namespace {

// A main window with `n` ordinary tasks (durations 1 s, 2 s, ...) and no other start-up work.
struct ListWindow {
  // The window is built but not shown by this struct. The helpers call its handlers directly, so a
  // test gets its results without running the event loop.
  THaldorin w;
  // A snapshot of the window's state taken inside the hook. It has to be copied at that moment,
  // because the marks return to rest once the editor has closed.
  struct Opened {
    THaldorin::TaskWindow which;
    int64_t duration;
    ::TaskList *list;
    int index;
    // In this test's terms 1 is the frame with the pointer on the mark and 0 is the mark at rest.
    int clipFrame, cropFrame, effectFrame;
  };
  std::vector<Opened> opened;

  // Names, durations and row numbers go together: row i holds "task" followed by i and lasts (i +
  // 1) * 1,000,000, so a recorded duration tells which row was used.
  explicit ListWindow(int n) {
    w.TaskList = std::make_unique<::TaskList>(&w);
    for (int i = 0; i < n; ++i) {
      PDVDItem t = plainTask(QStringLiteral("task%1").arg(i));
      t->FDuration = int64_t(i + 1) * 1'000'000;
      t->Audio_list = QStringList{QStringLiteral("English,1"), QStringLiteral("Deutsch,2")};
      w.TaskList->append(t);
    }
    // The first row starts out selected; an empty list has -1, meaning no selection.
    w.TaskList->SelectedTaskIndex = n > 0 ? 0 : -1;
    // The hook captures `this`, so a ListWindow must stay where it was built and must not be
    // copied or moved.
    w.onTaskWindow = [this](THaldorin::TaskWindow which) {
      const TaskListMouse::HoverState &h = w.listHover;
      opened.push_back({which, w.state().CurrentItemDuration, w.state().PreviewList, w.state().PreviewIndex,
                        h.ClipMarkFrame, h.CropMarkFrame, h.EffectMarkFrame});
    };
  }
  // A test may end with the row menu still up. This body runs before the members are destroyed, so
  // the menu is closed while its window still exists.
  ~ListWindow() { w.PopupMenu_list->hide(); }
  TDVDItem &task(int i) { return *w.TaskList->at(i); }
  void down(Qt::MouseButton b, QPoint p) { w.PaintBox1MouseDown(b, Qt::NoModifier, p.x(), p.y()); }
  void up(Qt::MouseButton b, QPoint p) { w.PaintBox1MouseUp(b, Qt::NoModifier, p.x(), p.y()); }
  // A full click always sends the release, even when the press has already opened something. Tests
  // that care about the state between the two call down() and up() themselves.
  void click(Qt::MouseButton b, QPoint p) {
    down(b, p);
    up(b, p);
  }
  void move(QPoint p) { w.PaintBox1MouseMove(Qt::NoModifier, p.x(), p.y()); }
  // Uses the scroll position of this moment, so a point must be computed after any scrolling, not
  // kept across it.
  QPoint at(Area a, int row) { return centreOf(a, rowTop(row, w.listScrollPosition())); }
  // Reads each action's own visible flag, which does not depend on the menu being open. Separators
  // are listed too, under their object names, in menu order.
  QStringList shownMenuItems() {
    QStringList out;
    for (QAction *a : w.PopupMenu_list->actions())
      if (a->isVisible()) out << a->objectName();
    return out;
  }
};

// A trim editor that closes itself as soon as it shows, before it takes its task in.
class SelfClosingTrimEditor : public TForm_clip {
  Q_OBJECT
public:
  using TForm_clip::TForm_clip;
  int shows = 0;
  QPoint shownAt;

protected:
  // Calls the FramelessWindow handler directly and so passes over anything TForm_clip itself would
  // do on being shown.
  void showEvent(QShowEvent *e) override {
    FramelessWindow::showEvent(e);
    ++shows;
    // Taken during the show event, so the window must already be in place before it is shown, not
    // moved afterwards.
    shownAt = pos();
    // The zero timer fires only when the event loop next runs, after this handler has returned, so
    // the result is set on a window that is fully shown.
    QTimer::singleShot(0, this, [this] { setModalResult(2); });
  }
};

// Sets a form variable for the scope.
template <typename Window> struct FormSwap {
  // A reference to the global pointer itself, so that assigning to it changes what the main window
  // finds. Neither window is owned here.
  Window *&slot;
  Window *saved;
  FormSwap(Window *&s, Window *w) : slot(s), saved(s) { slot = w; }
  // Runs on every way out of the scope, including the early return of a failed ASSERT, so no later
  // test finds a pointer to a destroyed editor.
  ~FormSwap() { slot = saved; }
};

} // namespace

// Rows are 104 pixels high and start at 10, so two rows end at 10 + 2 * 104 = 218. Every point
// used here lies below that, at the x of something a row would react to.
TEST(TaskListMouseWindow, PressBelowTheLastRowDoesNothing) {
  ListWindow lw(2);
  lw.w.TaskList->SelectedTaskIndex = 1;
  // A handler that took the last row for a press below it would clear this tick, which the loop
  // would notice.
  lw.task(1).check = true;
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
    for (QPoint p : {QPoint(164, 240), QPoint(714, 230), QPoint(60, 460)}) { // tick, remove, thumbnail x
      lw.click(b, p);
      EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, 1);
      EXPECT_EQ(lw.w.TaskList->count(), 2);
      EXPECT_TRUE(lw.task(1).check);
      EXPECT_FALSE(lw.w.listHover.MouseHeld);
      EXPECT_FALSE(lw.w.PopupMenu_list->isVisible());
    }
  }
  EXPECT_TRUE(lw.opened.empty());
}

TEST(TaskListMouseWindow, RowActionsOnPress) {
  testsupport::ScopedPrompt prompt;
  ListWindow lw(3);
  // The tick box toggles the row it is on, and selects it.
  lw.click(Qt::LeftButton, lw.at(Area::Tick, 2));
  EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, 2);
  EXPECT_TRUE(lw.task(2).check);
  lw.click(Qt::LeftButton, lw.at(Area::Tick, 2));
  EXPECT_FALSE(lw.task(2).check);
  // The remove mark removes its row without asking.
  lw.click(Qt::LeftButton, lw.at(Area::Remove, 1));
  // Stops the test here on a wrong count, because the next line reads row 1 and needs two rows.
  ASSERT_EQ(lw.w.TaskList->count(), 2);
  EXPECT_EQ(lw.task(1).outname, "task2");
  EXPECT_EQ(prompt->count(), 0);
  // ... but not during a conversion.
  lw.w.cancel_button->show();
  lw.click(Qt::LeftButton, lw.at(Area::Remove, 1));
  EXPECT_EQ(lw.w.TaskList->count(), 2);
  EXPECT_TRUE(lw.opened.empty());
}

TEST(TaskListMouseWindow, TheScrollPositionMovesTheRows) {
  ListWindow lw(5);
  // The range must be set before the position. Five rows need 530 pixels and the list is 470 high,
  // so 60 is the farthest it can scroll.
  lw.w.KroScrollBar1->setMaxHeight(5 * 104 + 10);
  lw.w.KroScrollBar1->setPosition(60);
  ASSERT_EQ(lw.w.listScrollPosition(), 60);
  // Row 1's tick box now lies 60 pixels higher.
  lw.click(Qt::LeftButton, centreOf(Area::Tick, rowTop(1, 60)));
  EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, 1);
  EXPECT_TRUE(lw.task(1).check);
  EXPECT_FALSE(lw.task(0).check);
  lw.move(centreOf(Area::Thumbnail, rowTop(4, 60)));
  EXPECT_EQ(lw.w.listHover.RowHoverRow, 4);
  // Target 0 is the thumbnail's mark; the remove mark is target 1.
  EXPECT_EQ(lw.w.listHover.RowHoverTarget, 0);
  // Hovering the thumbnail started the fade timer, which would otherwise go on ticking.
  lw.w.ANi_Timer->stop();
}

// The press only arms a mark and loads the row's task; the release decides. Both must hit the same
// mark in the same row, so sliding off a mark before letting go is a way to cancel.
TEST(TaskListMouseWindow, EditorsOpenOnlyWhenPressAndReleaseHitTheSameMark) {
  using W = THaldorin::TaskWindow;
  struct Case {
    const char *name;
    Area pressArea, releaseArea;
    int pressRow, releaseRow;
    bool expectOpen;
    // Compared only when an editor is expected to open; the other cases fill it in without using
    // it.
    W which;
  };
  const Case cases[] = {
      {"trim", Area::Trim, Area::Trim, 1, 1, true, W::Clip},
      {"crop", Area::Crop, Area::Crop, 2, 2, true, W::Crop},
      {"effects", Area::Effects, Area::Effects, 0, 0, true, W::Effects},
      {"trim pressed, released on the audio box", Area::Trim, Area::Audio, 1, 1, false, W::Clip},
      {"trim pressed, released on the effects mark", Area::Trim, Area::Effects, 1, 1, false, W::Clip},
      {"crop pressed, released on the next row's crop", Area::Crop, Area::Crop, 1, 2, false, W::Crop},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ListWindow lw(3);
    lw.down(Qt::LeftButton, lw.at(c.pressArea, c.pressRow));
    EXPECT_TRUE(lw.w.listHover.MouseHeld);
    // The task's duration is in place from the press on, before it is known whether an editor
    // opens: a press in row 1 gives 2,000,000.
    EXPECT_EQ(lw.w.state().CurrentItemDuration, int64_t(c.pressRow + 1) * 1'000'000);
    EXPECT_EQ(lw.w.listHover.RowHoverRow, c.pressRow);
    lw.up(Qt::LeftButton, lw.at(c.releaseArea, c.releaseRow));
    EXPECT_FALSE(lw.w.listHover.MouseHeld);
    if (c.expectOpen) {
      ASSERT_EQ(lw.opened.size(), 1u);
      const auto &o = lw.opened[0];
      EXPECT_EQ(o.which, c.which);
      EXPECT_EQ(o.duration, int64_t(c.pressRow + 1) * 1'000'000);
      EXPECT_EQ(o.list, lw.w.TaskList.get());
      // The index comes from the pressed row, although the selection was on row 0 when the window
      // was built.
      EXPECT_EQ(o.index, c.pressRow);
      // While the editor is open its mark shows the pointer frame.
      EXPECT_EQ(o.clipFrame + o.cropFrame + o.effectFrame, 1);
    } else {
      // A release on a different mark opens neither the pressed mark's editor nor the released
      // one's.
      EXPECT_TRUE(lw.opened.empty());
    }
    // Afterwards no mark is left pressed or hovered.
    EXPECT_EQ(lw.w.listHover.ClipMarkFrame, 0);
    // This holds after a cancelled press too, even when the release was over another mark.
    EXPECT_EQ(lw.w.listHover.CropMarkFrame, 0);
    EXPECT_EQ(lw.w.listHover.EffectMarkFrame, 0);
    if (c.expectOpen) {
      EXPECT_EQ(lw.w.listHover.EditHoverRow, -1);
    }
  }
}

// Every task window has its own unit now: a form variable without a window opens nothing, a real
// window shows centred over the main window.
TEST(TaskListMouseWindow, MissingWindowsNeverShowRealOnesDo) {
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  ListWindow lw(1);
  {
    FormSwap<TForm_clip> swap(Form_clip, nullptr);
    lw.click(Qt::LeftButton, lw.at(Area::Trim, 0));
    // The hook is called even though there is no window to show, so the other tests can count
    // openings without real editors.
    EXPECT_EQ(lw.opened.size(), 1u);
  }
  // Declared after the list window and therefore destroyed before it, since it is built on that
  // window's state and player.
  SelfClosingTrimEditor editor(lw.w.state(), *lw.w.FFPlayer);
  lw.w.move(100, 50);
  {
    FormSwap<TForm_clip> swap(Form_clip, &editor);
    lw.click(Qt::LeftButton, lw.at(Area::Trim, 0));
  }
  EXPECT_EQ(editor.shows, 1);
  // Half the main window is 500 by 335 and half the editor 450 by 300, so the editor's corner
  // lands at (150, 85).
  EXPECT_EQ(editor.shownAt, QPoint(100 + 500 - 450, 50 + 335 - 300));
  // The mark goes back to rest on its own once the real editor has closed.
  EXPECT_EQ(lw.w.listHover.ClipMarkFrame, 0);
}

TEST(TaskListMouseWindow, PreviewFromTheThumbnailAndTheMenu) {
  ListWindow lw(3);
  // The preview window takes the release of the press that opened it.
  lw.down(Qt::LeftButton, lw.at(Area::Thumbnail, 2));
  // No release is sent in this step. The preview opens on the press itself, and a held flag left
  // set would wait for a release that goes to another window.
  EXPECT_FALSE(lw.w.listHover.MouseHeld);
  ASSERT_EQ(lw.opened.size(), 1u);
  EXPECT_EQ(lw.opened[0].which, THaldorin::TaskWindow::Preview);
  EXPECT_EQ(lw.opened[0].duration, 3'000'000);
  EXPECT_EQ(lw.opened[0].list, lw.w.TaskList.get());
  EXPECT_EQ(lw.opened[0].index, 2);

  // The menu command goes by the selection, not by the pointer, so moving the selection is enough
  // to preview another row.
  lw.w.TaskList->SelectedTaskIndex = 1;
  lw.w.Preview1->trigger();
  ASSERT_EQ(lw.opened.size(), 2u);
  EXPECT_EQ(lw.opened[1].index, 1);
  EXPECT_EQ(lw.opened[1].duration, 2'000'000);

  // Not for a download, not for a done row's thumbnail, not during a conversion.
  lw.task(0).done = true;
  lw.click(Qt::LeftButton, lw.at(Area::Thumbnail, 0));
  lw.task(1).isDown = true;
  // Set again because the click on row 0 just before may have moved the selection, and the command
  // must meet the download.
  lw.w.TaskList->SelectedTaskIndex = 1;
  lw.w.Preview1->trigger();
  lw.w.cancel_button->show();
  lw.click(Qt::LeftButton, lw.at(Area::Thumbnail, 2));
  lw.w.TaskList->SelectedTaskIndex = 2;
  lw.w.Preview1->trigger();
  // Four attempts were made since the count was 2: the done row's thumbnail, the download's menu
  // command, and both ways during a conversion.
  EXPECT_EQ(lw.opened.size(), 2u);
}

TEST(TaskListMouseWindow, RightClickSelectsTheRowAndShowsItsMenu) {
  const QStringList ordinary = {"Preview1",
                                "N1",
                                "Remove1",
                                "Clear1",
                                "N2",
                                "Rename1",
                                "Edit2",
                                "Selectall1",
                                "Deactivateall1",
                                "N3",
                                "OpenFildLocation1",
                                "SourceFileInformation1"};
  const QStringList download = {"Remove1",           "Selectall1", "Deactivateall1", "N3",
                                "OpenFildLocation1", "N4",         "CopyURL1",       "GotoSourcePage1"};
  // A conversion leaves only the two commands that set tick boxes, the same for ordinary rows and
  // downloads.
  const QStringList converting = {"Selectall1", "Deactivateall1"};
  ListWindow lw(3);
  lw.task(1).isDown = true;
  // This encoder makes the effects editor refuse the row. The menu keeps the command in its place
  // but disables it.
  lw.task(2).s_VideoEncoder = QStringLiteral("mjpeg");

  // A spot at x 560, 40 pixels into the row, hits none of the marks, so only the row itself
  // reacts.
  lw.click(Qt::RightButton, QPoint(560, rowTop(2, 0) + 40));
  EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, 2);
  EXPECT_TRUE(lw.w.PopupMenu_list->isVisible());
  EXPECT_EQ(lw.shownMenuItems(), ordinary);
  EXPECT_FALSE(lw.w.Edit2->isEnabled()); // the effects editor does not take this row
  // Hidden after each look so that a menu left from the last click cannot pass for a newly opened
  // one.
  lw.w.PopupMenu_list->hide();

  lw.click(Qt::RightButton, QPoint(560, rowTop(1, 0) + 40));
  EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, 1);
  EXPECT_EQ(lw.shownMenuItems(), download);
  lw.w.PopupMenu_list->hide();

  // Coming after a download, this shows that items hidden for one row return for the next, and
  // that Edit2 is enabled again for a row that allows it.
  lw.click(Qt::RightButton, QPoint(560, rowTop(0, 0) + 40));
  EXPECT_EQ(lw.shownMenuItems(), ordinary);
  EXPECT_TRUE(lw.w.Edit2->isEnabled());
  lw.w.PopupMenu_list->hide();

  lw.w.cancel_button->show();
  for (int row : {0, 1}) {
    lw.click(Qt::RightButton, QPoint(560, rowTop(row, 0) + 40));
    EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, row);
    EXPECT_EQ(lw.shownMenuItems(), converting);
    lw.w.PopupMenu_list->hide();
  }
  // A left release opens no menu.
  lw.click(Qt::LeftButton, QPoint(560, rowTop(0, 0) + 40));
  EXPECT_FALSE(lw.w.PopupMenu_list->isVisible());
}

TEST(TaskListMouseWindow, Renaming) {
  struct Case {
    const char *name;
    QString typed;
    int code;        // the prompt's answer: 2 OK, 1 Cancel
    QString outname; // afterwards
    QString message; // the refusal shown; empty: none
    int messageTag;
  };
  const QString dup = duplicateNameMessage();
  const QString bad = unusableNameMessage();
  // Names are compared without regard to case, but a task never clashes with itself. Blanks at the
  // ends are dropped before the name is used: "  Summer  " becomes "Summer". A refused name leaves
  // the old one in place.
  const Case cases[] = {
      {"cancelled", "other", 1, "task0", "", 0},
      {"new name", "Summer", 2, "Summer", "", 0},
      {"own name in other case", "TASK0", 2, "TASK0", "", 0},
      {"another task's name in other case", "Task2", 2, "task0", dup, 1},
      {"blanks around", "  Summer  ", 2, "Summer", "", 0},
      {"separator", "../Summer", 2, "task0", bad, 0},
      {"empty", "", 2, "task0", bad, 0},
      {"control character", QStringLiteral("Sum\nmer"), 2, "task0", bad, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScopedPrompt prompt;
    prompt->queueText(c.typed, c.code);
    ListWindow lw(3);
    // Another row is selected first, so a rename that went by the old selection would change task
    // 2 instead of task 0. Its name is checked below.
    lw.w.TaskList->SelectedTaskIndex = 2;
    // The rename mark of row 0 selects it and asks for its name.
    lw.click(Qt::LeftButton, lw.at(Area::Rename, 0));
    // Guards the read of the first request below.
    ASSERT_GE(prompt->count(), 1);
    const Prompt::Request ask = prompt->requests()[0];
    EXPECT_EQ(ask.kind, Prompt::Kind::Rename);
    EXPECT_EQ(ask.tag, 1);
    EXPECT_EQ(ask.text, "task0");
    EXPECT_EQ(lw.task(0).outname, c.outname);
    // The output name must follow the display name, on refusal as well as on success.
    EXPECT_EQ(lw.task(0).OUTPUT, c.outname);
    EXPECT_EQ(lw.task(2).outname, "task2");
    if (c.message.isEmpty()) {
      EXPECT_EQ(prompt->count(), 1);
    } else {
      // The rename question and one refusal, no more: after a bad name the user is not asked
      // again.
      ASSERT_EQ(prompt->count(), 2);
      EXPECT_EQ(prompt->last().kind, Prompt::Kind::Tips);
      EXPECT_EQ(prompt->last().tag, c.messageTag);
      EXPECT_EQ(prompt->last().text, c.message);
    }
  }
  // The menu command renames the selected row; during a conversion it asks nothing.
  testsupport::ScopedPrompt prompt;
  prompt->queueText("Autumn", 2);
  ListWindow lw(2);
  lw.w.TaskList->SelectedTaskIndex = 1;
  lw.w.Rename1->trigger();
  EXPECT_EQ(lw.task(1).outname, "Autumn");
  // A press on the rename mark opens the prompt, which takes the release: nothing stays held.
  lw.down(Qt::LeftButton, lw.at(Area::Rename, 0));
  // The first request was the menu command's. This second one has no queued answer, and the test
  // looks only at its being asked.
  EXPECT_EQ(prompt->count(), 2);
  EXPECT_FALSE(lw.w.listHover.MouseHeld);
  lw.w.cancel_button->show();
  lw.w.Rename1->trigger();
  EXPECT_EQ(prompt->count(), 2);
}

TEST(TaskListMouseWindow, AudioChoiceList) {
  ListWindow lw(4);
  lw.click(Qt::LeftButton, lw.at(Area::Audio, 1));
  ASSERT_FALSE(lw.w.ListBox_item->isHidden());
  EXPECT_FALSE(lw.w.ItemListIsSubtitle);
  ASSERT_EQ(lw.w.ListBox_item->count(), 2);
  EXPECT_EQ(lw.w.ListBox_item->item(1)->text(), "Deutsch,2");
  const QRect g = lw.w.ListBox_item->geometry();
  EXPECT_EQ(g.x(), lw.w.PaintBox1->x() + 153);
  EXPECT_EQ(g.width(), 138);
  // Row 1 starts at 114, so the list opens at 214 within the paint box, directly under the audio
  // box.
  EXPECT_EQ(g.y(), lw.w.PaintBox1->y() + rowTop(1, 0) + 100);
  // Stands for a click on the second entry. Choosing stores its index in the task whose box was
  // pressed and closes the list.
  lw.w.ListBox_itemListBoxClick(1);
  EXPECT_EQ(lw.task(1).Audio_index, 1);
  EXPECT_TRUE(lw.w.ListBox_item->isHidden());

  // Near the bottom the list opens above the box.
  lw.task(3).Audio_list = QStringList{"a,1", "b,2", "c,3", "d,4", "e,5"};
  lw.click(Qt::LeftButton, lw.at(Area::Audio, 3));
  const QRect above = lw.w.ListBox_item->geometry();
  // Row 3 starts at 322 and its audio box reaches from 402 to 422. Below it only 470 - 422 = 48
  // pixels remain, too few for five entries, so the list's lower edge sits at 402.
  EXPECT_EQ(above.y(), lw.w.PaintBox1->y() + rowTop(3, 0) + 100 - 20 - above.height());
  EXPECT_LE(above.y() + above.height(), lw.w.PaintBox1->y() + lw.w.PaintBox1->height());
  // A press elsewhere on the list closes it without a choice.
  lw.click(Qt::LeftButton, QPoint(560, rowTop(0, 0) + 40));
  EXPECT_TRUE(lw.w.ListBox_item->isHidden());
  // Closing the list by a press elsewhere leaves the choice at its earlier value.
  EXPECT_EQ(lw.task(3).Audio_index, 0);
}

TEST(TaskListMouseWindow, SubtitleChoiceListAddsFiles) {
  testsupport::ScopedPrompt prompt;
  const QString none = QString::fromUtf16(u"なし");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString broken = dir.filePath("broken.srt");
  const QString longName = dir.filePath("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.ass");
  const QString second = dir.filePath("second.srt");
  ASSERT_TRUE(testsupport::writeFile(broken, "no cue here\n"));
  ASSERT_TRUE(testsupport::writeFile(longName, "[Script Info]\nPlayResY: 288\n[V4+ Styles]\n"
                                               "Format: Name, Fontname, Fontsize, PrimaryColour, Bold\n"
                                               "Style: Default,Arial,20,&H00FFFFFF,0\n[Events]\n"
                                               "Format: Layer, Start, End, Style, Text\n"
                                               "Dialogue: 0,0:00:01.00,0:00:02.00,Default,Long\n"));
  ASSERT_TRUE(testsupport::writeFile(second, "1\n00:00:03,000 --> 00:00:04,000\nSecond\n"));

  ListWindow lw(1);
  TDVDItem &task = lw.task(0);
  // The order matters: "none" comes first, then the tracks, and the entry that adds a file is
  // last.
  task.Subtitle_list = QStringList{none, "English,3", addSubtitleText()};
  // A value other than 0, so that the checks below can tell a reset cue position from one left
  // alone.
  task.SubIndex = 5;
  int chooserCalls = 0;
  QString chosen;
  // Takes the place of the file dialog. It returns whatever `chosen` holds when called, and an
  // empty path means the user cancelled.
  lw.w.chooseSubtitleFile = [&] {
    ++chooserCalls;
    return chosen;
  };
  auto openAndPickAdd = [&] {
    lw.click(Qt::LeftButton, lw.at(Area::Subtitle, 0));
    EXPECT_TRUE(lw.w.ItemListIsSubtitle);
    EXPECT_EQ(lw.w.ListBox_item->geometry().x(), lw.w.PaintBox1->x() + 296);
    EXPECT_EQ(lw.w.ListBox_item->geometry().width(), 128);
    // The add entry is found from the end, because a loaded file is put in front of it and shifts
    // its index.
    lw.w.ListBox_itemListBoxClick(lw.w.ListBox_item->count() - 1);
    EXPECT_TRUE(lw.w.ListBox_item->isHidden());
  };
  // Gives an empty list both when no cues are stored and when the stored set has none.
  auto cueTexts = [&] {
    QStringList texts;
    if (const SubCues cues = task.SubText.load())
      for (const TMySub &c : *cues)
        texts << c.Text;
    return texts;
  };

  // Cancelled dialog.
  chosen.clear();
  openAndPickAdd();
  EXPECT_EQ(chooserCalls, 1);
  EXPECT_EQ(task.Subtitle_index, 0);
  // Cancelling changes nothing, not even the cue position.
  EXPECT_EQ(task.SubIndex, 5);
  EXPECT_TRUE(task.SubText.missing());

  // A file without cues, and one that does not exist.
  for (const QString &bad : {broken, dir.filePath("missing.srt")}) {
    chosen = bad;
    task.SubIndex = 5;
    openAndPickAdd();
    EXPECT_EQ(task.Subtitle_index, 0);
    // Unlike a cancel, a failed load does reset the cue position, and the choice falls back to
    // "none".
    EXPECT_EQ(task.SubIndex, 0);
    EXPECT_EQ(prompt->last().tag, 0);
    EXPECT_EQ(prompt->last().text, QString::fromUtf16(u"サブタイトルロード失敗しました。"));
    // A file that failed to load must not leave an entry in the list.
    EXPECT_EQ(task.Subtitle_list.size(), 3);
    EXPECT_TRUE(cueTexts().isEmpty());
  }
  EXPECT_EQ(prompt->count(), 2);

  // A 40-character name, then a second file that replaces it; the cues follow the file.
  task.SubIndex = 4;
  chosen = longName;
  openAndPickAdd();
  // The name has 36 characters plus ".ass", 40 in all. The entry keeps the first 27 and adds three
  // dots, 30 characters after the "* " prefix.
  EXPECT_EQ(task.Subtitle_list,
            (QStringList{none, "English,3", "* ABCDEFGHIJKLMNOPQRSTUVWXYZ0...", addSubtitleText()}));
  EXPECT_EQ(task.Subtitle_index, 2);
  EXPECT_EQ(task.SubIndex, 0);
  EXPECT_EQ(cueTexts(), QStringList{"Long"});
  // Keeps the first file's cues across the next load. They must stay unchanged, so a new file has
  // to bring a new set instead of rewriting the one in use.
  const SubCues held = task.SubText.load(); // as a drawing thread would hold it
  chosen = second;
  openAndPickAdd();
  // Still four entries: a second file takes over the place of the first, since a task holds one
  // loaded file at a time.
  EXPECT_EQ(task.Subtitle_list, (QStringList{none, "English,3", "* second.srt", addSubtitleText()}));
  EXPECT_EQ(task.Subtitle_index, 2);
  EXPECT_EQ(cueTexts(), QStringList{"Second\r\n"});
  ASSERT_EQ(held->size(), 1u);
  EXPECT_EQ(held->front().Text, "Long");
  EXPECT_EQ(prompt->count(), 2);

  // An ordinary entry is simply chosen.
  lw.click(Qt::LeftButton, lw.at(Area::Subtitle, 0));
  lw.w.ListBox_itemListBoxClick(1);
  EXPECT_EQ(task.Subtitle_index, 1);
  // One cancelled dialog, two failed files and two loaded ones make five. Choosing an ordinary
  // entry asked for no file.
  EXPECT_EQ(chooserCalls, 5);
}

TEST(TaskListMouseWindow, HoverThroughTheWindow) {
  ListWindow lw(2);
  lw.task(1).isDown = true;
  // Both flags are needed for the join note, which the pointer visits further down.
  lw.task(1).Merge_down = true;
  lw.move(lw.at(Area::Trim, 0));
  EXPECT_EQ(lw.w.listHint(), "Clip");
  EXPECT_EQ(lw.w.listHover.ClipMarkFrame, 1);
  EXPECT_EQ(lw.w.listHover.EditHoverRow, 0);
  EXPECT_EQ(lw.w.PaintBox1->cursor().shape(), Qt::PointingHandCursor);
  lw.move(lw.at(Area::Effects, 0));
  EXPECT_EQ(lw.w.listHint(), "Effect");
  EXPECT_EQ(lw.w.listHover.ClipMarkFrame, 0);
  EXPECT_EQ(lw.w.listHover.EffectMarkFrame, 1);
  lw.move(lw.at(Area::JoinNote, 1));
  EXPECT_EQ(lw.w.listHint(), joinNoteHint());
  // Leaving the marks for a bare part of the row has to undo everything the hover set: hint,
  // cursor, frames and row.
  lw.move(QPoint(560, rowTop(0, 0) + 40));
  EXPECT_TRUE(lw.w.listHint().isEmpty());
  EXPECT_EQ(lw.w.PaintBox1->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(lw.w.listHover.EditHoverRow, -1);
  EXPECT_FALSE(lw.w.ANi_Timer->isActive()); // resting already

  lw.move(lw.at(Area::Thumbnail, 0));
  EXPECT_EQ(lw.w.listHover.RowHoverRow, 0);
  // 1 means the mark is fading in, 0 that it is fading out; the timer carries the fade from there.
  EXPECT_EQ(lw.w.listHover.RowHoverFadeIn, 1);
  EXPECT_TRUE(lw.w.ANi_Timer->isActive());
  lw.w.ANi_Timer->stop();

  // Over the logo the cursor is the default again.
  lw.move(lw.at(Area::Tick, 0));
  EXPECT_EQ(lw.w.PaintBox1->cursor().shape(), Qt::PointingHandCursor);
  // The logo is a separate widget, so this goes through its own hover event, and the list's cursor
  // must be put back from there.
  testsupport::hover(*lw.w.LOGO_IMAGE, QPoint(20, 20));
  EXPECT_EQ(lw.w.PaintBox1->cursor().shape(), Qt::ArrowCursor);
}

// Qt delivers the second press of a double click as a double-click event, not as another press.
// The paint box must treat it as a press, or a quick second click on a tick box would be lost.
TEST(TaskListMouseWindow, DoubleClickDoesNothingBeyondItsTwoPresses) {
  ListWindow lw(2);
  const QPoint tick = lw.at(Area::Tick, 1);
  const QPoint thumb = lw.at(Area::Thumbnail, 0);
  // Through the paint box as the system delivers a double click.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease})
    testsupport::mouse(*lw.w.PaintBox1, type, tick);
  EXPECT_FALSE(lw.task(1).check); // toggled twice
  EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, 1);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease})
    testsupport::mouse(*lw.w.PaintBox1, type, thumb);
  ASSERT_EQ(lw.opened.size(), 2u); // one preview per press
  EXPECT_EQ(lw.opened[1].which, THaldorin::TaskWindow::Preview);
  // Calling the handler itself adds nothing, so the two presses are not followed by a third
  // action.
  lw.w.PaintBox1DblClick();
  EXPECT_EQ(lw.opened.size(), 2u);
  EXPECT_EQ(lw.w.TaskList->count(), 2);
}

TEST(TaskListMouseWindow, MenuCommands) {
  testsupport::ScopedShell shell;
  testsupport::ScopedPrompt prompt;
  QTemporaryDir dir;
  ListWindow lw(3);
  // Must end in a slash, because folder names are appended to it directly.
  lw.w.state().DataFolder = dir.path() + '/';
  ASSERT_TRUE(QDir().mkpath(lw.w.state().DataFolder + "Download_Video"));
  const QString existing = dir.filePath("source.mkv");
  ASSERT_TRUE(testsupport::writeFile(existing, QByteArray("x")));
  lw.task(0).S_file = existing;
  // This file is never created, so the row has a path with nothing behind it.
  lw.task(1).S_file = dir.filePath("gone.mkv");
  lw.task(1).isDown = true;
  lw.task(1).SourcePage = "https://video.example.org/watch?v=1";
  lw.task(2).SourcePage = "file:///etc/passwd";

  lw.w.Selectall1->trigger();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(lw.task(i).check) << i;
  lw.w.Deactivateall1->trigger();
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(lw.task(i).check) << i;

  lw.w.TaskList->SelectedTaskIndex = 0;
  lw.w.OpenFildLocation1->trigger();
  ASSERT_EQ(shell->count(), 1);
  EXPECT_EQ(shell->last().what, "showInFileManager");
  EXPECT_EQ(shell->last().target, existing);
  lw.w.TaskList->SelectedTaskIndex = 1;
  // With no file to point at, the command opens the download folder instead.
  lw.w.OpenFildLocation1->trigger();
  ASSERT_EQ(shell->count(), 2);
  EXPECT_EQ(shell->last().what, "openFolder");
  // Both paths are cleaned first, so that a trailing slash makes no difference.
  EXPECT_EQ(QDir::cleanPath(shell->last().target),
            QDir::cleanPath(lw.w.state().DataFolder + "Download_Video"));

  lw.w.CopyURL1->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://video.example.org/watch?v=1");
  lw.w.GotoSourcePage1->trigger();
  ASSERT_EQ(shell->count(), 3);
  EXPECT_EQ(shell->last().what, "openUrl");
  EXPECT_EQ(shell->last().target, "https://video.example.org/watch?v=1");
  lw.w.TaskList->SelectedTaskIndex = 2;
  // The row has a source page, but its address is a local file, and the command passes nothing on
  // to the shell.
  lw.w.GotoSourcePage1->trigger();
  EXPECT_EQ(shell->count(), 3); // not a web address

  lw.w.SourceFileInformation1->trigger();
  ASSERT_EQ(lw.opened.size(), 1u);
  EXPECT_EQ(lw.opened[0].which, THaldorin::TaskWindow::Info);

  lw.w.Edit2->trigger();
  ASSERT_EQ(lw.opened.size(), 2u);
  EXPECT_EQ(lw.opened[1].which, THaldorin::TaskWindow::Effects);
  EXPECT_EQ(lw.opened[1].duration, 3'000'000);
  // The lock is checked when the command runs, so it also holds for a row that was accepted a
  // moment before.
  lw.w.state().EditToolsLocked = true; // the effects editor takes no row now
  lw.w.Edit2->trigger();
  EXPECT_EQ(lw.opened.size(), 2u);
  lw.w.state().EditToolsLocked = false;

  lw.w.TaskList->SelectedTaskIndex = 0;
  lw.w.Remove1->trigger();
  ASSERT_EQ(lw.w.TaskList->count(), 2);
  // Row 0 is gone and the former row 1 has moved up into its place.
  EXPECT_EQ(lw.task(0).S_file, dir.filePath("gone.mkv"));
  // Clear1 has to be enabled first, since a disabled action ignores trigger().
  lw.w.setClearEnabled(true);
  lw.w.Clear1->trigger();
  EXPECT_TRUE(lw.w.TaskList->isEmpty());
  // Covers the whole test: neither removing a row nor clearing the list asks for confirmation.
  EXPECT_EQ(prompt->count(), 0);
}

#include "TaskListMouseWindowTest.moc"
