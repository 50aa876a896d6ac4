#pragma once
// `Plays`: the merge editor's canvas engine. A list of elements of two kinds, file tiles (`TPlayer`)
// and pack rows (`TBar`), with hit tests, click, Shift and Ctrl selection, the rubber band,
// dragging selected tiles and dropping them into a pack row at a slot, scrolling, and the drawing
// positions. It knows the canvas geometry but nothing of tasks: a tile carries a name and a
// duration, a row a title, a total duration and a member count. `Draw` returns what to paint, in
// order; `PaintPlan` paints it.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace Plays {

// The canvas geometry, in pixels of the 809 x 516 canvas.
constexpr int FreeBandBottom = 240; // a free tile shows only when 0 < y < 240
constexpr int PackTileX = 136;      // x of slot 0 of a pack row
constexpr int SlotWidth = 92;       // distance between pack slots
constexpr int PackRowY = 321;       // y of pack row 0
constexpr int PackRowHeight = 65;   // distance between pack rows
constexpr int LastRowY = 516;       // rows and pack tiles are drawn only for 321 <= y <= 516
constexpr int ScrollBackX = 688;    // a pack's new last tile left of this scrolls the pack back

class TPlayEngine;
class TPlayList;
struct DrawPlan;

// One element. ID 0 is a file tile, 1 a pack row.
class TPlay {
public:
  virtual ~TPlay() = default;

  int ID = 0;
  TPlayList *ParentList = nullptr;
  TPlayEngine *ParentEngine = nullptr;
  bool isDead = false;
  bool mouse_down = false; // the button was down at the last event passed on
  bool select = false;     // selected tile, or the current pack row
  bool ismove = false;     // tile: dragged since the press
  int Index = 0;           // tile: place in the file area; row: pack number
  bool is_Rect = false;    // the last tested point lies inside
  bool is_show = false;    // tile: visible at the last draw
  int show_py = 0;         // vertical scroll in rows (0 or negative)
  QString name;            // tile: the source's full path; row: its title
  int bar_id = -1;         // tile: its pack's number, -1 when free
  int bar_index = -1;      // tile: position in its pack, -1 when free
  int bar_py = 0;          // tile: the pack area's vertical scroll
  int bar_px = 0;          // tile: its pack's horizontal scroll
  int x = 0, y = 0, z = 0;
  int oldx = 0, oldy = 0; // the mouse at the last event, for dragging
  int w = 0, h = 0;       // from the normal picture
  QImage bmp, bmp_down;   // normal and selected picture

  virtual void Draw(DrawPlan &plan) {}
  virtual void Move(int mx, int my, bool mouseDown) {}
  virtual void DEAD() {}
  virtual void isRect(int mx, int my) {}
  void Kill() { isDead = true; }

  bool isTile() const { return ID == 0; }
  bool isBar() const { return ID == 1; }
  // A tile dragged right now.
  bool dragged() const { return mouse_down && ismove; }

protected:
  TPlay(int id, QImage picture, QImage pictureDown, int x, int y, int index, const QString &name);
  bool inside(int mx, int my) const { return mx > x && mx < x + w && my > y && my < y + h; }
};

// A file tile.
class TPlayer : public TPlay {
public:
  TPlayer(QImage picture, QImage pictureDown, int x, int y, int index, const QString &name, int64_t duration);
  uint32_t Last = 0;
  int64_t Duration = 0; // microseconds

  void Draw(DrawPlan &plan) override;
  void Move(int mx, int my, bool mouseDown) override;
  void DEAD() override { isDead = true; }
  void isRect(int mx, int my) override;
  // Where a pack tile sits: its slot and row after the scrolls.
  QPoint packPlace() const;
};

// A pack row.
class TBar : public TPlay {
public:
  TBar(QImage picture, QImage pictureDown, int x, int y, int index, const QString &name);
  uint32_t Last = 0;
  int64_t time = 0;      // sum of the members' durations, microseconds
  int count = 0;         // members
  int insert_index = -1; // drop slot under the cursor, -1 none
  int px = 0;            // horizontal scroll of the pack's tiles in slots (0 or negative)

  void Draw(DrawPlan &plan) override;
  void Move(int mx, int my, bool mouseDown) override;
  void DEAD() override { isDead = true; }
  void isRect(int mx, int my) override;
  // The row's top after the pack area's scroll.
  int rowTop() const { return (Index + show_py) * PackRowHeight + PackRowY; }
  // The row is on the canvas.
  bool shown() const;
};

