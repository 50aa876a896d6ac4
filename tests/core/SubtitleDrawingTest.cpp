// Burning subtitle cues into frames: where the outline and fill land, when a cue is due, its size and
// its face.
#include "core/SubtitleDrawing.h"

#include "model/Task.h"

#include <QColor>
#include <QFontDatabase>
#include <QRect>
#include <gtest/gtest.h>

#include <malloc.h>
#include <thread>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes' count of the bytes their allocator has handed out and not taken back.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

const QColor Background(30, 90, 160);
const QColor Outline(48, 48, 48);

TMySub cue(int64_t start, int64_t ends, const QString &text, QColor colour = QColor(250, 220, 30)) {
  TMySub c;
  c.Start = start;
  c.Ends = ends;
  c.Text = text;
  c.Font.Name = QStringLiteral("DejaVu Sans");
  c.Font.Size = 20;
  c.Font.Color = colour;
  return c;
}

QImage frame(int w, int h, QImage::Format format = QImage::Format_RGB32) {
  QImage f(w, h, format);
  f.fill(Background);
  return f;
}

// The box of the pixels of exactly `colour`; empty when there is none.
QRect boxOf(const QImage &f, QColor colour) {
  QRect box;
  for (int y = 0; y < f.height(); ++y)
    for (int x = 0; x < f.width(); ++x)
      if (f.pixelColor(x, y) == colour) box |= QRect(x, y, 1, 1);
  return box;
}

int countOf(const QImage &f, QColor colour) {
  int n = 0;
  for (int y = 0; y < f.height(); ++y)
    for (int x = 0; x < f.width(); ++x)
      n += f.pixelColor(x, y) == colour;
  return n;
}

} // namespace

// The fill colour where the text is, the dark outline round it, at the bottom centre, and nothing
// else touched; the same on the conversion's 24-bit frames in their own memory.
TEST(SubtitleDrawing, OutlineAndFillAtTheBottomCentre) {
  const TMySubList cues{cue(0, 5'000'000, QStringLiteral("HOLD IT"))};
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_BGR888,
                                QImage::Format_RGB888, QImage::Format_ARGB32_Premultiplied}) {
    SCOPED_TRACE(format);
    std::vector<uchar> memory(size_t(640 * 3 + 16) * 360);
    QImage f = format == QImage::Format_BGR888
                   ? QImage(memory.data(), 640, 360, 640 * 3 + 16, QImage::Format_BGR888)
                   : QImage(640, 360, format);
    f.fill(Background);
    DrawSubCues(f, cues, 1'000'000);
    EXPECT_EQ(f.constBits(), format == QImage::Format_BGR888 ? memory.data() : f.constBits());
    const QRect fill = boxOf(f, QColor(250, 220, 30));
    const QRect outline = boxOf(f, Outline);
    ASSERT_FALSE(fill.isEmpty());
    ASSERT_FALSE(outline.isEmpty());
    EXPECT_GT(countOf(f, QColor(250, 220, 30)), 60);
    // 18 pixels (5 % of 360) of capitals: the fill is about 13 high, the outline 2 or 3 wider all round.
    EXPECT_GE(fill.height(), 11);
    EXPECT_LE(fill.height(), 15);
    EXPECT_TRUE(outline.contains(fill));
    EXPECT_GE(fill.top() - outline.top(), 1);
    EXPECT_LE(fill.top() - outline.top(), 3);
    EXPECT_GE(fill.left() - outline.left(), 1);
    EXPECT_LE(outline.right() - fill.right(), 3);
    EXPECT_NEAR(fill.center().x(), 320, 2);
    // Capitals sit on the baseline: only the font's descent and the outline are below them.
    EXPECT_GT(fill.bottom(), 360 - 10);
    EXPECT_LT(outline.bottom(), 360);
    // Everything above the text is the frame as it was.
    for (int y = 0; y < outline.top() - 3; y += 7)
      for (int x = 0; x < 640; x += 5)
        ASSERT_EQ(f.pixelColor(x, y), Background) << x << "," << y;
  }
}

// Several lines stack upwards from the bottom, each centred; the outline is drawn under the fill.
TEST(SubtitleDrawing, LinesStackUpwardsEachCentred) {
  QImage one = frame(640, 360), two = frame(640, 360);
  DrawSubCues(one, {cue(0, 10, QStringLiteral("II"))}, 5);
  DrawSubCues(two, {cue(0, 10, QStringLiteral("WWWWWWWW\r\nII"))}, 5);
  const QRect last = boxOf(one, QColor(250, 220, 30));
  const QRect both = boxOf(two, QColor(250, 220, 30));
  EXPECT_EQ(both.bottom(), last.bottom());
  EXPECT_LT(both.top(), last.top() - 15);
  EXPECT_GT(both.width(), last.width() * 3);
  EXPECT_NEAR(both.center().x(), 320, 2);
}

