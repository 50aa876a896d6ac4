// The merge canvas engine without a window: dropping dragged tiles into pack rows, selecting by
// click, Ctrl, Shift and band, and scrolling, driven by the mouse calls the editor makes.
#include "core/MergeCanvas.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>

using namespace Plays;

namespace {

constexpr int64_t Second = 1000000;

// An engine with `rows` pack rows (rows at x 0, 808 x 61) and tiles (90 x 60) laid out as the
// editor lays out the file area: nine to a row from (1, 1).
class Canvas {
public:
  TPlayEngine engine;

  explicit Canvas(int rows = 1) {
    for (int r = rows - 1; r >= 0; --r)
      engine.AddPlay(std::make_unique<TBar>(picture(808, 61, Qt::gray), picture(808, 61, Qt::white), 0, 0, r,
                                            QStringLiteral("Pack %1").arg(r + 1)),
                     true);
  }
  TPlayer *tile(const QString &name, int64_t duration) {
    const int k = placed++;
    return static_cast<TPlayer *>(
        engine.AddPlay(std::make_unique<TPlayer>(picture(90, 60, Qt::blue), picture(90, 60, Qt::yellow),
                                                 1 + k % 9 * 90, 1 + k / 9 * 60, k, name, duration),
                       false));
  }
  // `n` tiles of a second each, named with `prefix` and their number.
  std::vector<TPlayer *> tiles(int n, const char *prefix) {
    std::vector<TPlayer *> made;
    for (int i = 0; i < n; ++i)
      made.push_back(tile(QString::fromLatin1(prefix) + QString::number(i), Second));
    return made;
  }
  // Puts `members` into pack `pack` at positions 0, 1, 2 ..., as the merge button does.
  void pack(int pack, std::initializer_list<TPlayer *> members) {
    TBar *row = engine.bar(pack);
    for (TPlayer *t : members) {
      t->bar_id = pack;
      t->bar_index = row->count++;
      t->bar_px = row->px;
      row->time += t->Duration;
    }
  }
  // The editor's mouse handlers: a press makes the row under it current, a move hit-tests first.
  bool press(QPoint p, bool ctrl = false, bool shift = false) {
    engine.Draw();
    for (TPlay *e : elements())
      if (e->isBar()) {
        e->isRect(p.x(), p.y());
        if (e->is_Rect) engine.select_bar(e->Index);
      }
    return engine.mouse(p.x(), p.y(), true, ctrl, shift);
  }
  void move(QPoint p) {
    engine.isRect(p.x(), p.y());
    engine.Move(p.x(), p.y(), true);
    engine.Draw();
  }
  bool release(QPoint p, bool ctrl = false, bool shift = false) {
    const bool changed = engine.mouse(p.x(), p.y(), false, ctrl, shift);
    engine.Draw();
    return changed;
  }
  bool click(QPoint p, bool ctrl = false, bool shift = false) {
    press(p, ctrl, shift);
    return release(p, ctrl, shift);
  }
  // Drags the selection from `from` to `to` in a few steps; true when the packs changed.
  bool drag(QPoint from, QPoint to) {
    press(from);
    for (int step = 1; step <= 4; ++step)
      move(from + (to - from) * step / 4);
    return release(to);
  }

  std::vector<TPlay *> elements() const {
    std::vector<TPlay *> out;
    for (const auto &e : engine.Plays)
      out.push_back(e.get());
    return out;
  }
  // The names of pack `pack` by position.
  QStringList names(int pack) const {
    QStringList out;
    for (TPlayer *t : engine.members(pack))
      out << t->name;
    return out;
  }
  QStringList selected() const {
    QStringList out;
    for (TPlay *e : elements())
      if (e->isTile() && e->select) out << e->name;
    return out;
  }
  static QPoint centre(const TPlay *e) { return {e->x + e->w / 2, e->y + e->h / 2}; }
  // The centre of slot `slot` of row `row` (no scroll).
  static QPoint slot(int row, int slot) {
    return {PackTileX + slot * SlotWidth + 30, PackRowY + row * PackRowHeight + 30};
  }

private:
  static QImage picture(int w, int h, Qt::GlobalColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
  }
  int placed = 0;
};

QStringList texts(const DrawPlan &plan) {
  QStringList out;
  for (const auto &t : plan.texts)
    out << t.text;
  return out;
}

} // namespace