// The elements in drawing and hit-testing order; pack rows stay at the front. Owns them.
class TPlayList {
public:
  int Count() const { return int(m_items.size()); }
  TPlay *Get(int index) const { return m_items[size_t(index)].get(); }
  // Swaps the elements at two places.
  void Exchange(int a, int b) { std::swap(m_items[size_t(a)], m_items[size_t(b)]); }
  void Insert(int index, std::unique_ptr<TPlay> element);
  void Add(std::unique_ptr<TPlay> element) { m_items.push_back(std::move(element)); }
  // Takes the element out; the caller owns it.
  std::unique_ptr<TPlay> Extract(TPlay *element);
  void Clear() { m_items.clear(); }

  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

private:
  std::vector<std::unique_ptr<TPlay>> m_items;
};

// What one Draw paints, in order: pictures at their places, the rows' texts and the drop marks.
struct DrawPlan {
  struct Picture {
    const TPlay *element;
    QImage image;
    QPoint at;
    bool down; // the selected picture
  };
  struct Text {
    QString text;
    QPoint at; // top left of the text
  };
  std::vector<Picture> pictures;
  std::vector<Text> texts;
  std::vector<QRect> marks; // red drop slot marks
  // The step that drew `element`, or null when it was not drawn.
  const Picture *pictureOf(const TPlay *element) const;
};

// Paints a plan: pictures, then the drop marks, then the texts in the painter's font and pen.
void PaintPlan(QPainter &painter, const DrawPlan &plan);

class TPlayEngine {
public:
  TPlayEngine() = default;
  TPlayEngine(const TPlayEngine &) = delete;
  TPlayEngine &operator=(const TPlayEngine &) = delete;

  TPlayList Plays;
  int count = 0;
  int shift_position = 0;     // free-tile Index of the Shift anchor
  int shift_position_bar = 0; // bar_index of the Shift anchor
  int list_show_position = 0, merge_show_position = 0;
  // The last Move asked for the hand cursor (over a tile).
  bool handCursor = false;

  // Gives the element its list and engine; at the front of the list when `atFront`. Returns it.
  TPlay *AddPlay(std::unique_ptr<TPlay> element, bool atFront);
  // Takes the element out of the list; the caller owns it.
  std::unique_ptr<TPlay> RemovePlay(TPlay *element);
  void Clear() { Plays.Clear(); }

  // The Index of the last element under the point that has the button down, -1 for none; a pack
  // row found so becomes the only current row.
  int isRect(int x, int y);
  // Selects every shown tile whose rectangle overlaps the band between the two corners (by centre
  // distance); deselects none.
  void SelectRect(QPoint from, QPoint to);
  // A press or release; true when the packs changed.
  bool mouse(int x, int y, bool mouseDown, bool ctrl, bool shift);
  // The mouse moved: selected tiles follow it while the button is down, the current row's drop
  // slot follows it.
  void Move(int x, int y, bool mouseDown);
  DrawPlan Draw();
  // Makes the row numbered `index` the only current one.
  void select_bar(int index);
  // Scrolls the free tiles, or the pack rows, by `v` rows.
  void list_py(int v);
  void merge_py(int v);

  // Helpers over the list.
  TBar *bar(int packNumber) const; // the row numbered `packNumber`, or null
  TBar *currentBar() const;        // the selected row, or null
  int barCount() const;            // pack rows
  int freeTileCount() const;       // tiles not in a pack
  // The tiles of pack `packNumber` ordered by position.
  std::vector<TPlayer *> members(int packNumber) const;
  void deselectTiles();
  // Forgets the last hit test and any drag (before the file area scrolls under the cursor).
  void clearHits();

private:
  void dropInto(TBar *target, const std::vector<TPlayer *> &dragged, bool &changed);
  void takeOutOfPack(TPlayer *tile, bool &changed);
};

// The editor's file area: the free tiles in Index order, in cells of 90 x 60 from (1, 1), nine to a
// row, each moved by its own scroll; missing numbers leave no gap.
void PlaySort(TPlayEngine &engine);

// The scroll buttons' rules: the file area scrolls down while more than four rows of nine remain
// below, the pack rows while more than three remain.
inline bool CanScrollListUp(int listScroll) { return listScroll >= 1; }
inline bool CanScrollListDown(int listScroll, int freeTiles) { return listScroll < freeTiles / 9 - 3; }
inline bool CanScrollPacksUp(int packScroll) { return packScroll >= 1; }
inline bool CanScrollPacksDown(int packScroll, int rows) { return packScroll < rows - 3; }

} // namespace Plays
