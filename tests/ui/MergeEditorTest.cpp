// The merge editor opened by the main window's merge button and driven with the mouse on its
// canvas and its buttons: packs made, dragged into, split and saved by OK into merge tasks, the
// save question, reopening, the task list's remove and clear taking tiles and packs away, and a
// pack made here converted by the start button into one file.
#include "ui/merge/MergeEditor.h"
#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ListTaskFixtures.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WidgetInput.h"
#include "WindowDriving.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "core/MergePacks.h"
#include "core/SettingsPasses.h"
#include "model/TaskList.h"
#include "ui/mainwindow/MainWindow.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int64_t Second = 1000000;

class MergeEditorTest : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  THaldorin w;
  std::unique_ptr<TForm_merge> editor;
  TForm_merge *heldEditor = Form_merge;

  void SetUp() override {
    ASSERT_TRUE(w.FormCreate());
    editor = std::make_unique<TForm_merge>(w.state(), *w.TaskList);
    Form_merge = editor.get();
    // A profile that keeps the source size, so that a merge task works out its common frame.
    const auto &formats = w.state().Formats;
    for (size_t i = 0; i < formats.size(); ++i)
      if (formats[i].Width == -1 && formats[i].Height == -1 && formats[i].Format == ".mp4") {
        w.state().CurrentFormat = int(i);
        break;
      }
    ASSERT_EQ(formats[size_t(w.state().CurrentFormat)].Width, -1);
  }
  void TearDown() override { Form_merge = heldEditor; }

  // A ticked source task as adding a file leaves it.
  PDVDItem add(const QString &name, int width, int height, int64_t seconds, const QString &size) {
    PDVDItem t = listfixtures::plainTask(name);
    t->S_file = QStringLiteral("/clips/") + name + QStringLiteral(".mp4");
    t->check = true;
    t->S_WIDTH = width;
    t->S_HEIGHT = height;
    t->FDuration = seconds * Second;
    t->Size_s = size;
    t->Size_t = QStringLiteral("0 MB");
    t->ico = QImage(130, 99, QImage::Format_RGB32);
    t->ico.fill(Qt::darkCyan);
    w.TaskList->append(t);
    return t;
  }

  // Opens the editor with the main window's merge button and runs `script` once it is shown and
  // activated; the script ends by closing it. True when it closed by itself (never forced).
  bool open(const std::function<void()> &script) {
    bool ran = false, forced = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, editor.get(), [&] {
      if (ran || !editor->isVisible() || !editor->inModalLoop() || !editor->MergeEditorOpen) return;
      ran = true;
      script();
    });
    poll.start();
    QTimer::singleShot(20000, editor.get(), [&] {
      forced = true;
      editor->hide();
    });
    w.merge_button->click();
    return ran && !forced && !editor->isVisible();
  }

  // The canvas under the mouse.
  TMYPaintBox &canvas() { return *editor->PaintBox1; }
  static QPoint tileCell(int k) { return {46 + 90 * (k % 9), 31 + 60 * (k / 9)}; }
  static QPoint rowPoint(int row, int slot = -1) {
    return {slot < 0 ? 60 : Plays::PackTileX + slot * Plays::SlotWidth + 45,
            Plays::PackRowY + row * Plays::PackRowHeight + 30};
  }
  void click(QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    testsupport::mouse(canvas(), QEvent::MouseButtonPress, at, Qt::LeftButton, m);
    testsupport::mouse(canvas(), QEvent::MouseButtonRelease, at, Qt::LeftButton, m);
  }
  void drag(QPoint from, QPoint to) {
    testsupport::mouse(canvas(), QEvent::MouseButtonPress, from);
    for (int step = 1; step <= 4; ++step)
      testsupport::mouse(canvas(), QEvent::MouseMove, from + (to - from) * step / 4);
    testsupport::mouse(canvas(), QEvent::MouseButtonRelease, to);
  }
  // The free tiles' names by place, the rows' titles by number, a pack's members by position.
  QStringList freeTiles() {
    QStringList out;
    for (int k = 0; k < editor->MergeEngine.Plays.Count(); ++k)
      for (const auto &e : editor->MergeEngine.Plays)
        if (e->isTile() && e->bar_id == -1 && e->Index == k) out << QFileInfo(e->name).baseName();
    return out;
  }
  static QStringList titles(const Plays::TPlayEngine &engine) {
    QStringList out;
    for (int n = 0; engine.bar(n); ++n)
      out << engine.bar(n)->name;
    return out;
  }
  static QStringList members(const Plays::TPlayEngine &engine, int pack) {
    QStringList out;
    for (const Plays::TPlayer *t : engine.members(pack))
      out << QFileInfo(t->name).baseName();
    return out;
  }
  // a, b and c listed; a and b packed (b joined by `second`) and saved by OK into "Pack 1".
  void mergeAAndB(Qt::KeyboardModifiers second) {
    for (const char *n : {"a", "b", "c"})
      add(n, 640, 360, 10, "10 MB");
    ASSERT_TRUE(open([&] {
      click(tileCell(0));
      click(tileCell(1), second);
      editor->merge_button->click();
      editor->OK_BUTTON->click();
    }));
    ASSERT_EQ(listed(), QStringList({"c", "Pack 1"}));
  }
  QStringList listed() {
    QStringList out;
    for (const PDVDItem &t : *w.TaskList)
      out << (t->Merge ? t->S_file : QFileInfo(t->S_file).baseName());
    return out;
  }
};

