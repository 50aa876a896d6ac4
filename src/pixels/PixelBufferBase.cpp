/*
 * Defines the base buffer's destructor out of line; it frees no pixel memory.
 */
#include "pixels/PixelBufferBase.h"

TFastRGB::~TFastRGB() = default;
