// The merge editor's pack commands on an arrangement, and the merge tasks its OK builds.
#include "core/MergePacks.h"

#include "core/EditorPlayback.h"
#include "core/ProgramState.h"
#include "core/SettingsPasses.h"
#include "model/TaskList.h"

#include <algorithm>

namespace Plays {

namespace {

// The selected free tiles, in list order.
std::vector<TPlayer *> selectedFreeTiles(const TPlayEngine &engine) {
  std::vector<TPlayer *> tiles;
  for (const auto &e : engine.Plays)
    if (e->isTile() && e->bar_id == -1 && e->select) tiles.push_back(static_cast<TPlayer *>(e.get()));
  return tiles;
}

// Only the tile's side of the link is cut here. The row's `count` and `time` stay as they were, so
// a caller that keeps the row has to correct them itself, as `RemoveSelectedMembers` does;
// `RemovePack` drops the row and need not.
void freeTile(TPlay &tile) {
  tile.bar_id = -1;
  tile.bar_index = -1;
  tile.bar_px = 0;
}

// Keeps two invariants of a row: `count` is the next unused position, and `time` is the sum of its
// members' durations. With `count` at 2 the tile takes position 2 and `count` becomes 3. The row's
// scroll offset is copied too, or the new tile would stand unshifted among scrolled neighbours.
// `select` is left alone.
void join(TBar &row, TPlayer &tile) {
  tile.bar_id = row.Index;
  tile.bar_index = row.count++;
  tile.bar_px = row.px;
  row.time += tile.Duration;
}

// The constructors take only part of an element's state, so the remaining fields are copied by
// hand: those of the concrete type in each branch, the shared ones below. A field added to
// `TPlay`, `TBar` or `TPlayer` has to be added here as well, or copies lose it.
std::unique_ptr<TPlay> copyOf(const TPlay &e) {
  std::unique_ptr<TPlay> c;
  if (e.isBar()) {
    const auto &b = static_cast<const TBar &>(e);
    auto bar = std::make_unique<TBar>(b.bmp, b.bmp_down, b.x, b.y, b.Index, b.name);
    bar->Last = b.Last;
    bar->time = b.time;
    bar->count = b.count;
    bar->insert_index = b.insert_index;
    bar->px = b.px;
    c = std::move(bar);
  } else {
    const auto &t = static_cast<const TPlayer &>(e);
    auto tile = std::make_unique<TPlayer>(t.bmp, t.bmp_down, t.x, t.y, t.Index, t.name, t.Duration);
    tile->Last = t.Last;
    c = std::move(tile);
  }
  c->isDead = e.isDead;
  c->mouse_down = e.mouse_down;
  c->select = e.select;
  c->ismove = e.ismove;
  c->is_Rect = e.is_Rect;
  c->is_show = e.is_show;
  c->show_py = e.show_py;
  c->bar_id = e.bar_id;
  c->bar_index = e.bar_index;
  c->bar_py = e.bar_py;
  c->bar_px = e.bar_px;
  c->z = e.z;
  c->oldx = e.oldx;
  c->oldy = e.oldy;
  return c;
}

} // namespace

// Pack numbers count from 0 and titles from 1, so pack 0 is titled "Pack 1".
QString NewPackTitle(int number) { return QStringLiteral("Pack ") + QString::number(number + 1); }
QString RenumberedPackTitle(int number) { return QStringLiteral("パック ") + QString::number(number + 1); }

TBar *AddPack(TPlayEngine &engine, const QImage &row, const QImage &rowDown) {
  // Numbers run from 0 without gaps, since `RemovePack` closes them, so the row count is the next
  // unused number. It has to be read before the new row is added: with rows 0, 1 and 2 the new one
  // becomes 3.
  const int n = engine.barCount();
  auto *bar = static_cast<TBar *>(
      engine.AddPlay(std::make_unique<TBar>(row, rowDown, 0, 0, n, NewPackTitle(n)), true));
  engine.select_bar(n);
  for (TPlayer *tile : selectedFreeTiles(engine))
    join(*bar, *tile);
  return bar;
}

bool RemovePack(TPlayEngine &engine, int number) {
  TBar *row = engine.bar(number);
  if (!row) return false;
  // This has to come before the renumbering. A tile still carrying `number` would otherwise end up
  // in the later row that takes over that number.
  for (const auto &e : engine.Plays)
    if (e->isTile() && e->bar_id == number) freeTile(*e);
  engine.RemovePlay(row);
  // Later rows move up one number, their tiles with them.
  const int rows = engine.Plays.Count();
  // The walk goes upwards, so the number a row moves into has already been vacated. The element
  // count is a sufficient upper bound: with rows 0 to 2 and no tiles, two elements remain after
  // the removal and the last row to visit is number 2, hence `<=`.
  for (int later = number + 1; later <= rows; ++later) {
    TBar *next = engine.bar(later);
    if (!next) continue;
    for (const auto &e : engine.Plays)
      if (e->isTile() && e->bar_id == later) e->bar_id = later - 1;
    next->Index = later - 1;
    next->name = RenumberedPackTitle(later - 1);
  }
  return true;
}

bool RemoveSelectedMembers(TPlayEngine &engine) {
  TBar *row = engine.currentBar();
  if (!row) return false;
  bool any = false;
  // Counts the members that stay and so hands out their new positions. With A, B, C, D and B
  // selected, A keeps 0, C becomes 1, D becomes 2, and the row's `count` ends at 3, where the next
  // `join` appends.
  int position = 0;
  for (TPlayer *m : engine.members(row->Index)) {
    if (m->select) {
      row->time -= m->Duration;
      freeTile(*m);
      any = true;
    } else {
      m->bar_index = position++;
    }
  }
  row->count = position;
  return any;
}

bool AddSelectedToCurrent(TPlayEngine &engine) {
  TBar *row = engine.currentBar();
  const std::vector<TPlayer *> tiles = selectedFreeTiles(engine);
  if (!row || tiles.empty()) return false;
  for (TPlayer *tile : tiles)
    join(*row, *tile);
  return true;
}

bool MoveSelectedMembers(TPlayEngine &engine, int step) {
  const TBar *row = engine.currentBar();
  if (!row) return false;
  std::vector<TPlayer *> m = engine.members(row->Index);
  const int n = int(m.size());
  bool moved = false;
  for (int k = 0; k < n; ++k) {
    // The walk starts at the end the members move towards, so a selected block moves as one. For
    // A, B, C with B and C selected and `step` -1, B passes A, then C finds A beside it and passes
    // it too, giving B, C, A. Walked the other way, C would be held back by the selected B.
    const int i = step < 0 ? k : n - 1 - k;
    const int j = i + step;
    // A selected member already at the edge stays there, and selected ones directly behind it stay
    // too, so their order among themselves is kept.
    if (j < 0 || j >= n || !m[size_t(i)]->select || m[size_t(j)]->select) continue;
    std::swap(m[size_t(i)]->bar_index, m[size_t(j)]->bar_index);
    // The local list has to follow the swapped positions, because the next round looks up its
    // neighbour in it.
    std::swap(m[size_t(i)], m[size_t(j)]);
    moved = true;
  }
  return moved;
}

void ScrollCurrentRow(TPlayEngine &engine, int by) {
  TBar *row = engine.currentBar();
  if (!row) return;
  // `px` counts slots, not pixels. Members receive the row's total rather than the step, so they
  // can't drift from it.
  row->px += by;
  for (TPlayer *m : engine.members(row->Index))
    m->bar_px = row->px;
}

bool Delplayer(TPlayEngine &engine, const QString &name) {
  // Only the first free tile of that name is taken; a second one with the same name needs another
  // call.
  TPlay *gone = nullptr;
  for (const auto &e : engine.Plays)
    if (e->isTile() && e->bar_id == -1 && e->name == name) {
      gone = e.get();
      break;
    }
  if (!gone) return false;
  // Read before `RemovePlay`, after which `gone` must not be used.
  const int index = gone->Index;
  engine.RemovePlay(gone);
  // Every tile behind it moves up one place; pack members too, so that each keeps a place of its
  // own to return to.
  for (const auto &e : engine.Plays)
    if (e->isTile() && e->Index > index) --e->Index;
  return true;
}

void DelBar(TPlayEngine &engine, int number, const QStringList &memberFiles) {
  // The split has to come first: it frees the member tiles, and `Delplayer` finds only free ones.
  RemovePack(engine, number);
  for (const QString &file : memberFiles)
    Delplayer(engine, file);
}

void CopyPlayer(const TPlayEngine &source, TPlayEngine &destination) {
  destination.Clear();
  for (const auto &e : source.Plays) {
    std::unique_ptr<TPlay> c = copyOf(*e);
    c->x = e->x;
    c->y = e->y;
    // Passing false, unlike `AddPack`, keeps the elements in the source's order.
    destination.AddPlay(std::move(c), false);
  }
}

ButtonRules ButtonStates(const TPlayEngine &engine, int listScroll, int packScroll) {
  ButtonRules r;
  r.listUp = CanScrollListUp(listScroll);
  r.listDown = CanScrollListDown(listScroll, engine.freeTileCount());
  r.packsUp = CanScrollPacksUp(packScroll);
  r.packsDown = CanScrollPacksDown(packScroll, engine.barCount());
  const TBar *row = engine.currentBar();
  r.add = row && !selectedFreeTiles(engine).empty();
  if (!row) return r;
  r.split = true;
  const std::vector<TPlayer *> m = engine.members(row->Index);
  const bool anySelected = std::any_of(m.begin(), m.end(), [](TPlayer *t) { return t->select; });
  r.remove = anySelected;
  // An empty pack has `anySelected` false, which stops the test before `front()` or `back()` is
  // called on an empty vector.
  r.prev = anySelected && !m.front()->select;
  r.next = anySelected && !m.back()->select;
  if (!m.empty()) {
    // A member's slot on screen is its position plus the row's scroll. With `px` at -2 the first
    // member lies two slots left of `PackTileX`, so the row may move right; with `px` at 0 it may
    // not.
    r.rowLeft = (m.back()->bar_index + row->px) * SlotWidth + PackTileX >= 780;
    r.rowRight = (m.front()->bar_index + row->px) * SlotWidth + PackTileX < PackTileX;
  }
  return r;
}

} // namespace Plays

