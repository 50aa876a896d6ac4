// The task list's mouse logic without a window: rows and areas under the pointer, hover, press
// and release, the row menu, renaming and the subtitle choice list.
#include "core/TaskListMouse.h"
#include "ListTaskFixtures.h"
#include "model/TaskList.h"

#include <QPoint>
#include <gtest/gtest.h>

using namespace TaskListMouse;
using listfixtures::plainTask;

namespace {

// Names count from task0, so a task's name carries its row index and no two tasks in a freshly
// filled list share one.
void fill(TaskList &list, int n) {
  for (int i = 0; i < n; ++i)
    list.append(plainTask(QStringLiteral("task%1").arg(i)));
}

// Used in failure messages. The switch has no default, so a compiler that warns about unhandled
// enumerators can point out a new area that is missing here.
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
  bool xInclusive;
  int y0, y1;
};
// The remove mark is the one entry that includes its x bounds. The thumbnail starts at -5, so it
// reaches a little above the top of its row.
const Bounds kBounds[] = {
    {Area::Remove, 707, 722, true, 4, 21},     {Area::Tick, 155, 173, false, 2, 20},
    {Area::Rename, 430, 495, false, 80, 99},   {Area::Trim, 621, 647, false, 80, 101},
    {Area::Crop, 654, 680, false, 80, 101},    {Area::Effects, 688, 714, false, 80, 101},
    {Area::Thumbnail, 13, 143, false, -5, 95}, {Area::Audio, 153, 291, false, 80, 99},
    {Area::Subtitle, 296, 424, false, 80, 99}, {Area::JoinNote, 620, 632, false, 49, 61},
};
// None is left out because it has no bounds and stands for the absence of an area.
const Area kAllAreas[] = {Area::Remove,  Area::Tick,      Area::Rename, Area::Trim,     Area::Crop,
                          Area::Effects, Area::Thumbnail, Area::Audio,  Area::Subtitle, Area::JoinNote};

// An area without an entry gets the first one, the remove mark. Area::None would therefore yield a
// real area, which is why the tests below choose a plain point for None themselves.
const Bounds &boundsOf(Area a) {
  for (const Bounds &b : kBounds)
    if (b.area == a) return b;
  return kBounds[0];
}
// The middle is taken with integer division and lies well inside the borders: for the remove mark
// at top 10 it is (707 + 722) / 2 = 714 and 10 + 25 / 2 = 22.
QPoint centreOf(Area a, int top) {
  const Bounds &b = boundsOf(a);
  return QPoint((b.x0 + b.x1) / 2, top + (b.y0 + b.y1) / 2);
}

} // namespace

// Rows are 104 high and the first starts at 10, so y 113 is the last point of row 0 and 114 the
// first of row 1. Below the last row hover stays on that row while a press hits none: with three
// rows that begins at 10 + 312 = 322.
TEST(TaskListMouseRows, RowUnderThePointer) {
  struct Case {
    int y, scroll, count;
    int hover, press;
  };
  // Scrolled by 150, row 1 starts at -36 and ends at 67, so 68 is row 2. The strip above the first
  // row still counts as row 0, but a point far above the list, or any point of an empty list,
  // gives -1.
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
  // A row's top is 10 + 104 * row - scroll: row 3 scrolled by 104 gives 10 + 312 - 104 = 218.
  EXPECT_EQ(rowTop(0, 0), 10);
  EXPECT_EQ(rowTop(1, 150), -36);
  EXPECT_EQ(rowTop(3, 104), 218);
}