TEST(MergeCanvasDrop, ThreeTilesOntoSlotOneGoBetweenTheFirstAndSecondMember) {
  Canvas c;
  TPlayer *a = c.tile("A", 10 * Second), *b = c.tile("B", 10 * Second), *d = c.tile("C", 10 * Second);
  TPlayer *n1 = c.tile("new1", 11 * Second), *n2 = c.tile("new2", 11 * Second),
          *n3 = c.tile("new3", 11 * Second);
  c.pack(0, {a, b, d});
  // Select the three free tiles with Shift, then drag the last one onto slot 1.
  c.engine.Draw();
  c.click(Canvas::centre(n1));
  c.click(Canvas::centre(n3), false, true);
  ASSERT_EQ(c.selected(), QStringList({"new1", "new2", "new3"}));
  EXPECT_TRUE(c.drag(Canvas::centre(n3), Canvas::slot(0, 1)));

  EXPECT_EQ(c.names(0), QStringList({"A", "new1", "new2", "new3", "B", "C"}));
  const TBar *row = c.engine.bar(0);
  EXPECT_EQ(row->count, 6);
  EXPECT_EQ(row->time, 63 * Second);
  for (TPlayer *t : {n1, n2, n3})
    EXPECT_EQ(t->bar_id, 0);
  const std::vector<TPlay *> all = c.elements();
  EXPECT_FALSE(std::any_of(all.begin(), all.end(), [](TPlay *e) { return e->ismove; }));
  const DrawPlan plan = c.engine.Draw();
  EXPECT_TRUE(texts(plan).contains("サブファイル: 6"));
  EXPECT_TRUE(texts(plan).contains("00:01:03"));
  // The members sit in their slots, in order.
  for (TPlayer *t : c.engine.members(0))
    EXPECT_EQ(plan.pictureOf(t)->at, QPoint(PackTileX + t->bar_index * SlotWidth, PackRowY))
        << qPrintable(t->name);
}

TEST(MergeCanvasDrop, DropPlaces) {
  // Where a dragged free tile ends up for a drop at each place of a row holding A, B, C.
  struct Case {
    const char *what;
    QPoint at;
    QStringList members;
    int insertIndex;
  };
  const Case cases[] = {
      {"slot 0", Canvas::slot(0, 0), {"N", "A", "B", "C"}, 0},
      {"slot 2", Canvas::slot(0, 2), {"A", "B", "N", "C"}, 2},
      {"just after the last member", Canvas::slot(0, 3), {"A", "B", "C", "N"}, 3},
      {"far right: appended", Canvas::slot(0, 6), {"A", "B", "C", "N"}, 3},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Canvas c;
    TPlayer *a = c.tile("A", Second), *b = c.tile("B", Second), *d = c.tile("C", Second);
    TPlayer *n = c.tile("N", 2 * Second);
    c.pack(0, {a, b, d});
    c.engine.Draw();
    c.click(Canvas::centre(n));
    EXPECT_TRUE(c.drag(Canvas::centre(n), k.at));
    EXPECT_EQ(c.names(0), k.members);
    EXPECT_EQ(c.engine.bar(0)->count, 4);
    EXPECT_EQ(c.engine.bar(0)->insert_index, k.insertIndex);
    EXPECT_EQ(c.engine.bar(0)->time, 5 * Second);
  }
}