// Sets the default locale for a scope.
struct ScopedLocale {
  QLocale saved;
  explicit ScopedLocale(const QLocale &l) { QLocale::setDefault(l); }
  ~ScopedLocale() { QLocale::setDefault(saved); }
};

} // namespace

TEST_F(MergeEditorTest, OkTurnsPacksOfTwoOrMoreIntoMergeTasks) {
  // Sizes are written with the locale's comma here; ours with a dot still read as such.
  ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
  add("a", 1280, 720, 20, "1.5 GB");
  add("b", 640, 360, 30, "512 MB");
  add("c", 800, 450, 13, "2048 KB");
  add("d", 1280, 720, 5, "10 MB");

  ASSERT_TRUE(open([&] {
    EXPECT_EQ(freeTiles(), QStringList({"a", "b", "c", "d"}));
    EXPECT_FALSE(editor->split_button->isEnabled());
    // a and b by click and Ctrl-click, packed by the merge button.
    click(tileCell(0));
    click(tileCell(1), Qt::ControlModifier);
    editor->merge_button->click();
    EXPECT_EQ(titles(editor->MergeEngine), QStringList{"Pack 1"});
    EXPECT_EQ(members(editor->MergeEngine, 0), QStringList({"a", "b"}));
    EXPECT_TRUE(editor->split_button->isEnabled());
    // The free tiles close up: c and d now lie in the first two cells. c is dragged behind b.
    EXPECT_EQ(freeTiles(), QStringList({"c", "d"}));
    click(tileCell(0));
    drag(tileCell(0), rowPoint(0, 2));
    EXPECT_EQ(members(editor->MergeEngine, 0), QStringList({"a", "b", "c"}));
    EXPECT_EQ(editor->MergeEngine.bar(0)->time, 63 * Second);
    EXPECT_TRUE(editor->MergeChanged);
    // d alone in a second pack.
    click(tileCell(0));
    editor->merge_button->click();
    EXPECT_EQ(titles(editor->MergeEngine), QStringList({"Pack 1", "Pack 2"}));
    editor->OK_BUTTON->click();
  }));

  // The one-file pack was refused once; the rest was built.
  EXPECT_EQ(
      prompt->texts(),
      QStringList{QString::fromUtf16(
          u"マージ機能は単一のビデオが使用できません,\r\nせめて2つのビデオをパックに追加してください。")});
  ASSERT_EQ(listed(), QStringList({"d", "Pack 1"}));
  EXPECT_EQ(w.TaskList->SelectedTaskIndex, 1);
  EXPECT_TRUE(w.state().MergeMode);
  ASSERT_EQ(editor->ListBox1->count(), 1);
  EXPECT_EQ(editor->ListBox1->item(0)->text(), "0");
  EXPECT_EQ(editor->ListBox1->currentRow(), 0);
  const PDVDItem group = w.TaskList->at(1);
  EXPECT_TRUE(group->Merge);
  EXPECT_EQ(group->Merge_index, 0);
  EXPECT_EQ(group->OUTPUT, "Pack 1");
  EXPECT_EQ(group->outname, "Pack 1");
  EXPECT_EQ(group->FDuration, 63 * Second);
  EXPECT_EQ(group->EndTime, 63 * Second);
  EXPECT_EQ(group->length, "00:01:03");
  EXPECT_EQ(group->S_EXT, "Various");
  EXPECT_EQ(group->S_WIDTH, -1);
  // Halfway between 360 and 720, in the widest member's aspect.
  EXPECT_EQ(group->Width, 960);
  EXPECT_EQ(group->Height, 540);
  EXPECT_EQ(group->EXT, ".mp4");
  EXPECT_EQ(group->Index, w.state().CurrentFormat);
  EXPECT_TRUE(group->check);
  EXPECT_EQ(group->Audio_list, QStringList{"Default"});
  EXPECT_EQ(group->ico.size(), QSize(133, 100));
  QStringList inOrder;
  for (const PDVDItem &m : group->MergeItem) {
    inOrder << QFileInfo(m->S_file).baseName();
    EXPECT_EQ(m->Merge_index, 0);
  }
  EXPECT_EQ(inOrder, QStringList({"a", "b", "c"}));
  // 1536 + 512 + 2 MB, read with a dot, shown as the locale writes numbers.
  EXPECT_EQ(group->Size_s, "2,0 GB");
  // The too-small pack stays in the saved arrangement.
  EXPECT_EQ(titles(editor->SavedMergeEngine), QStringList({"Pack 1", "Pack 2"}));
  EXPECT_EQ(members(editor->SavedMergeEngine, 1), QStringList{"d"});
}

