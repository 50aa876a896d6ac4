#pragma once
// The merge editor's work on an arrangement of the canvas engine: making, splitting and editing
// packs, reordering their members, taking tiles and packs away when their tasks leave the task
// list, copying an arrangement, which buttons may act, and the OK's merge tasks.
#include "core/MergeCanvas.h"
#include "model/Task.h"

#include <QList>
#include <QStringList>

class TaskList;
struct ProgramState;

namespace Plays {

// The title of a pack made by the merge button, and of a pack renumbered after a split.
QString NewPackTitle(int number);
QString RenumberedPackTitle(int number);

// A new pack row at the front, numbered after the existing rows and made current; the selected
// free tiles join it in list order. Returns the row.
TBar *AddPack(TPlayEngine &engine, const QImage &row, const QImage &rowDown);
// Removes the pack numbered `number`: its tiles become free, later rows move up one number and
// are retitled. False when there is no such row.
bool RemovePack(TPlayEngine &engine, int number);
// The current row's selected members become free; the rest close up. False when none was selected.
bool RemoveSelectedMembers(TPlayEngine &engine);
// The selected free tiles join the end of the current row. False without a row or a tile.
bool AddSelectedToCurrent(TPlayEngine &engine);
// Each selected member of the current row whose neighbour on that side is not selected swaps with
// it (`step` -1: towards the start, walked from the start; +1: towards the end, walked from the end).
bool MoveSelectedMembers(TPlayEngine &engine, int step);
// Scrolls the current row's tiles by `by` slots (negative: left).
void ScrollCurrentRow(TPlayEngine &engine, int by);

// Frees the free tile named `name` and closes its gap in the file area; a tile in a pack is kept.
bool Delplayer(TPlayEngine &engine, const QString &name);
// Removes pack `number` as a split does, then the tiles of `memberFiles` through Delplayer.
void DelBar(TPlayEngine &engine, int number, const QStringList &memberFiles);
// Makes `destination` an element-by-element copy of `source`.
void CopyPlayer(const TPlayEngine &source, TPlayEngine &destination);

// Which of the editor's buttons may act now.
struct ButtonRules {
  bool split = false, remove = false, add = false, prev = false, next = false;
  bool listUp = false, listDown = false; // the file area
  bool packsUp = false, packsDown = false;
  bool rowLeft = false;  // the current row's tiles move one slot left (its last starts at 780 or further)
  bool rowRight = false; // and right (its first starts left of 136)
};
ButtonRules ButtonStates(const TPlayEngine &engine, int listScroll, int packScroll);

} // namespace Plays

// The merge editor's OK on the task list.
namespace MergeTasks {

// Every merge task's members go back to the end of the list, reset; the merge tasks leave it.
void Dissolve(TaskList &tasks);

// The pack numbers in increasing order that match two or more tasks of the list (a member tile
// whose task is gone does not count); `tooSmall` tells that some pack matched fewer.
struct PackChoice {
  QList<int> packs;
  bool tooSmall = false;
};
PackChoice Choose(const Plays::TPlayEngine &engine, const TaskList &tasks);

// Builds the merge task of pack `pack`: its members leave the list in pack order, the task takes
// the current profile's extension and size and is appended and selected.
PDVDItem Build(const Plays::TPlayEngine &engine, int pack, TaskList &tasks, const ProgramState &state,
               const QImage &icon);

} // namespace MergeTasks
