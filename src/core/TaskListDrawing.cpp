/*
 * Turns the tasks, the scroll position and the pointer state into ordered drawing operations.
 * composeList finds the rows in view and calls composeRow for each, which pushes the background,
 * then the download or task contents, then the progress overlay. Later ops lie over earlier ones,
 * so the push order is part of the picture. Ops in `row` use row coordinates, while the play and
 * remove marks go into `marks` in list coordinates. One MarkFrames copy is handed by reference
 * from row to row and returned with the list, so what the hovered row changes reaches the caller.
 */
#include "core/TaskListDrawing.h"

#include "core/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace TaskListDrawing {

// The tie rule comes from nearbyint and the floating-point rounding mode, which is to-nearest-even
// by default: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double v) { return int(std::nearbyint(v)); }

// Four tasks need 416 pixels and do not scroll; five need 520, so maxHeight becomes 530 with the
// top margin added. A negative count is taken as no tasks.
ScrollExtents scrollExtents(int taskCount) {
  ScrollExtents e;
  const int content = std::max(0, taskCount) * RowHeight;
  if (content > 464) { // more than the list shows below the first row's margin
    e.scrolls = true;
    e.maxHeight = content + FirstRowTop;
  }
  return e;
}

// Position 250 gives row 2 as the first, with its top at 10 - 42 = -32, so it is partly scrolled
// off. Even at the lowest possible top, -93, seven rows reach y 635, past the list's 470. A
// position beyond the last task gives count 0 instead of a negative count.
RowRange visibleRows(int position, int taskCount) {
  RowRange r;
  const int p = std::max(0, position);
  r.first = p / RowHeight;
  r.top = FirstRowTop - p % RowHeight;
  r.count = std::clamp(taskCount - r.first, 0, MaxRows);
  return r;
}

QString withoutMilliseconds(const QString &time) {
  // Hours can have more than two digits: cut at the fraction's dot, not at a fixed column.
  if (time.size() <= 8) return time;
  const qsizetype dot = time.lastIndexOf(QLatin1Char('.'));
  // "100:02:03.456" has its dot at 9 and becomes "100:02:03". A dot before column 8 cannot follow
  // a full hh:mm:ss, so such a text stays whole.
  return dot >= 8 ? time.left(dot) : time;
}

// Tenths count as a fraction unless they are empty, "0", or progress is 100. Thus 0 with "5" gives
// "0.5%", 0 with "0" gives nothing, and 100 with "3" gives "100%".
QString percentText(int progress, const QString &tenths) {
  const bool fraction = !tenths.isEmpty() && tenths != QLatin1String("0") && progress != 100;
  if (progress <= 0 && !fraction) return QString();
  return QString::number(progress) + (fraction ? QLatin1Char('.') + tenths : QString()) + QLatin1Char('%');
}

// 50 gives 281.5, a tie that rounds to 282. Nothing is clamped here; composeRow passes values from
// 1 to 100.
int overlayWidth(int progress) { return roundHalfEven(double(progress) / 100.0 * OverlayWidth); }

int downloadBarWidth(int percent) {
  return roundHalfEven(double(std::clamp(percent, 0, 100)) * (DownloadBarWidth / 100.0));
}

// A fade-in from 80 passes 240 and would reach 260, so its ninth step is held at 255 and stops. A
// fade-out from 255 passes 95 and ends at 80 in the same number of steps.
FadeStep fadeStep(int fadeIn, int alpha) {
  FadeStep s;
  if (fadeIn == 1) {
    s.alpha = alpha + 20;
    if (s.alpha >= 256) {
      s.alpha = 255;
      s.stop = true;
    }
  } else {
    s.alpha = alpha - 20;
    // Landing exactly on RestAlpha does not stop the fade: from 100 it gives 80, and the next
    // step, 60, is lifted back to 80 and stops.
    if (s.alpha < RestAlpha) {
      s.alpha = RestAlpha;
      s.stop = true;
    }
  }
  return s;
}

