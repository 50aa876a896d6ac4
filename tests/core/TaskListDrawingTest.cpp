// The task list's drawing as data: scroll extents, visible rows, row compositions (texts,
// pictures, marks, overlays), the ratio text and the highlight fade.
#include "core/TaskListDrawing.h"
#include "ConvertFixtures.h"
#include "ListTaskFixtures.h"
#include "ProbeFixtures.h"

#include <gtest/gtest.h>

using namespace TaskListDrawing;
using listfixtures::drawnTask;

namespace {

// Starts from the same fixture as the task rows and sets isDown, which makes composeRow lay out a
// download row. The other fields are texts that DownloadRows looks up again; S_EXT has no leading
// dot, unlike the EXT values used elsewhere.
PDVDItem makeDownload() {
  PDVDItem t = drawnTask(QStringLiteral("clip"));
  t->isDown = true;
  t->S_EXT = QStringLiteral("webm");
  t->download_string = QStringLiteral("1.2MiB/s");
  t->TimeString = QStringLiteral("00:12");
  t->Down_tip = QStringLiteral("tip");
  return t;
}

// composeRow takes the mark frames by reference and may change them, so a copy of the state's
// frames goes in and is dropped afterwards. A test that needs the changed frames has to call
// composeRow or composeList itself.
RowComposition compose(const TDVDItem &t, const ListState &s = {}, int index = 0, int top = FirstRowTop) {
  MarkFrames frames = s.frames;
  return composeRow(t, index, top, s, frames);
}

// Collects pointers into ops in drawing order, so the composition must outlive the result. Texts
// and thumbnails are left out because they are not drawn from a named picture; an empty result
// means the picture is not drawn.
std::vector<const DrawOp *> picturesNamed(const std::vector<DrawOp> &ops, const char *name) {
  std::vector<const DrawOp *> out;
  for (const DrawOp &op : ops)
    if (op.kind != OpKind::Text && op.kind != OpKind::Thumbnail && op.picture == QLatin1String(name))
      out.push_back(&op);
  return out;
}

// Returns the first text in drawing order that begins with the prefix, or nullptr, so a prefix
// shared by two texts finds the earlier one. The pointer refers into ops and must not be kept
// longer than the composition.
const DrawOp *textStarting(const std::vector<DrawOp> &ops, const QString &prefix) {
  for (const DrawOp &op : ops)
    if (op.kind == OpKind::Text && op.text.startsWith(prefix)) return &op;
  return nullptr;
}

// Matches the exact position and nothing near it, and the first hit wins. A null result is used in
// the tests as proof that nothing is written at that point.
const DrawOp *textAtPoint(const std::vector<DrawOp> &ops, QPoint at) {
  for (const DrawOp &op : ops)
    if (op.kind == OpKind::Text && op.pos == at) return &op;
  return nullptr;
}

// Turns a zero-terminated UTF-16 literal into a QString, which keeps the Japanese texts
// independent of the encoding used for narrow literals. Parameters of the same name hide this
// function inside their own scope.
QString s(const char16_t *text) { return QString::fromUtf16(text); }

} // namespace

// The content height is 10 plus 104 per task, but never less than the 470 that is shown. Four
// tasks need 10 + 4 * 104 = 426 and fit; five need 530, so scrolling begins there.
TEST(TaskListDrawing, ScrollExtentsFollowTheTaskCount) {
  struct Case {
    int tasks;
    bool scrolls;
    int maxHeight;
  } cases[] = {{0, false, 470}, {1, false, 470}, {4, false, 470},
               {5, true, 530},  {9, true, 946},  {1000, true, 104010}};
  for (const Case &c : cases) {
    const ScrollExtents e = scrollExtents(c.tasks);
    EXPECT_EQ(e.scrolls, c.scrolls) << c.tasks;
    EXPECT_EQ(e.maxHeight, c.maxHeight) << c.tasks;
    // The shown height is checked just for the lists that fit, where it has to equal the content
    // height.
    if (!c.scrolls) {
      EXPECT_EQ(e.showHeight, 470) << c.tasks;
    }
  }
}

// The first row is the position divided by 104, and its top is 10 minus the remainder. Position
// 150 gives row 1 with remainder 46, hence top -36. At 103 row 0 is still first, at -93; one step
// further row 1 takes over at 10.
TEST(TaskListDrawing, VisibleRowsFromTheScrollPosition) {
  struct Case {
    // The count is capped at seven and at the rows left from the first one: position 150 with
    // three tasks leaves rows 1 and 2, and 8 * 104 with nine tasks leaves just row 8. A negative
    // position is treated as 0.
    int position, tasks, first, top, count;
  } cases[] = {
      {0, 9, 0, 10, 7},    {150, 9, 1, -36, 7},    {150, 3, 1, -36, 2}, {103, 20, 0, -93, 7},
      {104, 20, 1, 10, 7}, {8 * 104, 9, 8, 10, 1}, {0, 3, 0, 10, 3},    {-5, 9, 0, 10, 7},
  };
  for (const Case &c : cases) {
    const RowRange r = visibleRows(c.position, c.tasks);
    EXPECT_EQ(r.first, c.first) << c.position << "/" << c.tasks;
    EXPECT_EQ(r.top, c.top) << c.position << "/" << c.tasks;
    EXPECT_EQ(r.count, c.count) << c.position << "/" << c.tasks;
  }
}