// Points just inside and just outside are tested on all four sides, at the resting top, with the
// row partly scrolled away, and further down. This proves that Y is taken relative to the row's
// top.
TEST(TaskListMouseAreas, EachAreaReachesItsBordersAndNoFurther) {
  const Context ctx;
  for (const Bounds &b : kBounds) {
    for (int top : {10, -36, 218}) {
      SCOPED_TRACE(testing::Message() << areaName(b.area) << " top " << top);
      PDVDItem task = plainTask();
      // The join note exists just on a download whose parts are being joined, so both flags are
      // needed before its borders can be tested.
      if (b.area == Area::JoinNote) {
        task->isDown = true;
        task->Merge_down = true;
      }
      // Exclusive bounds are moved inwards by one. The tick box at top 10 is hit from x 156 to 172
      // and from y 13 to 29, while the remove mark is hit on 707 and 722 themselves.
      const int xFirst = b.xInclusive ? b.x0 : b.x0 + 1;
      const int xLast = b.xInclusive ? b.x1 : b.x1 - 1;
      const int yFirst = top + b.y0 + 1, yLast = top + b.y1 - 1;
      const int ym = top + (b.y0 + b.y1) / 2, xm = (b.x0 + b.x1) / 2;
      // The last two points are opposite corners, where both coordinates are at their limit
      // together.
      for (QPoint in : {QPoint(xFirst, ym), QPoint(xLast, ym), QPoint(xm, yFirst), QPoint(xm, yLast),
                        QPoint(xFirst, yFirst), QPoint(xLast, yLast)})
        EXPECT_EQ(areaAt(in, top, *task, ctx), b.area) << in.x() << "," << in.y();
      // One coordinate leaves the area while the other stays in the middle, so a failure names the
      // border at fault. The result may be a neighbouring area, so the check is just that it is
      // not this one.
      for (QPoint out :
           {QPoint(xFirst - 1, ym), QPoint(xLast + 1, ym), QPoint(xm, yFirst - 1), QPoint(xm, yLast + 1)})
        EXPECT_NE(areaAt(out, top, *task, ctx), b.area) << out.x() << "," << out.y();
    }
  }
}