namespace {

DrawOp picture(const char *name, int x, int y, int frame = -1) {
  DrawOp op;
  op.kind = OpKind::Picture;
  op.picture = QString::fromLatin1(name);
  op.frame = frame;
  op.pos = QPoint(x, y);
  return op;
}

DrawOp thumbnail(const QImage &image, int x, int y) {
  DrawOp op;
  op.kind = OpKind::Thumbnail;
  op.image = image;
  op.pos = QPoint(x, y);
  return op;
}

// Leaves rect invalid, so the text is placed by pos alone and has no box to be aligned in or cut
// to.
DrawOp textAt(const QString &text, int x, int y, bool bold = false) {
  DrawOp op;
  op.kind = OpKind::Text;
  op.text = text;
  op.pos = QPoint(x, y);
  op.bold = bold;
  return op;
}

// Text in the box (left, top)-(right, bottom), right and bottom exclusive.
DrawOp textIn(const QString &text, int left, int top, int right, int bottom, Qt::Alignment h, bool ellipsis,
              bool bold = false) {
  DrawOp op;
  op.kind = OpKind::Text;
  op.text = text;
  // A QRect made of two corner points counts both in, hence the minus 1: left 151 and right 680
  // cover x 151 to 679.
  op.rect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  op.pos = op.rect.topLeft();
  op.align = h | Qt::AlignTop;
  op.ellipsis = ellipsis;
  op.bold = bold;
  return op;
}

// A line of a text column from `left` to `right` (exclusive), cut there with an ellipsis, so that a
// long text never runs into its neighbour.
DrawOp columnText(const QString &text, int left, int right, int y) {
  return textIn(text, left, y, right, y + LineHeight, Qt::AlignLeft, true);
}

// Any one of these settings marks the effects edit as applied in taskRow. Rotation, flips and
// cropping are not among them; they belong to the crop mark.
bool hasEffect(const TDVDItem &t) {
  return t.light || t.MSC || t.Contrast || t.Saturation || t.BLUR || t.RH || t.FD || t.NOISE || t.OLD ||
         t.RED || t.GREEN || t.BLUE || t.pen;
}

// A track list entry: the chosen name, "お待ちください" while the list is not made yet, nothing
// for an index beyond the list.
void trackName(std::vector<DrawOp> &ops, const QStringList &list, int index, int left, int right) {
  QString name;
  if (list.isEmpty())
    name = QString::fromUtf16(u"お待ちください");
  else if (index >= 0 && index < list.size())
    name = list[index];
  else
    return;
  ops.push_back(textIn(name, left, 83, right, 100, Qt::AlignLeft, true));
}

// Unknown sizes are not caught here: -1 and -1 give "-1x-1", the very text that taskRow compares
// with, so the two must change together.
QString frameSize(int w, int h) { return QString::number(w) + QLatin1Char('x') + QString::number(h); }

void downloadRow(std::vector<DrawOp> &ops, const TDVDItem &t, const ListState &state) {
  ops.push_back(
      textIn(QString::fromUtf16(u"ダウンロードファイル名:") + t.outname + QLatin1Char('.') + t.S_EXT, 151, 10,
             680, 25, Qt::AlignLeft, true));
  ops.push_back(textAt(QString::fromUtf16(u"フォーマット : ") + t.S_EXT.toUpper(), 151, 38));
  // The format, this text and the time share the line at y 38: the first starts at the left, this
  // one is centred and the time is set to the right.
  ops.push_back(textIn(t.download_string, 151, 38, 680, 60, Qt::AlignHCenter, false));
  ops.push_back(textIn(t.TimeString, 151, 38, 680, 60, Qt::AlignRight, false));
  ops.push_back(thumbnail(t.ico, 4, 1));
  // A download that is being joined takes its bar from the list state's shared side job progress
  // instead of its own. At 25 the bar is 137 wide and covers x 152 to 288.
  const int bar = downloadBarWidth(t.Merge_down ? state.sideJobProgress : t.download_progress);
  if (bar > 0) {
    DrawOp op;
    op.kind = OpKind::Stretch;
    op.picture = QStringLiteral("Progress_image");
    op.rect = QRect(QPoint(152, 60), QPoint(152 + bar - 1, 67));
    op.pos = op.rect.topLeft();
    ops.push_back(op);
  }
  ops.push_back(textAt(t.Down_tip, 151, 78));
}

void taskRow(std::vector<DrawOp> &ops, const TDVDItem &t, int index, const ListState &state,
             MarkFrames &frames) {
  // Title, in bold for a merge group (the rename caption too, as it is drawn while bold is set).
  const bool bold = t.DVDMAIN;
  ops.push_back(picture("rename_pic", 420, 80));
  ops.push_back(textAt(QString::fromUtf16(u"リネーム"), 438, 82, bold));
  ops.push_back(textIn(t.outname + t.EXT, 170, 6, 680, 25, Qt::AlignLeft, true, bold));

  // Source column.
  const int sourceEnd = SourceColumn2 - ColumnGap, outputEnd = OutputColumn2 - ColumnGap;
  ops.push_back(textAt(QString::fromUtf16(u"ソースファイル:"), SourceColumn, 28));
  ops.push_back(columnText(QString::fromUtf16(u"フォーマット: ") + t.S_EXT, SourceColumn, sourceEnd, 42));
  ops.push_back(columnText(QString::fromUtf16(u"デュレーション: ") + withoutMilliseconds(t.length),
                           SourceColumn2, OutputColumn - ColumnGap, 42));
  ops.push_back(columnText(QStringLiteral("Size: ") + t.Size_s, SourceColumn, sourceEnd, 57));
  const QString source = (t.Title.Video.Width == -1 && t.Title.Video.Height == -1)
                             ? QStringLiteral("Various")
                             : frameSize(t.Title.Video.Width, t.Title.Video.Height);
  ops.push_back(
      columnText(QString::fromUtf16(u"解像度: ") + source, SourceColumn2, OutputColumn - ColumnGap, 57));

  // Output column.
  ops.push_back(textAt(QString::fromUtf16(u"出力ファイル:"), OutputColumn, 28));
  ops.push_back(columnText(GetCompressRatioText(t.Size_s, t.Size_t), OutputColumn2, TextRight, 28));
  // EXT carries its own dot, as the title above joins outname and EXT directly. ".mp4" becomes
  // "MP4": mid(1) drops the first character, so a text without a dot is shown as unknown.
  const QString format =
      t.EXT.contains(QLatin1Char('.')) ? t.EXT.toUpper().mid(1) : QString::fromUtf16(u"未知");
  ops.push_back(columnText(QString::fromUtf16(u"フォーマット: ") + format, OutputColumn, outputEnd, 42));
  // The output's duration is the span between StartTime and EndTime, so it follows a trim, while
  // the source column shows the length text.
  ops.push_back(columnText(QString::fromUtf16(u"デュレーション: ") +
                               withoutMilliseconds(FormatPlayTime(t.EndTime - t.StartTime)),
                           OutputColumn2, TextRight, 42));
  ops.push_back(columnText(QStringLiteral("Size: ") + t.Size_t, OutputColumn, outputEnd, 57));
  // A Width of -1 means the output has no size of its own and the S_WIDTH x S_HEIGHT pair is
  // shown; if that is -1 twice too, the text becomes "unknown".
  QString output = t.Width == -1 ? frameSize(t.S_WIDTH, t.S_HEIGHT) : frameSize(t.Width, t.Height);
  if (output == QLatin1String("-1x-1")) output = QString::fromUtf16(u"未知");
  ops.push_back(columnText(QString::fromUtf16(u"解像度: ") + output, OutputColumn2, TextRight, 57));

  // Edit marks.
  if (t.Merge || t.done || state.converting) {
    // One picture replaces all three marks here, and `frames` is left as it was.
    ops.push_back(picture("Image_edit_no", 616, 84));
  } else {
    const bool hovered = index == state.editHoverRow;
    const bool effect = hasEffect(t);
    const bool crop = t.vflip || t.hflip || t.cw90 || t.Crop;
    if (effect) {
      ops.push_back(picture("Image_effect", 678, 79, 3));
      // The hovered row's marks are pushed again below with the live frame. Raising 0 to 3 first
      // keeps the plain mark from covering the applied one, while frames 1 and 2 stay visible as
      // hover and press.
      if (hovered && frames.effect == 0) frames.effect = 3;
    }
    if (t.Clip) {
      ops.push_back(picture("Image_clip", 611, 79, 3));
      if (hovered && frames.clip == 0) frames.clip = 3;
    }
    if (crop) {
      ops.push_back(picture("Image_crop", 644, 79, 3));
      if (hovered && frames.crop == 0) frames.crop = 3;
    }
    if (editorsTakeTask(t, state.editToolsLocked)) {
      if (hovered) {
        ops.push_back(picture("Image_clip", 611, 79, frames.clip));
        ops.push_back(picture("Image_crop", 644, 79, frames.crop));
        ops.push_back(picture("Image_effect", 678, 79, frames.effect));
      } else {
        // The plain marks of a row without the pointer (what the row background would carry).
        if (!t.Clip) ops.push_back(picture("Image_clip", 611, 79, 0));
        if (!crop) ops.push_back(picture("Image_crop", 644, 79, 0));
        if (!effect) ops.push_back(picture("Image_effect", 678, 79, 0));
      }
    } else {
      // Stands in for the live or plain marks when the editors cannot take the task; marks of
      // edits already applied were pushed before it.
      ops.push_back(picture("Image_ffmpeg", 647, 81));
    }
  }

  ops.push_back(t.done ? picture("Image_done", 3, 2) : thumbnail(t.ico, 3, 2));
  ops.push_back(picture("Image_audio", 143, 80));
  ops.push_back(picture("Image_sub", 286, 80));
  const QString percent = percentText(t.Progress, t._converter);
  if (!percent.isEmpty()) ops.push_back(textAt(percent, 409, 43));
  ops.push_back(textAt(t.TimeString, 490, 83));
  trackName(ops, t.Audio_list, t.Audio_index, 162, 258);
  trackName(ops, t.Subtitle_list, t.Subtitle_index, 303, 388);
}

} // namespace