// Ties the two calculations above to the composed list: the extents cover all nine tasks while
// rows are composed for the visible range alone.
TEST(TaskListDrawing, ListComposesOnlyTheVisibleRowsAtTheirTops) {
  std::vector<PDVDItem> tasks;
  for (int i = 0; i < 9; ++i)
    tasks.push_back(drawnTask(QStringLiteral("task %1").arg(i)));
  const ListComposition list = composeList(tasks, 150, {});
  EXPECT_FALSE(list.empty);
  EXPECT_EQ(list.extents.maxHeight, 946);
  // The size has to be settled before the loop below indexes the list, so a shorter list ends the
  // test here.
  ASSERT_EQ(list.rowList.size(), 7u);
  for (int k = 0; k < 7; ++k) {
    // The position in rowList is not the task's index: scrolled by 150, entry 0 is task 1. The
    // title is compared as well, so a row that has the right index but was composed from another
    // task is noticed.
    EXPECT_EQ(list.rowList[size_t(k)].index, k + 1);
    EXPECT_EQ(list.rowList[size_t(k)].top, -36 + 104 * k);
    const DrawOp *title = textStarting(list.rowList[size_t(k)].row, QStringLiteral("task "));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, QStringLiteral("task %1.mp4").arg(k + 1));
  }
  // A list without tasks is reported by its own flag as well as by having no rows.
  EXPECT_TRUE(composeList({}, 0, {}).empty);
  EXPECT_TRUE(composeList({}, 0, {}).rowList.empty());
}

// Fixes the whole layout of an unselected, ticked task row: where texts start, where they are cut,
// and which pictures appear exactly once. The title box, the track boxes and the columns are
// checked in separate tables because they are found in different ways.
TEST(TaskListDrawing, TaskRowTextsAndPictures) {
  PDVDItem t = drawnTask();
  t->TimeString = QStringLiteral("00:00:12");
  const RowComposition c = compose(*t);
  // Texts at a point (`end` 0), and the column texts: each boxed from its point up to `end` and cut
  // there with an ellipsis.
  const int sourceEnd = SourceColumn2 - ColumnGap, outputEnd = OutputColumn2 - ColumnGap;
  // The right source column borders on the output half of the row, so its end is measured from
  // OutputColumn and not from another source column.
  const int source2End = OutputColumn - ColumnGap;
  struct Expect {
    QPoint at;
    QString text;
    int end;
  } texts[] = {
      {{438, 82}, s(u"リネーム"), 0},
      {{155, 28}, s(u"ソースファイル:"), 0},
      {{155, 42}, s(u"フォーマット: MKV"), sourceEnd},
      {{SourceColumn2, 42}, s(u"デュレーション: 00:01:05"), source2End},
      {{155, 57}, QStringLiteral("Size: 100 MB"), sourceEnd},
      {{SourceColumn2, 57}, s(u"解像度: 640x360"), source2End},
      {{470, 28}, s(u"出力ファイル:"), 0},
      {{OutputColumn2, 28}, s(u"圧縮比: 75 %"), TextRight},
      {{470, 42}, s(u"フォーマット: MP4"), outputEnd},
      {{OutputColumn2, 42}, s(u"デュレーション: 00:01:05"), TextRight},
      {{470, 57}, QStringLiteral("Size: 25 MB"), outputEnd},
      {{OutputColumn2, 57}, s(u"解像度: 640x360"), TextRight},
      {{490, 83}, QStringLiteral("00:00:12"), 0},
  };
  // These texts are looked up by position and not by content, so a text drawn at the wrong place
  // shows up as missing.
  for (const Expect &e : texts) {
    const DrawOp *op = textAtPoint(c.row, e.at);
    ASSERT_TRUE(op) << e.text.toStdString();
    EXPECT_EQ(op->text, e.text);
    EXPECT_FALSE(op->bold) << e.text.toStdString();
    // An end of 0 marks a text that is drawn from its point without a box; its rect stays invalid,
    // so there is nothing to cut it at.
    if (e.end == 0) {
      EXPECT_FALSE(op->rect.isValid()) << e.text.toStdString();
      continue;
    }
    // QRect built from two points includes the second one, so the exclusive end and the line
    // height are both reduced by one. A box from x 155 to end 300 would have 299 as its last
    // column.
    EXPECT_EQ(op->rect, QRect(QPoint(e.at.x(), e.at.y()), QPoint(e.end - 1, e.at.y() + LineHeight - 1)))
        << e.text.toStdString();
    EXPECT_TRUE(op->ellipsis) << e.text.toStdString();
    EXPECT_TRUE(op->align & Qt::AlignLeft) << e.text.toStdString();
  }
  // Boxed texts: title, audio and subtitle track, cut with an ellipsis.
  struct Box {
    QString text;
    QRect rect;
  } boxes[] = {
      {QStringLiteral("Holiday.mp4"), QRect(QPoint(170, 6), QPoint(679, 24))},
      {QStringLiteral("English,1"), QRect(QPoint(162, 83), QPoint(257, 99))},
      {s(u"なし"), QRect(QPoint(303, 83), QPoint(387, 99))},
  };
  // Boxed texts are found by their beginning, since the box itself is what is being checked.
  for (const Box &b : boxes) {
    const DrawOp *op = textStarting(c.row, b.text);
    ASSERT_TRUE(op) << b.text.toStdString();
    EXPECT_EQ(op->rect, b.rect) << b.text.toStdString();
    EXPECT_TRUE(op->ellipsis);
    EXPECT_TRUE(op->align & Qt::AlignLeft);
  }
  struct Pic {
    const char *name;
    QPoint at;
  } pics[] = {{"list_1", {0, 0}},
              {"check_true", {145, 4}},
              {"rename_pic", {420, 80}},
              {"Image_audio", {143, 80}},
              {"Image_sub", {286, 80}}};
  for (const Pic &p : pics) {
    const auto found = picturesNamed(c.row, p.name);
    // Exactly one op per picture: a second one at the same place would look the same on screen,
    // but would be wasted drawing or would double a blend.
    ASSERT_EQ(found.size(), 1u) << p.name;
    EXPECT_EQ(found[0]->pos, p.at) << p.name;
  }
  EXPECT_EQ(c.row.front().picture, QStringLiteral("list_1")); // the background comes first
  // The thumbnail carries an image instead of a picture name, so it has to be found by its kind.
  const auto thumb =
      std::find_if(c.row.begin(), c.row.end(), [](const DrawOp &op) { return op.kind == OpKind::Thumbnail; });
  ASSERT_NE(thumb, c.row.end());
  EXPECT_EQ(thumb->pos, QPoint(3, 2));
  // One pixel is compared with the same pixel of the task's ico, which shows that the op holds the
  // task's own image and not a scaled or shifted one.
  EXPECT_EQ(thumb->image.pixel(5, 5), t->ico.pixel(5, 5));
  EXPECT_FALSE(textAtPoint(c.row, QPoint(409, 43))); // no progress, no percent
  EXPECT_EQ(c.overlayWidth, 0);
}

