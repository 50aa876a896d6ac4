// The merge editor's canvas engine: elements, hit tests, selection, dragging and dropping into
// pack rows, scrolling and the drawing positions.
#include "core/MergeCanvas.h"

#include "core/EditorPlayback.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Plays {

// Members initialise in the order the class declares them, so w and h read the picture before bmp
// takes it over. Declaring bmp ahead of them would leave both sizes 0.
TPlay::TPlay(int id, QImage picture, QImage pictureDown, int x_, int y_, int index, const QString &name_)
    : ID(id), Index(index), name(name_), x(x_), y(y_), w(picture.width()), h(picture.height()),
      bmp(std::move(picture)), bmp_down(std::move(pictureDown)) {}

TPlayer::TPlayer(QImage picture, QImage pictureDown, int x_, int y_, int index, const QString &name_,
                 int64_t duration)
    : TPlay(0, std::move(picture), std::move(pictureDown), x_, y_, index, name_), Duration(duration) {}

// Scrolls count in whole slots and rows and are 0 or negative. Position 2 with bar_px -1 lies at
// (2 - 1) * 92 + 136 = 228; pack 1 unscrolled lies at 65 + 321 = 386.
QPoint TPlayer::packPlace() const {
  return {(bar_index + bar_px) * SlotWidth + PackTileX, (bar_id + bar_py) * PackRowHeight + PackRowY};
}

void TPlayer::isRect(int mx, int my) {
  // A dragged tile keeps what it had (it is under the cursor); a hidden one cannot be hit anew.
  if (ismove || !is_show) return;
  is_Rect = inside(mx, my);
}

// Adds the distance since the previous event, so oldx and oldy must hold the press point first,
// which TPlayEngine::mouse sets. One call with the button down marks a selected tile as dragged,
// and the release then counts as a drop.
void TPlayer::Move(int mx, int my, bool mouseDown) {
  if (mouseDown && select) {
    x += mx - oldx;
    y += my - oldy;
    oldx = mx;
    oldy = my;
    ismove = true;
  }
  if (is_Rect && ParentEngine) ParentEngine->handCursor = true;
}

void TPlayer::Draw(DrawPlan &plan) {
  if (dragged()) {
    plan.pictures.push_back({this, bmp_down, {x, y}, true});
    return;
  }
  const QImage &picture = select ? bmp_down : bmp;
  if (bar_id == -1) {
    plan.pictures.push_back({this, picture, {x, y}, select});
    return;
  }
  // The slot position is written back to x and y because hit tests and the rubber band read those,
  // not the slot.
  const QPoint at = packPlace();
  x = at.x();
  y = at.y();
  if (x >= PackTileX && y >= PackRowY && y <= LastRowY)
    plan.pictures.push_back({this, picture, {x, y}, select});
}

TBar::TBar(QImage picture, QImage pictureDown, int x_, int y_, int index, const QString &name_)
    : TPlay(1, std::move(picture), std::move(pictureDown), x_, y_, index, name_) {}

// Without scroll, rows 0 to 3 pass, with tops from 321 to 3 * 65 + 321 = 516; row 4 at 581 does
// not.
bool TBar::shown() const {
  const int top = rowTop();
  return top > PackRowY - 1 && top <= LastRowY;
}

void TBar::isRect(int mx, int my) {
  // A row scrolled off the canvas takes no drop.
  is_Rect = shown() && inside(mx, my);
}

// Uses is_Rect from the latest hit test and makes none itself, so isRect has to run first.
// insert_index counts visible slots, before the pack's horizontal scroll: mx 420 gives (420 - 136)
// / 92 = 3, cut to 2 in a pack of two.
void TBar::Move(int mx, int my, bool mouseDown) {
  ismove = false;
  if (is_Rect)
    insert_index = std::clamp((mx - PackTileX) / SlotWidth, 0, count);
  else
    insert_index = -1;
}