// A line wider than the frame runs through both side edges; the part on the frame, outline included,
// is exactly that part of the same line on a frame wide enough for all of it.
TEST(SubtitleDrawing, TextPastTheFrameEdgesIsCutNotChanged) {
  const TMySubList cues{cue(0, 10, QStringLiteral("WAVE WAVE WAVE WAVE"))};
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_BGR888}) {
    SCOPED_TRACE(format);
    QImage narrow = frame(200, 400, format), wide = frame(600, 400, format);
    DrawSubCues(narrow, cues, 5);
    DrawSubCues(wide, cues, 5);
    const QRect inWide = boxOf(wide, Outline);
    ASSERT_LT(inWide.left(), 200) << "the line is wider than the narrow frame";
    ASSERT_GT(inWide.right(), 400);
    EXPECT_EQ(narrow, wide.copy(200, 0, 200, 400));
    // Fill and outline reach both edges.
    for (int x : {0, 199}) {
      const QImage column = narrow.copy(x, 0, 1, 400);
      EXPECT_GT(countOf(column, QColor(250, 220, 30)), 0) << x;
      EXPECT_GT(countOf(column, Outline), 0) << x;
    }
  }
}

// Due from its start to its end, both included; the scan starts anywhere in the list; a cue not due
// leaves the frame alone; overlapping cues are both drawn, the later on top.
TEST(SubtitleDrawing, DueFromStartToEndInclusive) {
  const QColor red(230, 20, 20), green(20, 230, 20);
  const TMySubList cues{cue(0, 500'000, QStringLiteral("early"), red),
                        cue(1'000'000, 2'000'000, QStringLiteral("MMMMMMMM"), red),
                        cue(1'500'000, 1'800'000, QStringLiteral("MMMM"), green),
                        cue(3'000'000, 4'000'000, QStringLiteral("late"), red)};
  struct Case {
    int64_t pts;
    bool red, green;
  } cases[] = {{999'999, false, false},   {1'000'000, true, false}, {1'500'000, true, true},
               {1'800'001, true, false},  {2'000'000, true, false}, {2'000'001, false, false},
               {2'999'999, false, false}, {400'000, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pts);
    QImage f = frame(640, 360);
    DrawSubCues(f, cues, c.pts);
    EXPECT_EQ(countOf(f, red) > 0, c.red);
    EXPECT_EQ(countOf(f, green) > 0, c.green);
    if (!c.red && !c.green) {
      EXPECT_EQ(f, frame(640, 360));
    }
  }
  // The later cue covers the earlier where both are.
  QImage alone = frame(640, 360), over = frame(640, 360);
  DrawSubCues(alone, cues, 1'200'000);
  DrawSubCues(over, cues, 1'500'000);
  EXPECT_LT(countOf(over, red), countOf(alone, red) * 3 / 4);
  EXPECT_GT(countOf(over, red), countOf(alone, red) / 5);
}

// 5 % of the frame's height; an ASS cue's size scaled from its script height, capped at that 5 %.
// The drawn text follows the size.
TEST(SubtitleDrawing, SizeRules) {
  struct Case {
    int fontSize, scale, height, pixels;
  } cases[] = {
      {20, 0, 1080, 54},  // SRT: 5 %
      {20, 0, 720, 36},   //
      {20, 288, 576, 29}, // 40 capped at 29
      {10, 288, 576, 20}, // below the cap
      {20, 0, 10, 1},     // never below 1
      {0, 288, 576, 1},   //
      {20, 0, 0, 0},      // no lines
      {20, -5, 720, 36},  // a negative script height counts as none
  };
  for (const Case &c : cases) {
    TMySub s = cue(0, 1, "x");
    s.Font.Size = c.fontSize;
    s.scale = c.scale;
    EXPECT_EQ(SubtitlePixelSize(s, c.height), c.pixels) << c.fontSize << " " << c.scale << " " << c.height;
  }
  // The capitals drawn on 1080 and 720 lines stand in the ratio of the sizes (54 : 36).
  auto capHeight = [](int h) {
    QImage f = frame(h * 16 / 9, h);
    DrawSubCues(f, {cue(0, 1, QStringLiteral("HEH"))}, 0);
    return boxOf(f, QColor(250, 220, 30)).height();
  };
  const int big = capHeight(1080), small = capHeight(720);
  EXPECT_NEAR(big, 54 * 0.73, 4);
  EXPECT_NEAR(double(big) / small, 1.5, 0.1);
}

// A face that is installed is kept; one that is not falls back along the list, and draws exactly as the
// fallback face does.
TEST(SubtitleDrawing, MissingFaceFallsBack) {
  ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
  EXPECT_EQ(SubtitleFace(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
  const QString missing = QStringLiteral("No Such Face Vq7");
  ASSERT_FALSE(QFontDatabase::hasFamily(missing));
  const QString fallback = SubtitleFace(missing);
  EXPECT_NE(fallback, missing);
  EXPECT_EQ(SubtitleFace(QString()), fallback);
  // The first installed one of the list, or its last when none is.
  QString expected = SubtitleFallbackFaces[2];
  for (int i = 1; i >= 0; --i)
    if (QFontDatabase::hasFamily(SubtitleFallbackFaces[i])) expected = SubtitleFallbackFaces[i];
  EXPECT_EQ(fallback, expected);

  TMySub withMissing = cue(0, 1, QStringLiteral("Fallback text"));
  withMissing.Font.Name = missing;
  TMySub withFallback = withMissing;
  withFallback.Font.Name = fallback;
  TMySub withSerif = withMissing;
  withSerif.Font.Name = QStringLiteral("DejaVu Serif");
  QImage a = frame(960, 540), b = frame(960, 540), c = frame(960, 540);
  DrawSubCues(a, {withMissing}, 0);
  DrawSubCues(b, {withFallback}, 0);
  DrawSubCues(c, {withSerif}, 0);
  EXPECT_GT(countOf(a, QColor(250, 220, 30)), 100);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

// Through the task: nothing with "なし" chosen or without a cue list; an empty frame is left alone.
// A new list swapped in while other threads draw frees nothing they still read.
TEST(SubtitleDrawing, TaskChoiceAndSharedCues) {
  TDVDItem task;
  QImage f = frame(640, 360);
  task.Subtitle_index = 1;
  DrawSub(f, task, 0); // no list
  EXPECT_EQ(f, frame(640, 360));
  task.SubText.store(std::make_shared<const TMySubList>(TMySubList{cue(0, 1'000'000, "Shown")}));
  task.Subtitle_index = 0;
  DrawSub(f, task, 0);
  EXPECT_EQ(f, frame(640, 360));
  task.Subtitle_index = 1;
  DrawSub(f, task, 0);
  EXPECT_GT(countOf(f, QColor(250, 220, 30)), 50);
  QImage empty, flat(0, 10, QImage::Format_RGB32);
  DrawSub(empty, task, 0);
  DrawSub(flat, task, 0);
  EXPECT_TRUE(empty.isNull());

  std::atomic<bool> stop = false;
  std::atomic<int> drawn = 0;
  std::vector<std::thread> drawers;
  for (int i = 0; i < 3; ++i)
    drawers.emplace_back([&] {
      QImage g = frame(160, 90);
      while (!stop) {
        DrawSub(g, task, 500'000);
        ++drawn;
      }
    });
  for (int i = 0; i < 200; ++i)
    task.SubText.store(std::make_shared<const TMySubList>(
        TMySubList{cue(0, 1'000'000, QStringLiteral("List %1").arg(i)), cue(0, 1'000'000, "again")}));
  while (drawn < 50)
    std::this_thread::yield();
  stop = true;
  for (std::thread &t : drawers)
    t.join();
  EXPECT_GE(drawn.load(), 50);
}

// A worker thread readied before its first cues holds the memory they need: drawing its first cues
// then takes no new memory (new memory is what costs: touching it the first time takes longer than
// the drawing), while an unready thread's first cues take megabytes.
TEST(SubtitleDrawing, AReadiedThreadDrawsItsFirstCuesInMemoryItAlreadyHolds) {
  const auto memoryTakenByFirstCues = [](bool ready) {
    long long taken = 0;
    std::thread([&] {
      QImage f = frame(1920, 1080, QImage::Format_BGR888);
      const TMySubList cues{cue(0, 1000, QStringLiteral("First cues of a thread\nsecond line"))};
      if (ready) PrepareSubtitleDrawing(f.size(), cues);
      const auto inUse = [] {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizer's allocator takes the place of malloc's, whose counts then stay at zero.
        return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
        const struct mallinfo2 m = mallinfo2();
        return static_cast<long long>(m.uordblks + m.hblkhd);
#endif
      };
      const long long before = inUse();
      for (int i = 0; i < 4; ++i)
        DrawSubCues(f, {cue(0, 1000, cues.front().Text + QString(QChar(u'A' + i)))}, 0);
      taken = inUse() - before;
    }).join();
    return taken;
  };
  memoryTakenByFirstCues(false); // the faces and glyphs loaded once
  const long long unready = memoryTakenByFirstCues(false);
  const long long ready = memoryTakenByFirstCues(true);
  EXPECT_GT(unready, 1 << 20);
  EXPECT_LT(ready, 64 << 10);
}