// Selection moves the background one picture on and a download moves it two on, which gives list_1
// to list_4. The tick box follows the task's check, but a download row has none, even when check
// is set.
TEST(TaskListDrawing, SelectionAndTickChooseTheRowPictures) {
  struct Case {
    bool download, selected, ticked;
    const char *background;
    const char *tick; // nullptr: none drawn
  } cases[] = {
      {false, false, true, "list_1", "check_true"},
      {false, true, false, "list_2", "check_false"},
      {true, false, true, "list_3", nullptr},
      {true, true, true, "list_4", nullptr},
  };
  for (const Case &c : cases) {
    PDVDItem t = c.download ? makeDownload() : drawnTask();
    t->check = c.ticked;
    ListState st;
    // The row is composed as index 4, so a selected index of 4 hits it and 2 points at another
    // row.
    st.selectedIndex = c.selected ? 4 : 2;
    const RowComposition r = compose(*t, st, 4);
    EXPECT_EQ(r.row.front().picture, QLatin1String(c.background));
    // The two tick pictures are counted together, so a row that draws both is caught, as is a
    // download row that draws either.
    EXPECT_EQ(picturesNamed(r.row, "check_true").size() + picturesNamed(r.row, "check_false").size(),
              c.tick ? 1u : 0u);
    if (c.tick) {
      ASSERT_EQ(picturesNamed(r.row, c.tick).size(), 1u);
      EXPECT_EQ(picturesNamed(r.row, c.tick)[0]->pos, QPoint(145, 4));
    }
  }
}

// An output size of -1 by -1 means none was chosen and the source's size is shown. One known side
// is enough to count as chosen: 320 by -1 is written out as 320x-1.
TEST(TaskListDrawing, OutputColumnFallbacks) {
  struct Case {
    int titleW, titleH, sw, sh, w, h;
    QString ext;
    // The expected source text follows the Title.Video size and not S_WIDTH and S_HEIGHT: in the
    // fourth case these differ, and -1x360 is shown. The format is the extension in capitals
    // without its dot; an empty extension or one that lacks the dot reads as unknown.
    QString source, output, format;
  } cases[] = {
      // No chosen output size: the source's.
      {640, 360, 640, 360, -1, -1, ".mp4", "640x360", "640x360", "MP4"},
      {640, 360, 640, 360, 1280, 720, ".mkv", "640x360", "1280x720", "MKV"},
      // A merge group: "Various" source, unknown output size.
      {-1, -1, -1, -1, -1, -1, ".mp4", "Various", s(u"未知"), "MP4"},
      {-1, 360, 640, 360, 320, -1, "", "-1x360", "320x-1", s(u"未知")},
      {640, 360, 640, 360, -1, -1, "mp3", "640x360", "640x360", s(u"未知")},
  };
  for (const Case &c : cases) {
    PDVDItem t = drawnTask();
    t->Title.Video.Width = c.titleW;
    t->Title.Video.Height = c.titleH;
    t->S_WIDTH = c.sw;
    t->S_HEIGHT = c.sh;
    t->Width = c.w;
    t->Height = c.h;
    t->EXT = c.ext;
    const RowComposition r = compose(*t);
    // The remaining lookups in this case use the result directly, so a row composed without its
    // source size ends the test here.
    ASSERT_TRUE(textAtPoint(r.row, {SourceColumn2, 57}));
    EXPECT_EQ(textAtPoint(r.row, {SourceColumn2, 57})->text, s(u"解像度: ") + c.source);
    EXPECT_EQ(textAtPoint(r.row, {OutputColumn2, 57})->text, s(u"解像度: ") + c.output);
    EXPECT_EQ(textAtPoint(r.row, {470, 42})->text, s(u"フォーマット: ") + c.format);
  }
}

