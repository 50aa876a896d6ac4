#pragma once
// `TFastRGB`: the base of the 24-bit pixel buffer: geometry and row table, no operations of its own.
#include <cstdint>

class TFastRGB {
public:
  int32_t Gap = 0;            // fill bytes at the end of each row
  int32_t RowInc = 0;         // bytes from one row to the next
  int32_t Size = 0;           // bytes of pixel memory (RowInc * Height)
  int32_t Width = 0;          // pixels per row
  int32_t Height = 0;         // rows
  uint8_t **Pixels = nullptr; // Pixels[i]: first byte of row i, row 0 at the top
  uint8_t *Bits = nullptr;    // first byte of row 0

  virtual ~TFastRGB();

  // Row i's first byte (B, G, R per pixel).
  uint8_t *row(int y) const { return Pixels[y]; }
  bool isEmpty() const { return Bits == nullptr || Width <= 0 || Height <= 0; }

protected:
  TFastRGB() = default;
  TFastRGB(const TFastRGB &) = delete;
  TFastRGB &operator=(const TFastRGB &) = delete;
};
