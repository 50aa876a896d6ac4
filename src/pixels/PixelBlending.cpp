// Blending: the shared blend table, multiply blends (at the buffer's size or scaled on the fly),
// and drawing with a level or through a mask.
#include "pixels/PixelEffects.h"
#include "pixels/PixelEffectsInternal.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

TAlphaTable buildAlphaTable() {
  TAlphaTable t{};
  for (int a = 0; a < 256; ++a)
    for (int d = -255; d <= 255; ++d)
      t[size_t(a)][size_t(d + 255)] = int32_t(uint32_t(a * d) >> 8);
  return t;
}

// Built when the program starts, before any thread runs effects.
[[maybe_unused]] const TAlphaTable &g_alphaTable = AlphaTable();

} // namespace

const TAlphaTable &AlphaTable() {
  static const TAlphaTable table = buildAlphaTable();
  return table;
}

void FXMultiplyBlend(TFastBMP &A, TFastBMP &B, const TFastBMP &C, int alpha) {
  if (A.isEmpty() || B.isEmpty() || C.isEmpty()) return;
  alpha = ClampInt(alpha, 0, 255);
  const auto &level = AlphaTable()[size_t(alpha)];
  const int w = std::min({A.Width, B.Width, C.Width});
  const int h = std::min({A.Height, B.Height, C.Height});
  for (int y = 0; y < h; ++y) {
    uint8_t *a = A.Pixels[y];
    uint8_t *b = B.Pixels[y];
    const uint8_t *c = C.Pixels[y];
    int i = 0;
#if defined(__SSE2__)
    // x div 255 = (x + 1 + x shr 8) shr 8 for x <= 255 * 255; the table's byte is bits 8..15 of
    // alpha * (prod - c), which the low half of the 16-bit product holds.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), low = _mm_set1_epi16(0xFF);
    const __m128i a16 = _mm_set1_epi16(short(alpha));
    auto half = [&](__m128i bv, __m128i cv, __m128i &prod) {
      const __m128i x = _mm_mullo_epi16(bv, cv);
      prod = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
      const __m128i step = _mm_srli_epi16(_mm_mullo_epi16(a16, _mm_sub_epi16(prod, cv)), 8);
      return _mm_and_si128(_mm_add_epi16(cv, step), low);
    };
    // Byte by byte, rows that overlap other than exactly would see each other's writes.
    const size_t n = size_t(w) * 3;
    auto apart = [n](const uint8_t *p, const uint8_t *q) { return p + n <= q || q + n <= p; };
    const bool vector = (a == b || apart(a, b)) && (a == c || apart(a, c)) && apart(b, c);
    for (; vector && i + 16 <= w * 3; i += 16) {
      const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
      const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + i));
      __m128i pl, ph;
      const __m128i al = half(_mm_unpacklo_epi8(bv, zero), _mm_unpacklo_epi8(cv, zero), pl);
      const __m128i ah = half(_mm_unpackhi_epi8(bv, zero), _mm_unpackhi_epi8(cv, zero), ph);
      // b is stored before a: the two may be one buffer, and then a's bytes are the ones kept.
      _mm_storeu_si128(reinterpret_cast<__m128i *>(b + i), _mm_packus_epi16(pl, ph));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(a + i), _mm_packus_epi16(al, ah));
    }
#endif
    for (; i < w * 3; ++i) {
      const int prod = b[i] * c[i] / 255;
      b[i] = uint8_t(prod);
      a[i] = uint8_t(c[i] + uint8_t(level[size_t(prod - c[i] + 255)]));
    }
  }
}