// The row of an MP3 added with a 700x700 cover shows no frame size of the cover: a source without
// video ("Various") converted to an unknown size, and the estimate of the MP3 without the cover.
TEST(TaskListDrawing, CoverPictureGivesTheRowNoFrameSize) {
  const TFormat mp4 = convtest::profileByExtension(".mp4");
  // An empty Format would mean the lookup gave no usable profile, and the comparison of the two
  // tasks would then prove nothing.
  ASSERT_FALSE(mp4.Format.isEmpty());
  QStringList estimates;
  for (const QString &file : {probefixtures::audioMp3(), probefixtures::coverArtMp3()}) {
    SCOPED_TRACE(file.toStdString());
    const PDVDItem t = convtest::taskFor(file, mp4);
    ASSERT_TRUE(t);
    // The estimates are gathered in the order of the loop, the plain MP3 first and the one with
    // the cover second.
    estimates << t->Size_t;
    const RowComposition r = compose(*t);
    ASSERT_TRUE(textAtPoint(r.row, {SourceColumn2, 57}));
    EXPECT_EQ(textAtPoint(r.row, {SourceColumn2, 57})->text, s(u"解像度: Various"));
    ASSERT_TRUE(textAtPoint(r.row, {OutputColumn2, 57}));
    EXPECT_EQ(textAtPoint(r.row, {OutputColumn2, 57})->text, s(u"解像度: 未知"));
    // The whole row is searched, not just the two size texts, so the cover's size cannot turn up
    // anywhere else. It also means that the fixtures must not yield a duration or file size
    // containing 700.
    for (const DrawOp &op : r.row)
      EXPECT_FALSE(op.kind == OpKind::Text && op.text.contains(QLatin1String("700")))
          << op.text.toStdString();
  }
  // The same sound gets the same size estimate with or without its cover.
  ASSERT_EQ(estimates.size(), 2);
  EXPECT_EQ(estimates[0], estimates[1]);
}

// The fraction is cut at the dot and not rounded, and the length is not fixed: 123:04:05.600 keeps
// its three-digit hours. A text without a fraction, or an empty one, comes back unchanged.
TEST(TaskListDrawing, DurationsWithoutMilliseconds) {
  struct Case {
    QString in, out;
  } cases[] = {{"00:00:10.500", "00:00:10"},   {"00:00:10", "00:00:10"},   {"01:02:03.004", "01:02:03"},
               {"123:04:05.600", "123:04:05"}, {"123:04:05", "123:04:05"}, {"", ""}};
  for (const Case &c : cases)
    EXPECT_EQ(withoutMilliseconds(c.in), c.out) << c.in.toStdString();

  // A task trimmed to 10.5 s of a longer source.
  PDVDItem t = drawnTask();
  t->Clip = true;
  // The times are in microseconds: 30500000 - 20000000 = 10500000, or 10.5 s, shown as 00:00:10.
  // The trim affects the output column; the source column keeps the full 00:01:05.
  t->StartTime = 20000000;
  t->EndTime = 30500000;
  const RowComposition r = compose(*t);
  EXPECT_EQ(textAtPoint(r.row, {OutputColumn2, 42})->text, s(u"デュレーション: 00:00:10"));
  EXPECT_EQ(textAtPoint(r.row, {SourceColumn2, 42})->text, s(u"デュレーション: 00:01:05"));
}

// The ratio is the share saved, 100 * (1 - output / source), worked out after both sizes are
// brought to one unit: 1 GB is 1024 MB, so 512 MB saves 50 %. An output larger than the source
// gives 0, and so does a source of zero or without a number, where a division would have no
// result.
TEST(TaskListDrawing, CompressRatioText) {
  struct Case {
    QString source, output;
    int percent;
  } cases[] = {
      {"100 MB", "25 MB", 75},
      {"100 MB", "150 MB", 0},
      {"0 MB", "0 MB", 0},
      {"", "", 0},
      {"1 GB", "512 MB", 50},
      {"0 MB", "30 MB", 0},
      {"3 MB", "1 MB", 67},
      {"2 GB", "1 GB", 50},
      // Halves go to the even neighbour.
      {"8 MB", "1 MB", 88},
      {"16 MB", "14 MB", 12},
      {"1.5 GB", "768 MB", 50},
  };
  // 3 MB to 1 MB saves 66.67 and becomes 67. 8 MB to 1 MB saves 87.5 and 16 MB to 14 MB saves
  // 12.5; half-to-even rounding gives 88 and 12, where rounding halves up would give 13 for the
  // second.
  for (const Case &c : cases)
    EXPECT_EQ(GetCompressRatioText(c.source, c.output), s(u"圧縮比: ") + QString::number(c.percent) + " %")
        << c.source.toStdString() << " / " << c.output.toStdString();
}