void TBar::Draw(DrawPlan &plan) {
  // Refreshed even for a hidden row, since inside() tests against y.
  y = rowTop();
  if (!shown()) return;
  plan.pictures.push_back({this, select ? bmp_down : bmp, {x, y}, select});
  plan.texts.push_back({name, {x + 5, y + 15}});
  plan.texts.push_back({EditorPlayback::DurationToHMS(time), {x + 80, y + 15}});
  plan.texts.push_back({QStringLiteral("サブファイル: ") + QString::number(count), {x + 5, y + 35}});
  if (mouse_down && count > 0 && insert_index != -1)
    plan.marks.push_back(QRect(QPoint(insert_index * SlotWidth + PackTileX - 2, y),
                               QPoint(insert_index * SlotWidth + PackTileX - 1, y + h - 1)));
}

void TPlayList::Insert(int index, std::unique_ptr<TPlay> element) {
  m_items.insert(m_items.begin() + std::clamp(index, 0, Count()), std::move(element));
}

std::unique_ptr<TPlay> TPlayList::Extract(TPlay *element) {
  const auto it =
      std::find_if(m_items.begin(), m_items.end(), [element](const auto &e) { return e.get() == element; });
  if (it == m_items.end()) return {};
  // Ownership moves out before the erase, which then destroys only an empty pointer. An element
  // that is not in the list gives a null result.
  std::unique_ptr<TPlay> taken = std::move(*it);
  m_items.erase(it);
  return taken;
}

const DrawPlan::Picture *DrawPlan::pictureOf(const TPlay *element) const {
  for (auto it = pictures.rbegin(); it != pictures.rend(); ++it)
    if (it->element == element) return &*it;
  return nullptr;
}

void PaintPlan(QPainter &painter, const DrawPlan &plan) {
  for (const DrawPlan::Picture &p : plan.pictures)
    painter.drawImage(p.at, p.image);
  for (const QRect &mark : plan.marks)
    painter.fillRect(mark, Qt::red);
  // Text places are top-left corners, but drawText takes the baseline, hence the shift by the
  // ascent.
  const int ascent = painter.fontMetrics().ascent();
  for (const DrawPlan::Text &t : plan.texts)
    painter.drawText(t.at + QPoint(0, ascent), t.text);
}

// Rows belong at the front: merge_py hands a tile the scroll of the rows visited before it.
TPlay *TPlayEngine::AddPlay(std::unique_ptr<TPlay> element, bool atFront) {
  TPlay *e = element.get();
  e->ParentList = &Plays;
  e->ParentEngine = this;
  if (atFront)
    Plays.Insert(0, std::move(element));
  else
    Plays.Add(std::move(element));
  return e;
}

std::unique_ptr<TPlay> TPlayEngine::RemovePlay(TPlay *element) { return Plays.Extract(element); }

// Runs through the whole list without stopping at a hit, because each element's is_Rect has to be
// refreshed.
int TPlayEngine::isRect(int x, int y) {
  int result = -1;
  for (const auto &e : Plays) {
    e->isRect(x, y);
    if (!e->mouse_down || !e->is_Rect) continue;
    result = e->Index;
    if (e->isBar())
      for (const auto &b : Plays)
        if (b->isBar()) b->select = b.get() == e.get();
  }
  return result;
}

void TPlayEngine::select_bar(int index) {
  for (const auto &e : Plays)
    if (e->isBar()) e->select = e->Index == index;
}

// Only selected elements are moved. During a drag, isRect selects the row under the cursor, and
// that is how the row gets its drop slot here; call isRect before this.
void TPlayEngine::Move(int x, int y, bool mouseDown) {
  handCursor = false;
  for (const auto &e : Plays)
    if (e->select) e->Move(x, y, mouseDown);
}