TEST(MergeCanvasDrop, ADropOutsideEveryRowLeavesTheTilesFree) {
  Canvas c(2);
  TPlayer *a = c.tile("A", Second), *b = c.tile("B", 3 * Second), *f = c.tile("F", Second);
  c.pack(1, {a, b});
  c.engine.Draw();
  // A free tile dragged to the gap between the areas: nothing changed.
  c.click(Canvas::centre(f));
  EXPECT_FALSE(c.drag(Canvas::centre(f), {400, 280}));
  EXPECT_EQ(f->bar_id, -1);
  EXPECT_EQ(f->bar_index, -1);
  // A pack member dragged there comes out: the pack changed and its rest is renumbered.
  const QPoint atA = c.engine.Draw().pictureOf(a)->at + QPoint(45, 30);
  c.click(atA);
  ASSERT_EQ(c.selected(), QStringList{"A"});
  EXPECT_TRUE(c.drag(atA, {400, 280}));
  EXPECT_EQ(a->bar_id, -1);
  EXPECT_EQ(c.names(1), QStringList{"B"});
  EXPECT_EQ(b->bar_index, 0);
  EXPECT_EQ(c.engine.bar(1)->count, 1);
  EXPECT_EQ(c.engine.bar(1)->time, 3 * Second);
}

TEST(MergeCanvasDrop, TheLastTileDraggedOutOfAScrolledPackScrollsItBack) {
  Canvas c;
  const std::vector<TPlayer *> t = c.tiles(8, "T");
  c.pack(0, {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]});
  // The pack's tiles scrolled one slot left: T0 is hidden, T7 sits in slot 6.
  TBar *row = c.engine.bar(0);
  row->px = -1;
  for (TPlayer *m : t)
    m->bar_px = -1;
  DrawPlan plan = c.engine.Draw();
  EXPECT_EQ(plan.pictureOf(t[0]), nullptr);
  const QPoint last = plan.pictureOf(t[7])->at + QPoint(45, 30);
  EXPECT_EQ(last.x() - 45, PackTileX + 6 * SlotWidth);
  c.click(last);
  EXPECT_TRUE(c.drag(last, {400, 280}));
  // The new last tile T6 would start at x 596 < 688: the pack scrolls back and T0 shows again.
  EXPECT_EQ(row->px, 0);
  EXPECT_EQ(row->count, 7);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(t[i]->bar_px, 0);
  plan = c.engine.Draw();
  ASSERT_NE(plan.pictureOf(t[0]), nullptr);
  EXPECT_EQ(plan.pictureOf(t[0])->at, QPoint(PackTileX, PackRowY));
}

TEST(MergeCanvasDrop, TheDropSlotIsMarkedWhileDragging) {
  Canvas c;
  TPlayer *a = c.tile("A", Second), *n = c.tile("N", Second);
  c.pack(0, {a});
  c.engine.Draw();
  c.click(Canvas::centre(n));
  c.press(Canvas::centre(n));
  c.move(Canvas::slot(0, 1) + QPoint(0, -2));
  c.move(Canvas::slot(0, 1));
  const DrawPlan plan = c.engine.Draw();
  // The row under the cursor became current and marks slot 1 with a 2-pixel bar left of it.
  EXPECT_TRUE(c.engine.bar(0)->select);
  ASSERT_EQ(plan.marks.size(), 1u);
  EXPECT_EQ(plan.marks[0], QRect(PackTileX + SlotWidth - 2, PackRowY, 2, 61));
  // The dragged tile follows the cursor, drawn selected on top.
  EXPECT_EQ(plan.pictures.back().element, n);
  EXPECT_TRUE(plan.pictures.back().down);
  EXPECT_EQ(Canvas::centre(n), Canvas::slot(0, 1));
  c.release(Canvas::slot(0, 1));
  EXPECT_EQ(c.names(0), QStringList({"A", "N"}));
}

