#pragma once
// The `FX` pixel effects and the blend table `AlphaTable`: exact integer routines on 24-bit buffers
// that change a buffer in place or draw one buffer onto another. They touch only the pixel bytes of each row
// (never the fill bytes), keep the buffer's size and share nothing but the read-only blend table, so any
// number of threads may run them at once on different buffers.
#include "pixels/PixelBuffer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// [a][d + 255] = (a * d) shr 8 as an unsigned 32-bit value, a 0..255, d -255..255; only the low
// byte is used: floor(a * d / 256) modulo 256.
using TAlphaTable = std::array<std::array<int32_t, 511>, 256>;
const TAlphaTable &AlphaTable();

inline uint8_t ClampByte(int v) { return v > 255 ? 255 : (v < 0 ? 0 : uint8_t(v)); }
inline int ClampInt(int v, int lo, int hi) { return v > hi ? hi : (v < lo ? lo : v); }

// s moved toward t at level a (0..255): s + floor(a * (t - s) / 256).
inline uint8_t BlendByte(const TAlphaTable &table, uint8_t s, uint8_t t, int a) {
  return uint8_t(s + uint8_t(table[size_t(a)][size_t(int(t) - int(s) + 255)]));
}

void FXShiftRGB(TFastBMP &bmp, int red, int green, int blue);
void FXContrast(TFastBMP &bmp, int amount);
// factor 256 leaves colours unchanged, 0 gives grey (callers pass 0..510).
void FXSaturation(TFastBMP &bmp, int factor);
void FXLightness(TFastBMP &bmp, int amount);
// FXSaturation's work one row at a time with its tables made once, for passes that end in it.
class SaturationRows {
public:
  explicit SaturationRows(int factor);
  void apply(uint8_t *row, int width) const;

private:
  int m_factor;
  bool m_vector = false;           // the SSE2 path takes this factor
  std::array<int, 256> m_S;        // [v] = factor * v shr 8
  std::array<int, 766> m_offBySum; // [sum of a pixel's bytes] = avg - m_S[avg], avg = sum div 3
  std::vector<uint8_t> m_table;    // [avg][v], for factors the vector path does not take
};
void FXGrayscale(TFastBMP &bmp);
// Line drawing from brightness differences of the blue byte (run FXGrayscale first).
void FXPencil(TFastBMP &bmp);
// B := B * C div 255 (B changes); A := C blended toward the new B at level alpha. Same sizes.
void FXMultiplyBlend(TFastBMP &A, TFastBMP &B, const TFastBMP &C, int alpha);
// A := C' blended toward A * C' div 255 at level alpha, C' being C reduced or enlarged to A's size as
// TFastBMP::SmoothResize does: byte for byte FXMultiplyBlend(A, A, C', alpha), without making C'.
// False, with A untouched, where the resize would not blend (C one pixel wide or of A's size).
// `rowDone`, when given, is handed each row of A as soon as it is finished, while it is still cached.
bool multiplyBlendScaled(TFastBMP &A, const TFastBMP &C, int alpha,
                         const std::function<void(uint8_t *row, int width)> &rowDone = {});
void FXFlipHorz(TFastBMP &bmp);
void FXFlipVert(TFastBMP &bmp);
// Grey noise in -(range div 2) .. range - 1 - range div 2, drawn from the calling thread's generator.
void FXNoise(TFastBMP &bmp, int range);
// The same from the given generator state (advanced).
void FXNoise(TFastBMP &bmp, int range, uint32_t &seed);
void FXSplitBlurPass(TFastBMP &bmp, int d);
void FXBlur(TFastBMP &bmp, int n);
void FXSharpen(TFastBMP &bmp, int d);
void FXEmboss(TFastBMP &bmp);
void FXMosaic(TFastBMP &bmp, int bw, int bh);
// Draws Src turned by `angle` degrees (clockwise) about (cx, cy) of Dst into Dst; Dst pixels that
// fall outside Src keep their value.
void FXRotate(const TFastBMP &Src, TFastBMP &Dst, int cx, int cy, double angle);
// Src turned by an odd number of quarter turns about the centre of a black S x S square
// (S = max(Src width, Src height)), as FXRotate draws it, and that square reduced into Dst as
// TFastBMP::SmoothResize does, byte for byte, without making the square. False, with Dst untouched,
// for other angles and where the reduction would not blend (S below 2, or Dst of the square's size).
bool quarterTurnReduced(const TFastBMP &Src, TFastBMP &Dst, double angle);
void FXAlphaDraw(const TFastBMP &Src, TFastBMP &Dst, int x, int y, int alpha);
void FXMaskDraw(const TFastBMP &Src, const TFastBMP &Mask, TFastBMP &Dst, int x, int y, int alpha);

// The calling thread's noise generator: seed it for repeatable noise. Each thread has its own,
// seeded from the system's entropy on first use.
void FXSetNoiseSeed(uint32_t seed);
uint32_t FXNoiseSeed();
// One number in 0 .. range - 1 from a generator state (the run-time library's linear congruential rule).
uint32_t FXRandom(uint32_t &seed, uint32_t range);