void TPlayEngine::SelectRect(QPoint from, QPoint to) {
  // Two rectangles overlap when on each axis their centres lie closer than half their extents.
  const double bw = std::abs(to.x() - from.x()), bh = std::abs(to.y() - from.y());
  const double bx = (from.x() + to.x()) / 2.0, by = (from.y() + to.y()) / 2.0;
  for (const auto &e : Plays) {
    if (!e->isTile() || !e->is_show) continue;
    const double ex = e->x + e->w / 2.0, ey = e->y + e->h / 2.0;
    // Touching edges do not count. For a band from 0 to 100, a 20 wide tile at x 90 has its centre
    // 50 away, under (20 + 100) / 2 = 60, and is selected; at x 100 the distance is 60 and it is
    // not.
    if (std::fabs(ex - bx) < (e->w + bw) / 2.0 && std::fabs(ey - by) < (e->h + bh) / 2.0) e->select = true;
  }
}

void TPlayEngine::deselectTiles() {
  for (const auto &e : Plays)
    if (e->isTile()) e->select = false;
}

void TPlayEngine::clearHits() {
  for (const auto &e : Plays) {
    e->is_Rect = false;
    e->ismove = false;
  }
}

TBar *TPlayEngine::bar(int packNumber) const {
  for (const auto &e : Plays)
    if (e->isBar() && e->Index == packNumber) return static_cast<TBar *>(e.get());
  return nullptr;
}

TBar *TPlayEngine::currentBar() const {
  for (const auto &e : Plays)
    if (e->isBar() && e->select) return static_cast<TBar *>(e.get());
  return nullptr;
}

int TPlayEngine::barCount() const {
  return int(std::count_if(Plays.begin(), Plays.end(), [](const auto &e) { return e->isBar(); }));
}

int TPlayEngine::freeTileCount() const {
  return int(std::count_if(Plays.begin(), Plays.end(),
                           [](const auto &e) { return e->isTile() && e->bar_id == -1; }));
}

// The check against -1 keeps free tiles from being taken for a pack of their own.
std::vector<TPlayer *> TPlayEngine::members(int packNumber) const {
  std::vector<TPlayer *> tiles;
  for (const auto &e : Plays)
    if (e->isTile() && e->bar_id == packNumber && packNumber != -1)
      tiles.push_back(static_cast<TPlayer *>(e.get()));
  std::stable_sort(tiles.begin(), tiles.end(),
                   [](TPlayer *a, TPlayer *b) { return a->bar_index < b->bar_index; });
  return tiles;
}

// Frees one tile and closes the gap in its pack. A tile that was already free only has its fields
// reset and leaves `changed` alone. The pack number is saved first because bar_id is cleared
// before the remaining tiles are handled.
void TPlayEngine::takeOutOfPack(TPlayer *tile, bool &changed) {
  const int pack = tile->bar_id;
  TBar *row = pack != -1 ? bar(pack) : nullptr;
  if (row) {
    row->time -= tile->Duration;
    row->count -= 1;
    changed = true;
  }
  tile->bar_id = -1;
  tile->bar_index = -1;
  tile->bar_px = 0;
  tile->is_Rect = false;
  tile->mouse_down = false;
  if (!row) return;
  // The pack's tiles scroll back one slot when its new last tile lies well inside the row.
  for (const auto &e : Plays) {
    if (!e->isTile() || e->bar_id != pack || e->bar_index != row->count - 1) continue;
    // The limit 688 is exactly six slots right of 136, so this asks for bar_index + bar_px below
    // 6. Position 7 with scroll -2 gives 5 and scrolls back by one; position 8 gives 6 and stays.
    // px never passes 0.
    if ((e->bar_index + e->bar_px) * SlotWidth + PackTileX < ScrollBackX && row->px < 0) {
      row->px += 1;
      for (const auto &m : Plays)
        if (m->isTile() && m->bar_id == pack) m->bar_px = row->px;
    }
    break;
  }
  // Renumbers by list order, which matches pack order only because mouse() sorts the list before
  // calling this.
  int next = 0;
  for (const auto &e : Plays)
    if (e->isTile() && e->bar_id == pack) e->bar_index = next++;
}

