#pragma once
// `TSpriteEngine`, `TSprite`: a small retained-mode drawing engine: sprites with a picture and a place on a
// shared surface, drawn in list order, hit-tested by the mouse. The engine owns its sprites.
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TSpriteList;
class TSpriteEngine;

class TSprite {
public:
  // Takes the picture; the sprite covers (x, y, x + w, y + h) of the surface.
  TSprite(QImage picture, int x, int y);
  virtual ~TSprite() = default;
  TSprite(const TSprite &) = delete;
  TSprite &operator=(const TSprite &) = delete;

  int ID = 0; // 0 at creation; the engine does not number its sprites
  TSpriteList *ParentList = nullptr;
  TSpriteEngine *ParentEngine = nullptr;
  QRect TgeRect;                         // where the sprite is drawn on the surface
  bool isDead = false;                   // marked for removal (Kill)
  bool trun = false;                     // the tile's animation flag, set for profile tiles
  bool mouse_down = false;               // false at creation; nothing sets it
  int AniSleep = 0;                      // animation delay counter, 0 at creation
  int Index = 0;                         // the caller's number (for tiles: the profile's index)
  bool is_Rect = false;                  // the mouse is over the sprite
  QString name;                          // the caller's name for the sprite
  QString icon;                          // the caption drawn on the tile
  QRect SrcRect;                         // the part of the picture drawn: all of it
  int AnimPhase = 0, AnimPhaseCount = 0; // animation frame and frame count (0: no animation)
  int x = 0, y = 0, z = 0;               // place on the surface; z stays 0
  int w = 0, h = 0;                      // the picture's size
  QImage *Surface = nullptr;             // the engine's surface (not owned)
  QImage *Background = nullptr;          // the engine's background (not owned)
  QImage bmp;                            // the sprite's own picture

  // The caption strip: rows 90..106 of the picture, 82 pixels wide.
  static constexpr int CaptionTop = 90;
  static constexpr int CaptionBottom = 107;
  static constexpr int CaptionWidth = 82;
  static constexpr int CaptionStartHeight = 16;
  static constexpr unsigned CaptionColor = 0xF2EEED; // 0xBBGGRR
  static constexpr unsigned FrameColor = 0xFF0000;   // 0xBBGGRR: blue

  // The largest font height from 16 down at which the caption is at most 82 pixels wide;
  // 1 when it fits at no height of 2 or more. `widthAt` measures the caption at a height.
  static int fitCaptionHeight(const std::function<int(int height)> &widthAt);
  // The caption's font at `height` pixels.
  static QFont captionFont(int height);

  // Paints the caption strip into the picture, then the picture onto the surface; a hovered
  // sprite is scaled into TgeRect and outlined in blue.
  virtual void Draw();
  virtual void Move() {}
  virtual void DEAD() {}
  virtual void isRect(int px, int py);
  void Kill() { isDead = true; }
};

// The engine's sprites in order; the list owns them.
class TSpriteList {
public:
  int Count() const { return int(m_items.size()); }
  TSprite *Get(int index) const;
  // Replaces the sprite at `index` (the old one is freed).
  void Put(int index, std::unique_ptr<TSprite> sprite);
  void Add(std::unique_ptr<TSprite> sprite) { m_items.push_back(std::move(sprite)); }
  void Delete(int index);
  void Clear() { m_items.clear(); }

private:
  std::vector<std::unique_ptr<TSprite>> m_items;
};

class TSpriteEngine {
public:
  // The surface is not owned; it must outlive the engine's drawing.
  explicit TSpriteEngine(QImage *surface);
  ~TSpriteEngine();
  TSpriteEngine(const TSpriteEngine &) = delete;
  TSpriteEngine &operator=(const TSpriteEngine &) = delete;

  QImage *Surface() const { return FSurface; }
  // Stores the surface and hands it to every sprite.
  void setSurface(QImage *surface);
  QImage *BackgroundSurface() const { return FBackground; }
  void setBackgroundSurface(QImage *background) { FBackground = background; }

  // Gives the sprite the engine's surfaces, list and engine, and appends it; returns it.
  TSprite *AddSprite(std::unique_ptr<TSprite> sprite);
  // Runs every sprite's hit test in order. With `mouseDown`, returns the Index of the first sprite
  // under the point (later sprites are not tested); otherwise only updates the hover flags. -1: none.
  int isRect(int x, int y, bool mouseDown);
  // Draws every sprite in order; 0.
  int Draw();
  // Frees every sprite.
  void Clear();
  int Count() const { return Sprites.Count(); }

  TSpriteList Sprites;

private:
  QImage *FSurface = nullptr;
  QImage *FBackground = nullptr;
};