RowComposition composeRow(const TDVDItem &t, int index, int top, const ListState &state, MarkFrames &frames) {
  RowComposition c;
  c.index = index;
  c.top = top;
  auto &ops = c.row;
  const bool selected = index == state.selectedIndex;
  // The background goes first, since all else in the row is drawn over it. A download uses list_3
  // or list_4, a task list_1 or list_2, the higher number when selected.
  ops.push_back(
      picture(t.isDown ? (selected ? "list_4" : "list_3") : (selected ? "list_2" : "list_1"), 0, 0));
  if (!t.isDown) ops.push_back(picture(t.check ? "check_true" : "check_false", 145, 4));
  if (t.isDown)
    downloadRow(ops, t, state);
  else
    taskRow(ops, t, index, state, frames);

  // The overlay is pushed last, so it tints the texts already in the row. A progress of 1 gives
  // 5.63, rounded to 6 pixels; 0 or a value above 100 gives no overlay.
  if (t.Progress > 0 && t.Progress <= 100) {
    c.overlayWidth = overlayWidth(t.Progress);
    if (c.overlayWidth > 0) {
      DrawOp op;
      op.kind = OpKind::Blend;
      op.picture = QStringLiteral("task_progress");
      op.pos = QPoint(144, 24);
      op.rect = QRect(op.pos, QSize(c.overlayWidth, OverlayHeight));
      op.alpha = OverlayAlpha;
      ops.push_back(op);
    }
  }

  // Neither mark is drawn while converting. The conditions match TaskListMouse::mayUse for
  // Thumbnail and Remove, so a change here needs the same change there.
  if (!state.converting) {
    const bool hovered = index == state.rowHoverRow;
    if (!t.isDown && !t.Merge && !t.done) {
      DrawOp op;
      op.kind = OpKind::MaskBlend;
      op.picture = QStringLiteral("play_image");
      op.mask = QStringLiteral("play_mask_image");
      op.pos = QPoint(14, top + 2);
      // The fading alpha applies to the mark under the pointer alone; the other rows' marks stay
      // at RestAlpha.
      op.alpha = hovered && state.rowHoverTarget == 0 ? state.rowHoverAlpha : RestAlpha;
      c.marks.push_back(op);
    }
    DrawOp op;
    op.kind = OpKind::Blend;
    op.picture = QStringLiteral("Image_close");
    op.pos = QPoint(706, top + 3);
    op.alpha = hovered && state.rowHoverTarget == 1 ? state.rowHoverAlpha : RestAlpha;
    c.marks.push_back(op);
  }
  return c;
}