// Expects the dragged tiles to be out of their packs already, so that `count` covers only the
// tiles that stay. Subtracting px turns a visible slot into a pack position: slot 2 with px -1 is
// position 3.
void TPlayEngine::dropInto(TBar *target, const std::vector<TPlayer *> &dragged, bool &changed) {
  const int members = target->count;
  const int added = int(dragged.size());
  // The slot within the pack; a row that never saw the cursor move takes the drop at its start.
  const int slot = std::max(target->insert_index, 0) - target->px;
  if (slot <= members - 1) {
    std::vector<TPlayer *> tiles = this->members(target->Index);
    for (auto it = tiles.rbegin(); it != tiles.rend(); ++it)
      if ((*it)->bar_index >= slot) (*it)->bar_index += added;
  }
  target->count = members + added;
  int position = slot;
  // The slot may have been measured before the tiles left this same pack. Dragging the first of
  // three tiles to the end gives slot 3 while two members remain, so it lands at position 2.
  if (slot > members) {
    target->insert_index = members;
    position = members;
  }
  for (TPlayer *tile : dragged) {
    tile->bar_id = target->Index;
    tile->bar_index = position++;
    tile->bar_px = target->px;
    target->time += tile->Duration;
    changed = true;
  }
}

bool TPlayEngine::mouse(int x, int y, bool mouseDown, bool ctrl, bool shift) {
  if (Plays.Count() == 0) return false;
  if (mouseDown) {
    isRect(x, y);
    if (std::none_of(Plays.begin(), Plays.end(), [](const auto &e) { return e->isTile() && e->is_Rect; })) {
      deselectTiles();
      return false;
    }
  }
  // Counted before the loops below clear the flags. Rows reset their own ismove, so this counts
  // tiles.
  const int movedCount =
      int(std::count_if(Plays.begin(), Plays.end(), [](const auto &e) { return e->ismove; }));
  for (const auto &e : Plays)
    if (e->isBar()) e->mouse_down = mouseDown;

  // A release after a drag is a drop and leaves the selection as it is. No hit test is made first:
  // the target is the row the last isRect found, and without one the tiles end up free.
  if (!mouseDown && movedCount > 0) {
    bool changed = false;
    // Pack tiles behind the free ones, by position, so that list order is pack order.
    const int n = Plays.Count();
    for (int pass = 0; pass < n; ++pass)
      for (int j = 0; j + 1 < n; ++j) {
        const TPlay *a = Plays.Get(j), *b = Plays.Get(j + 1);
        if (a->isTile() && a->bar_index > b->bar_index) Plays.Exchange(j, j + 1);
      }
    std::vector<TPlayer *> dragged;
    for (const auto &e : Plays)
      if (e->isTile() && e->ismove) dragged.push_back(static_cast<TPlayer *>(e.get()));
    for (TPlayer *tile : dragged)
      takeOutOfPack(tile, changed);
    for (const auto &e : Plays)
      if (e->isBar() && e->is_Rect) {
        dropInto(static_cast<TBar *>(e.get()), dragged, changed);
        break;
      }
    for (const auto &e : Plays)
      e->ismove = false;
    return changed;
  }

  TPlay *hit = nullptr;
  for (const auto &e : Plays) {
    if (e->isBar()) {
      e->isRect(x, y);
      continue;
    }
    if (!mouseDown) e->ismove = false;
    e->mouse_down = mouseDown;
    e->oldx = x;
    e->oldy = y;
    e->isRect(x, y);
    if (!hit && e->is_Rect) hit = e.get();
  }
  if (!hit) {
    deselectTiles();
    return false;
  }
  // Pressing a tile that is already selected keeps the whole selection, so the group can be
  // dragged. Only a release without a drag reduces it to the tile clicked.
  if (!hit->select && mouseDown && !ctrl) deselectTiles();
  if (hit->select && !mouseDown && !ctrl && !shift)
    for (const auto &e : Plays)
      if (e->isTile() && e->Index != hit->Index) e->select = false;
  // Selects from the anchor to the tile hit, in either direction: anchor 5 and hit 2 select 2 to
  // 5. The anchor stays put while Shift is held, so the next Shift click measures from the same
  // tile.
  if (shift && mouseDown) {
    if (hit->bar_id == -1) {
      const int lo = std::min(shift_position, hit->Index), hi = std::max(shift_position, hit->Index);
      for (const auto &e : Plays)
        if (e->isTile() && e->bar_id == -1 && e->Index >= lo && e->Index <= hi) e->select = true;
    } else {
      const int lo = std::min(shift_position_bar, hit->bar_index),
                hi = std::max(shift_position_bar, hit->bar_index);
      for (const auto &e : Plays)
        if (e->isTile() && e->bar_id == hit->bar_id && e->bar_index >= lo && e->bar_index <= hi)
          e->select = true;
    }
  } else if (ctrl && mouseDown && hit->select) {
    hit->select = false;
  } else if (mouseDown) {
    hit->select = true;
  }
  if (!shift) {
    shift_position = hit->Index;
    shift_position_bar = hit->bar_index;
  }
  return false;
}