TEST(MergeCanvasSelection, ClicksCtrlAndShift) {
  Canvas c(2);
  const std::vector<TPlayer *> t = c.tiles(6, "F");
  const std::vector<TPlayer *> p = c.tiles(4, "P");
  const std::vector<TPlayer *> q = c.tiles(3, "Q");
  c.pack(0, {p[0], p[1], p[2], p[3]});
  c.pack(1, {q[0], q[1], q[2]});
  auto at = [&](TPlayer *x) { return c.engine.Draw().pictureOf(x)->at + QPoint(45, 30); };

  c.click(at(t[1]));
  EXPECT_EQ(c.selected(), QStringList{"F1"});
  // Ctrl adds an unselected tile and takes a selected one away; either makes it the anchor.
  c.click(at(t[3]), true);
  EXPECT_EQ(c.selected(), QStringList({"F1", "F3"}));
  c.click(at(t[1]), true);
  EXPECT_EQ(c.selected(), QStringList{"F3"});
  // Shift selects the free tiles from the anchor to the clicked one, in place of the selection.
  c.click(at(t[4]), false, true);
  EXPECT_EQ(c.selected(), QStringList({"F1", "F2", "F3", "F4"}));
  c.click(at(t[0]), false, true);
  EXPECT_EQ(c.selected(), QStringList({"F0", "F1"}));
  c.click(at(t[4]), false, true);
  // A plain click on a selected tile keeps only it.
  c.click(at(t[2]));
  EXPECT_EQ(c.selected(), QStringList{"F2"});
  // Inside a pack: Shift from P1 to P3.
  c.click(at(p[1]));
  c.click(at(p[3]), false, true);
  EXPECT_EQ(c.selected(), QStringList({"P1", "P2", "P3"}));
  // Shift in another pack ranges by the anchor's position within the clicked tile's pack.
  c.click(at(q[0]), false, true);
  EXPECT_EQ(c.selected(), QStringList({"Q0", "Q1"}));
  // A press on empty canvas deselects every tile; the current row stays current.
  c.engine.select_bar(1);
  c.click({400, 280});
  EXPECT_TRUE(c.selected().isEmpty());
  EXPECT_TRUE(c.engine.bar(1)->select);
  EXPECT_FALSE(c.engine.bar(0)->select);
}

TEST(MergeCanvasSelection, TheBandSelectsTilesItOverlapsByCentreDistance) {
  Canvas c;
  const std::vector<TPlayer *> t = c.tiles(12, "F");
  c.pack(0, {t[10], t[11]});
  c.engine.Draw();
  c.click(Canvas::centre(t[8]));
  // Drawn from bottom right to top left over tiles 1 and 2; it adds to the selection (F8).
  c.engine.SelectRect({200, 70}, {100, 20});
  EXPECT_EQ(c.selected(), QStringList({"F1", "F2", "F8"}));
  // Touching an edge is no overlap: tile 3 starts at x 271, a band ending there leaves it.
  c.engine.deselectTiles();
  c.engine.SelectRect({260, 10}, {271, 20});
  EXPECT_EQ(c.selected(), QStringList({"F2"}));
  // A band over the pack row takes its shown members; the free tile 9 below the band's reach stays.
  c.engine.deselectTiles();
  c.engine.SelectRect({PackTileX + 10, PackRowY + 10}, {PackTileX + 130, PackRowY + 20});
  EXPECT_EQ(c.selected(), QStringList({"F10", "F11"}));
}

TEST(MergeCanvasScroll, FreeTilesAndPackRowsScrollByRows) {
  Canvas c(5);
  const std::vector<TPlayer *> t = c.tiles(3, "F");
  c.pack(4, {t[2]});
  // Rows 0..3 are placed; row 3 at y 516 is drawn below the canvas, row 4 not at all.
  auto rowsDrawn = [&] {
    QList<int> rows;
    const DrawPlan plan = c.engine.Draw();
    for (int r = 0; r < 5; ++r)
      if (plan.pictureOf(c.engine.bar(r))) rows << r;
    return rows;
  };
  EXPECT_EQ(rowsDrawn(), QList<int>({0, 1, 2, 3}));
  EXPECT_EQ(c.engine.Draw().pictureOf(c.engine.bar(3))->at.y(), LastRowY);
  c.engine.merge_py(-2);
  EXPECT_EQ(rowsDrawn(), QList<int>({2, 3, 4}));
  // The pack tiles follow the rows: pack 4 now lies in the third visible row.
  EXPECT_EQ(t[2]->bar_py, -2);
  EXPECT_EQ(c.engine.Draw().pictureOf(t[2])->at.y(), PackRowY + 2 * PackRowHeight);
  // A row scrolled off the canvas takes no drop.
  c.engine.bar(0)->mouse_down = true;
  c.engine.bar(0)->isRect(400, PackRowY - 2 * PackRowHeight + 30);
  EXPECT_FALSE(c.engine.bar(0)->is_Rect);
}