namespace MergeTasks {

namespace {

// The first listed source task named `file`.
int taskNamed(const TaskList &tasks, const QString &file) {
  // Merge tasks and `isDown` tasks are passed over even when their `S_file` matches.
  for (int i = 0; i < tasks.count(); ++i) {
    const TDVDItem &t = *tasks.at(i);
    if (!t.Merge && !t.isDown && t.S_file == file) return i;
  }
  return -1;
}

} // namespace

void Dissolve(TaskList &tasks) {
  // The index advances only past tasks that stay. When a merge task is taken out, its successor
  // slides into the same place. The members appended at the end are reached later, and their
  // cleared `Merge` lets the loop pass them and finish.
  for (int i = 0; i < tasks.count();) {
    const PDVDItem group = tasks.at(i);
    if (!group->Merge) {
      ++i;
      continue;
    }
    for (const PDVDItem &m : group->MergeItem) {
      if (!m) continue;
      m->Progress = 0;
      m->done = false;
      m->Merge = false;
      tasks.append(m);
    }
    group->MergeItem.clear();
    tasks.take(tasks.indexOf(group.get()));
  }
}

PackChoice Choose(const Plays::TPlayEngine &engine, const TaskList &tasks) {
  PackChoice choice;
  const int elements = engine.Plays.Count();
  for (int p = 0; p < elements; ++p) {
    if (!engine.bar(p)) continue;
    // Holds distinct task indexes, so two tiles that resolve to the same task count once: a pack
    // of A, A is too small, one of A, A, B is accepted.
    QList<int> matched;
    for (const Plays::TPlayer *tile : engine.members(p)) {
      const int i = taskNamed(tasks, tile->name);
      if (i >= 0 && !matched.contains(i)) matched << i;
    }
    if (matched.size() >= 2)
      choice.packs << p;
    else
      choice.tooSmall = true;
  }
  return choice;
}

PDVDItem Build(const Plays::TPlayEngine &engine, int pack, TaskList &tasks, const ProgramState &state,
               const QImage &icon) {
  // Without such a row the result is a null pointer and the list is untouched.
  const Plays::TBar *row = engine.bar(pack);
  if (!row) return {};
  auto group = std::make_shared<TDVDItem>();
  group->Merge = true;
  group->Merge_index = pack;
  group->Index = state.CurrentFormat;
  group->check = true;
  group->DVDMAIN = true;
  group->FDuration = row->time;
  group->length = EditorPlayback::DurationToHMS(row->time);
  group->EndTime = row->time;
  group->outname = group->OUTPUT = group->S_file = row->name;
  if (state.CurrentFormat >= 0 && state.CurrentFormat < int(state.Formats.size())) {
    const TFormat &f = state.Formats[size_t(state.CurrentFormat)];
    group->EXT = f.Format;
    group->Width = f.Width;
    group->Height = f.Height;
    group->PROFILE = f.Name;
    group->FourCC = f.FourCC;
  }
  group->S_WIDTH = group->S_HEIGHT = -1;
  group->Title.Video.Width = group->Title.Video.Height = -1;
  group->S_EXT = QStringLiteral("Various");
  group->Audio_list = group->Subtitle_list = QStringList{QStringLiteral("Default")};
  group->ico = icon.copy();

  long double sourceMB = 0;
  for (const Plays::TPlayer *tile : engine.members(pack)) {
    // Looked up afresh for each tile, because every `take` shifts the indexes of the tasks behind
    // it.
    const int i = taskNamed(tasks, tile->name);
    if (i < 0) continue; // its task is gone
    const PDVDItem member = tasks.take(i);
    member->Merge_index = pack;
    sourceMB += SizeTextToMB(member->Size_s);
    group->MergeItem.push_back(member);
  }
  group->Size_s = MegabytesText(sourceMB);
  // The estimate and, when the profile keeps the source size, the common frame of the members.
  const int width = group->Width, height = group->Height;
  // Works on the group's frame as well as its totals, so the profile's size is saved before and
  // put back after. One fixed side is enough to restore both; only -1 by -1 keeps the frame
  // computed from the members.
  MergeGroupTotals(*group);
  if (width != -1 || height != -1) {
    group->Width = width;
    group->Height = height;
  }
  tasks.append(group);
  tasks.SelectedTaskIndex = tasks.count() - 1;
  return group;
}

} // namespace MergeTasks