bool multiplyBlendScaled(TFastBMP &A, const TFastBMP &C, int alpha,
                         const std::function<void(uint8_t *row, int width)> &rowDone) {
  if (A.isEmpty() || C.isEmpty() || C.Width == 1 || (C.Width == A.Width && C.Height == A.Height))
    return false;
  alpha = ClampInt(alpha, 0, 255);
  const auto &level = AlphaTable()[size_t(alpha)];
  const int DW = A.Width, DH = A.Height, SW = C.Width, SH = C.Height, bytes = DW * 3;
  // SmoothResize's steps (17.15 fixed point): each scaled pixel blends C's (k, upper), (k + 1, upper),
  // (k, lower) and (k + 1, lower) with weights g, f, e2 and h. Its sum
  // g U0 + f U1 + e2 L0 + h L1 is the same integer as 32768 U0 + ey (L0 - U0) + f (U1 - U0) + h (L1 - L0).
  const int64_t xstep = (int64_t(SW - 1) << 15) / DW, ystep = (int64_t(SH - 1) << 15) / DH;
  // Per scaled pixel: k * 3; per scaled byte: ex, then the pairs (U1 - U0, L1 - L0) and (L0 - U0, -U0)
  // of the current C rows (rebuilt when the upper row changes). Kept by the thread.
  thread_local std::vector<int32_t> kTable;
  thread_local std::vector<uint16_t> exTable;
  thread_local std::vector<uint32_t> diffTable, baseTable;
  kTable.resize(size_t(DW));
  exTable.resize(size_t(bytes) + 16);
  diffTable.resize(size_t(bytes) + 16);
  baseTable.resize(size_t(bytes) + 16);
  int32_t *const k3 = kTable.data();
  uint16_t *const exs = exTable.data();
  uint32_t *const diffs = diffTable.data(), *const bases = baseTable.data();
  for (int j = 0; j < DW; ++j) {
    const int64_t acc = int64_t(j) * xstep;
    k3[j] = int32_t(acc >> 15) * 3;
    exs[j * 3] = exs[j * 3 + 1] = exs[j * 3 + 2] = uint16_t(acc & 0x7FFF);
  }
  int builtFor = -1;
  for (int y = 0; y < DH; ++y) {
    const int64_t acc = int64_t(y) * ystep;
    const int u = int(acc >> 15), ey = int(acc & 0x7FFF);
    const uint8_t *upper = C.Pixels[u], *lower = SH > 1 ? C.Pixels[u + 1] : upper;
    uint8_t *a = A.Pixels[y];
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if (builtFor != u) {
      // The pairs of one C pixel, stored for every scaled pixel that takes it (16 bytes where 12 count;
      // the rest is the next pixel's, written after).
      __m128i d = zero, b = zero;
      int last = -1;
      for (int j = 0; j < DW; ++j) {
        const int k = k3[j];
        if (k != last) {
          const __m128i up = pixelfx::twoPixels(upper, k, SW * 3);
          const __m128i lo = pixelfx::twoPixels(lower, k, SW * 3);
          d = _mm_unpacklo_epi16(_mm_sub_epi16(_mm_srli_si128(up, 6), up),
                                 _mm_sub_epi16(_mm_srli_si128(lo, 6), lo));
          b = _mm_unpacklo_epi16(_mm_sub_epi16(lo, up), _mm_sub_epi16(zero, up));
          last = k;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(diffs + j * 3), d);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(bases + j * 3), b);
      }
      builtFor = u;
    }
    // f = ((32768 - ey) * ex) shr 15 is the high half of ex * 2 (32768 - ey) (ex itself at ey 0), h the
    // high half of ex * 2 ey; the pair (ey, -32768) weighs (L0 - U0, -U0).
    const __m128i toF = _mm_set1_epi16(short(uint16_t(2 * (32768 - ey)))),
                  toH = _mm_set1_epi16(short(2 * ey));
    const __m128i wb = _mm_set1_epi32(int(uint32_t(uint16_t(ey)) | (uint32_t(uint16_t(-32768)) << 16)));
    const __m128i one = _mm_set1_epi16(1), low = _mm_set1_epi16(0xFF), a16 = _mm_set1_epi16(short(alpha));
    auto scaled = [&](int at) { // eight scaled bytes from `at` in 16-bit lanes
      const __m128i ex = _mm_loadu_si128(reinterpret_cast<const __m128i *>(exs + at));
      const __m128i f = ey ? _mm_mulhi_epu16(ex, toF) : ex, h = _mm_mulhi_epu16(ex, toH);
      const __m128i s0 =
          _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(f, h),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(diffs + at))),
                        _mm_madd_epi16(wb, _mm_loadu_si128(reinterpret_cast<const __m128i *>(bases + at))));
      const __m128i s1 = _mm_add_epi32(
          _mm_madd_epi16(_mm_unpackhi_epi16(f, h),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(diffs + at + 4))),
          _mm_madd_epi16(wb, _mm_loadu_si128(reinterpret_cast<const __m128i *>(bases + at + 4))));
      return _mm_packs_epi32(_mm_srai_epi32(s0, 15), _mm_srai_epi32(s1, 15));
    };
    // x div 255 = (x + 1 + x shr 8) shr 8 for x <= 255 * 255; the table's byte is bits 8..15 of
    // alpha * (prod - c), which the low half of the 16-bit product holds.
    // At level 255 the result is the product itself: prod <= c, and c + floor(255 (prod - c) / 256) is
    // prod for differences down to -255.
    const bool full = alpha == 255;
    auto blend = [&](__m128i bv, __m128i cv) {
      const __m128i x = _mm_mullo_epi16(bv, cv);
      const __m128i prod = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
      if (full) return prod;
      const __m128i step = _mm_srli_epi16(_mm_mullo_epi16(a16, _mm_sub_epi16(prod, cv)), 8);
      return _mm_and_si128(_mm_add_epi16(cv, step), low);
    };
    for (; i + 16 <= bytes; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
      const __m128i lo = blend(_mm_unpacklo_epi8(v, zero), scaled(i));
      const __m128i hi = blend(_mm_unpackhi_epi8(v, zero), scaled(i + 8));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(a + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < bytes; ++i) {
      const int j = i / 3, ch = i - j * 3, k = k3[j] + ch, ex = exs[i];
      const int f = ((32768 - ey) * ex) >> 15, g = 32768 - ey - f, h = (ey * ex) >> 15, e2 = ey - h;
      const int c = (g * upper[k] + f * upper[k + 3] + e2 * lower[k] + h * lower[k + 3]) >> 15;
      const int prod = a[i] * c / 255;
      a[i] = uint8_t(c + uint8_t(level[size_t(prod - c + 255)]));
    }
    if (rowDone) rowDone(a, DW);
  }
  return true;
}

