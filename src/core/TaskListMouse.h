#pragma once
// `TaskListMouse`: the task list's mouse logic without a window: which row and which area of it lie under a
// point, what hovering, pressing and releasing do to the shared hover state, which row-menu items show, the
// checks on a new task name and the subtitle choice list's edit for an added file.
#include "model/Task.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>

class TaskList;

namespace TaskListMouse {

constexpr int RowHeight = 104;
constexpr int ListTop = 10; // the first row's top at scroll position 0
constexpr int ListHeight = 470;

// Parts of a row that react to the mouse.
enum class Area { None, Remove, Tick, Rename, Trim, Crop, Effects, Thumbnail, Audio, Subtitle, JoinNote };

// What the areas depend on besides the task.
struct Context {
  bool converting = false;      // the cancel button is visible
  bool editToolsLocked = false; // EditToolsLocked
};

// The row under paint-box y at scroll position `scroll`. For hovering a point below the last row
// counts as the last row; for pressing and releasing it is no row. -1: no row (also for an empty
// list or a point above the first row).
int rowForHover(int y, int scroll, int count);
int rowForPress(int y, int scroll, int count);
// The top of row `row` in paint-box coordinates.
int rowTop(int row, int scroll);

// The rectangle of an area's points for a row whose top is `top` (QRect bounds are inclusive).
QRect areaRect(Area area, int top);
// Whether `task` may use `area` at all in this context.
bool mayUse(Area area, const TDVDItem &task, const Context &ctx);
// The area at `point` usable by `task` (None when the point is on no usable area).
Area areaAt(const QPoint &point, int top, const TDVDItem &task, const Context &ctx);
// Whether the editors can take the task's pictures (size up to 1920 x 1080, not a picture codec,
// editing not locked).
bool editorsTakeTask(const TDVDItem &task, const Context &ctx);

// The hover state shared with the drawing, plus the mark armed by the last press.
struct HoverState {
  int RowHoverRow = -1;
  int RowHoverTarget = 0;
  int RowHoverFadeIn = 0;
  int RowHoverAlpha = 80;
  int EditHoverRow = -1;
  int ClipMarkFrame = 0, CropMarkFrame = 0, EffectMarkFrame = 0;
  bool MouseHeld = false;
  Area armedArea = Area::None; // the trim, crop or effects mark pressed, until the release
  int armedRow = -1;
};

// What the window does after a hover step.
struct HoverOutcome {
  bool handCursor = false;
  QString hint;          // shown at the pointer; empty: none
  bool longHint = false; // the join note's hint: at once and for up to 60 s
  bool repaint = false;
  bool startFade = false; // start ANi_Timer
  bool stopped = false;   // stopped early (hovering tick or rename mark during a conversion)
};
HoverOutcome hover(HoverState &s, const TaskList &tasks, const QPoint &point, int scroll, const Context &ctx);

// What a press asks the window to do (after the selection has been set).
enum class PressAction { None, Remove, ToggleCheck, Rename, ArmMark, Preview, AudioList, SubtitleList };
struct PressOutcome {
  int row = -1; // the row pressed (and now selected); -1 none
  Area area = Area::None;
  PressAction action = PressAction::None;
  bool repaint = false;
};
// Sets MouseHeld, arms a trim/crop/effects mark (frame 2, RowHoverRow) and says what else to do.
// `selected` is set to the row pressed; it is left alone when the press is on no row.
PressOutcome press(HoverState &s, const TaskList &tasks, const QPoint &point, int scroll, bool leftButton,
                   const Context &ctx, int &selected);

// What a release asks the window to do.
enum class ReleaseAction { None, OpenClip, OpenCrop, OpenEffects, PopupMenu };
struct ReleaseOutcome {
  int row = -1;
  ReleaseAction action = ReleaseAction::None;
  bool handCursor = false;
  bool repaint = false;
};
// Clears MouseHeld. An editor opens only when the release is over the mark that the press armed
// (same row, same mark) and the mark is still usable; the menu pops up for a right release on a
// row. A release elsewhere puts an armed mark back to frame 0.
ReleaseOutcome release(HoverState &s, const TaskList &tasks, const QPoint &point, int scroll,
                       Qt::MouseButton button, const Context &ctx);
// After an editor opened by a release closes: EditHoverRow -1 and the mark back to frame 0.
void editorClosed(HoverState &s, ReleaseAction opened);

// The row menu items (object names) that show for a row.
QStringList visibleMenuItems(const TDVDItem &task, bool converting);
// Every item of the row menu, separators included, in menu order.
const QStringList &menuItemNames();

// A new task name: cleaned (blanks at both ends removed), then checked.
enum class RenameCheck { Accepted, Duplicate, Unusable };
struct RenameResult {
  RenameCheck check = RenameCheck::Unusable;
  QString name; // the cleaned name
};
RenameResult checkRename(const TaskList &tasks, int index, const QString &typed);
// The messages for a refused name.
QString duplicateNameMessage();
QString unusableNameMessage();

// The hint of a download row whose video and audio are being joined.
QString joinNoteHint();

// The subtitle choice list after the user added a subtitle file: earlier added files ("* " entries)
// leave both lists, the new one is inserted before "サブタイトルの追加" ("Add" + name in the
// choice list, "* " + name in the task's list). Returns the new entry's index.
int addSubtitleEntry(QStringList &choices, QStringList &subtitleList, const QString &filePath);
// A file name as the lists show it: longer than 30 characters, its first 27 and "...".
QString shortSubtitleName(const QString &filePath);
// The "add a subtitle file" entry.
QString addSubtitleText();

// Where the choice list shows: below the audio (or subtitle) box of the row whose top is `top`,
// or above it when it would reach below the paint box. `box` is the paint box in window
// coordinates, `height` the list's height.
QRect choiceListRect(bool subtitle, const QRect &box, int top, int height);

} // namespace TaskListMouse
