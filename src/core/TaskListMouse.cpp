/*
 * Decides what the pointer does in the task list and reports it as outcomes for the caller to
 * carry out. hover, press and release turn y and the scroll position into a row, then ask areaAt
 * which usable area of that row is hit. They share a HoverState: press arms an edit mark there,
 * release opens the editor if the pointer is still on that mark, and editorClosed resets the mark
 * afterwards. The remaining functions choose the context menu's entries, check new names and
 * maintain the subtitle choices.
 */
#include "core/TaskListMouse.h"

#include "core/TaskListDrawing.h"
#include "model/TaskList.h"

#include <QFileInfo>
#include <QPoint>
#include <algorithm>
#include <utility>

namespace TaskListMouse {

namespace {
// Room left in a file name for the extension and a "_n" suffix.
constexpr int MaxNameBytes = 240;

// A row area with exclusive bounds on both axes.
QRect open(int x0, int x1, int y0, int y1) { return QRect(QPoint(x0 + 1, y0 + 1), QPoint(x1 - 1, y1 - 1)); }

// Returns a reference, so callers write the frame through it. Other areas get a shared dummy that
// is zeroed on each call, so a write to it changes no mark.
int &markFrame(HoverState &s, Area a) {
  static int none = 0;
  switch (a) {
  case Area::Trim:
    return s.ClipMarkFrame;
  case Area::Crop:
    return s.CropMarkFrame;
  case Area::Effects:
    return s.EffectMarkFrame;
  default:
    none = 0;
    return none;
  }
}

bool isMark(Area a) { return a == Area::Trim || a == Area::Crop || a == Area::Effects; }

// Every area the pointer may be on, in the order they are looked at.
constexpr Area kAreas[] = {Area::Remove,  Area::Tick,      Area::Rename, Area::Trim,     Area::Crop,
                           Area::Effects, Area::Thumbnail, Area::Audio,  Area::Subtitle, Area::JoinNote};
} // namespace

// A point below the last row still counts as the last row, unlike in rowForPress.
int rowForHover(int y, int scroll, int count) {
  if (count <= 0) return -1;
  const int offset = y + scroll - ListTop;
  if (offset < 0) return offset > -RowHeight ? 0 : -1; // truncating division: the first row's top band
  return std::min(offset / RowHeight, count - 1);
}

// The band less than one row height above the first row counts as row 0, as in hover. A point
// below the last row gives -1, so a press on empty space selects nothing.
int rowForPress(int y, int scroll, int count) {
  if (count <= 0) return -1;
  const int offset = y + scroll - ListTop;
  if (offset <= -RowHeight) return -1;
  const int r = offset < 0 ? 0 : offset / RowHeight;
  return r < count ? r : -1;
}

// The inverse of the row lookup: the y of a row's top edge, negative once the row is scrolled far
// enough up.
int rowTop(int row, int scroll) { return row * RowHeight - scroll + ListTop; }

// x values are list coordinates and t is the row's top. open() leaves both bounds out, so Tick
// covers x 156 to 172; Remove includes its edges and is 16 pixels wide.
QRect areaRect(Area area, int t) {
  switch (area) {
  case Area::Remove:
    return QRect(QPoint(707, t + 5), QPoint(722, t + 20)); // X inclusive
  case Area::Tick:
    return open(155, 173, t + 2, t + 20);
  case Area::Rename:
    return open(430, 495, t + 80, t + 99);
  case Area::Trim:
    return open(621, 647, t + 80, t + 101);
  case Area::Crop:
    return open(654, 680, t + 80, t + 101);
  case Area::Effects:
    return open(688, 714, t + 80, t + 101);
  case Area::Thumbnail:
    // Starts at t - 4, above the row's top. The row is chosen by y beforehand, so that strip can
    // be hit for row 0 alone; elsewhere it belongs to the row above.
    return open(13, 143, t - 5, t + 95);
  case Area::Audio:
    return open(153, 291, t + 80, t + 99);
  case Area::Subtitle:
    return open(296, 424, t + 80, t + 99);
  case Area::JoinNote:
    return open(620, 632, t + 49, t + 61);
  case Area::None:
    break;
  }
  return {};
}

bool editorsTakeTask(const TDVDItem &task, const Context &ctx) {
  return ::editorsTakeTask(task, ctx.editToolsLocked);
}

// The three edit marks do not ask about converting, so they still react to the pointer during a
// conversion; release is where the editor is then held back. The other areas, except JoinNote, are
// shut while converting.
bool mayUse(Area area, const TDVDItem &task, const Context &ctx) {
  const bool editable = !task.isDown && !task.Merge && !task.done;
  switch (area) {
  case Area::Remove:
    return !ctx.converting;
  case Area::Tick:
  case Area::Rename:
  case Area::Audio:
  case Area::Subtitle:
    return !task.isDown && !ctx.converting;
  case Area::Trim:
    return editable;
  case Area::Crop:
  case Area::Effects:
    return editable && editorsTakeTask(task, ctx);
  case Area::Thumbnail:
    return editable && !ctx.converting;
  case Area::JoinNote:
    return task.isDown && task.Merge_down;
  case Area::None:
    break;
  }
  return false;
}

// An area that is hit but not usable is passed over and the search goes on. The rectangles of one
// row do not overlap, so the order of kAreas does not affect the result; an overlapping new area
// would make it count.
Area areaAt(const QPoint &point, int top, const TDVDItem &task, const Context &ctx) {
  for (Area a : kAreas)
    if (areaRect(a, top).contains(point) && mayUse(a, task, ctx)) return a;
  return Area::None;
}

HoverOutcome hover(HoverState &s, const TaskList &tasks, const QPoint &point, int scroll,
                   const Context &ctx) {
  HoverOutcome out;
  // Cleared before the first return, so that leaving the rows or the marks drops the edit hover;
  // the mark loop below sets it again.
  s.EditHoverRow = -1;
  const int r = rowForHover(point.y(), scroll, tasks.count());
  if (r < 0) return out;
  const TDVDItem &task = *tasks.at(r);
  const int t = rowTop(r, scroll);

  if (!task.isDown &&
      (areaRect(Area::Tick, t).contains(point) || areaRect(Area::Rename, t).contains(point))) {
    // While converting, the tick box and the name end the hover here: no repaint, no fade, and the
    // cursor stays as it is.
    if (ctx.converting) {
      out.stopped = true;
      return out;
    }
    out.handCursor = true;
  }

  const Area area = areaAt(point, t, task, ctx);
  auto highlight = [&](int target) {
    out.handCursor = true;
    // Must come before the assignments below, as it compares the new row and target with the old
    // ones. Moving within the same mark asks for no repaint.
    out.repaint = s.RowHoverRow != r || s.RowHoverTarget != target;
    s.RowHoverTarget = target;
    s.RowHoverFadeIn = 1;
    s.RowHoverRow = r;
    // At 255 the mark is already fully lit, so the fade timer need not start.
    out.startFade = s.RowHoverAlpha < 255;
    return out;
  };
  if (area == Area::Thumbnail) return highlight(0);
  if (area == Area::Remove) return highlight(1);

  const std::pair<Area, const char *> marks[] = {
      {Area::Trim, "Clip"}, {Area::Crop, "Crop"}, {Area::Effects, "Effect"}};
  // Goes through all three marks, so the one the pointer has just left falls back to 0 in the same
  // pass that lights the new one.
  for (const auto &[mark, hint] : marks) {
    if (area != mark) {
      markFrame(s, mark) = 0;
      continue;
    }
    // A mark pressed and still held keeps its pressed look.
    const bool held = s.MouseHeld && s.armedArea == mark && s.armedRow == r;
    markFrame(s, mark) = held ? 2 : 1;
    s.EditHoverRow = r;
    out.hint = QString::fromLatin1(hint);
    if (!task.done) out.handCursor = true;
  }
  if (area == Area::Audio || area == Area::Subtitle) out.handCursor = true;
  if (area == Area::JoinNote) {
    out.handCursor = true;
    out.hint = joinNoteHint();
    out.longHint = true;
  }
  out.repaint = true;
  // Off the play and remove marks the highlight fades out. RowHoverRow and RowHoverTarget keep
  // their values, so the mark that was lit is still known while it dims. At 80 it is already at
  // rest and no fade starts.
  s.RowHoverFadeIn = 0;
  out.startFade = s.RowHoverAlpha > 80;
  return out;
}

PressOutcome press(HoverState &s, const TaskList &tasks, const QPoint &point, int scroll, bool leftButton,
                   const Context &ctx, int &selected) {
  PressOutcome out;
  s.MouseHeld = true;
  // Drops an arm left from an earlier press, so a release can match the latest press alone.
  s.armedArea = Area::None;
  s.armedRow = -1;
  const int r = rowForPress(point.y(), scroll, tasks.count());
  if (r < 0) return out;
  out.row = r;
  selected = r;
  // Another button selects the row and does no more; the popup menu waits for the right button's
  // release.
  if (!leftButton) return out;
  const TDVDItem &task = *tasks.at(r);
  out.area = areaAt(point, rowTop(r, scroll), task, ctx);
  switch (out.area) {
  case Area::Remove:
    out.action = PressAction::Remove;
    return out;
  case Area::Tick:
    out.action = PressAction::ToggleCheck;
    break;
  case Area::Rename:
    out.action = PressAction::Rename;
    break;
  case Area::Trim:
  case Area::Crop:
  case Area::Effects:
    // Nothing opens yet. The frame shows the mark pressed, and the stored area and row let release
    // check that the pointer did not move to another mark or row.
    markFrame(s, out.area) = 2;
    s.RowHoverRow = r;
    s.armedArea = out.area;
    s.armedRow = r;
    out.action = PressAction::ArmMark;
    break;
  case Area::Thumbnail:
    out.action = PressAction::Preview;
    break;
  case Area::Audio:
    out.action = PressAction::AudioList;
    break;
  case Area::Subtitle:
    out.action = PressAction::SubtitleList;
    break;
  default:
    break;
  }
  // Reached for a press on a bare part of the row too, since the selection may have changed.
  // Remove has already returned without asking for a repaint.
  out.repaint = true;
  return out;
}

ReleaseOutcome release(HoverState &s, const TaskList &tasks, const QPoint &point, int scroll,
                       Qt::MouseButton button, const Context &ctx) {
  ReleaseOutcome out;
  s.MouseHeld = false;
  // Copied before clearing, so the state is disarmed on each path out while the checks below can
  // still compare with the press.
  const Area armed = s.armedArea;
  const int armedRow = s.armedRow;
  s.armedArea = Area::None;
  s.armedRow = -1;
  const int r = rowForPress(point.y(), scroll, tasks.count());
  out.row = r;
  if (r >= 0) {
    const TDVDItem &task = *tasks.at(r);
    const Area area = areaAt(point, rowTop(r, scroll), task, ctx);
    // The release must be on the mark that was pressed, in the same row. Pressing Trim in row 2
    // and letting go on Crop, or on Trim in row 3, opens nothing and resets the mark below.
    if (button == Qt::LeftButton && isMark(area) && area == armed && r == armedRow && !task.done) {
      markFrame(s, area) = 1;
      s.EditHoverRow = r;
      out.handCursor = true;
      // While converting, the mark returns to its hover frame but no editor is requested.
      if (!ctx.converting) {
        out.repaint = true;
        out.action = area == Area::Trim   ? ReleaseAction::OpenClip
                     : area == Area::Crop ? ReleaseAction::OpenCrop
                                          : ReleaseAction::OpenEffects;
      }
      return out;
    }
    // The popup menu needs a row but no particular area; beside or below the rows a right click
    // gives no action.
    if (button == Qt::RightButton) out.action = ReleaseAction::PopupMenu;
  }
  // A press that did not end in a click puts its mark back to plain, also when the release is
  // outside all rows.
  if (isMark(armed)) {
    markFrame(s, armed) = 0;
    out.repaint = true;
  }
  return out;
}

// Pass the action that release returned. Release left the mark at frame 1 with its row as hovered,
// and this undoes both; an action that opens no editor clears the hovered row alone.
void editorClosed(HoverState &s, ReleaseAction opened) {
  s.EditHoverRow = -1;
  switch (opened) {
  case ReleaseAction::OpenClip:
    s.ClipMarkFrame = 0;
    break;
  case ReleaseAction::OpenCrop:
    s.CropMarkFrame = 0;
    break;
  case ReleaseAction::OpenEffects:
    s.EffectMarkFrame = 0;
    break;
  default:
    break;
  }
}

// This order is the menu's order, and visibleMenuItems matches the names exactly, so a name must
// be spelled alike in both places.
const QStringList &menuItemNames() {
  static const QStringList names = {"Preview1",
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
                                    "SourceFileInformation1",
                                    "N4",
                                    "CopyURL1",
                                    "GotoSourcePage1"};
  return names;
}

// While converting, just Selectall1 and Deactivateall1 remain.
QStringList visibleMenuItems(const TDVDItem &task, bool converting) {
  QStringList shown;
  if (!converting) {
    if (task.isDown)
      shown = {"Remove1", "N3", "OpenFildLocation1", "N4", "CopyURL1", "GotoSourcePage1"};
    else
      shown = {"Preview1",
               "N1",
               "Remove1",
               "Clear1",
               "N2",
               "Rename1",
               "Edit2",
               "N3",
               "OpenFildLocation1",
               "SourceFileInformation1"};
  }
  shown << "Selectall1"
        << "Deactivateall1";
  // In menu order.
  QStringList ordered;
  // `shown` is a set in effect. Going through menuItemNames puts the two selection entries,
  // appended last, back between Edit2 and N3.
  for (const QString &name : menuItemNames())
    if (shown.contains(name)) ordered << name;
  return ordered;
}

namespace {
bool usableFileName(const QString &name, const QString &ext) {
  if (name.isEmpty()) return false;
  bool onlyDots = true;
  for (QChar c : name) {
    if (c == '/' || c == '\\') return false;
    // The category test also catches the control characters from 0x80 to 0x9f, which the two
    // comparisons before it miss.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control) return false;
    if (c != '.') onlyDots = false;
  }
  // Turns away "." and "..", which name directories, and any longer run of dots.
  if (onlyDots) return false;
  // The limit counts UTF-8 bytes, not characters: a kana takes three, so with ".mp4" 78 of them
  // fit (238 bytes) and 79 do not (241).
  return name.toUtf8().size() + ext.toUtf8().size() <= MaxNameBytes;
}
} // namespace

// The name is trimmed before any check, and the trimmed form is returned with each result.
// Usability is tested before duplicates, so an empty name is reported as Unusable.
RenameResult checkRename(const TaskList &tasks, int index, const QString &typed) {
  RenameResult out;
  out.name = typed.trimmed();
  const PDVDItem own = tasks.at(index);
  if (!usableFileName(out.name, own ? own->EXT : QString())) {
    out.check = RenameCheck::Unusable;
    return out;
  }
  for (int i = 0; i < tasks.count(); ++i) {
    // Skipping the task itself lets a rename change nothing but letter case. Names are compared
    // without their extensions, so two tasks cannot share a name even if EXT differs.
    if (i == index) continue;
    if (tasks.at(i)->outname.compare(out.name, Qt::CaseInsensitive) == 0) {
      out.check = RenameCheck::Duplicate;
      return out;
    }
  }
  out.check = RenameCheck::Accepted;
  return out;
}

QString duplicateNameMessage() {
  return QString::fromUtf16(u"このリストと同じ名前のタイトルが既に存在し、新しい名前を入力してください。");
}

QString unusableNameMessage() {
  return QString::fromUtf16(
      u"この名前は使えません。空の名前、「.」だけの名前、「/」「\\」や制御文字を含む名前、"
      u"長すぎる名前は出力ファイル名になりません。");
}

QString joinNoteHint() {
  const QStringList lines = {
      QStringLiteral("Sometimes you'll download some YouTube videos with no audio or video"),
      QStringLiteral(" or \"Audio Out of Sync\". Cause YouTube video encryption technology "),
      QStringLiteral("makes it harder to download some special videos, especially YouTube "),
      QStringLiteral("(1920*1080) HD videos. But Quorvane software absolutely supports "),
      QStringLiteral("you to download any YouTube videos. You only need to wait for the"),
      QStringLiteral("last step \"Merging\". Duration time depends on the original YouTube "),
      QStringLiteral("video size."),
  };
  return lines.join(QStringLiteral("\r\n"));
}

QString addSubtitleText() { return QString::fromUtf16(u"サブタイトルの追加"); }

// Names of up to 30 characters stay whole; longer ones keep 27 and gain "...", 30 in all, or 29
// when the cut would fall inside a surrogate pair.
QString shortSubtitleName(const QString &filePath) {
  QString name = QFileInfo(filePath).fileName();
  if (name.size() > 30) {
    int keep = 27;
    if (name.at(keep - 1).isHighSurrogate()) --keep; // never split a character
    name = name.left(keep) + QStringLiteral("...");
  }
  return name;
}

int addSubtitleEntry(QStringList &choices, QStringList &subtitleList, const QString &filePath) {
  const QString added = QStringLiteral("* ");
  // Runs from the end so that a removal does not shift the entries still to be looked at. Both
  // clean-ups must come before the inserts, or the new "* " entry would be removed as well.
  for (int i = int(choices.size()) - 1; i >= 0; --i)
    if (choices.at(i).startsWith(added)) choices.removeAt(i);
  for (int i = int(subtitleList.size()) - 1; i >= 0; --i)
    if (subtitleList.at(i).startsWith(added)) subtitleList.removeAt(i);
  const QString name = shortSubtitleName(filePath);
  // The last entry of a list stays last: with three entries the new one goes in at index 2. An
  // empty list takes it at 0.
  auto insertBeforeLast = [](QStringList &list, const QString &entry) {
    const int at = list.isEmpty() ? 0 : int(list.size()) - 1;
    list.insert(at, entry);
    return at;
  };
  // The returned index is the entry's place in `choices`; its place in `subtitleList` can differ
  // when the lists have different lengths.
  const int index = insertBeforeLast(choices, QStringLiteral("Add") + name);
  insertBeforeLast(subtitleList, added + name);
  return index;
}

// Left edge and width equal the Audio and Subtitle bounds in areaRect, so the list lines up with
// its field. It opens at top + 100; if it would pass the box's bottom, it moves up to end at top +
// 80. With box y 0 and height 470, top 322 and height 150, y goes from 422 to 252.
QRect choiceListRect(bool subtitle, const QRect &box, int top, int height) {
  const int width = subtitle ? 128 : 138;
  const int left = box.x() + (subtitle ? 296 : 153);
  int y = box.y() + top + 100;
  if (y + height > box.y() + box.height()) y -= 20 + height;
  return QRect(left, y, width, height);
}

} // namespace TaskListMouse
