// The task list's mouse handling: rows and areas under the pointer, hover, press and release, the
// row menu, renaming and the subtitle choice list.
#include "core/TaskListMouse.h"
#include "RecordingShell.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/SkinScrollBar.h"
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
#include <QMouseEvent>
#include <QPoint>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace TaskListMouse;

namespace {

// An ordinary task that every area but the join note accepts.
PDVDItem plainTask(const QString &name = QStringLiteral("clip")) {
  // The values sit inside what `mayUse` accepts, so a test changes one field to see one refusal:
  // 1280 x 720 is below the accepted 1920 x 1080, the codec is not "mjpeg", and none of the
  // download, merge or done flags is set here.
  auto t = std::make_shared<TDVDItem>();
  // Both names start equal because renaming has to change them together; the Renaming test
  // compares each of them with the expected name.
  t->outname = name;
  t->OUTPUT = name;
  t->EXT = QStringLiteral(".mp4");
  t->S_WIDTH = 1280;
  t->S_HEIGHT = 720;
  t->s_VideoEncoder = QStringLiteral("h264");
  // Microseconds: 12'500'000 is 12.5 s.
  t->FDuration = 12'500'000;
  t->Audio_list = QStringList{QString::fromUtf16(u"なし")};
  // The entry that adds a file comes last, the place `addSubtitleEntry` keeps for it and the one
  // the window tests click to add a file.
  t->Subtitle_list = QStringList{QString::fromUtf16(u"なし"), addSubtitleText()};
  return t;
}

// Names run task0, task1 and so on. Each call makes its own task objects, so changing one row
// leaves the others as they were.
void fill(TaskList &list, int n) {
  for (int i = 0; i < n; ++i)
    list.append(plainTask(QStringLiteral("task%1").arg(i)));
}

// Labels for failure messages. The switch has no default, so a compiler that checks enum switches
// can point out a new Area without a name; the "?" is reached only by a value outside the cases.
const char *areaName(Area a) {
  switch (a) {
  case Area::None:
    return "none";
  case Area::Remove:
    return "remove";
  case Area::Tick:
    return "tick";
  case Area::Rename:
    return "rename";
  case Area::Trim:
    return "trim";
  case Area::Crop:
    return "crop";
  case Area::Effects:
    return "effects";
  case Area::Thumbnail:
    return "thumbnail";
  case Area::Audio:
    return "audio";
  case Area::Subtitle:
    return "subtitle";
  case Area::JoinNote:
    return "join note";
  }
  return "?";
}

// The row areas as the window's layout gives them: X and Y bounds (Y relative to the row top),
// exclusive unless marked inclusive.
struct Bounds {
  Area area;
  int x0, x1;
  // Concerns X alone; Y borders are exclusive for each area. Remove accepts x 707 to 722 with both
  // ends, while Tick, given as 155 and 173, accepts 156 to 172.
  bool xInclusive;
  int y0, y1;
};
// The boxes don't overlap, so a point inside one can only give that area or none. Thumbnail starts
// at -5 and so reaches above the top of its row: with the top at 10, y 6 is its first accepted
// line.
const Bounds kBounds[] = {
    {Area::Remove, 707, 722, true, 4, 21},     {Area::Tick, 155, 173, false, 2, 20},
    {Area::Rename, 430, 495, false, 80, 99},   {Area::Trim, 621, 647, false, 80, 101},
    {Area::Crop, 654, 680, false, 80, 101},    {Area::Effects, 688, 714, false, 80, 101},
    {Area::Thumbnail, 13, 143, false, -5, 95}, {Area::Audio, 153, 291, false, 80, 99},
    {Area::Subtitle, 296, 424, false, 80, 99}, {Area::JoinNote, 620, 632, false, 49, 61},
};
// Area::None is left out because it has no box. A new Area must be added here as well as to
// kBounds, or the permission test will not cover it.
const Area kAllAreas[] = {Area::Remove,  Area::Tick,      Area::Rename, Area::Trim,     Area::Crop,
                          Area::Effects, Area::Thumbnail, Area::Audio,  Area::Subtitle, Area::JoinNote};

// The fallback is the Remove box, so an area without an entry, such as Area::None, would give a
// point on the remove mark. Callers that may hold Area::None choose a plain point themselves
// before asking.
const Bounds &boundsOf(Area a) {
  for (const Bounds &b : kBounds)
    if (b.area == a) return b;
  return kBounds[0];
}
// Halves are cut to whole pixels. Tick in a row whose top is 10 gives x (155 + 173) / 2 = 164 and
// y 10 + (2 + 20) / 2 = 21.
QPoint centreOf(Area a, int top) {
  const Bounds &b = boundsOf(a);
  return QPoint((b.x0 + b.x1) / 2, top + (b.y0 + b.y1) / 2);
}

} // namespace

// Rows are 104 high and the first starts at 10, so unscrolled row 1 covers y 114 to 217. Hover and
// press differ only below the last row: hover stays on the last row, while a press hits none.
TEST(TaskListMouseRows, RowUnderThePointer) {
  struct Case {
    int y, scroll, count;
    // Expected row numbers; -1 means no row.
    int hover, press;
  };
  // The cases sit on both sides of each border. With three rows, y 321 is still row 2 and 322 is
  // past it. Scrolled by 150, y 68 is list position 218, where row 2 starts. The strip above the
  // first row, y 0, counts as row 0, but y -200 and an empty list give no row.
  const Case cases[] = {
      {10, 0, 3, 0, 0},     {113, 0, 3, 0, 0},  {114, 0, 3, 1, 1},    {217, 0, 3, 1, 1},
      {218, 0, 3, 2, 2},    {321, 0, 3, 2, 2},  {322, 0, 3, 2, -1},   {469, 0, 3, 2, -1},
      {0, 0, 3, 0, 0},      {0, 150, 3, 1, 1},  {60, 150, 3, 1, 1},   {68, 150, 3, 2, 2},
      {200, 150, 3, 2, -1}, {40, 0, 0, -1, -1}, {-200, 0, 3, -1, -1}, {300, 0, 1, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "y " << c.y << " scroll " << c.scroll << " of " << c.count);
    EXPECT_EQ(rowForHover(c.y, c.scroll, c.count), c.hover);
    EXPECT_EQ(rowForPress(c.y, c.scroll, c.count), c.press);
  }
  // A row's top is 10 + 104 * row - scroll: row 1 scrolled by 150 gives 114 - 150 = -36, so part
  // of it lies above the visible list, and row 3 scrolled by 104 gives 322 - 104 = 218.
  EXPECT_EQ(rowTop(0, 0), 10);
  EXPECT_EQ(rowTop(1, 150), -36);
  EXPECT_EQ(rowTop(3, 104), 218);
}

// Probes the first and last accepted pixel on each side, then the pixel just beyond, so that a
// border moved by one or changed between inclusive and exclusive fails.
TEST(TaskListMouseAreas, EachAreaReachesItsBordersAndNoFurther) {
  const Context ctx;
  for (const Bounds &b : kBounds) {
    // An unscrolled first row, a row cut off at the upper edge and one further down. The negative
    // top checks that the offset is handled with its sign.
    for (int top : {10, -36, 218}) {
      SCOPED_TRACE(testing::Message() << areaName(b.area) << " top " << top);
      PDVDItem task = plainTask();
      // The join note is accepted only with both flags set: a download that is not being joined
      // offers Remove alone, and an ordinary task ignores Merge_down.
      if (b.area == Area::JoinNote) {
        task->isDown = true;
        task->Merge_down = true;
      }
      // Turns the table's borders into accepted pixels. Tick at top 10 gives x 156 to 172 and y 13
      // to 29; Remove keeps its x borders as they are.
      const int xFirst = b.xInclusive ? b.x0 : b.x0 + 1;
      const int xLast = b.xInclusive ? b.x1 : b.x1 - 1;
      const int yFirst = top + b.y0 + 1, yLast = top + b.y1 - 1;
      const int ym = top + (b.y0 + b.y1) / 2, xm = (b.x0 + b.x1) / 2;
      for (QPoint in : {QPoint(xFirst, ym), QPoint(xLast, ym), QPoint(xm, yFirst), QPoint(xm, yLast),
                        QPoint(xFirst, yFirst), QPoint(xLast, yLast)})
        EXPECT_EQ(areaAt(in, top, *task, ctx), b.area) << in.x() << "," << in.y();
      // Asks only that the point is not this area, so the check doesn't depend on what lies next
      // to it.
      for (QPoint out :
           {QPoint(xFirst - 1, ym), QPoint(xLast + 1, ym), QPoint(xm, yFirst - 1), QPoint(xm, yLast + 1)})
        EXPECT_NE(areaAt(out, top, *task, ctx), b.area) << out.x() << "," << out.y();
    }
  }
}