TEST_F(MergeEditorTest, ReopeningKeepsThePacksAndTheListsRemovalsFollow) {
  mergeAAndB(Qt::ShiftModifier);
  ASSERT_FALSE(HasFatalFailure());

  // Added meanwhile: a new tile behind the free one; tasks that get no tile: unticked, a download,
  // an audio-only file.
  add("e", 320, 240, 4, "1 MB");
  add("unticked", 320, 240, 4, "1 MB")->check = false;
  add("download", 320, 240, 4, "1 MB")->isDown = true;
  add("sound", 0, 0, 4, "1 MB");
  ASSERT_TRUE(open([&] {
    EXPECT_EQ(titles(editor->MergeEngine), QStringList{"Pack 1"});
    EXPECT_EQ(members(editor->MergeEngine, 0), QStringList({"a", "b"}));
    EXPECT_EQ(freeTiles(), QStringList({"c", "e"}));
    EXPECT_FALSE(editor->MergeChanged);
    // Nothing changed: cancel closes without a question.
    editor->cancel_button->click();
  }));
  EXPECT_TRUE(prompt->texts().isEmpty());

  // Removing the merge task from the list takes its pack and its members' tiles away; removing a
  // source task its tile.
  w.TaskList->SelectedTaskIndex = 1;
  ASSERT_EQ(w.TaskList->selected()->S_file, "Pack 1");
  w.Remove1Click();
  EXPECT_EQ(editor->SavedMergeEngine.barCount(), 0);
  EXPECT_EQ(editor->SavedMergeEngine.Plays.Count(), 1);
  EXPECT_EQ(QFileInfo(editor->SavedMergeEngine.Plays.Get(0)->name).baseName(), "c");
  EXPECT_EQ(editor->SavedMergeEngine.Plays.Get(0)->Index, 0);
  w.TaskList->SelectedTaskIndex = 0;
  ASSERT_EQ(QFileInfo(w.TaskList->selected()->S_file).baseName(), "c");
  w.Remove1Click();
  EXPECT_EQ(editor->SavedMergeEngine.Plays.Count(), 0);
  ASSERT_TRUE(open([&] {
    // The file area closed up: e took c's place.
    EXPECT_EQ(freeTiles(), QStringList{"e"});
    EXPECT_EQ(editor->MergeEngine.Plays.Get(0)->Index, 0);
    editor->cancel_button->click();
  }));
  // Clearing the list empties both arrangements.
  w.Clear_buttonClick();
  EXPECT_EQ(editor->SavedMergeEngine.Plays.Count(), 0);
  EXPECT_EQ(editor->MergeEngine.Plays.Count(), 0);
}

