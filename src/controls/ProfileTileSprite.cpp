/*
 * Keeps a profile tile's hover flag and animation phase for the sprite engine.
 */
#include "controls/ProfileTileSprite.h"

TPlayer::TPlayer(QImage picture, int x_, int y_, int index, const QString &name_, const QString &icon_)
    : TSprite(std::move(picture), x_, y_) {
  Last = 0;
  Index = index;
  trun = true;
  is_Rect = false;
  name = name_;
  icon = icon_;
}

void TPlayer::isRect(int px, int py) { is_Rect = x < px && px < x + w && y < py && py < y + h; }

void TPlayer::Move() {
  // Three phases run 0, 1, 2, 0; the check avoids a remainder by zero.
  if (AnimPhaseCount > 0) AnimPhase = (AnimPhase + 1) % AnimPhaseCount;
}

void TPlayer::DEAD() {
  if (isDead) is_Rect = false;
}