TEST(MergeCanvasScroll, TheFileAreaLaysOutNineToARowAndScrollsByRows) {
  Canvas c;
  const std::vector<TPlayer *> t = c.tiles(40, "F");
  c.pack(0, {t[3]});
  PlaySort(c.engine);
  // T3 is in a pack: the free tiles close up behind it.
  EXPECT_EQ(QPoint(t[2]->x, t[2]->y), QPoint(181, 1));
  EXPECT_EQ(QPoint(t[4]->x, t[4]->y), QPoint(271, 1));
  EXPECT_EQ(QPoint(t[9]->x, t[9]->y), QPoint(721, 1));
  EXPECT_EQ(QPoint(t[10]->x, t[10]->y), QPoint(1, 61));
  // Four rows show; the fifth row's tiles are hidden until the area scrolls one row up.
  c.engine.Draw();
  EXPECT_TRUE(t[36]->is_show);
  EXPECT_FALSE(t[37]->is_show);
  c.click({46, 31});
  ASSERT_EQ(c.selected(), QStringList{"F0"});
  c.engine.clearHits();
  c.engine.list_py(-1);
  PlaySort(c.engine);
  const DrawPlan plan = c.engine.Draw();
  EXPECT_FALSE(t[0]->is_show);
  EXPECT_EQ(plan.pictureOf(t[0]), nullptr);
  EXPECT_EQ(QPoint(t[37]->x, t[37]->y), QPoint(1, 181));
  EXPECT_TRUE(t[37]->is_show);
  // The hidden tile is not hit where it used to be; the one now there is.
  c.click({46, 31});
  EXPECT_EQ(c.selected(), QStringList{"F10"});
  c.click({46, 211});
  EXPECT_EQ(c.selected(), QStringList{"F37"});
}

TEST(MergeCanvasScroll, ScrollButtonLimits) {
  // The file area: 36 free tiles allow one step down, 27 none; up only after a step down.
  EXPECT_TRUE(CanScrollListDown(0, 36));
  EXPECT_FALSE(CanScrollListDown(1, 36));
  EXPECT_FALSE(CanScrollListDown(0, 27));
  EXPECT_FALSE(CanScrollListDown(0, 35));
  EXPECT_TRUE(CanScrollListDown(1, 45));
  EXPECT_FALSE(CanScrollListUp(0));
  EXPECT_TRUE(CanScrollListUp(1));
  // Pack rows: three show at a time.
  EXPECT_FALSE(CanScrollPacksDown(0, 3));
  EXPECT_TRUE(CanScrollPacksDown(0, 4));
  EXPECT_FALSE(CanScrollPacksDown(1, 4));
  EXPECT_FALSE(CanScrollPacksUp(0));
  EXPECT_TRUE(CanScrollPacksUp(1));
}

TEST(MergeCanvasDraw, PaintedPlanShowsPicturesMarksAndTexts) {
  Canvas c;
  TPlayer *a = c.tile("A", 3723 * Second);
  c.pack(0, {a});
  const DrawPlan plan = c.engine.Draw();
  EXPECT_EQ(texts(plan), QStringList({"Pack 1", "01:02:03", "サブファイル: 1"}));
  QImage surface(809, 516, QImage::Format_RGB32);
  surface.fill(Qt::black);
  QPainter p(&surface);
  PaintPlan(p, plan);
  p.end();
  EXPECT_EQ(surface.pixelColor(400, PackRowY + 50), QColor(Qt::gray));
  EXPECT_EQ(surface.pixelColor(PackTileX + 45, PackRowY + 30), QColor(Qt::blue));
  EXPECT_EQ(surface.pixelColor(400, 100), QColor(Qt::black));
}