// mayUse gives the rule and areaAt applies it to a point. Both are checked against one list per
// state, so an area that may not be used must also not be found under the pointer.
TEST(TaskListMouseAreas, WhoMayUseWhichArea) {
  using A = Area;
  struct Case {
    const char *name;
    // The setup changes a fresh task and context, so nothing is carried from one case to the next.
    std::function<void(TDVDItem &, Context &)> setup;
    std::vector<Area> usable;
  };
  // An ordinary task offers everything but the join note, which is the one area that needs a
  // download.
  const std::vector<Area> plain = {A::Remove,  A::Tick,      A::Rename, A::Trim,    A::Crop,
                                   A::Effects, A::Thumbnail, A::Audio,  A::Subtitle};
  const Case cases[] = {
      {"ordinary task", [](TDVDItem &, Context &) {}, plain},
      {"download", [](TDVDItem &t, Context &) { t.isDown = true; }, {A::Remove}},
      {"download being joined",
       [](TDVDItem &t, Context &) {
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
         t.isDown = true;
         c.converting = true;
       },
       {}},
      {"editing locked",
       [](TDVDItem &, Context &c) { c.editToolsLocked = true; },
       {A::Remove, A::Tick, A::Rename, A::Trim, A::Thumbnail, A::Audio, A::Subtitle}},
      {"1920 x 1080",
       [](TDVDItem &t, Context &) {
         t.S_WIDTH = 1920;
         t.S_HEIGHT = 1080;
       },
       plain},
      {"1921 x 1080",
       [](TDVDItem &t, Context &) {
         // One column more than 1920 is already over the limit, so the limit includes 1920 x 1080
         // and nothing is tolerated beyond it.
         t.S_WIDTH = 1921;
         t.S_HEIGHT = 1080;
       },
       {A::Remove, A::Tick, A::Rename, A::Trim, A::Thumbnail, A::Audio, A::Subtitle}},
      {"3840 x 2160 (no overflow)",
       [](TDVDItem &t, Context &) {
         t.S_WIDTH = 3840;
         t.S_HEIGHT = 2160;
       },
       {A::Remove, A::Tick, A::Rename, A::Trim, A::Thumbnail, A::Audio, A::Subtitle}},
      {"huge size",
       [](TDVDItem &t, Context &) {
         // 70000 * 70000 is 4900000000, more than a 32-bit integer can hold. The size must still
         // count as too large and not wrap round to a small product.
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
    PDVDItem task = plainTask();
    Context ctx;
    c.setup(*task, ctx);
    // All areas are tried, not just the usable ones, so an area that is wrongly allowed fails as
    // well as one that is wrongly refused.
    for (Area a : kAllAreas) {
      const bool expected = std::find(c.usable.begin(), c.usable.end(), a) != c.usable.end();
      EXPECT_EQ(mayUse(a, *task, ctx), expected) << areaName(a);
      const Area got = areaAt(centreOf(a, 10), 10, *task, ctx);
      // A refused area gives None and does not fall through to another area at the same point.
      EXPECT_EQ(got, expected ? a : Area::None) << areaName(a) << " gave " << areaName(got);
    }
  }
}

// One HoverState goes through the whole test, as it does between mouse moves, so the steps depend
// on their order. hover sets the target and the direction of the fade; the alpha is changed by
// hand here because no timer runs.
TEST(TaskListMouseHover, PlayAndRemoveMarksFadeInAndOut) {
  TaskList tasks;
  fill(tasks, 3);
  HoverState s;
  const Context ctx;
  const int t1 = rowTop(1, 0);

  // The thumbnail stands for the play mark, which is target 0; the remove mark is target 1.
  HoverOutcome o = hover(s, tasks, centreOf(Area::Thumbnail, t1), 0, ctx);
  EXPECT_EQ(s.RowHoverRow, 1);
  EXPECT_EQ(s.RowHoverTarget, 0);
  EXPECT_EQ(s.RowHoverFadeIn, 1);
  EXPECT_TRUE(o.handCursor);
  EXPECT_TRUE(o.startFade);

  // Already at full strength: nothing left to fade.
  s.RowHoverAlpha = 255;
  // Moving to another row's mark takes the highlight along and repaints, but with alpha at 255
  // there is no need to start the fade.
  o = hover(s, tasks, centreOf(Area::Remove, rowTop(2, 0)), 0, ctx);
  EXPECT_EQ(s.RowHoverRow, 2);
  EXPECT_EQ(s.RowHoverTarget, 1);
  EXPECT_EQ(s.RowHoverFadeIn, 1);
  EXPECT_FALSE(o.startFade);
  EXPECT_TRUE(o.repaint);

  // Elsewhere the highlight fades out on the row it was on.
  o = hover(s, tasks, QPoint(560, t1 + 40), 0, ctx);
  EXPECT_EQ(s.RowHoverFadeIn, 0);
  EXPECT_EQ(s.RowHoverRow, 2);
  EXPECT_TRUE(o.startFade);
  EXPECT_TRUE(o.repaint);
  EXPECT_FALSE(o.handCursor);

  // At the resting level there is nothing to fade out.
  s.RowHoverAlpha = 80;
  o = hover(s, tasks, QPoint(560, t1 + 40), 0, ctx);
  EXPECT_FALSE(o.startFade);

  // Below the last row the pointer counts as on the last row: the fade-out branch, no mark.
  s.RowHoverFadeIn = 1;
  s.EditHoverRow = 2;
  // Three rows end at 322, so y 460 is taken as row 2. The x lies within the thumbnail's range,
  // but 460 - 218 = 242 is far below its lower bound of 95.
  o = hover(s, tasks, QPoint(60, 460), 0, ctx);
  EXPECT_EQ(s.RowHoverFadeIn, 0);
  EXPECT_EQ(s.EditHoverRow, -1);
}

// Just one edit mark is lit at a time: it takes frame 1 and the other two go back to 0. Areas
// without an edit mark clear all three and the row, though most of them still show the hand.
TEST(TaskListMouseHover, EditMarksTakeFrameOneAndTheirHint) {
  TaskList tasks;
  fill(tasks, 2);
  const Context ctx;
  // The list is scrolled by 30, so row 1 starts at 84. The same 30 has to be passed to hover
  // below, or the points would fall on other areas.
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
    // All marks start as lit and on another row, so a frame that is 0 afterwards was really reset
    // and did not merely keep its initial value.
    s.ClipMarkFrame = s.CropMarkFrame = s.EffectMarkFrame = 1;
    s.EditHoverRow = 0;
    // None has no centre of its own, so a bare part of the row is used for it.
    const QPoint at = c.area == Area::None ? QPoint(560, top + 40) : centreOf(c.area, top);
    const HoverOutcome o = hover(s, tasks, at, 30, ctx);
    EXPECT_EQ(s.ClipMarkFrame, c.clip);
    EXPECT_EQ(s.CropMarkFrame, c.crop);
    EXPECT_EQ(s.EffectMarkFrame, c.effect);
    EXPECT_EQ(s.EditHoverRow, c.editRow);
    EXPECT_EQ(o.hint, QString::fromLatin1(c.hint));
    EXPECT_EQ(o.handCursor, c.hand);
    EXPECT_EQ(s.RowHoverFadeIn, 0);
  }
}

// Three cases in which hover leaves its usual path: the long hint, the early stop during a
// conversion, and a list without rows.
TEST(TaskListMouseHover, JoinNoteConversionAndEmptyList) {
  TaskList tasks;
  fill(tasks, 1);
  tasks.at(0)->isDown = true;
  tasks.at(0)->Merge_down = true;
  HoverState s;
  HoverOutcome o = hover(s, tasks, centreOf(Area::JoinNote, 10), 0, Context{});
  EXPECT_TRUE(o.handCursor);
  EXPECT_TRUE(o.longHint);
  // The note is one string with line breaks in it; seven parts mean six breaks. longHint sets it
  // apart from the one-word hints of the edit marks.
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
    // A fade is under way at alpha 200. The early stop has to leave it as it is and start none,
    // but the edit row is cleared before the stop.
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
  // There is no row to work with, so the fade's direction is kept and no repaint is asked for.
  o = hover(e, none, QPoint(60, 60), 0, Context{});
  EXPECT_EQ(e.EditHoverRow, -1);
  EXPECT_EQ(e.RowHoverFadeIn, 1);
  EXPECT_FALSE(o.repaint);
}

// Selecting and acting are separate: either button selects the row, but just the left one gives an
// action. A press below the last row leaves the selection as it was.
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
  // Row 2 is used so that the new selection differs from the starting value of 0; a press that
  // selects nothing can then be told from one that does.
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
    // The button counts as held even when the press hits no row, so a release has to follow in any
    // case.
    EXPECT_TRUE(s.MouseHeld);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(o.action, c.action);
    // A selection of 0 is left just in the cases that hit no row, so it also tells which row index
    // to expect.
    EXPECT_EQ(o.row, c.selected == 0 ? -1 : 2);
  }
}