ListComposition composeList(const std::vector<PDVDItem> &tasks, int position, const ListState &state) {
  ListComposition list;
  const int n = int(tasks.size());
  list.extents = scrollExtents(n);
  list.frames = state.frames;
  if (n == 0) return list;
  list.empty = false;
  list.rows = visibleRows(position, n);
  for (int k = 0; k < list.rows.count; ++k) {
    const int i = list.rows.first + k;
    // A null task leaves a gap, so rowList can be shorter than rows.count. Find a row by its
    // RowComposition::index, not by its place in the list.
    if (!tasks[size_t(i)]) continue;
    list.rowList.push_back(
        composeRow(*tasks[size_t(i)], i, list.rows.top + k * RowHeight, state, list.frames));
  }
  return list;
}

} // namespace TaskListDrawing

namespace {
// A size text's number in megabytes: "GB" counts 1024 times.
double sizeInMegabytes(const QString &text) {
  const QString unit = text.right(2);
  // The max matters for texts under two characters: QString::left returns the whole string for a
  // negative length. "1.5 GB" counts as 1536.
  const double v = ReadNumber(text.left(std::max<qsizetype>(0, text.size() - 2)), 0);
  return unit == QLatin1String("GB") ? v * 1024 : v;
}
} // namespace

// The limit is on the area, 2,073,600 pixels, not on each side, so an upright 1080 x 1920 picture
// passes. The product is taken in 64 bits so that large sizes cannot overflow int.
bool editorsTakeTask(const TDVDItem &task, bool editToolsLocked) {
  return !editToolsLocked && task.S_WIDTH > 0 &&
         int64_t(task.S_WIDTH) * int64_t(task.S_HEIGHT) <= 1920 * 1080 &&
         !task.s_VideoEncoder.contains(QLatin1String("jpeg"), Qt::CaseInsensitive);
}

QString GetCompressRatioText(const QString &source, const QString &output) {
  const double b = sizeInMegabytes(output);
  double a = sizeInMegabytes(source);
  // An unknown source takes the output's size, which gives 0 % and avoids a division by zero. "100
  // MB" to "25 MB" gives 75 %; an output larger than its source is held at 0 %.
  if (a == 0) a = b;
  // Both sizes unknown: nothing to compare, no compression shown.
  const int percent = a == 0 ? 0 : TaskListDrawing::roundHalfEven(std::max(0.0, (a - b) / a * 100.0));
  return QString::fromUtf16(u"圧縮比: ") + QString::number(percent) + QStringLiteral(" %");
}