// Settles positions and visibility first, then draws rows, resting tiles, and last the dragged and
// the selected free tiles, so that those lie on top. The conditions of the two tile passes exclude
// each other, so no tile is drawn twice. Hit tests use the is_show set here.
DrawPlan TPlayEngine::Draw() {
  DrawPlan plan;
  for (const auto &e : Plays) {
    if (!e->isTile()) {
      e->is_show = false;
      continue;
    }
    auto *tile = static_cast<TPlayer *>(e.get());
    if (tile->bar_id == -1) {
      tile->is_show = tile->y > 0 && tile->y < FreeBandBottom;
    } else if (tile->dragged()) {
      tile->is_show = tile->x >= PackTileX;
    } else {
      // A pack tile is shown where it is drawn: in its slot, inside the row area.
      const QPoint at = tile->packPlace();
      tile->x = at.x();
      tile->y = at.y();
      tile->is_show = tile->x >= PackTileX && tile->y >= PackRowY && tile->y <= LastRowY;
    }
  }
  for (const auto &e : Plays)
    if (e->isBar()) e->Draw(plan);
  for (const auto &e : Plays)
    if (e->isTile() && !e->dragged() && (e->bar_id != -1 || (!e->select && e->is_show))) e->Draw(plan);
  for (const auto &e : Plays)
    if (e->isTile() && (e->dragged() || (e->bar_id == -1 && e->select && e->is_show))) e->Draw(plan);
  return plan;
}

// Changes the scroll count only; free tiles move when PlaySort next lays them out.
void TPlayEngine::list_py(int v) {
  for (const auto &e : Plays)
    if (e->isTile()) e->show_py += v;
}

void TPlayEngine::merge_py(int v) {
  int barScroll = 0;
  for (const auto &e : Plays) {
    if (e->isBar()) {
      e->show_py += v;
      barScroll = e->show_py;
    } else {
      e->bar_py = barScroll;
    }
  }
}

// Cells start at x 1, 91 and so on to 721; the next would be 811, past 800, so the row wraps after
// nine. With show_py -1 the second row moves from y 61 to 1 and the first to -59, where Draw hides
// it. Only numbers below the list's element count are looked for, and of two free tiles with the
// same Index just the first is placed.
void PlaySort(TPlayEngine &engine) {
  constexpr int CellW = 90, CellH = 60, Right = 800;
  int cx = 1, cy = 1;
  const int n = engine.Plays.Count();
  for (int k = 0; k < n; ++k) {
    for (const auto &e : engine.Plays) {
      if (!e->isTile() || e->bar_id != -1 || e->Index != k) continue;
      e->x = cx;
      e->y = cy + e->show_py * CellH;
      cx += CellW;
      if (cx > Right) {
        cx = 1;
        cy += CellH;
      }
      break;
    }
  }
}

} // namespace Plays
