#pragma once
// `TPlayer`: the profile tile sprite, a picture with a caption strip, hovered when the mouse is
// strictly inside it.
#include "controls/SpriteEngine.h"

#include <cstdint>

class TPlayer : public TSprite {
public:
  TPlayer(QImage picture, int x, int y, int index, const QString &name, const QString &icon);

  uint32_t Last = 0; // kept at 0: the tile has no timed animation

  // Hovered when x < px < x + w and y < py < y + h; the border lines are outside.
  void isRect(int px, int py) override;
  // Steps the animation phase when the tile has one.
  void Move() override;
  // Removes a killed tile from its engine's drawing (it stays in the list).
  void DEAD() override;
};