// The text and the overlay use the progress differently. Tenths appear in the text unless they are
// empty or 0, and are dropped at 100. The overlay width is 563 * progress / 100 rounded, from the
// whole percent alone: 42 gives 236.46 and so 236, with or without the 7 tenths.
TEST(TaskListDrawing, PercentTextAndProgressOverlay) {
  struct Case {
    int progress;
    QString tenths;
    QString text; // empty: not drawn
    int overlay;
  } cases[] = {
      {0, "0", "", 0},         {0, "", "", 0},          {0, "5", "0.5%", 0},   {1, "0", "1%", 6},
      {42, "", "42%", 236},    {42, "7", "42.7%", 236}, {50, "0", "50%", 282}, {37, "2", "37.2%", 208},
      {100, "3", "100%", 563}, {101, "0", "101%", 0},
  };
  for (const Case &c : cases) {
    PDVDItem t = drawnTask();
    t->Progress = c.progress;
    t->_converter = c.tenths;
    EXPECT_EQ(percentText(c.progress, c.tenths), c.text) << c.progress;
    const RowComposition r = compose(*t);
    const DrawOp *op = textAtPoint(r.row, {409, 43});
    // A missing op is read as an empty text, so one comparison covers both the drawn and the
    // undrawn cases.
    EXPECT_EQ(op ? op->text : QString(), c.text) << c.progress;
    EXPECT_EQ(r.overlayWidth, c.overlay) << c.progress;
    const auto overlay = picturesNamed(r.row, "task_progress");
    if (c.overlay == 0) {
      EXPECT_TRUE(overlay.empty()) << c.progress;
      continue;
    }
    ASSERT_EQ(overlay.size(), 1u);
    // Addresses are compared because picturesNamed returns pointers into this very row. The
    // overlay has to come last, since anything drawn after it would not be tinted.
    EXPECT_EQ(overlay[0], &r.row.back()) << "the overlay is blended last";
    EXPECT_EQ(overlay[0]->kind, OpKind::Blend);
    EXPECT_EQ(overlay[0]->rect, QRect(144, 24, c.overlay, 52));
    EXPECT_EQ(overlay[0]->alpha, 185);
  }
}

// An empty list shows the waiting text, although index 0 is out of range there too, so emptiness
// has to be decided before the index. In a filled list an index of 3 or -1 draws nothing.
TEST(TaskListDrawing, TrackNames) {
  struct Case {
    QStringList list;
    int index;
    QString shown; // empty: nothing drawn
  } cases[] = {
      {{"English,1", "Japanese,2"}, 1, "Japanese,2"},
      {{"English,1"}, 0, "English,1"},
      {{}, 0, s(u"お待ちください")},
      {{"English,1"}, 3, ""},
      {{"English,1"}, -1, ""},
  };
  for (const Case &c : cases) {
    PDVDItem t = drawnTask();
    t->Audio_list = c.list;
    t->Audio_index = c.index;
    t->Subtitle_list = c.list;
    t->Subtitle_index = c.index;
    const RowComposition r = compose(*t);
    // Both tracks get the same list here, so their texts are equal and just the box tells audio
    // from subtitle.
    for (QRect box : {QRect(QPoint(162, 83), QPoint(257, 99)), QRect(QPoint(303, 83), QPoint(387, 99))}) {
      const auto it = std::find_if(r.row.begin(), r.row.end(), [&](const DrawOp &op) {
        return op.kind == OpKind::Text && op.rect == box;
      });
      // A null QString compares equal to an empty one, so a text that was not found matches the
      // cases that expect nothing.
      EXPECT_EQ(it == r.row.end() ? QString() : it->text, c.shown) << c.index;
    }
  }
}