// An editor opens when press and release meet the same mark in the same row with the left button
// and no conversion is running. Any other release disarms the mark, so the user can back out by
// moving away before letting go.
TEST(TaskListMousePress, MarkArmingOpensOnlyOnTheSameMark) {
  TaskList tasks;
  fill(tasks, 3);
  struct Case {
    const char *name;
    Area pressArea;
    int pressRow;
    Area releaseArea; // None: a plain point of the release row
    int releaseRow;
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
    // Turns an area and a row into a point in the unscrolled list, with a bare part of the row for
    // None.
    auto pointOf = [](Area a, int row) {
      return a == Area::None ? QPoint(560, rowTop(row, 0) + 40) : centreOf(a, rowTop(row, 0));
    };
    press(s, tasks, pointOf(c.pressArea, c.pressRow), 0, c.button == Qt::LeftButton, ctx, selected);
    // Frame 2 is the pressed look. It is set during a conversion too, since the edit marks can
    // still be found then.
    if (c.pressArea == Area::Trim) {
      EXPECT_EQ(s.ClipMarkFrame, 2);
      EXPECT_EQ(s.RowHoverRow, c.pressRow);
    }
    const ReleaseOutcome o = release(s, tasks, pointOf(c.releaseArea, c.releaseRow), 0, c.button, ctx);
    EXPECT_FALSE(s.MouseHeld);
    EXPECT_EQ(o.action, c.expected);
    // The armed area is cleared whatever the result. If it stayed, a later release on the same
    // mark would open an editor without a press.
    EXPECT_EQ(s.armedArea, Area::None);
    if (c.expected == ReleaseAction::OpenClip || c.expected == ReleaseAction::OpenCrop ||
        c.expected == ReleaseAction::OpenEffects) {
      EXPECT_EQ(s.EditHoverRow, c.releaseRow);
      EXPECT_EQ(s.ClipMarkFrame + s.CropMarkFrame + s.EffectMarkFrame, 1); // the released mark at frame 1
      // While the editor is open its mark stays lit on the row. editorClosed is told which editor
      // it was and has to be called afterwards, or the mark would stay at frame 1.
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

// The mark stays armed while the button is held: it looks released when the pointer leaves it,
// looks pressed again on return, and still opens on release. Frames 0 and 2 are used; the ordinary
// hover frame 1 does not appear.
TEST(TaskListMousePress, HoverKeepsAHeldMarkPressed) {
  TaskList tasks;
  fill(tasks, 1);
  HoverState s;
  int selected = -1;
  press(s, tasks, centreOf(Area::Crop, 10), 0, true, Context{}, selected);
  // A move of 3 and 2 stays inside the crop area, so the pressed frame must not fall back to the
  // hover frame.
  hover(s, tasks, centreOf(Area::Crop, 10) + QPoint(3, 2), 0, Context{});
  EXPECT_EQ(s.CropMarkFrame, 2);
  hover(s, tasks, QPoint(560, 50), 0, Context{});
  EXPECT_EQ(s.CropMarkFrame, 0);
  hover(s, tasks, centreOf(Area::Crop, 10), 0, Context{});
  EXPECT_EQ(s.CropMarkFrame, 2);
  EXPECT_EQ(release(s, tasks, centreOf(Area::Crop, 10), 0, Qt::LeftButton, Context{}).action,
            ReleaseAction::OpenCrop);
}

// The kind of row chooses the items, unless a conversion is running: then both kinds keep just the
// two selection items. The lists are compared in order, so the menu's order is fixed as well.
TEST(TaskListMouseMenu, ItemsShownPerRowKindAndState) {
  struct Case {
    const char *name;
    bool download, converting;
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
  // The ordinary row shows twelve of these names, and the download row adds N4, CopyURL1 and
  // GotoSourcePage1, which makes fifteen; no name is left that neither kind of row shows.
  EXPECT_EQ(menuItemNames().size(), 15);
}

// The typed text is trimmed first, and the trimmed name is what gets checked and returned, also
// when it is refused. Other tasks' names are compared without regard to case, so names that differ
// in case alone count as the same.
TEST(TaskListMouseRename, NamesAreCleanedAndChecked) {
  TaskList tasks;
  tasks.append(plainTask(QStringLiteral("Holiday")));
  tasks.append(plainTask(QStringLiteral("Clip B")));
  tasks.append(plainTask(QString::fromUtf16(u"夜景")));
  struct Case {
    QString typed;
    RenameCheck check;
    QString name;
  };
  // Two dots are refused as a whole name but allowed inside one, as in a..b. Both kinds of slash
  // and control characters are refused, DEL included. 200 characters pass and 240 do not, so the
  // length limit lies in between.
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
    // The name is cut to 40 characters in the trace, so the very long cases do not flood a failure
    // message.
    SCOPED_TRACE(c.typed.left(40).toStdString());
    // Task 0 is the one renamed, so its own name in other capitals is accepted, while clip b
    // collides with task 1.
    const RenameResult r = checkRename(tasks, 0, c.typed);
    EXPECT_EQ(r.check, c.check);
    EXPECT_EQ(r.name, c.name);
  }
  // A name is checked against the other tasks only: the second task may keep its own name.
  EXPECT_EQ(checkRename(tasks, 1, "clip B").check, RenameCheck::Accepted);
  EXPECT_EQ(checkRename(tasks, 1, "holiday").check, RenameCheck::Duplicate);
}

// Two steps are covered: shortening a file name for the list, and putting the entry into the
// lists. The task's own list and the open choice list get the same position but different texts.
TEST(TaskListMouseSubtitles, AddedFileEntries) {
  struct NameCase {
    QString path, shown;
  };
  // The directory is dropped and up to 30 characters are kept. Longer names become their first 27
  // characters and three dots, so the result is 30 long again and the extension is lost.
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
  // The choice list starts as a copy of the task's list. addSubtitleEntry changes both, and they
  // have to agree in length for the returned index to fit either.
  QStringList choices = sub;
  // The new entry goes in before the closing entry that offers to add a file, which therefore
  // stays last. The returned index 2 is where the new file stands.
  int index = addSubtitleEntry(choices, sub, "/home/u/Movies/first.srt");
  EXPECT_EQ(index, 2);
  EXPECT_EQ(choices, (QStringList{none, "English,2", "Addfirst.srt", addSubtitleText()}));
  EXPECT_EQ(sub, (QStringList{none, "English,2", "* first.srt", addSubtitleText()}));

  // The list opens again as a copy of the task's list; a second file replaces the first.
  choices = sub;
  // The entry beginning with an asterisk is the one added before. It is replaced, so both lists
  // stay at four entries and the index stays 2.
  index = addSubtitleEntry(choices, sub, "/home/u/Movies/second.ass");
  EXPECT_EQ(index, 2);
  EXPECT_EQ(choices, (QStringList{none, "English,2", "Addsecond.ass", addSubtitleText()}));
  EXPECT_EQ(sub, (QStringList{none, "English,2", "* second.ass", addSubtitleText()}));
}

// The list opens 100 below the row's top: 115 + 10 + 100 = 225. If it would pass the box's lower
// edge at 115 + 470 = 585, it is put above instead, starting its own height plus 20 higher.
TEST(TaskListMouseSubtitles, ChoiceListPlacement) {
  const QRect box(1, 115, 728, 470);
  struct Case {
    bool subtitle;
    int top, height;
    QRect expected;
  };
  // The left edges and widths match the mouse areas: audio starts at 1 + 153 = 154 and is 291 -
  // 153 = 138 wide, subtitles start at 1 + 296 = 297 and are 128 wide.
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