void FXAlphaDraw(const TFastBMP &Src, TFastBMP &Dst, int x, int y, int alpha) {
  if (Src.isEmpty() || Dst.isEmpty()) return;
  const auto &table = AlphaTable();
  alpha = ClampInt(alpha, 0, 255);
  const int j0 = std::max(0, -x), j1 = std::min(Src.Width, Dst.Width - x);
  for (int i = 0; i < Src.Height; ++i) {
    const int dy = y + i;
    if (dy < 0) continue;
    if (dy > Dst.Height - 1) break;
    const uint8_t *s = Src.Pixels[i];
    uint8_t *d = Dst.Pixels[dy];
    for (int b = j0 * 3, e = x * 3 + b; b < j1 * 3; ++b, ++e)
      d[e] = BlendByte(table, d[e], s[b], alpha);
  }
}

void FXMaskDraw(const TFastBMP &Src, const TFastBMP &Mask, TFastBMP &Dst, int x, int y, int alpha) {
  if (Src.isEmpty() || Dst.isEmpty() || Mask.isEmpty()) return;
  const auto &table = AlphaTable();
  alpha = ClampInt(alpha, 0, 255);
  const int w = std::min(Src.Width, Mask.Width), h = std::min(Src.Height, Mask.Height);
  const int j0 = std::max(0, -x), j1 = std::min(w, Dst.Width - x);
  for (int i = 0; i < h; ++i) {
    const int dy = y + i;
    if (dy < 0) continue;
    if (dy > Dst.Height - 1) break;
    const uint8_t *s = Src.Pixels[i];
    const uint8_t *m = Mask.Pixels[i];
    uint8_t *d = Dst.Pixels[dy];
    for (int b = j0 * 3, e = x * 3 + b; b < j1 * 3; ++b, ++e)
      d[e] = BlendByte(table, d[e], s[b], std::max(int(m[b]) - (255 - alpha), 0));
  }
}