TEST_F(MergeEditorTest, OkWithoutPacksDissolvesTheMergeTasks) {
  mergeAAndB(Qt::ControlModifier);
  ASSERT_FALSE(HasFatalFailure());
  w.TaskList->at(1)->MergeItem.front()->done = true;
  ASSERT_TRUE(open([&] {
    // The current row is the pack made last; split it.
    click(rowPoint(0));
    ASSERT_TRUE(editor->split_button->isEnabled());
    editor->split_button->click();
    EXPECT_EQ(editor->MergeEngine.barCount(), 0);
    editor->OK_BUTTON->click();
  }));
  EXPECT_FALSE(w.state().MergeMode);
  EXPECT_EQ(editor->ListBox1->count(), 0);
  EXPECT_EQ(listed(), QStringList({"c", "a", "b"}));
  for (const PDVDItem &t : *w.TaskList) {
    EXPECT_FALSE(t->Merge);
    EXPECT_FALSE(t->done);
  }
  EXPECT_TRUE(prompt->texts().isEmpty());
}

TEST_F(MergeEditorTest, SplittingRetitlesTheLaterPacks) {
  for (const char *n : {"a", "b", "c", "d"})
    add(n, 640, 360, 10, "10 MB");
  ASSERT_TRUE(open([&] {
    for (int k = 0; k < 3; ++k) {
      click(tileCell(0));
      editor->merge_button->click();
    }
    EXPECT_EQ(titles(editor->MergeEngine), QStringList({"Pack 1", "Pack 2", "Pack 3"}));
    EXPECT_EQ(members(editor->MergeEngine, 2), QStringList{"c"});
    click(rowPoint(1));
    EXPECT_TRUE(editor->MergeEngine.bar(1)->select);
    editor->split_button->click();
    EXPECT_EQ(titles(editor->MergeEngine), QStringList({"Pack 1", QString::fromUtf16(u"パック 2")}));
    EXPECT_EQ(members(editor->MergeEngine, 1), QStringList{"c"});
    // b is free again, back at its place before d.
    EXPECT_EQ(freeTiles(), QStringList({"b", "d"}));
    editor->merge_button->click();
    EXPECT_EQ(titles(editor->MergeEngine),
              QStringList({"Pack 1", QString::fromUtf16(u"パック 2"), "Pack 3"}));
    // The drawn rows say so.
    QStringList drawn;
    for (const auto &t : editor->MergeEngine.Draw().texts)
      drawn << t.text;
    EXPECT_TRUE(drawn.contains(QString::fromUtf16(u"パック 2")));
    EXPECT_TRUE(drawn.contains(QString::fromUtf16(u"サブファイル: 0")));
    // b joins the first pack by the add button, moves to the front, and is removed again.
    click(rowPoint(0));
    click(tileCell(0));
    ASSERT_TRUE(editor->add_button->isEnabled());
    editor->add_button->click();
    EXPECT_EQ(members(editor->MergeEngine, 0), QStringList({"a", "b"}));
    click(rowPoint(0, 1));
    EXPECT_TRUE(editor->prev_button->isEnabled());
    EXPECT_FALSE(editor->next_button->isEnabled());
    editor->prev_button->click();
    EXPECT_EQ(members(editor->MergeEngine, 0), QStringList({"b", "a"}));
    EXPECT_TRUE(editor->remove_button->isEnabled());
    editor->remove_button->click();
    EXPECT_EQ(members(editor->MergeEngine, 0), QStringList{"a"});
    EXPECT_EQ(editor->MergeEngine.bar(0)->count, 1);
    EXPECT_EQ(editor->MergeEngine.bar(0)->time, 10 * Second);
    editor->OK_BUTTON->click();
  }));
}

