/*
 * Holds the out-of-line definition of TFastRGB's destructor, which does nothing itself.
 */
#include "pixels/FastRGB.h"

TFastRGB::~TFastRGB() = default;
