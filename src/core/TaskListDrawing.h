#pragma once
// `TaskListDrawing`: the task list's drawing as data: which rows are visible where, and for each
// row the ordered pictures, texts and blends it is made of. Composing needs no window; the task
// list's canvas (ui/tasklist/TaskListCanvas.h) paints a composition.
#include "model/Task.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace TaskListDrawing {

inline constexpr int ListWidth = 728;
inline constexpr int ListHeight = 470;
inline constexpr int RowWidth = 716;
inline constexpr int RowHeight = 104;
inline constexpr int RowLeft = 10;     // x of every row in the list
inline constexpr int FirstRowTop = 10; // top of row 0 at scroll position 0
inline constexpr int MaxRows = 7;      // rows composed per repaint at most
inline constexpr int RestAlpha = 80;   // play and remove marks without the pointer
inline constexpr int OverlayAlpha = 185;
inline constexpr int OverlayWidth = 563; // progress overlay at 100 %
inline constexpr int OverlayHeight = 52;
inline constexpr int DownloadBarWidth = 548; // download bar at 100 %
inline const QColor TextColor(50, 50, 50);
// The row's text columns: the source's two and the output's two. A line is cut at the next column
// (less the gap) or at TextRight; the second columns stand far enough right that a format text such
// as "フォーマット: WEBM" fits before them in the row font.
inline constexpr int SourceColumn = 155;
inline constexpr int SourceColumn2 = 270;
inline constexpr int OutputColumn = 470;
inline constexpr int OutputColumn2 = 584;
inline constexpr int TextRight = 712; // left of the row picture's frame
inline constexpr int ColumnGap = 4;   // free pixels left of the next column
inline constexpr int LineHeight = 15; // box height of one line of the columns

// What the scroll bar is given for n tasks. When the rows need more than the list shows only
// MaxHeight changes; otherwise both extents become the list's height.
struct ScrollExtents {
  bool scrolls = false;
  int showHeight = ListHeight; // written only when !scrolls
  int maxHeight = ListHeight;
};
ScrollExtents scrollExtents(int taskCount);

// The rows drawn at a scroll position: the first index, its top in the list, how many.
struct RowRange {
  int first = 0;
  int top = FirstRowTop;
  int count = 0;
};
RowRange visibleRows(int position, int taskCount);

// Frames of the trim, crop and effects marks of the row under the pointer:
// 0 plain, 1 pointer over it, 2 pressed, 3 the edit is applied.
struct MarkFrames {
  int clip = 0, crop = 0, effect = 0;
  bool operator==(const MarkFrames &) const = default;
};

// Everything besides the tasks that the drawing reads.
struct ListState {
  int selectedIndex = -1;
  bool converting = false; // the cancel button is visible
  bool editToolsLocked = false;
  int sideJobProgress = 0; // progress of a download join (rows with Merge_down)
  int rowHoverRow = -1;
  int rowHoverTarget = 0; // 0 the play mark, 1 the remove mark
  int rowHoverAlpha = RestAlpha;
  int editHoverRow = -1;
  MarkFrames frames;
};

enum class OpKind {
  Picture,   // a named picture (or one frame of a four-frame strip) at pos
  Thumbnail, // the task's own picture `image` at pos
  Text,      // text at pos, or in rect when rect is valid
  Stretch,   // a named picture stretched into rect
  Blend,     // a named picture, stretched into rect when rect is valid (else at pos), blended at alpha
  MaskBlend, // a named picture through the picture `mask`, at pos, at alpha
};

struct DrawOp {
  OpKind kind = OpKind::Picture;
  QString picture;
  QString mask;
  int frame = -1; // -1 the whole picture
  QImage image;
  QPoint pos;
  QRect rect;
  int alpha = 255;
  QString text;
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
  bool bold = false;
  bool ellipsis = false;                           // cut with "…" at the end to fit rect
  bool operator==(const DrawOp &) const = default; // pictures compared by their pixels
};

struct RowComposition {
  int index = -1;
  int top = 0;               // in the list
  std::vector<DrawOp> row;   // onto the 716 x 104 row, in order
  int overlayWidth = 0;      // progress overlay width, 0 none (its op is the last of `row`)
  std::vector<DrawOp> marks; // onto the list after the row is copied, list coordinates
};

struct ListComposition {
  ScrollExtents extents;
  bool empty = true; // no task: nothing is drawn
  RowRange rows;
  std::vector<RowComposition> rowList;
  MarkFrames frames; // the mark frames after drawing (applied edits of the hovered row become 3)
};

// One row. `frames` is read and updated: a hovered row whose edit is applied and whose mark frame
// is 0 gets frame 3.
RowComposition composeRow(const TDVDItem &task, int index, int top, const ListState &state,
                          MarkFrames &frames);
// The whole list at scroll position `position`; only the visible rows are composed.
ListComposition composeList(const std::vector<PDVDItem> &tasks, int position, const ListState &state);

// "hh:mm:ss.fff" without its milliseconds.
QString withoutMilliseconds(const QString &time);
// The row's percent text, empty when it is not drawn.
QString percentText(int progress, const QString &tenths);
int overlayWidth(int progress);
int downloadBarWidth(int percent);
// Rounding of the list's sizes: halves to the even neighbour.
int roundHalfEven(double v);

// One step of the highlight fade.
struct FadeStep {
  int alpha = RestAlpha;
  bool stop = false; // the fade has reached its end: stop the timer
};
FadeStep fadeStep(int fadeIn, int alpha);

} // namespace TaskListDrawing

// "圧縮比: " + percent + " %" of a source and an output size text ("12.5 MB", "1.2 GB").
QString GetCompressRatioText(const QString &source, const QString &output);

// Whether the trim, crop and effects editors can take the task: a picture of at most 1920 x 1080,
// not Motion-JPEG, and the editing tools not locked. The drawn marks and the clickable ones agree.
bool editorsTakeTask(const TDVDItem &task, bool editToolsLocked);