TEST_F(MergeEditorTest, CancelAfterADragAsksWhetherToSave) {
  add("a", 640, 360, 10, "10 MB");
  add("b", 640, 360, 10, "10 MB");
  add("c", 640, 360, 10, "10 MB");
  // Cancel to the question: nothing is kept.
  prompt->queueCode(1);
  ASSERT_TRUE(open([&] {
    click(tileCell(0));
    editor->merge_button->click();
    click(tileCell(0));
    drag(tileCell(0), rowPoint(0, 1));
    EXPECT_EQ(members(editor->MergeEngine, 0), QStringList({"a", "b"}));
    editor->cancel_button->click();
  }));
  EXPECT_EQ(prompt->texts(), QStringList{QString::fromUtf16(u"変更を保存しますか?")});
  EXPECT_EQ(listed(), QStringList({"a", "b", "c"}));
  EXPECT_EQ(editor->SavedMergeEngine.Plays.Count(), 0);
  EXPECT_FALSE(w.state().MergeMode);
  // OK to the question: the OK button's work.
  prompt->clearRequests();
  ASSERT_TRUE(open([&] {
    EXPECT_EQ(editor->MergeEngine.barCount(), 0);
    click(tileCell(0));
    click(tileCell(2), Qt::ShiftModifier);
    editor->merge_button->click();
    editor->KroButton1->click();
  }));
  EXPECT_EQ(prompt->texts(), QStringList{QString::fromUtf16(u"変更を保存しますか?")});
  EXPECT_EQ(listed(), QStringList{"Pack 1"});
  EXPECT_TRUE(w.state().MergeMode);
}

TEST_F(MergeEditorTest, ScrollButtonsFollowTheNumberOfTilesAndRows) {
  struct Case {
    int tiles;
    int steps; // how far the file area scrolls down
  };
  for (const Case k : {Case{27, 0}, Case{36, 1}, Case{46, 2}}) {
    SCOPED_TRACE(k.tiles);
    w.TaskList->clear();
    for (int i = 0; i < k.tiles; ++i)
      add(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), 320, 240, 1, "1 MB");
    ASSERT_TRUE(open([&] {
      EXPECT_FALSE(editor->list_up_button->isEnabled());
      int steps = 0;
      while (editor->list_down_button->isEnabled() && steps < 10) {
        editor->list_down_button->click();
        ++steps;
      }
      EXPECT_EQ(steps, k.steps);
      EXPECT_EQ(editor->list_up_button->isEnabled(), k.steps > 0);
      // The first tile in view is the first of the row scrolled to.
      click(tileCell(0));
      EXPECT_EQ(editor->MergeEngine.Plays.Get(9 * k.steps)->select, true);
      editor->cancel_button->click();
    }));
  }
  // Pack rows: three show; a fourth lets the rows scroll one step.
  ASSERT_TRUE(open([&] {
    for (int r = 0; r < 4; ++r) {
      click(tileCell(0));
      editor->merge_button->click();
    }
    EXPECT_TRUE(editor->KroButton5->isEnabled());
    editor->KroButton5->click();
    EXPECT_FALSE(editor->KroButton5->isEnabled());
    EXPECT_TRUE(editor->KroButton4->isEnabled());
    // The fourth pack now shows in the third row: a press there makes it current.
    click(rowPoint(2));
    EXPECT_TRUE(editor->MergeEngine.bar(3)->select);
    editor->cancel_button->click();
  }));
}