// The states are ranked. A merge group, a finished task or a running conversion shows the single
// Image_edit_no, whatever edits are set. Otherwise applied edits show frame 3, and the unapplied
// ones show frame 0 or, when editing is not possible, one shared Image_ffmpeg.
TEST(TaskListDrawing, EditMarksByTaskState) {
  // Which edit pictures a row that is not under the pointer shows: name and frame in order.
  using Marks = std::vector<std::pair<QString, int>>;
  // Picks the edit pictures out of the row by name; the background, the tick and the track
  // pictures would otherwise be in the way. Pictures without frames carry -1.
  auto marksOf = [](const RowComposition &r) {
    Marks m;
    for (const DrawOp &op : r.row)
      if (op.picture.startsWith("Image_clip") || op.picture.startsWith("Image_crop") ||
          op.picture.startsWith("Image_effect") || op.picture == "Image_edit_no" ||
          op.picture == "Image_ffmpeg")
        m.emplace_back(op.picture, op.frame);
    return m;
  };
  // The setup gets both the task and the list state, because some conditions belong to one row and
  // others, such as converting, to the whole list.
  struct Case {
    const char *what;
    std::function<void(TDVDItem &, ListState &)> set;
    Marks marks;
  } cases[] = {
      {"plain", [](TDVDItem &, ListState &) {}, {{"Image_clip", 0}, {"Image_crop", 0}, {"Image_effect", 0}}},
      {"trimmed",
       [](TDVDItem &t, ListState &) { t.Clip = true; },
       {{"Image_clip", 3}, {"Image_crop", 0}, {"Image_effect", 0}}},
      {"flipped and pencil",
       [](TDVDItem &t, ListState &) { t.hflip = true, t.pen = true; },
       {{"Image_effect", 3}, {"Image_crop", 3}, {"Image_clip", 0}}},
      {"turned",
       [](TDVDItem &t, ListState &) { t.cw90 = 90; },
       {{"Image_crop", 3}, {"Image_clip", 0}, {"Image_effect", 0}}},
      {"blue",
       [](TDVDItem &t, ListState &) { t.BLUE = -4; },
       {{"Image_effect", 3}, {"Image_clip", 0}, {"Image_crop", 0}}},
      {"merge group",
       [](TDVDItem &t, ListState &) { t.Merge = true, t.Clip = true; },
       {{"Image_edit_no", -1}}},
      {"done", [](TDVDItem &t, ListState &) { t.done = true; }, {{"Image_edit_no", -1}}},
      {"converting",
       [](TDVDItem &t, ListState &s) { s.converting = true, t.Crop = true; },
       {{"Image_edit_no", -1}}},
      {"locked", [](TDVDItem &, ListState &s) { s.editToolsLocked = true; }, {{"Image_ffmpeg", -1}}},
      {"locked, trimmed",
       [](TDVDItem &t, ListState &s) { s.editToolsLocked = true, t.Clip = true; },
       {{"Image_clip", 3}, {"Image_ffmpeg", -1}}},
      {"no video", [](TDVDItem &t, ListState &) { t.S_WIDTH = 0, t.S_HEIGHT = 0; }, {{"Image_ffmpeg", -1}}},
      {"1920x1080",
       [](TDVDItem &t, ListState &) { t.S_WIDTH = 1920, t.S_HEIGHT = 1080; },
       {{"Image_clip", 0}, {"Image_crop", 0}, {"Image_effect", 0}}},
      {"1920x1088",
       [](TDVDItem &t, ListState &) { t.S_WIDTH = 1920, t.S_HEIGHT = 1088; },
       {{"Image_ffmpeg", -1}}},
      {"motion jpeg", [](TDVDItem &t, ListState &) { t.s_VideoEncoder = "mjpeg"; }, {{"Image_ffmpeg", -1}}},
  };
  for (const Case &c : cases) {
    PDVDItem t = drawnTask();
    ListState st;
    c.set(*t, st);
    const RowComposition r = compose(*t, st);
    Marks got = marksOf(r), want = c.marks;
    // Applied marks may be drawn in another place in the order than the others, so both lists are
    // sorted and just the set of marks counts here.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.what;
    // Positions are checked for whichever marks the case draws. A mark keeps its place whether it
    // is applied or not, so the loop needs no table per case.
    for (const DrawOp &op : r.row) {
      if (op.picture == "Image_edit_no") {
        EXPECT_EQ(op.pos, QPoint(616, 84));
      }
      if (op.picture == "Image_ffmpeg") {
        EXPECT_EQ(op.pos, QPoint(647, 81));
      }
      if (op.picture == "Image_clip") {
        EXPECT_EQ(op.pos, QPoint(611, 79));
      }
      if (op.picture == "Image_crop") {
        EXPECT_EQ(op.pos, QPoint(644, 79));
      }
      if (op.picture == "Image_effect") {
        EXPECT_EQ(op.pos, QPoint(678, 79));
      }
    }
  }
}

// composeRow changes the caller's frames: an applied edit lifts frame 0 to 3, while a frame that
// is already 1 or 2 stays, so hover and press feedback is not lost. With clip and effect applied,
// 0, 1, 0 becomes 3, 1, 3.
TEST(TaskListDrawing, HoveredRowShowsItsMarkFramesAndAppliedEditsBecomeFrame3) {
  struct Case {
    bool clip, crop, effect;
    MarkFrames in, out;
  } cases[] = {
      {false, false, false, {1, 0, 2}, {1, 0, 2}},
      {true, false, true, {0, 1, 0}, {3, 1, 3}},
      {true, true, true, {2, 0, 1}, {2, 3, 1}},
      {false, true, false, {0, 0, 0}, {0, 3, 0}},
  };
  for (const Case &c : cases) {
    PDVDItem t = drawnTask();
    t->Clip = c.clip;
    t->Crop = c.crop;
    t->light = c.effect ? 12 : 0;
    ListState st;
    st.editHoverRow = 2;
    st.frames = c.in;
    MarkFrames frames = c.in;
    const RowComposition r = composeRow(*t, 2, 10, st, frames);
    EXPECT_EQ(frames, c.out);
    // The hovered frames are drawn last, over any applied mark.
    std::vector<std::pair<QString, int>> last;
    // Reading from the end gives effect, crop, clip, the reverse of the drawing order. Image_close
    // would match the prefix too, but it belongs to marks and not to row.
    for (auto it = r.row.rbegin(); it != r.row.rend() && last.size() < 3; ++it)
      if (it->picture.startsWith("Image_c") || it->picture.startsWith("Image_e"))
        last.emplace_back(it->picture, it->frame);
    const std::vector<std::pair<QString, int>> want = {
        {"Image_effect", c.out.effect}, {"Image_crop", c.out.crop}, {"Image_clip", c.out.clip}};
    EXPECT_EQ(last, want);

    // Another row leaves the frames alone.
    MarkFrames other = c.in;
    // The row index differs from editHoverRow, so the applied edits of this task must not reach
    // the frames, which belong to the hovered row alone.
    composeRow(*t, 3, 10, st, other);
    EXPECT_EQ(other, c.in);
  }
  // Through the list: the frames come out of the composition.
  std::vector<PDVDItem> tasks{drawnTask(), drawnTask(), drawnTask()};
  tasks[1]->Clip = true;
  ListState st;
  st.editHoverRow = 1;
  // The extra parentheses keep the macro from splitting the braced list at its commas. Row 1 is
  // hovered and trimmed, so its clip frame goes from 0 to 3 and comes back with the list.
  EXPECT_EQ(composeList(tasks, 0, st).frames, (MarkFrames{3, 0, 0}));
  st.editToolsLocked = true; // an applied edit is still marked, the hover frames are not drawn
  EXPECT_EQ(composeList(tasks, 0, st).frames, (MarkFrames{3, 0, 0}));
}