// Checks the permission twice per area, through `mayUse` and through `areaAt` at the centre of the
// box. The two must agree: an area that may not be used has to read as Area::None under the
// pointer.
TEST(TaskListMouseAreas, WhoMayUseWhichArea) {
  using A = Area;
  struct Case {
    const char *name;
    // Changes a fresh ordinary task and context into the state the case is about.
    std::function<void(TDVDItem &, Context &)> setup;
    // The complete list: an area missing here is expected to be refused.
    std::vector<Area> usable;
  };
  // All areas except the join note, which belongs to downloads being joined.
  const std::vector<Area> plain = {A::Remove,  A::Tick,      A::Rename, A::Trim,    A::Crop,
                                   A::Effects, A::Thumbnail, A::Audio,  A::Subtitle};
  const Case cases[] = {
      {"ordinary task", [](TDVDItem &, Context &) {}, plain},
      {"download", [](TDVDItem &t, Context &) { t.isDown = true; }, {A::Remove}},
      {"download being joined",
       [](TDVDItem &t, Context &) {
         // Adds the join note to what a download has, and nothing else: the row still refuses
         // ticking, renaming and editing.
         t.isDown = true;
         t.Merge_down = true;
       },
       {A::Remove, A::JoinNote}},
      {"joined flag on an ordinary task", [](TDVDItem &t, Context &) { t.Merge_down = true; }, plain},
      {"merge group",
       [](TDVDItem &t, Context &) { t.Merge = true; },
       {A::Remove, A::Tick, A::Rename, A::Audio, A::Subtitle}},
      {"done",
       [](TDVDItem &t, Context &) { t.done = true; },
       {A::Remove, A::Tick, A::Rename, A::Audio, A::Subtitle}},
      {"converting", [](TDVDItem &, Context &c) { c.converting = true; }, {A::Trim, A::Crop, A::Effects}},
      {"download while converting",
       [](TDVDItem &t, Context &c) {
         // The two restrictions add up. A download leaves only Remove, and a conversion takes
         // Remove away, so nothing is left.
         t.isDown = true;
         c.converting = true;
       },
       {}},
      {"editing locked",
       [](TDVDItem &, Context &c) { c.editToolsLocked = true; },
       {A::Remove, A::Tick, A::Rename, A::Trim, A::Thumbnail, A::Audio, A::Subtitle}},
      {"1920 x 1080",
       [](TDVDItem &t, Context &) {
         // The largest size in the table that still allows Crop and Effects.
         t.S_WIDTH = 1920;
         t.S_HEIGHT = 1080;
       },
       plain},
      {"1921 x 1080",
       [](TDVDItem &t, Context &) {
         // One column more than the accepted size. Crop and Effects go, while Trim and the
         // thumbnail stay, so the size restricts only those two marks.
         t.S_WIDTH = 1921;
         t.S_HEIGHT = 1080;
       },
       {A::Remove, A::Tick, A::Rename, A::Trim, A::Thumbnail, A::Audio, A::Subtitle}},
      {"3840 x 2160 (no overflow)",
       [](TDVDItem &t, Context &) {
         // 3840 * 2160 is 8,294,400, which still fits in 32 bits; the refusal comes from the size
         // alone.
         t.S_WIDTH = 3840;
         t.S_HEIGHT = 2160;
       },
       {A::Remove, A::Tick, A::Rename, A::Trim, A::Thumbnail, A::Audio, A::Subtitle}},
      {"huge size",
       [](TDVDItem &t, Context &) {
         // 70000 * 70000 is 4,900,000,000, more than 32 bits can hold. The row must be refused
         // like other oversized ones, whatever the width of the type the check works in.
         t.S_WIDTH = 70000;
         t.S_HEIGHT = 70000;
       },
       {A::Remove, A::Tick, A::Rename, A::Trim, A::Thumbnail, A::Audio, A::Subtitle}},
      {"no width",
       [](TDVDItem &t, Context &) { t.S_WIDTH = 0; },
       {A::Remove, A::Tick, A::Rename, A::Trim, A::Thumbnail, A::Audio, A::Subtitle}},
      {"jpeg source",
       [](TDVDItem &t, Context &) { t.s_VideoEncoder = QStringLiteral("mjpeg"); },
       {A::Remove, A::Tick, A::Rename, A::Trim, A::Thumbnail, A::Audio, A::Subtitle}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Task and context are made anew for each case, because the setup changes them and nothing may
    // carry over into the next one.
    PDVDItem task = plainTask();
    Context ctx;
    c.setup(*task, ctx);
    for (Area a : kAllAreas) {
      const bool expected = std::find(c.usable.begin(), c.usable.end(), a) != c.usable.end();
      EXPECT_EQ(mayUse(a, *task, ctx), expected) << areaName(a);
      // A refused area must give None and not some other area, which holds because the boxes don't
      // overlap.
      const Area got = areaAt(centreOf(a, 10), 10, *task, ctx);
      EXPECT_EQ(got, expected ? a : Area::None) << areaName(a) << " gave " << areaName(got);
    }
  }
}

// Follows one HoverState through a series of moves, so each step starts from what the step before
// left. RowHoverTarget tells the two fading marks apart: 0 is the thumbnail's play mark and 1 the
// remove mark.
TEST(TaskListMouseHover, PlayAndRemoveMarksFadeInAndOut) {
  TaskList tasks;
  fill(tasks, 3);
  HoverState s;
  const Context ctx;
  const int t1 = rowTop(1, 0);

  // The pointer enters the thumbnail of row 1. The state takes the row and the fade direction, and
  // the outcome asks the caller to start the timer; `hover` itself starts none.
  HoverOutcome o = hover(s, tasks, centreOf(Area::Thumbnail, t1), 0, ctx);
  EXPECT_EQ(s.RowHoverRow, 1);
  EXPECT_EQ(s.RowHoverTarget, 0);
  EXPECT_EQ(s.RowHoverFadeIn, 1);
  EXPECT_TRUE(o.handCursor);
  EXPECT_TRUE(o.startFade);

  // Already at full strength: nothing left to fade.
  s.RowHoverAlpha = 255;
  // Moving to another row's mark takes the highlight along at its present strength of 255. Only a
  // repaint is needed, since there is no fading left to do.
  o = hover(s, tasks, centreOf(Area::Remove, rowTop(2, 0)), 0, ctx);
  EXPECT_EQ(s.RowHoverRow, 2);
  EXPECT_EQ(s.RowHoverTarget, 1);
  EXPECT_EQ(s.RowHoverFadeIn, 1);
  EXPECT_FALSE(o.startFade);
  EXPECT_TRUE(o.repaint);

  // Elsewhere the highlight fades out on the row it was on.
  o = hover(s, tasks, QPoint(560, t1 + 40), 0, ctx);
  // The pointer is over row 1 now, yet RowHoverRow has to stay 2: the mark that is fading out is
  // drawn there, and moving the row would make the highlight jump.
  EXPECT_EQ(s.RowHoverFadeIn, 0);
  EXPECT_EQ(s.RowHoverRow, 2);
  EXPECT_TRUE(o.startFade);
  EXPECT_TRUE(o.repaint);
  EXPECT_FALSE(o.handCursor);

  // At the resting level there is nothing to fade out.
  s.RowHoverAlpha = 80;
  // 80 is the level a fade-out ends at, so the same move as before starts no timer this time.
  o = hover(s, tasks, QPoint(560, t1 + 40), 0, ctx);
  EXPECT_FALSE(o.startFade);

  // Below the last row the pointer counts as on the last row: the fade-out branch, no mark.
  s.RowHoverFadeIn = 1;
  s.EditHoverRow = 2;
  // Three rows end at y 322, so 460 is held to row 2, whose top is 218. That puts the pointer 242
  // below the top, far under the thumbnail's lower border of 95, although x 60 lies within its
  // width.
  o = hover(s, tasks, QPoint(60, 460), 0, ctx);
  EXPECT_EQ(s.RowHoverFadeIn, 0);
  EXPECT_EQ(s.EditHoverRow, -1);
}

// Each editor mark shows frame 1 under the pointer and 0 elsewhere, and only these three marks set
// EditHoverRow. The other clickable areas give the hand cursor without a hint.
TEST(TaskListMouseHover, EditMarksTakeFrameOneAndTheirHint) {
  TaskList tasks;
  fill(tasks, 2);
  const Context ctx;
  // 10 + 104 - 30 = 84. The same scroll of 30 has to go into `hover`, or the point would be looked
  // up in the wrong place.
  const int top = rowTop(1, 30);
  struct Case {
    Area area;
    int clip, crop, effect, editRow;
    const char *hint;
    bool hand;
  };
  const Case cases[] = {
      {Area::Trim, 1, 0, 0, 1, "Clip", true},      {Area::Crop, 0, 1, 0, 1, "Crop", true},
      {Area::Effects, 0, 0, 1, 1, "Effect", true}, {Area::Audio, 0, 0, 0, -1, "", true},
      {Area::Subtitle, 0, 0, 0, -1, "", true},     {Area::Tick, 0, 0, 0, -1, "", true},
      {Area::Rename, 0, 0, 0, -1, "", true},       {Area::None, 0, 0, 0, -1, "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(areaName(c.area));
    HoverState s;
    // Starts with all marks lit and another row hovered, so the expected zeros and -1 show that
    // the step clears old marks and doesn't just leave them unset.
    s.ClipMarkFrame = s.CropMarkFrame = s.EffectMarkFrame = 1;
    s.EditHoverRow = 0;
    // x 560 lies between the rename box, which ends at 495, and the trim box, which starts at 621,
    // so no area covers it at any height. The later tests use the same x for a plain part of a
    // row.
    const QPoint at = c.area == Area::None ? QPoint(560, top + 40) : centreOf(c.area, top);
    const HoverOutcome o = hover(s, tasks, at, 30, ctx);
    EXPECT_EQ(s.ClipMarkFrame, c.clip);
    EXPECT_EQ(s.CropMarkFrame, c.crop);
    EXPECT_EQ(s.EffectMarkFrame, c.effect);
    EXPECT_EQ(s.EditHoverRow, c.editRow);
    EXPECT_EQ(o.hint, QString::fromLatin1(c.hint));
    EXPECT_EQ(o.handCursor, c.hand);
    // None of these areas carries a fading mark, so the row highlight never starts fading in.
    EXPECT_EQ(s.RowHoverFadeIn, 0);
  }
}

// Three special outcomes of a hover step: the long hint, the early stop during a conversion and a
// list without rows.
TEST(TaskListMouseHover, JoinNoteConversionAndEmptyList) {
  TaskList tasks;
  fill(tasks, 1);
  // Both flags are needed before the join note reacts to the pointer.
  tasks.at(0)->isDown = true;
  tasks.at(0)->Merge_down = true;
  HoverState s;
  HoverOutcome o = hover(s, tasks, centreOf(Area::JoinNote, 10), 0, Context{});
  EXPECT_TRUE(o.handCursor);
  EXPECT_TRUE(o.longHint);
  // The hint uses \r\n between its lines, so seven parts mean six breaks.
  EXPECT_EQ(o.hint.split(QStringLiteral("\r\n")).size(), 7);
  EXPECT_TRUE(o.hint.startsWith(QStringLiteral("Sometimes you'll download")));
  EXPECT_TRUE(o.hint.contains(QStringLiteral("last step \"Merging\"")));

  // During a conversion the tick box and rename mark stop the hover step at once.
  TaskList plain;
  fill(plain, 1);
  Context converting;
  converting.converting = true;
  for (Area a : {Area::Tick, Area::Rename}) {
    SCOPED_TRACE(areaName(a));
    HoverState h;
    // A highlight in the middle of its fade. The early stop must leave it as it is, which the
    // unchanged RowHoverFadeIn below shows; only the edit row is reset before the step ends.
    h.RowHoverFadeIn = 1;
    h.RowHoverAlpha = 200;
    h.EditHoverRow = 0;
    o = hover(h, plain, centreOf(a, 10), 0, converting);
    EXPECT_TRUE(o.stopped);
    EXPECT_FALSE(o.handCursor);
    EXPECT_FALSE(o.startFade);
    EXPECT_EQ(h.RowHoverFadeIn, 1);
    EXPECT_EQ(h.EditHoverRow, -1);
  }

  // An empty list: only the edit row is cleared.
  TaskList none;
  HoverState e;
  e.RowHoverFadeIn = 1;
  e.EditHoverRow = 3;
  // With no rows the highlight is not told to fade out and no repaint is asked for, even though
  // the point would lie on a thumbnail if row 0 existed.
  o = hover(e, none, QPoint(60, 60), 0, Context{});
  EXPECT_EQ(e.EditHoverRow, -1);
  EXPECT_EQ(e.RowHoverFadeIn, 1);
  EXPECT_FALSE(o.repaint);
}

// A press on a row selects it whichever button is used, but only the left button leads to an
// action. A press that misses the rows changes neither the selection nor anything in the list.
TEST(TaskListMousePress, SelectionAndActions) {
  TaskList tasks;
  fill(tasks, 3);
  const Context ctx;
  struct Case {
    const char *name;
    QPoint point;
    bool left;
    int selected; // afterwards; starts at 0
    PressAction action;
  };
  // Row 2 is used because the selection starts at 0, so a press that selects can be told from one
  // that doesn't.
  const int t2 = rowTop(2, 0);
  const Case cases[] = {
      {"remove", centreOf(Area::Remove, t2), true, 2, PressAction::Remove},
      {"tick", centreOf(Area::Tick, t2), true, 2, PressAction::ToggleCheck},
      {"rename", centreOf(Area::Rename, t2), true, 2, PressAction::Rename},
      {"trim", centreOf(Area::Trim, t2), true, 2, PressAction::ArmMark},
      {"thumbnail", centreOf(Area::Thumbnail, t2), true, 2, PressAction::Preview},
      {"audio", centreOf(Area::Audio, t2), true, 2, PressAction::AudioList},
      {"subtitle", centreOf(Area::Subtitle, t2), true, 2, PressAction::SubtitleList},
      {"right button selects only", centreOf(Area::Tick, t2), false, 2, PressAction::None},
      {"plain part of a row", QPoint(560, t2 + 40), true, 2, PressAction::None},
      {"below the last row", QPoint(60, 400), true, 0, PressAction::None},
      {"below the last row, right", QPoint(700, 460), false, 0, PressAction::None},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HoverState s;
    int selected = 0;
    const PressOutcome o = press(s, tasks, c.point, 0, c.left, ctx, selected);
    // Set on each press, also on one that hits no row; the release clears it again.
    EXPECT_TRUE(s.MouseHeld);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(o.action, c.action);
    // The outcome names the pressed row, or -1 for a miss. Misses are the cases whose selection
    // stays at 0.
    EXPECT_EQ(o.row, c.selected == 0 ? -1 : 2);
  }
}

// An editor opens on release, and only if the release hits the area and the row the press armed.
// Press and release run as pure functions here; EditorsOpenOnlyWhenPressAndReleaseHitTheSameMark
// repeats the rule through the window.
TEST(TaskListMousePress, MarkArmingOpensOnlyOnTheSameMark) {
  TaskList tasks;
  fill(tasks, 3);
  struct Case {
    const char *name;
    Area pressArea;
    int pressRow;
    Area releaseArea; // None: a plain point of the release row
    int releaseRow;
    // Used for the press and the release alike.
    Qt::MouseButton button;
    bool converting;
    ReleaseAction expected;
  };
  const Case cases[] = {
      {"trim, same mark", Area::Trim, 1, Area::Trim, 1, Qt::LeftButton, false, ReleaseAction::OpenClip},
      {"crop, same mark", Area::Crop, 0, Area::Crop, 0, Qt::LeftButton, false, ReleaseAction::OpenCrop},
      {"effects, same mark", Area::Effects, 2, Area::Effects, 2, Qt::LeftButton, false,
       ReleaseAction::OpenEffects},
      {"trim, released on crop", Area::Trim, 1, Area::Crop, 1, Qt::LeftButton, false, ReleaseAction::None},
      {"trim, released elsewhere", Area::Trim, 1, Area::None, 1, Qt::LeftButton, false, ReleaseAction::None},
      {"trim, released on another row's trim", Area::Trim, 1, Area::Trim, 2, Qt::LeftButton, false,
       ReleaseAction::None},
      {"pressed elsewhere, released on trim", Area::None, 1, Area::Trim, 1, Qt::LeftButton, false,
       ReleaseAction::None},
      {"same mark during a conversion", Area::Trim, 1, Area::Trim, 1, Qt::LeftButton, true,
       ReleaseAction::None},
      {"right release on a row", Area::None, 1, Area::None, 1, Qt::RightButton, false,
       ReleaseAction::PopupMenu},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Context ctx;
    ctx.converting = c.converting;
    HoverState s;
    int selected = -1;
    // Gives a plain point for Area::None, because `centreOf` would otherwise fall back to the
    // remove mark.
    auto pointOf = [](Area a, int row) {
      return a == Area::None ? QPoint(560, rowTop(row, 0) + 40) : centreOf(a, rowTop(row, 0));
    };
    press(s, tasks, pointOf(c.pressArea, c.pressRow), 0, c.button == Qt::LeftButton, ctx, selected);
    // Frame 2 is the pressed look, set by the press itself, during a conversion too. RowHoverRow
    // takes the pressed row, so the mark is drawn there.
    if (c.pressArea == Area::Trim) {
      EXPECT_EQ(s.ClipMarkFrame, 2);
      EXPECT_EQ(s.RowHoverRow, c.pressRow);
    }
    const ReleaseOutcome o = release(s, tasks, pointOf(c.releaseArea, c.releaseRow), 0, c.button, ctx);
    EXPECT_FALSE(s.MouseHeld);
    EXPECT_EQ(o.action, c.expected);
    // Disarmed after any release, including one that opens nothing. Otherwise a later release on
    // the same mark could open an editor without a press of its own.
    EXPECT_EQ(s.armedArea, Area::None);
    if (c.expected == ReleaseAction::OpenClip || c.expected == ReleaseAction::OpenCrop ||
        c.expected == ReleaseAction::OpenEffects) {
      // Between the release and the closing of the editor the mark stays at its hover look. The
      // sum of 1 means that one mark is at frame 1 and the other two at 0.
      EXPECT_EQ(s.EditHoverRow, c.releaseRow);
      EXPECT_EQ(s.ClipMarkFrame + s.CropMarkFrame + s.EffectMarkFrame, 1); // the released mark at frame 1
      // The caller has to report the end of the editor; until then the hovered row and frame stay
      // set.
      editorClosed(s, o.action);
      EXPECT_EQ(s.EditHoverRow, -1);
      EXPECT_EQ(s.ClipMarkFrame + s.CropMarkFrame + s.EffectMarkFrame, 0);
    } else if (!c.converting) {
      // Nothing opened: no mark stays pressed.
      EXPECT_NE(s.ClipMarkFrame, 2);
      EXPECT_NE(s.CropMarkFrame, 2);
      EXPECT_NE(s.EffectMarkFrame, 2);
    }
  }
}

// The armed mark survives leaving and coming back while the button is held, as with an ordinary
// push button: it pops up outside, goes down again inside, and the release then opens the editor.
TEST(TaskListMousePress, HoverKeepsAHeldMarkPressed) {
  TaskList tasks;
  fill(tasks, 1);
  HoverState s;
  int selected = -1;
  press(s, tasks, centreOf(Area::Crop, 10), 0, true, Context{}, selected);
  // The crop centre at top 10 is (667, 100), so the moved point (670, 102) is still inside. The
  // frame has to stay 2 and not drop to the hover frame 1.
  hover(s, tasks, centreOf(Area::Crop, 10) + QPoint(3, 2), 0, Context{});
  EXPECT_EQ(s.CropMarkFrame, 2);
  hover(s, tasks, QPoint(560, 50), 0, Context{});
  // Only the look is reset here. The arming remains, which is why returning shows frame 2 again
  // and not 1.
  EXPECT_EQ(s.CropMarkFrame, 0);
  hover(s, tasks, centreOf(Area::Crop, 10), 0, Context{});
  EXPECT_EQ(s.CropMarkFrame, 2);
  EXPECT_EQ(release(s, tasks, centreOf(Area::Crop, 10), 0, Qt::LeftButton, Context{}).action,
            ReleaseAction::OpenCrop);
}

// The menu is cut down by the kind of row and by a running conversion. The conversion outweighs
// the kind: both kinds then keep the same two commands.
TEST(TaskListMouseMenu, ItemsShownPerRowKindAndState) {
  struct Case {
    const char *name;
    bool download, converting;
    // Object names in menu order; N1 to N4 are entries of the menu as well and are listed with the
    // commands.
    QStringList shown;
  };
  const Case cases[] = {
      {"ordinary row",
       false,
       false,
       {"Preview1", "N1", "Remove1", "Clear1", "N2", "Rename1", "Edit2", "Selectall1", "Deactivateall1", "N3",
        "OpenFildLocation1", "SourceFileInformation1"}},
      {"download row",
       true,
       false,
       {"Remove1", "Selectall1", "Deactivateall1", "N3", "OpenFildLocation1", "N4", "CopyURL1",
        "GotoSourcePage1"}},
      {"ordinary row, converting", false, true, {"Selectall1", "Deactivateall1"}},
      {"download row, converting", true, true, {"Selectall1", "Deactivateall1"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PDVDItem task = plainTask();
    task->isDown = c.download;
    EXPECT_EQ(visibleMenuItems(*task, c.converting), c.shown);
  }
  // The ordinary row shows 12 of the names; a download adds N4, CopyURL1 and GotoSourcePage1,
  // which makes 15.
  EXPECT_EQ(menuItemNames().size(), 15);
}

// `checkRename` trims the typed text, refuses names that can't serve as a plain file name, then
// compares without regard to case with the other tasks. The trimmed name comes back even when it
// is refused.
TEST(TaskListMouseRename, NamesAreCleanedAndChecked) {
  TaskList tasks;
  tasks.append(plainTask(QStringLiteral("Holiday")));
  tasks.append(plainTask(QStringLiteral("Clip B")));
  tasks.append(plainTask(QString::fromUtf16(u"夜景")));
  struct Case {
    QString typed;
    RenameCheck check;
    // The cleaned name, filled in for refusals too: "CLIP B  " is reported as a duplicate under
    // the name "CLIP B".
    QString name;
  };
  // Dots are refused only as a whole name or as part of a path, so "a..b" passes. 200 characters
  // are accepted and 240 refused, which fixes the length limit between the two without naming it.
  const Case cases[] = {
      {"Holiday", RenameCheck::Accepted, "Holiday"},
      {"HOLIDAY", RenameCheck::Accepted, "HOLIDAY"},
      {"clip b", RenameCheck::Duplicate, "clip b"},
      {"CLIP B  ", RenameCheck::Duplicate, "CLIP B"},
      {QString::fromUtf16(u"夜景"), RenameCheck::Duplicate, QString::fromUtf16(u"夜景")},
      {"  Sunset ", RenameCheck::Accepted, "Sunset"},
      {"a..b", RenameCheck::Accepted, "a..b"},
      {QString::fromUtf16(u"海の日"), RenameCheck::Accepted, QString::fromUtf16(u"海の日")},
      {"", RenameCheck::Unusable, ""},
      {"   ", RenameCheck::Unusable, ""},
      {"..", RenameCheck::Unusable, ".."},
      {".", RenameCheck::Unusable, "."},
      {"../up", RenameCheck::Unusable, "../up"},
      {"dir/name", RenameCheck::Unusable, "dir/name"},
      {"dir\\name", RenameCheck::Unusable, "dir\\name"},
      {QStringLiteral("tab\there"), RenameCheck::Unusable, QStringLiteral("tab\there")},
      {QStringLiteral("bell\x07"), RenameCheck::Unusable, QStringLiteral("bell\x07")},
      {QStringLiteral("del\x7f"), RenameCheck::Unusable, QStringLiteral("del\x7f")},
      {QString(240, QChar('n')), RenameCheck::Unusable, QString(240, QChar('n'))},
      {QString(200, QChar('n')), RenameCheck::Accepted, QString(200, QChar('n'))},
  };
  for (const Case &c : cases) {
    // Cut to 40 characters so that the very long names don't fill the failure message.
    SCOPED_TRACE(c.typed.left(40).toStdString());
    // The index is the task being renamed. It is left out of the comparison, so "HOLIDAY" is fine
    // for task 0, while "clip b" meets task 1.
    const RenameResult r = checkRename(tasks, 0, c.typed);
    EXPECT_EQ(r.check, c.check);
    EXPECT_EQ(r.name, c.name);
  }
  // A name is checked against the other tasks only: the second task may keep its own name.
  EXPECT_EQ(checkRename(tasks, 1, "clip B").check, RenameCheck::Accepted);
  // Task 0 holds "Holiday", and the comparison ignores case.
  EXPECT_EQ(checkRename(tasks, 1, "holiday").check, RenameCheck::Duplicate);
}

// Covers the shortened display name and the entry an added file gets in the two lists. Names of up
// to 30 characters stay whole; longer ones become their first 27 characters and three dots, which
// is 30 again.
TEST(TaskListMouseSubtitles, AddedFileEntries) {
  struct NameCase {
    QString path, shown;
  };
  const NameCase names[] = {
      {"/films/ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.ass", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0..."}, // 40 characters
      {"/films/abcdefghijklmnopqrstuvwxyz.srt", "abcdefghijklmnopqrstuvwxyz.srt"},           // 30: kept
      {"/films/abcdefghijklmnopqrstuvwxyz1.srt", "abcdefghijklmnopqrstuvwxyz1..."},          // 31: cut
      {"short.srt", "short.srt"},
  };
  for (const NameCase &n : names)
    EXPECT_EQ(shortSubtitleName(n.path), n.shown) << n.path.toStdString();

  const QString none = QString::fromUtf16(u"なし");
  QStringList sub = {none, "English,2", addSubtitleText()};
  // `choices` is what the open list shows and `sub` is what the task keeps. Both take the new file
  // in the same call, but with different text in front: "Add" in the one, "* " in the other.
  QStringList choices = sub;
  int index = addSubtitleEntry(choices, sub, "/home/u/Movies/first.srt");
  // The file goes in just before the last entry, so the one for adding stays at the end. With
  // three entries beforehand, its index is 2.
  EXPECT_EQ(index, 2);
  EXPECT_EQ(choices, (QStringList{none, "English,2", "Addfirst.srt", addSubtitleText()}));
  EXPECT_EQ(sub, (QStringList{none, "English,2", "* first.srt", addSubtitleText()}));

  // The list opens again as a copy of the task's list; a second file replaces the first.
  choices = sub;
  // A task holds one added file at a time. The list keeps its four entries, and the index stays 2
  // because the new name takes the old one's place.
  index = addSubtitleEntry(choices, sub, "/home/u/Movies/second.ass");
  EXPECT_EQ(index, 2);
  EXPECT_EQ(choices, (QStringList{none, "English,2", "Addsecond.ass", addSubtitleText()}));
  EXPECT_EQ(sub, (QStringList{none, "English,2", "* second.ass", addSubtitleText()}));
}

// The list goes 100 below the row top, at the left edge of the audio box (153) or the subtitle box
// (296). If it would pass the bottom of the paint box, it goes above, ending 20 higher than where
// it would have started.
TEST(TaskListMouseSubtitles, ChoiceListPlacement) {
  // Its lower edge is 115 + 470 = 585, the limit for the cases below.
  const QRect box(1, 115, 728, 470);
  struct Case {
    bool subtitle;
    int top, height;
    QRect expected;
  };
  // Top 10 gives y 115 + 10 + 100 = 225. Top 322 gives 537, and 537 + 60 = 597 passes 585, so the
  // list moves up by its height and 20 more. Top 300 gives 515: a height of 70 ends at 585 and
  // stays, while 71 moves up by 91.
  const Case cases[] = {
      {false, 10, 60, QRect(154, 225, 138, 60)},
      {true, 10, 60, QRect(297, 225, 128, 60)},
      {false, 322, 60, QRect(154, 537 - 80, 138, 60)}, // would reach below: above the box
      {true, 322, 60, QRect(297, 537 - 80, 128, 60)},
      {false, 300, 70, QRect(154, 515, 138, 70)}, // ends exactly at the bottom: stays below
      {false, 300, 71, QRect(154, 515 - 91, 138, 71)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(choiceListRect(c.subtitle, box, c.top, c.height), c.expected)
        << c.subtitle << " " << c.top << " " << c.height;
}

// ---- The main window's handlers, driven on an offscreen window ----

namespace {

// A main window with `n` ordinary tasks (durations 1 s, 2 s, ...) and no other start-up work.
struct ListWindow {
  THaldorin w;
  // What the window had prepared at the moment it was about to open a task window. It is copied at
  // once because the mark frames are reset when the editor closes.
  struct Opened {
    THaldorin::TaskWindow which;
    int64_t duration;
    ::TaskList *list;
    int index;
    int clipFrame, cropFrame, effectFrame;
  };
  std::vector<Opened> opened;

  explicit ListWindow(int n) {
    w.TaskList = std::make_unique<::TaskList>(&w);
    for (int i = 0; i < n; ++i) {
      PDVDItem t = plainTask(QStringLiteral("task%1").arg(i));
      // Each row has its own duration, so a recorded duration also tells which row it came from.
      t->FDuration = int64_t(i + 1) * 1'000'000;
      t->Audio_list = QStringList{QStringLiteral("English,1"), QStringLiteral("Deutsch,2")};
      w.TaskList->append(t);
    }
    // The same rule as in the window: the first row is selected, and -1 stands for an empty list.
    w.TaskList->SelectedTaskIndex = n > 0 ? 0 : -1;
    // The hook replaces looking at real windows: each attempt to open one is added to `opened`
    // together with the shared state the window would read.
    w.onTaskWindow = [this](THaldorin::TaskWindow which) {
      const TaskListMouse::HoverState &h = w.listHover;
      opened.push_back({which, w.state().CurrentItemDuration, w.state().PreviewList, w.state().PreviewIndex,
                        h.ClipMarkFrame, h.CropMarkFrame, h.EffectMarkFrame});
    };
  }
  ~ListWindow() { w.PopupMenu_list->hide(); }
  // Looks the row up on each call, so after a removal the same index means the task that moved
  // into that place.
  TDVDItem &task(int i) { return *w.TaskList->at(i); }
  void down(Qt::MouseButton b, QPoint p) { w.PaintBox1MouseDown(b, Qt::NoModifier, p.x(), p.y()); }
  void up(Qt::MouseButton b, QPoint p) { w.PaintBox1MouseUp(b, Qt::NoModifier, p.x(), p.y()); }
  void click(Qt::MouseButton b, QPoint p) {
    down(b, p);
    up(b, p);
  }
  void move(QPoint p) { w.PaintBox1MouseMove(Qt::NoModifier, p.x(), p.y()); }
  // Uses the scroll position at the time of the call, so a point worked out before scrolling is no
  // longer on its mark.
  QPoint at(Area a, int row) { return centreOf(a, rowTop(row, w.listScrollPosition())); }
  QStringList shownMenuItems() {
    QStringList out;
    for (QAction *a : w.PopupMenu_list->actions())
      if (a->isVisible()) out << a->objectName();
    return out;
  }
};

// Goes through the widget's own event handling, unlike `down` and `up`, which call the form's
// handlers directly. A release reports no held button, as Qt does once the last one is let go.
void sendMouse(QWidget *target, QEvent::Type type, Qt::MouseButton button, QPoint at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

// A window with a class of its own that closes itself as soon as it shows.
class SelfClosingWindow : public FramelessWindow {
  Q_OBJECT
public:
  // Having its own class is what sets this window apart from a placeholder, which is a plain
  // FramelessWindow.
  int shows = 0;
  QPoint shownAt;

protected:
  void showEvent(QShowEvent *e) override {
    FramelessWindow::showEvent(e);
    ++shows;
    shownAt = pos();
    // Closing is put off to the event loop, so that the show is finished before the result is set.
    QTimer::singleShot(0, this, [this] { setModalResult(2); });
  }
};

// Sets a form variable for the scope.
struct FormSwap {
  FramelessWindow *&slot;
  FramelessWindow *saved;
  // The old pointer is saved before the slot is overwritten. The destructor puts it back even if a
  // failed ASSERT leaves the test early, so the form variable never keeps pointing at a local
  // window.
  FormSwap(FramelessWindow *&s, FramelessWindow *w) : slot(s), saved(s) { slot = w; }
  ~FormSwap() { slot = saved; }
};

} // namespace

// Two rows end at y 218, so the three points lie below them, but at the x of a tick box, a remove
// mark and a thumbnail. Neither button may let them act on the last row, which hovering would pick
// there.
TEST(TaskListMouseWindow, PressBelowTheLastRowDoesNothing) {
  ListWindow lw(2);
  lw.w.TaskList->SelectedTaskIndex = 1;
  // Ticked beforehand, so a wrong toggle would show as a cleared box.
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
  // The selection moves from row 0 to 2 with the same press that ticks the box.
  EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, 2);
  EXPECT_TRUE(lw.task(2).check);
  lw.click(Qt::LeftButton, lw.at(Area::Tick, 2));
  EXPECT_FALSE(lw.task(2).check);
  // The remove mark removes its row without asking.
  lw.click(Qt::LeftButton, lw.at(Area::Remove, 1));
  ASSERT_EQ(lw.w.TaskList->count(), 2);
  // Removing row 1 moves task2 up into its place.
  EXPECT_EQ(lw.task(1).outname, "task2");
  EXPECT_EQ(prompt->count(), 0);
  // ... but not during a conversion.
  lw.w.cancel_button->show();
  // Showing the cancel button is what puts the window into its converting state here and in the
  // tests below.
  lw.click(Qt::LeftButton, lw.at(Area::Remove, 1));
  EXPECT_EQ(lw.w.TaskList->count(), 2);
  EXPECT_TRUE(lw.opened.empty());
}

TEST(TaskListMouseWindow, TheScrollPositionMovesTheRows) {
  ListWindow lw(5);
  // Five rows of 104 and the 10 above the first make a list 530 high. The ASSERT after the move
  // makes sure the bar took position 60 before the points rely on it.
  lw.w.KroScrollBar1->setMaxHeight(5 * 104 + 10);
  lw.w.KroScrollBar1->setPosition(60);
  ASSERT_EQ(lw.w.listScrollPosition(), 60);
  // Row 1's tick box now lies 60 pixels higher.
  lw.click(Qt::LeftButton, centreOf(Area::Tick, rowTop(1, 60)));
  EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, 1);
  EXPECT_TRUE(lw.task(1).check);
  EXPECT_FALSE(lw.task(0).check);
  // Row 4 starts at 10 + 416 - 60 = 366, so the thumbnail's centre is at y 411.
  lw.move(centreOf(Area::Thumbnail, rowTop(4, 60)));
  EXPECT_EQ(lw.w.listHover.RowHoverRow, 4);
  EXPECT_EQ(lw.w.listHover.RowHoverTarget, 0);
  // The hover started a fade; the timer is stopped so that it doesn't run on.
  lw.w.ANi_Timer->stop();
}

TEST(TaskListMouseWindow, EditorsOpenOnlyWhenPressAndReleaseHitTheSameMark) {
  using W = THaldorin::TaskWindow;
  struct Case {
    const char *name;
    Area pressArea, releaseArea;
    int pressRow, releaseRow;
    bool expectOpen;
    // Compared only when a window is expected; in the other cases the value has no effect.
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
    // The duration is set by the press, before it is known whether an editor opens: row 1 gives
    // 2'000'000.
    EXPECT_EQ(lw.w.state().CurrentItemDuration, int64_t(c.pressRow + 1) * 1'000'000);
    EXPECT_EQ(lw.w.listHover.RowHoverRow, c.pressRow);
    lw.up(Qt::LeftButton, lw.at(c.releaseArea, c.releaseRow));
    EXPECT_FALSE(lw.w.listHover.MouseHeld);
    if (c.expectOpen) {
      // An ASSERT, because the lines below read the first entry.
      ASSERT_EQ(lw.opened.size(), 1u);
      const auto &o = lw.opened[0];
      EXPECT_EQ(o.which, c.which);
      EXPECT_EQ(o.duration, int64_t(c.pressRow + 1) * 1'000'000);
      // The editor finds its task through the list and index in the shared state, so both must be
      // set before it opens.
      EXPECT_EQ(o.list, lw.w.TaskList.get());
      EXPECT_EQ(o.index, c.pressRow);
      // While the editor is open its mark shows the pointer frame.
      EXPECT_EQ(o.clipFrame + o.cropFrame + o.effectFrame, 1);
    } else {
      EXPECT_TRUE(lw.opened.empty());
    }
    // Afterwards no mark is left pressed or hovered.
    EXPECT_EQ(lw.w.listHover.ClipMarkFrame, 0);
    EXPECT_EQ(lw.w.listHover.CropMarkFrame, 0);
    EXPECT_EQ(lw.w.listHover.EffectMarkFrame, 0);
    // Only an opened editor is followed by the closing step that clears the row. A release on
    // another mark says nothing about it here.
    if (c.expectOpen) {
      EXPECT_EQ(lw.w.listHover.EditHoverRow, -1);
    }
  }
}

// A form variable may hold a plain FramelessWindow in place of a real editor. The open is still
// reported to the hook, but the placeholder must not appear; a window with a class of its own
// must.
TEST(TaskListMouseWindow, PlaceholderWindowsNeverShowRealOnesDo) {
  ListWindow lw(1);
  FramelessWindow placeholder;
  {
    // The inner block ends the swap before the next window goes into the same variable.
    FormSwap swap(Form_clip, &placeholder);
    lw.click(Qt::LeftButton, lw.at(Area::Trim, 0));
    EXPECT_EQ(lw.opened.size(), 1u);
    EXPECT_FALSE(placeholder.isVisible());
  }
  SelfClosingWindow editor;
  editor.resize(200, 100);
  lw.w.move(100, 50);
  {
    FormSwap swap(Form_clip, &editor);
    lw.click(Qt::LeftButton, lw.at(Area::Trim, 0));
  }
  EXPECT_EQ(editor.shows, 1);
  // Centred over the main window: its corner is at (100, 50), its half size is 500 by 335, and the
  // editor's half size of 100 by 50 is taken off, giving (500, 335).
  EXPECT_EQ(editor.shownAt, QPoint(100 + 500 - 100, 50 + 335 - 50));
  EXPECT_EQ(lw.w.listHover.ClipMarkFrame, 0);
}

// The thumbnail previews the pressed row, the menu command the selected one. Unlike the editor
// marks, the thumbnail opens on the press.
TEST(TaskListMouseWindow, PreviewFromTheThumbnailAndTheMenu) {
  ListWindow lw(3);
  // The preview window takes the release of the press that opened it.
  lw.down(Qt::LeftButton, lw.at(Area::Thumbnail, 2));
  // The main window would never see the release, so the held state has to be cleared by the press
  // itself.
  EXPECT_FALSE(lw.w.listHover.MouseHeld);
  ASSERT_EQ(lw.opened.size(), 1u);
  EXPECT_EQ(lw.opened[0].which, THaldorin::TaskWindow::Preview);
  EXPECT_EQ(lw.opened[0].duration, 3'000'000);
  EXPECT_EQ(lw.opened[0].list, lw.w.TaskList.get());
  EXPECT_EQ(lw.opened[0].index, 2);

  lw.w.TaskList->SelectedTaskIndex = 1;
  lw.w.Preview1->trigger();
  ASSERT_EQ(lw.opened.size(), 2u);
  EXPECT_EQ(lw.opened[1].index, 1);
  EXPECT_EQ(lw.opened[1].duration, 2'000'000);

  // Not for a download, not for a done row's thumbnail, not during a conversion.
  lw.task(0).done = true;
  lw.click(Qt::LeftButton, lw.at(Area::Thumbnail, 0));
  lw.task(1).isDown = true;
  lw.w.TaskList->SelectedTaskIndex = 1;
  lw.w.Preview1->trigger();
  lw.w.cancel_button->show();
  lw.click(Qt::LeftButton, lw.at(Area::Thumbnail, 2));
  lw.w.TaskList->SelectedTaskIndex = 2;
  lw.w.Preview1->trigger();
  // Four further attempts, each refused for one of the reasons above, leave the count at 2.
  EXPECT_EQ(lw.opened.size(), 2u);
}

// The right button selects on the press and opens the menu on the release. The menu is fitted to
// the row each time, so the rows are visited in turn and the menu is hidden in between.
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
  const QStringList converting = {"Selectall1", "Deactivateall1"};
  ListWindow lw(3);
  lw.task(1).isDown = true;
  // Size and flags are still fine, so only the codec makes the effects editor refuse this row. The
  // command stays in the menu, but disabled.
  lw.task(2).s_VideoEncoder = QStringLiteral("mjpeg");

  lw.click(Qt::RightButton, QPoint(560, rowTop(2, 0) + 40));
  EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, 2);
  EXPECT_TRUE(lw.w.PopupMenu_list->isVisible());
  EXPECT_EQ(lw.shownMenuItems(), ordinary);
  EXPECT_FALSE(lw.w.Edit2->isEnabled()); // the effects editor does not take this row
  lw.w.PopupMenu_list->hide();

  lw.click(Qt::RightButton, QPoint(560, rowTop(1, 0) + 40));
  EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, 1);
  EXPECT_EQ(lw.shownMenuItems(), download);
  lw.w.PopupMenu_list->hide();

  lw.click(Qt::RightButton, QPoint(560, rowTop(0, 0) + 40));
  EXPECT_EQ(lw.shownMenuItems(), ordinary);
  // Enabled again for a row that qualifies, so the state is worked out per row and doesn't stick
  // from the one before.
  EXPECT_TRUE(lw.w.Edit2->isEnabled());
  lw.w.PopupMenu_list->hide();

  lw.w.cancel_button->show();
  // An ordinary row and a download: the selection still follows the click, but both get the short
  // menu.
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

// Runs the rename mark through the prompt. A refused name leaves the task as it was and leads to a
// second prompt with the reason; an accepted or cancelled one asks only once.
TEST(TaskListMouseWindow, Renaming) {
  struct Case {
    const char *name;
    QString typed;
    int code;        // the prompt's answer: 2 OK, 1 Cancel
    QString outname; // afterwards
    QString message; // the refusal shown; empty: none
    // A duplicate is reported with tag 1 and an unusable name with tag 0.
    int messageTag;
  };
  const QString dup = duplicateNameMessage();
  const QString bad = unusableNameMessage();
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
    // Queued before the click, because the prompt is answered while the click is being handled.
    prompt->queueText(c.typed, c.code);
    ListWindow lw(3);
    // Another row is selected first, so the rename can reach task 0 only if the press selects it.
    lw.w.TaskList->SelectedTaskIndex = 2;
    // The rename mark of row 0 selects it and asks for its name.
    lw.click(Qt::LeftButton, lw.at(Area::Rename, 0));
    ASSERT_GE(prompt->count(), 1);
    const Prompt::Request ask = prompt->requests()[0];
    EXPECT_EQ(ask.kind, Prompt::Kind::Rename);
    EXPECT_EQ(ask.tag, 1);
    EXPECT_EQ(ask.text, "task0");
    EXPECT_EQ(lw.task(0).outname, c.outname);
    // Both names change together or not at all.
    EXPECT_EQ(lw.task(0).OUTPUT, c.outname);
    EXPECT_EQ(lw.task(2).outname, "task2");
    if (c.message.isEmpty()) {
      EXPECT_EQ(prompt->count(), 1);
    } else {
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
  EXPECT_EQ(prompt->count(), 2);
  EXPECT_FALSE(lw.w.listHover.MouseHeld);
  lw.w.cancel_button->show();
  lw.w.Rename1->trigger();
  EXPECT_EQ(prompt->count(), 2);
}

// The list of a row's audio tracks opens on the press, stores the clicked index in the task and
// hides again.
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
  // Row 1 starts at 114, so the list begins 214 below the top of the paint box.
  EXPECT_EQ(g.y(), lw.w.PaintBox1->y() + rowTop(1, 0) + 100);
  lw.w.ListBox_itemListBoxClick(1);
  EXPECT_EQ(lw.task(1).Audio_index, 1);
  EXPECT_TRUE(lw.w.ListBox_item->isHidden());

  // Near the bottom the list opens above the box.
  lw.task(3).Audio_list = QStringList{"a,1", "b,2", "c,3", "d,4", "e,5"};
  lw.click(Qt::LeftButton, lw.at(Area::Audio, 3));
  const QRect above = lw.w.ListBox_item->geometry();
  EXPECT_EQ(above.y(), lw.w.PaintBox1->y() + rowTop(3, 0) + 100 - 20 - above.height());
  EXPECT_LE(above.y() + above.height(), lw.w.PaintBox1->y() + lw.w.PaintBox1->height());
  // A press elsewhere on the list closes it without a choice.
  lw.click(Qt::LeftButton, QPoint(560, rowTop(0, 0) + 40));
  EXPECT_TRUE(lw.w.ListBox_item->isHidden());
  // Closing the list this way must not count as a choice, so the index is still the first one.
  EXPECT_EQ(lw.task(3).Audio_index, 0);
}

// Adding a file takes two exchangeable steps, the chooser and then MakeSub, which reads the file.
// The list and the chosen index change only if both succeed.
TEST(TaskListMouseWindow, SubtitleChoiceListAddsFiles) {
  testsupport::ScopedPrompt prompt;
  const QString none = QString::fromUtf16(u"なし");
  ListWindow lw(1);
  // The reference stays good for the whole test, because the row is never removed from the list.
  TDVDItem &task = lw.task(0);
  task.Subtitle_list = QStringList{none, "English,3", addSubtitleText()};
  // An unusual value, so that a reset to 0 can be told from no change at all.
  task.SubIndex = 5;
  int chooserCalls = 0, readerCalls = 0;
  QString chosen;
  bool readerResult = true;
  lw.w.chooseSubtitleFile = [&] {
    ++chooserCalls;
    return chosen;
  };
  // Opens the list afresh each time and clicks its last entry, the one for adding a file, wherever
  // it has moved to.
  auto openAndPickAdd = [&] {
    lw.click(Qt::LeftButton, lw.at(Area::Subtitle, 0));
    EXPECT_TRUE(lw.w.ItemListIsSubtitle);
    EXPECT_EQ(lw.w.ListBox_item->geometry().x(), lw.w.PaintBox1->x() + 296);
    EXPECT_EQ(lw.w.ListBox_item->geometry().width(), 128);
    lw.w.ListBox_itemListBoxClick(lw.w.ListBox_item->count() - 1);
    EXPECT_TRUE(lw.w.ListBox_item->isHidden());
  };

  // No reader installed: as if the dialog was cancelled, and no dialog.
  openAndPickAdd();
  // Without MakeSub a chosen file could not be read, so the user is not asked for one.
  EXPECT_EQ(chooserCalls, 0);
  EXPECT_EQ(task.Subtitle_index, 0);

  lw.w.MakeSub = [&](TDVDItem &t, const QString &file) {
    ++readerCalls;
    EXPECT_EQ(&t, &task);
    EXPECT_EQ(file, chosen);
    return readerResult;
  };
  // Cancelled dialog.
  chosen.clear();
  openAndPickAdd();
  EXPECT_EQ(chooserCalls, 1);
  EXPECT_EQ(readerCalls, 0);
  EXPECT_EQ(task.Subtitle_index, 0);
  // Cancelling leaves SubIndex alone; once a file is chosen it goes to 0, even if reading then
  // fails.
  EXPECT_EQ(task.SubIndex, 5);

  // A file that cannot be read.
  chosen = "/media/subs/broken.srt";
  readerResult = false;
  openAndPickAdd();
  EXPECT_EQ(task.Subtitle_index, 0);
  EXPECT_EQ(task.SubIndex, 0);
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_EQ(prompt->last().tag, 0);
  EXPECT_EQ(prompt->last().text, QString::fromUtf16(u"サブタイトルロード失敗しました。"));
  // The failed file leaves no entry behind.
  EXPECT_EQ(task.Subtitle_list.size(), 3);

  // A 40-character name, then a second file that replaces it.
  readerResult = true;
  // Set away from 0 again to see the reset in the successful case.
  task.SubIndex = 4;
  chosen = "/media/subs/ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.ass";
  openAndPickAdd();
  EXPECT_EQ(task.Subtitle_list,
            (QStringList{none, "English,3", "* ABCDEFGHIJKLMNOPQRSTUVWXYZ0...", addSubtitleText()}));
  EXPECT_EQ(task.Subtitle_index, 2);
  EXPECT_EQ(task.SubIndex, 0);
  chosen = "/media/subs/second.srt";
  openAndPickAdd();
  EXPECT_EQ(task.Subtitle_list, (QStringList{none, "English,3", "* second.srt", addSubtitleText()}));
  EXPECT_EQ(task.Subtitle_index, 2);
  // The unreadable file, the long name and the second file; the cancelled dialog never reached the
  // reader.
  EXPECT_EQ(readerCalls, 3);

  // An ordinary entry is simply chosen.
  lw.click(Qt::LeftButton, lw.at(Area::Subtitle, 0));
  lw.w.ListBox_itemListBoxClick(1);
  EXPECT_EQ(task.Subtitle_index, 1);
  // Four dialogs, the cancelled one included. Picking an existing entry opens none.
  EXPECT_EQ(chooserCalls, 4);
}

// Follows the pointer through the window's handler and checks what reaches the user: the hint, the
// cursor and the fade timer.
TEST(TaskListMouseWindow, HoverThroughTheWindow) {
  ListWindow lw(2);
  // Makes row 1 a download being joined, the only kind of row with a join note.
  lw.task(1).isDown = true;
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
  // The hint text is taken from the same function the list uses, so rewording it doesn't break
  // this check.
  EXPECT_EQ(lw.w.listHint(), joinNoteHint());
  lw.move(QPoint(560, rowTop(0, 0) + 40));
  EXPECT_TRUE(lw.w.listHint().isEmpty());
  EXPECT_EQ(lw.w.PaintBox1->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(lw.w.listHover.EditHoverRow, -1);
  EXPECT_FALSE(lw.w.ANi_Timer->isActive()); // resting already

  lw.move(lw.at(Area::Thumbnail, 0));
  EXPECT_EQ(lw.w.listHover.RowHoverRow, 0);
  EXPECT_EQ(lw.w.listHover.RowHoverFadeIn, 1);
  EXPECT_TRUE(lw.w.ANi_Timer->isActive());
  // Stopped, so that no fade runs during the cursor checks.
  lw.w.ANi_Timer->stop();

  // Over the logo the cursor is the default again.
  lw.move(lw.at(Area::Tick, 0));
  EXPECT_EQ(lw.w.PaintBox1->cursor().shape(), Qt::PointingHandCursor);
  // The event goes to the logo, yet the paint box is the widget whose cursor must change back.
  sendMouse(lw.w.LOGO_IMAGE, QEvent::MouseMove, Qt::NoButton, QPoint(20, 20));
  EXPECT_EQ(lw.w.PaintBox1->cursor().shape(), Qt::ArrowCursor);
}

// Qt sends the second press of a double click as a double-click event. It has to count as an
// ordinary press, so a quick second click is not lost, and the double click must add nothing of
// its own.
TEST(TaskListMouseWindow, DoubleClickDoesNothingBeyondItsTwoPresses) {
  ListWindow lw(2);
  const QPoint tick = lw.at(Area::Tick, 1);
  const QPoint thumb = lw.at(Area::Thumbnail, 0);
  // Through the paint box as the system delivers a double click.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease})
    sendMouse(lw.w.PaintBox1, type, Qt::LeftButton, tick);
  EXPECT_FALSE(lw.task(1).check); // toggled twice
  EXPECT_EQ(lw.w.TaskList->SelectedTaskIndex, 1);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease})
    sendMouse(lw.w.PaintBox1, type, Qt::LeftButton, thumb);
  ASSERT_EQ(lw.opened.size(), 2u); // one preview per press
  EXPECT_EQ(lw.opened[1].which, THaldorin::TaskWindow::Preview);
  // Called directly, the double-click handler opens no third preview.
  lw.w.PaintBox1DblClick();
  EXPECT_EQ(lw.opened.size(), 2u);
  EXPECT_EQ(lw.w.TaskList->count(), 2);
}

// Runs the menu commands on the selected row, with the shell and the prompt recorded instead of
// opening anything on the desktop.
TEST(TaskListMouseWindow, MenuCommands) {
  testsupport::ScopedShell shell;
  testsupport::ScopedPrompt prompt;
  QTemporaryDir dir;
  ListWindow lw(3);
  // Ends in a slash, because folder names are appended to it directly.
  lw.w.state().DataFolder = dir.path() + '/';
  ASSERT_TRUE(QDir().mkpath(lw.w.state().DataFolder + "Download_Video"));
  const QString existing = dir.filePath("source.mkv");
  ASSERT_TRUE(testsupport::writeFile(existing, QByteArray("x")));
  lw.task(0).S_file = existing;
  // Never created, so the command can't point at the file itself and has to fall back to the
  // download folder.
  lw.task(1).S_file = dir.filePath("gone.mkv");
  lw.task(1).isDown = true;
  lw.task(1).SourcePage = "https://video.example.org/watch?v=1";
  // An address that is not a web page; it must never be handed to the shell.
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
  lw.w.OpenFildLocation1->trigger();
  ASSERT_EQ(shell->count(), 2);
  EXPECT_EQ(shell->last().what, "openFolder");
  // Both paths are normalised first, so a trailing or doubled slash makes no difference.
  EXPECT_EQ(QDir::cleanPath(shell->last().target),
            QDir::cleanPath(lw.w.state().DataFolder + "Download_Video"));

  lw.w.CopyURL1->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://video.example.org/watch?v=1");
  lw.w.GotoSourcePage1->trigger();
  ASSERT_EQ(shell->count(), 3);
  EXPECT_EQ(shell->last().what, "openUrl");
  EXPECT_EQ(shell->last().target, "https://video.example.org/watch?v=1");
  lw.w.TaskList->SelectedTaskIndex = 2;
  lw.w.GotoSourcePage1->trigger();
  // The count stays at 3: the command looks at the kind of address before calling the shell.
  EXPECT_EQ(shell->count(), 3); // not a web address

  lw.w.SourceFileInformation1->trigger();
  ASSERT_EQ(lw.opened.size(), 1u);
  EXPECT_EQ(lw.opened[0].which, THaldorin::TaskWindow::Info);

  lw.w.Edit2->trigger();
  ASSERT_EQ(lw.opened.size(), 2u);
  EXPECT_EQ(lw.opened[1].which, THaldorin::TaskWindow::Effects);
  // Row 2 is still selected, so the duration is its 3 s.
  EXPECT_EQ(lw.opened[1].duration, 3'000'000);
  // Refused by the command itself, which checks the lock when it runs.
  lw.w.state().EditToolsLocked = true; // the effects editor takes no row now
  lw.w.Edit2->trigger();
  EXPECT_EQ(lw.opened.size(), 2u);
  lw.w.state().EditToolsLocked = false;

  lw.w.TaskList->SelectedTaskIndex = 0;
  lw.w.Remove1->trigger();
  ASSERT_EQ(lw.w.TaskList->count(), 2);
  // The old row 1 has moved up, which shows that the selected row was the one removed.
  EXPECT_EQ(lw.task(0).S_file, dir.filePath("gone.mkv"));
  // A disabled QAction ignores `trigger`, so clearing is switched on first.
  lw.w.setClearEnabled(true);
  lw.w.Clear1->trigger();
  EXPECT_TRUE(lw.w.TaskList->isEmpty());
  // Neither removing nor clearing asks for confirmation, and none of the other commands above
  // showed a prompt.
  EXPECT_EQ(prompt->count(), 0);
}

#include "TaskListMouseTest.moc"