TEST_F(MergeEditorTest, APackCountsOnlyTheTasksItStillMatches) {
  for (const char *n : {"a", "b", "c", "d"})
    add(n, 640, 360, 10, "10 MB");
  const QString tooSmall = QString::fromUtf16(
      u"マージ機能は単一のビデオが使用できません,\r\nせめて2つのビデオをパックに追加してください。");
  ASSERT_TRUE(open([&] {
    click(tileCell(0));
    click(tileCell(1), Qt::ControlModifier);
    editor->merge_button->click();
    click(tileCell(0));
    editor->merge_button->click();
    EXPECT_EQ(members(editor->MergeEngine, 1), QStringList{"c"});
    editor->OK_BUTTON->click();
  }));
  ASSERT_EQ(listed(), QStringList({"c", "d", "Pack 1"}));
  // c leaves the list while its tile sits in the second pack, which keeps the tile.
  w.TaskList->SelectedTaskIndex = 0;
  w.Remove1Click();
  ASSERT_EQ(listed(), QStringList({"d", "Pack 1"}));
  prompt->clearRequests();
  ASSERT_TRUE(open([&] {
    EXPECT_EQ(members(editor->MergeEngine, 1), QStringList{"c"});
    // d joins it: two tiles, but only one task behind them.
    click(rowPoint(1));
    click(tileCell(0));
    editor->add_button->click();
    EXPECT_EQ(members(editor->MergeEngine, 1), QStringList({"c", "d"}));
    editor->OK_BUTTON->click();
  }));
  EXPECT_EQ(prompt->texts(), QStringList{tooSmall});
  // No one-member merge: d stays a task of its own; the first pack is built again from its members.
  EXPECT_EQ(listed(), QStringList({"d", "Pack 1"}));
  ASSERT_EQ(editor->ListBox1->count(), 1);
  EXPECT_EQ(editor->ListBox1->item(0)->text(), "0");
  EXPECT_EQ(w.TaskList->at(1)->MergeItem.size(), 2u);
}

TEST_F(MergeEditorTest, APackMadeInTheEditorConvertsToOneFile) {
  QTemporaryDir media;
  const QStringList files = {convtest::makeClip(media.path(), "one", 0.8, true, 320, 240),
                             convtest::makeClip(media.path(), "two", 0.6, false, 160, 120)};
  ASSERT_TRUE(testsupport::addAndWait(w, files));
  ASSERT_TRUE(open([&] {
    click(tileCell(0));
    click(tileCell(1), Qt::ShiftModifier);
    editor->merge_button->click();
    editor->OK_BUTTON->click();
  }));
  ASSERT_EQ(listed(), QStringList{"Pack 1"});
  const QString out = media.path() + "/out";
  w.Edit1->setText(out);
  const ConversionRun *run = testsupport::runAndWait(w);
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(QDir(out).entryList(QDir::Files), QStringList{"Pack 1.mp4"});
  const QJsonObject probed = testsupport::probeMedia(out + "/Pack 1.mp4");
  EXPECT_EQ(probed["streams"].toArray().size(), 2);
  const QJsonObject video = convtest::firstStream(probed, "video");
  EXPECT_FALSE(convtest::firstStream(probed, "audio").isEmpty());
  // Halfway between the heights, in the larger frame's aspect.
  EXPECT_EQ(video["width"].toInt(), 240);
  EXPECT_EQ(video["height"].toInt(), 180);
  EXPECT_NEAR(probed["format"].toObject()["duration"].toString().toDouble(), 1.4, 2 / convtest::kClipRate);
  EXPECT_TRUE(w.TaskList->at(0)->done);
}
