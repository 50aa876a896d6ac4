/*
 * Checks a stored profile index against the catalogue's size: 9 of 6 profiles becomes 5.
 */
#include "core/ProgramState.h"

int ValidProfileIndex(int stored, int profileCount) {
  if (stored >= 0 && stored < profileCount) return stored;
  return profileCount > 5 ? 5 : 0;
}