// Target 0 is the play mark and 1 the remove mark. The mark under the pointer takes the running
// alpha, and the other one and those of other rows rest at 80. Done tasks, merge groups and
// downloads have no play mark.
TEST(TaskListDrawing, PlayAndRemoveMarks) {
  struct Case {
    const char *what;
    std::function<void(TDVDItem &)> set;
    int hoverRow, target, alpha;
    bool play;
    int playAlpha, closeAlpha;
  } cases[] = {
      {"resting", [](TDVDItem &) {}, -1, 0, 255, true, 80, 80},
      {"play hovered", [](TDVDItem &) {}, 5, 0, 160, true, 160, 80},
      {"remove hovered", [](TDVDItem &) {}, 5, 1, 200, true, 80, 200},
      {"other row hovered", [](TDVDItem &) {}, 4, 0, 200, true, 80, 80},
      {"done", [](TDVDItem &t) { t.done = true; }, 5, 0, 255, false, 0, 80},
      {"merge group", [](TDVDItem &t) { t.Merge = true; }, 5, 1, 255, false, 0, 255},
      {"download", [](TDVDItem &t) { t.isDown = true; }, -1, 0, 80, false, 0, 80},
  };
  for (const Case &c : cases) {
    PDVDItem t = drawnTask();
    c.set(*t);
    ListState st;
    st.rowHoverRow = c.hoverRow;
    st.rowHoverTarget = c.target;
    st.rowHoverAlpha = c.alpha;
    const RowComposition r = compose(*t, st, 5, 120);
    // The remove mark comes last and the play mark, when there is one, first, so the count has to
    // be right before front and back can be told apart.
    ASSERT_EQ(r.marks.size(), c.play ? 2u : 1u) << c.what;
    const DrawOp &close = r.marks.back();
    EXPECT_EQ(close.picture, "Image_close") << c.what;
    EXPECT_EQ(close.kind, OpKind::Blend);
    // Marks are placed with the row's top included: at top 120 the remove mark is at y 123 and the
    // play mark at 122. They are kept apart from the row's own ops.
    EXPECT_EQ(close.pos, QPoint(706, 123));
    EXPECT_EQ(close.alpha, c.closeAlpha) << c.what;
    if (c.play) {
      const DrawOp &play = r.marks.front();
      EXPECT_EQ(play.kind, OpKind::MaskBlend);
      EXPECT_EQ(play.picture, "play_image");
      EXPECT_EQ(play.mask, "play_mask_image");
      EXPECT_EQ(play.pos, QPoint(14, 122));
      EXPECT_EQ(play.alpha, c.playAlpha) << c.what;
    }
    // While a conversion runs there are no marks at all.
    st.converting = true;
    EXPECT_TRUE(compose(*t, st, 5, 120).marks.empty()) << c.what;
  }
}

// Converting is a state of the whole list, so rows that are trimmed, done, half converted or
// hovered all lose their marks and show Image_edit_no.
TEST(TaskListDrawing, ConversionRunningMarksEveryRow) {
  std::vector<PDVDItem> tasks;
  for (int i = 0; i < 5; ++i)
    tasks.push_back(drawnTask());
  tasks[1]->Clip = true;
  tasks[2]->done = true;
  tasks[3]->Progress = 40;
  ListState st;
  st.converting = true;
  // Row 0 is given both kinds of hover at full strength, to show that the conversion wins over the
  // pointer.
  st.editHoverRow = 0;
  st.rowHoverRow = 0;
  st.rowHoverAlpha = 255;
  const ListComposition list = composeList(tasks, 0, st);
  ASSERT_EQ(list.rowList.size(), 5u);
  for (const RowComposition &r : list.rowList) {
    EXPECT_TRUE(r.marks.empty()) << r.index;
    ASSERT_EQ(picturesNamed(r.row, "Image_edit_no").size(), 1u) << r.index;
    EXPECT_TRUE(picturesNamed(r.row, "Image_clip").empty()) << r.index;
    EXPECT_TRUE(picturesNamed(r.row, "Image_ffmpeg").empty()) << r.index;
  }
  // 40 percent of 563 is 225.2, so the overlay is 225 wide; progress is still drawn while the
  // marks are gone.
  EXPECT_EQ(list.rowList[3].overlayWidth, 225);
}

// The bar is 548 wide at 100 percent and rounded: 33 gives 180.84 and so 181. While the parts are
// being merged it follows the side job instead: 25 gives 137, although the download itself stands
// at 10.
TEST(TaskListDrawing, DownloadRows) {
  struct Case {
    bool mergeDown;
    int download, side, bar;
  } cases[] = {{false, 50, 0, 274}, {false, 0, 80, 0}, {false, 100, 0, 548},
               {true, 10, 25, 137}, {true, 90, 0, 0},  {false, 33, 0, 181}};
  for (const Case &c : cases) {
    PDVDItem t = makeDownload();
    t->download_progress = c.download;
    t->Merge_down = c.mergeDown;
    ListState st;
    st.sideJobProgress = c.side;
    const RowComposition r = compose(*t, st);
    const DrawOp *name = textStarting(r.row, s(u"ダウンロードファイル名:"));
    ASSERT_TRUE(name);
    // The name and S_EXT are joined with a dot that the row adds, and the format below shows the
    // same extension in capitals.
    EXPECT_EQ(name->text, s(u"ダウンロードファイル名:clip.webm"));
    EXPECT_EQ(name->rect, QRect(QPoint(151, 10), QPoint(679, 24)));
    EXPECT_TRUE(name->ellipsis);
    ASSERT_TRUE(textAtPoint(r.row, {151, 38}));
    EXPECT_EQ(textAtPoint(r.row, {151, 38})->text, s(u"フォーマット : WEBM"));
    const DrawOp *status = textStarting(r.row, "1.2MiB/s");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->rect, QRect(QPoint(151, 38), QPoint(679, 59)));
    EXPECT_TRUE(status->align & Qt::AlignHCenter);
    const DrawOp *time = textStarting(r.row, "00:12");
    ASSERT_TRUE(time);
    // Status and time share one box and stay apart through their alignment, centred and right, so
    // neither needs a column of its own.
    EXPECT_EQ(time->rect, status->rect);
    EXPECT_TRUE(time->align & Qt::AlignRight);
    ASSERT_TRUE(textAtPoint(r.row, {151, 78}));
    EXPECT_EQ(textAtPoint(r.row, {151, 78})->text, "tip");
    const auto thumb = std::find_if(r.row.begin(), r.row.end(),
                                    [](const DrawOp &op) { return op.kind == OpKind::Thumbnail; });
    ASSERT_NE(thumb, r.row.end());
    EXPECT_EQ(thumb->pos, QPoint(4, 1));
    const auto bar = picturesNamed(r.row, "Progress_image");
    // At zero width no op is made at all. This includes a merging download at 90 whose side job
    // has not begun.
    if (c.bar == 0) {
      EXPECT_TRUE(bar.empty());
    } else {
      ASSERT_EQ(bar.size(), 1u);
      EXPECT_EQ(bar[0]->kind, OpKind::Stretch);
      EXPECT_EQ(bar[0]->rect, QRect(152, 60, c.bar, 8));
    }
    // None of a task row's parts.
    for (const char *absent : {"rename_pic", "Image_audio", "Image_edit_no", "Image_clip", "check_true"})
      EXPECT_TRUE(picturesNamed(r.row, absent).empty()) << absent;
    EXPECT_FALSE(textStarting(r.row, s(u"出力ファイル:")));
  }
}

// Bold is used for the title and the rename caption of a merge group, while the headings stay
// plain. With every size at -1 the source reads Various and the output unknown.
TEST(TaskListDrawing, MergeGroupTitleIsBold) {
  PDVDItem t = drawnTask(QStringLiteral("Merged"));
  t->Merge = true;
  t->DVDMAIN = true;
  t->Title.Video.Width = t->Title.Video.Height = -1;
  t->S_WIDTH = t->S_HEIGHT = -1;
  const RowComposition r = compose(*t);
  ASSERT_TRUE(textStarting(r.row, "Merged.mp4"));
  EXPECT_TRUE(textStarting(r.row, "Merged.mp4")->bold);
  EXPECT_TRUE(textAtPoint(r.row, {438, 82})->bold);
  EXPECT_FALSE(textAtPoint(r.row, {155, 28})->bold);
  EXPECT_EQ(textAtPoint(r.row, {SourceColumn2, 57})->text, s(u"解像度: Various"));
  EXPECT_EQ(textAtPoint(r.row, {OutputColumn2, 57})->text, s(u"解像度: 未知"));
  // A plain task's title is not.
  EXPECT_FALSE(textStarting(compose(*drawnTask()).row, "Holiday.mp4")->bold);
}

// Alpha moves by 20 and is held between 80 and 255. Upwards it goes 100, 120 and so on to 240,
// then 260 is cut to 255; downwards eight steps lead from 255 to 95, then 75 is raised to 80.
TEST(TaskListDrawing, FadeTakesNineStepsEachWay) {
  int alpha = 80, steps = 0;
  std::vector<int> seen;
  // The limit of 50 ends the loop if stop is never set, so the step count fails instead of the
  // test hanging.
  for (FadeStep st; !st.stop && steps < 50; ++steps) {
    st = fadeStep(1, alpha);
    alpha = st.alpha;
    seen.push_back(alpha);
  }
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(alpha, 255);
  EXPECT_EQ(seen.front(), 100);
  EXPECT_EQ(seen[7], 240);
  steps = 0;
  for (FadeStep st; !st.stop && steps < 50; ++steps) {
    st = fadeStep(0, alpha);
    alpha = st.alpha;
  }
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(alpha, 80);
  // A step that does not reach the end keeps the timer going.
  EXPECT_FALSE(fadeStep(1, 235).stop);
  EXPECT_TRUE(fadeStep(1, 236).stop);
  // The same holds downwards: 100 - 20 is exactly 80 and goes on, while 99 - 20 = 79 is below it
  // and stops.
  EXPECT_FALSE(fadeStep(0, 100).stop);
  EXPECT_TRUE(fadeStep(0, 99).stop);
}
