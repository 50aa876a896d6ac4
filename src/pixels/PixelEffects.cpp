#include "pixels/PixelEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

using Lut = std::array<uint8_t, 256>;

// Replaces every byte through one table.
[[maybe_unused]] void applyLut(TFastBMP &bmp, const Lut &lut) {
  const size_t bytes = size_t(bmp.Width) * 3;
  for (int y = 0; y < bmp.Height; ++y) {
    uint8_t *p = bmp.Pixels[y];
    for (size_t i = 0; i < bytes; ++i)
      p[i] = lut[p[i]];
  }
}

// Replaces each channel through its own table (blue, green, red).
void applyLuts(TFastBMP &bmp, const Lut &b, const Lut &g, const Lut &r) {
  for (int y = 0; y < bmp.Height; ++y) {
    uint8_t *p = bmp.Pixels[y];
    for (int x = 0; x < bmp.Width; ++x, p += 3) {
      p[0] = b[p[0]];
      p[1] = g[p[1]];
      p[2] = r[p[2]];
    }
  }
}

uint32_t &threadSeed() {
  thread_local uint32_t seed = [] {
    std::random_device rd;
    return uint32_t(rd());
  }();
  return seed;
}

} // namespace

const TAlphaTable &AlphaTable() {
  static const TAlphaTable table = buildAlphaTable();
  return table;
}

uint32_t FXRandom(uint32_t &seed, uint32_t range) {
  seed = seed * 134775813u + 1u;
  return uint32_t((uint64_t(seed) * range) >> 32);
}

void FXSetNoiseSeed(uint32_t seed) { threadSeed() = seed; }
uint32_t FXNoiseSeed() { return threadSeed(); }

void FXShiftRGB(TFastBMP &bmp, int red, int green, int blue) {
  if (bmp.isEmpty()) return;
  Lut b, g, r;
  for (int v = 0; v < 256; ++v) {
    b[size_t(v)] = ClampByte(v + blue);
    g[size_t(v)] = ClampByte(v + green);
    r[size_t(v)] = ClampByte(v + red);
  }
  applyLuts(bmp, b, g, r);
}

#if defined(__SSE2__)
// Runs a 16-bit kernel over 16 bytes at a time of every row; the row's last bytes go through the table.
template <typename Kernel> void applyKernel(TFastBMP &bmp, const Lut &lut, Kernel kernel) {
  const int bytes = bmp.Width * 3;
  const __m128i zero = _mm_setzero_si128();
  for (int y = 0; y < bmp.Height; ++y) {
    uint8_t *p = bmp.Pixels[y];
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      const __m128i lo = kernel(_mm_unpacklo_epi8(v, zero)), hi = kernel(_mm_unpackhi_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < bytes; ++i)
      p[i] = lut[p[i]];
  }
}

// The smaller of unsigned 16-bit lanes.
inline __m128i minU16(__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }
#endif

void FXContrast(TFastBMP &bmp, int amount) {
  if (bmp.isEmpty()) return;
  Lut lut;
  for (int v = 0; v < 256; ++v) {
    const int t = int(int64_t(amount) * std::abs(128 - v) / 256);
    lut[size_t(v)] = v < 127 ? ClampByte(v - t) : ClampByte(v + t);
  }
#if defined(__SSE2__)
  // t = sign(amount) * floor(|amount| * |128 - v| / 256); beyond 65535 every non-zero t saturates anyway.
  const int magnitude = int(std::min<int64_t>(std::abs(int64_t(amount)), 65535));
  const __m128i a = _mm_set1_epi16(short(uint16_t(magnitude)));
  const __m128i c128 = _mm_set1_epi16(128), c127 = _mm_set1_epi16(127), c255 = _mm_set1_epi16(255);
  const bool spread = amount >= 0;
  applyKernel(bmp, lut, [&](__m128i v) {
    const __m128i d = _mm_sub_epi16(c128, v);
    const __m128i ad = _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
    const __m128i t = minU16(_mm_mulhi_epu16(a, _mm_slli_epi16(ad, 8)), c255);
    const __m128i down = _mm_subs_epu16(v, t);
    const __m128i up = _mm_min_epi16(_mm_add_epi16(v, t), c255);
    const __m128i lower = _mm_cmpgt_epi16(c127, v); // v < 127
    const __m128i towardLow = spread ? down : up, towardHigh = spread ? up : down;
    return _mm_or_si128(_mm_and_si128(lower, towardLow), _mm_andnot_si128(lower, towardHigh));
  });
#else
  applyLut(bmp, lut);
#endif
}

void FXLightness(TFastBMP &bmp, int amount) {
  if (bmp.isEmpty()) return;
  Lut lut;
  for (int v = 0; v < 256; ++v) {
    if (amount <= 0)
      lut[size_t(v)] = ClampByte(v - int((std::abs(int64_t(amount)) * v) >> 8));
    else
      lut[size_t(v)] = ClampByte(v + int((int64_t(amount) * (255 - v)) >> 8));
  }
#if defined(__SSE2__)
  // From 256 on every byte reaches 255 (or 0): the amount is capped there and the products fit 16 bits.
  const int capped = int(std::min<int64_t>(std::abs(int64_t(amount)), 256));
  const __m128i a = _mm_set1_epi16(short(capped)), c255 = _mm_set1_epi16(255);
  if (amount > 0)
    applyKernel(bmp, lut, [&](__m128i v) {
      return _mm_add_epi16(v, _mm_srli_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(c255, v)), 8));
    });
  else
    applyKernel(bmp, lut,
                [&](__m128i v) { return _mm_sub_epi16(v, _mm_srli_epi16(_mm_mullo_epi16(a, v), 8)); });
#else
  applyLut(bmp, lut);
#endif
}

SaturationRows::SaturationRows(int factor) : m_factor(factor) {
  // S[x] = factor * x shr 8 (floor for the negative factors no caller passes); each byte v of a pixel
  // with average avg becomes ClampByte(S[v] + avg - S[avg]).
  for (int x = 0; x < 256; ++x)
    m_S[size_t(x)] = int((int64_t(factor) * x) >> 8);
  for (int sum = 0; sum < 766; ++sum)
    m_offBySum[size_t(sum)] = sum / 3 - m_S[size_t(sum / 3)];
#if defined(__SSE2__)
  m_vector = factor >= 0 && factor <= 1024;
#endif
  if (!m_vector) {
    m_table.resize(256 * 256);
    for (int avg = 0; avg < 256; ++avg) {
      const int off = avg - m_S[size_t(avg)];
      uint8_t *row = &m_table[size_t(avg) * 256];
      for (int v = 0; v < 256; ++v)
        row[v] = ClampByte(m_S[size_t(v)] + off);
    }
  }
}

void SaturationRows::apply(uint8_t *p, int width) const {
  const int bytes = width * 3;
  if (!m_vector) {
    for (int i = 0; i < bytes; i += 3) {
      const uint8_t *row = &m_table[size_t((unsigned(p[i]) + p[i + 1] + p[i + 2]) / 3) * 256];
      p[i] = row[p[i]];
      p[i + 1] = row[p[i + 1]];
      p[i + 2] = row[p[i + 2]];
    }
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  // 16 pixels at a time in 16-bit lanes, as two runs of 8 pixels (three vectors each): a pixel's sum
  // gathered into its first lane, avg - S[avg] worked out there and spread back over its lanes, then
  // S[v] = (v shl 8) * factor shr 16 added; avg is sum * 21846 shr 16 for sums up to 765. The sums stay
  // within -1020 .. 1275, and the saturating pack is the clamp.
  static const struct LanePhases {
    __m128i first[3];
    LanePhases() {
      for (int k = 0; k < 3; ++k) {
        alignas(16) uint16_t m[8];
        for (int n = 0; n < 8; ++n)
          m[n] = (8 * k + n) % 3 == 0 ? 0xFFFF : 0;
        first[k] = _mm_load_si128(reinterpret_cast<const __m128i *>(m));
      }
    }
  } phases;
  const __m128i zero = _mm_setzero_si128(), third = _mm_set1_epi16(21846);
  const __m128i f = _mm_set1_epi16(short(m_factor));
  for (; i + 48 <= bytes; i += 48) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 32));
    const __m128i w[6] = {_mm_unpacklo_epi8(v0, zero), _mm_unpackhi_epi8(v0, zero),
                          _mm_unpacklo_epi8(v1, zero), _mm_unpackhi_epi8(v1, zero),
                          _mm_unpacklo_epi8(v2, zero), _mm_unpackhi_epi8(v2, zero)};
    __m128i out[6];
    for (int g = 0; g < 6; g += 3) {
      __m128i z[3];
      for (int k = 0; k < 3; ++k) {
        const __m128i x = w[g + k], next = k < 2 ? w[g + k + 1] : zero;
        const __m128i sum =
            _mm_add_epi16(x, _mm_add_epi16(_mm_or_si128(_mm_srli_si128(x, 2), _mm_slli_si128(next, 14)),
                                           _mm_or_si128(_mm_srli_si128(x, 4), _mm_slli_si128(next, 12))));
        const __m128i avg = _mm_mulhi_epu16(sum, third);
        z[k] = _mm_and_si128(_mm_sub_epi16(avg, _mm_mulhi_epu16(_mm_slli_epi16(avg, 8), f)), phases.first[k]);
      }
      for (int k = 0; k < 3; ++k) {
        const __m128i prev = k ? z[k - 1] : zero;
        const __m128i off = _mm_add_epi16(
            z[k], _mm_add_epi16(_mm_or_si128(_mm_slli_si128(z[k], 2), _mm_srli_si128(prev, 14)),
                                _mm_or_si128(_mm_slli_si128(z[k], 4), _mm_srli_si128(prev, 12))));
        out[g + k] = _mm_add_epi16(_mm_mulhi_epu16(_mm_slli_epi16(w[g + k], 8), f), off);
      }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), _mm_packus_epi16(out[0], out[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i + 16), _mm_packus_epi16(out[2], out[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i + 32), _mm_packus_epi16(out[4], out[5]));
  }
#endif
  for (; i < bytes; i += 3) {
    const int off = m_offBySum[size_t(p[i] + p[i + 1] + p[i + 2])];
    for (int ch = 0; ch < 3; ++ch)
      p[i + ch] = ClampByte(m_S[p[i + ch]] + off);
  }
}

void FXSaturation(TFastBMP &bmp, int factor) {
  if (bmp.isEmpty()) return;
  const SaturationRows rows(factor);
  for (int y = 0; y < bmp.Height; ++y)
    rows.apply(bmp.Pixels[y], bmp.Width);
}

#if defined(__SSE2__)
namespace {

// 48 bytes (16 pixels) are three vectors; byte n of vector k is channel (16k + n) mod 3 of its pixel.
struct PixelPhases {
  __m128i first[3], second[3], third[3]; // 0xFF where a byte is a pixel's blue, green or red
  PixelPhases() {
    for (int k = 0; k < 3; ++k) {
      alignas(16) uint8_t m[3][16];
      for (int n = 0; n < 16; ++n)
        for (int ph = 0; ph < 3; ++ph)
          m[ph][n] = (16 * k + n) % 3 == ph ? 0xFF : 0;
      first[k] = _mm_load_si128(reinterpret_cast<const __m128i *>(m[0]));
      second[k] = _mm_load_si128(reinterpret_cast<const __m128i *>(m[1]));
      third[k] = _mm_load_si128(reinterpret_cast<const __m128i *>(m[2]));
    }
  }
};

const PixelPhases &pixelPhases() {
  static const PixelPhases phases;
  return phases;
}

// Byte i of the result is byte i - n of the 32 bytes prev:v (n = 1, 2 or 3).
template <int N> inline __m128i fromLeft(__m128i v, __m128i prev) {
  return _mm_or_si128(_mm_slli_si128(v, N), _mm_srli_si128(prev, 16 - N));
}
// Byte i of the result is byte i + n of the 32 bytes v:next.
template <int N> inline __m128i fromRight(__m128i v, __m128i next) {
  return _mm_or_si128(_mm_srli_si128(v, N), _mm_slli_si128(next, 16 - N));
}

// Every byte of 48 bytes replaced by its pixel's blue byte.
inline void spreadBlue(const __m128i v[3], __m128i out[3]) {
  const PixelPhases &ph = pixelPhases();
  const __m128i zero = _mm_setzero_si128();
  for (int k = 0; k < 3; ++k) {
    const __m128i prev = k ? v[k - 1] : zero;
    out[k] = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(v[k], ph.first[k]), _mm_and_si128(fromLeft<1>(v[k], prev), ph.second[k])),
        _mm_and_si128(fromLeft<2>(v[k], prev), ph.third[k]));
  }
}

// The larger of the byte differences |a - b| and |c - a|, then its grey: above 60 black, above 35,
// 15 and 5 lighter steps, else white (75 + 60 + 60 + 60 = 255).
inline __m128i pencilGrey(__m128i a, __m128i b, __m128i c) {
  const __m128i dx = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
  const __m128i dy = _mm_or_si128(_mm_subs_epu8(c, a), _mm_subs_epu8(a, c));
  const __m128i m = _mm_max_epu8(dx, dy), zero = _mm_setzero_si128();
  auto notAbove = [&](int t) { return _mm_cmpeq_epi8(_mm_subs_epu8(m, _mm_set1_epi8(char(t))), zero); };
  const __m128i c60 = _mm_set1_epi8(60);
  return _mm_add_epi8(
      _mm_add_epi8(_mm_and_si128(notAbove(5), _mm_set1_epi8(75)), _mm_and_si128(notAbove(15), c60)),
      _mm_add_epi8(_mm_and_si128(notAbove(35), c60), _mm_and_si128(notAbove(60), c60)));
}

} // namespace
#endif

void FXGrayscale(TFastBMP &bmp) {
  if (bmp.isEmpty()) return;
  const int bytes = bmp.Width * 3;
  for (int y = 0; y < bmp.Height; ++y) {
    uint8_t *p = bmp.Pixels[y];
    int i = 0;
#if defined(__SSE2__)
    // Each byte divided by 3 (x * 21846 shr 16 is x div 3 for bytes), then every byte of a pixel takes
    // the sum of its pixel's three quotients, gathered from the neighbours within the 48 bytes.
    const PixelPhases &ph = pixelPhases();
    const __m128i zero = _mm_setzero_si128(), third = _mm_set1_epi16(21846);
    for (; i + 48 <= bytes; i += 48) {
      __m128i d[3];
      for (int k = 0; k < 3; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16 * k));
        d[k] = _mm_packus_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(v, zero), third),
                                _mm_mulhi_epu16(_mm_unpackhi_epi8(v, zero), third));
      }
      for (int k = 0; k < 3; ++k) {
        const __m128i prev = k ? d[k - 1] : zero, next = k < 2 ? d[k + 1] : zero;
        const __m128i firstTwo = _mm_or_si128(ph.first[k], ph.second[k]);
        const __m128i lastTwo = _mm_or_si128(ph.second[k], ph.third[k]);
        __m128i grey = _mm_add_epi8(d[k], _mm_and_si128(fromRight<1>(d[k], next), firstTwo));
        grey = _mm_add_epi8(grey, _mm_and_si128(fromRight<2>(d[k], next), ph.first[k]));
        grey = _mm_add_epi8(grey, _mm_and_si128(fromLeft<1>(d[k], prev), lastTwo));
        grey = _mm_add_epi8(grey, _mm_and_si128(fromLeft<2>(d[k], prev), ph.third[k]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i + 16 * k), grey);
      }
    }
#endif
    for (; i < bytes; i += 3) {
      const uint8_t grey = uint8_t(p[i] / 3 + p[i + 1] / 3 + p[i + 2] / 3);
      p[i] = p[i + 1] = p[i + 2] = grey;
    }
  }
}

void FXPencil(TFastBMP &bmp) {
  if (bmp.isEmpty()) return;
  // The grey of the larger difference: above 60 black, above 35, 15, 5 lighter steps, else white.
  static const Lut bands = [] {
    Lut t;
    for (int m = 0; m < 256; ++m)
      t[size_t(m)] = m > 60 ? 0 : m > 35 ? 60 : m > 15 ? 120 : m > 5 ? 180 : 255;
    return t;
  }();
  const int bytes = bmp.Width * 3;
  // prev is the blue byte of the pixel before, as it was before this pass wrote it.
  int prev = bmp.Pixels[0][0];
  for (int y = 0; y < bmp.Height; ++y) {
    uint8_t *p = bmp.Pixels[y];
    const uint8_t *below = y + 1 < bmp.Height ? bmp.Pixels[y + 1] : nullptr;
    int i = 0;
#if defined(__SSE2__)
    // 16 pixels at a time: every byte compares its pixel's blue with the blue before it and the blue
    // below (the row below is not written yet), so the grey comes out on all three bytes at once.
    __m128i carry = _mm_set1_epi8(char(prev)); // the blue of the pixel before, in the top bytes
    for (; i + 48 <= bytes; i += 48) {
      __m128i v[3], w[3], cur[3], low[3];
      for (int k = 0; k < 3; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16 * k));
      spreadBlue(v, cur);
      if (below) {
        for (int k = 0; k < 3; ++k)
          w[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(below + i + 16 * k));
        spreadBlue(w, low);
      } else {
        for (int k = 0; k < 3; ++k)
          low[k] = cur[k];
      }
      for (int k = 0; k < 3; ++k) {
        const __m128i before = fromLeft<3>(cur[k], k ? cur[k - 1] : carry);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i + 16 * k), pencilGrey(cur[k], before, low[k]));
      }
      carry = cur[2];
    }
    if (i > 0) prev = uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(carry, 15)));
#endif
    for (; i < bytes; i += 3) {
      const int v = p[i];
      const int dx = std::abs(v - prev);
      const int dy = below ? std::abs(int(below[i]) - v) : 0;
      p[i] = p[i + 1] = p[i + 2] = bands[size_t(std::max(dx, dy))];
      prev = v;
    }
  }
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
          __m128i up, lo;
          if (k + 8 <= SW * 3) {
            up = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(upper + k));
            lo = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(lower + k));
          } else {
            uint64_t tu = 0, tl = 0;
            std::memcpy(&tu, upper + k, 6);
            std::memcpy(&tl, lower + k, 6);
            up = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&tu));
            lo = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&tl));
          }
          up = _mm_unpacklo_epi8(up, zero);
          lo = _mm_unpacklo_epi8(lo, zero);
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

void FXFlipHorz(TFastBMP &bmp) {
  if (bmp.isEmpty()) return;
  for (int y = 0; y < bmp.Height; ++y) {
    uint8_t *row = bmp.Pixels[y];
    for (int k = 0, m = bmp.Width - 1; k < m; ++k, --m)
      for (int ch = 0; ch < 3; ++ch)
        std::swap(row[k * 3 + ch], row[m * 3 + ch]);
  }
}

void FXFlipVert(TFastBMP &bmp) {
  if (bmp.isEmpty()) return;
  const size_t bytes = size_t(bmp.Width) * 3;
  std::vector<uint8_t> scratch(bytes);
  for (int k = 0, m = bmp.Height - 1; k < m; ++k, --m) {
    std::memcpy(scratch.data(), bmp.Pixels[k], bytes);
    std::memcpy(bmp.Pixels[k], bmp.Pixels[m], bytes);
    std::memcpy(bmp.Pixels[m], scratch.data(), bytes);
  }
}

void FXNoise(TFastBMP &bmp, int range) { FXNoise(bmp, range, threadSeed()); }

void FXNoise(TFastBMP &bmp, int range, uint32_t &seed) {
  if (bmp.isEmpty() || range <= 0) return;
  const int half = range / 2;
  const int W = bmp.Width;
  // The generator's numbers for a row, drawn in four interleaved lanes that each jump four steps
  // (the same sequence as one step at a time), then added to the row's bytes.
  constexpr uint32_t A1 = 134775813u, C1 = 1u;
  constexpr uint32_t A2 = A1 * A1, C2 = A1 * C1 + C1;
  constexpr uint32_t A4 = A2 * A2, C4 = A2 * C2 + C2;
  auto draw = [&](uint32_t state) { return int((uint64_t(state) * uint32_t(range)) >> 32) - half; };
  std::vector<int16_t> offsets(size_t(W) * 3);
  for (int y = 0; y < bmp.Height; ++y) {
    uint32_t state = seed;
    int x = 0;
    if (W >= 8) {
      uint32_t lane[4];
      lane[0] = state * A1 + C1;
      for (int k = 1; k < 4; ++k)
        lane[k] = lane[k - 1] * A1 + C1;
      for (; x + 4 <= W; x += 4) {
        for (int k = 0; k < 4; ++k) {
          const int16_t n = int16_t(std::clamp(draw(lane[k]), -512, 512));
          offsets[size_t(x + k) * 3] = offsets[size_t(x + k) * 3 + 1] = offsets[size_t(x + k) * 3 + 2] = n;
        }
        state = lane[3];
        for (int k = 0; k < 4; ++k)
          lane[k] = lane[k] * A4 + C4;
      }
    }
    for (; x < W; ++x) {
      state = state * A1 + C1;
      const int16_t n = int16_t(std::clamp(draw(state), -512, 512));
      offsets[size_t(x) * 3] = offsets[size_t(x) * 3 + 1] = offsets[size_t(x) * 3 + 2] = n;
    }
    seed = state;
    uint8_t *p = bmp.Pixels[y];
    const int16_t *o = offsets.data();
    int i = 0;
#if defined(__SSE2__)
    // 16 bytes a step: widened to 16 bits, offset, and packed back with saturation to 0..255.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= W * 3; i += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(b, zero),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(o + i)));
      const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(b, zero),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(o + i + 8)));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < W * 3; ++i) {
      const int v = p[i] + o[i];
      p[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
}

void FXSplitBlurPass(TFastBMP &bmp, int d) {
  if (bmp.isEmpty()) return;
  const int W = bmp.Width, H = bmp.Height;
  for (int y = 0; y < H; ++y) {
    const uint8_t *ru = bmp.Pixels[ClampInt(y + d, 0, H - 1)];
    const uint8_t *rd = bmp.Pixels[ClampInt(y - d, 0, H - 1)];
    uint8_t *out = bmp.Pixels[y];
    // Pixel by pixel in place, reading what earlier writes left (used where a read row is this row).
    auto pixel = [&](int x) {
      const int xr = ClampInt(x + d, 0, W - 1) * 3, xl = ClampInt(x - d, 0, W - 1) * 3;
      for (int ch = 0; ch < 3; ++ch)
        out[x * 3 + ch] = uint8_t((ru[xr + ch] + rd[xr + ch] + ru[xl + ch] + rd[xl + ch]) >> 2);
    };
    if (ru == out || rd == out || d <= 0) {
      for (int x = 0; x < W; ++x)
        pixel(x);
      continue;
    }
    // The two read rows are other rows: the order within this row does not matter.
    const int lo = std::min(d, W), hi = std::max(lo, W - d); // columns with both partners inside
    for (int x = 0; x < lo; ++x)
      pixel(x);
    {
      const uint8_t *__restrict u = ru;
      const uint8_t *__restrict v = rd;
      uint8_t *__restrict o = out;
      const int off = d * 3;
      for (int i = lo * 3; i < hi * 3; ++i)
        o[i] = uint8_t((u[i + off] + v[i + off] + u[i - off] + v[i - off]) >> 2);
    }
    for (int x = hi; x < W; ++x)
      pixel(x);
  }
}

void FXBlur(TFastBMP &bmp, int n) {
  for (int d = n; d >= 1; --d)
    FXSplitBlurPass(bmp, d);
}

namespace {

// One row's inner columns: y[i] = clamp((t[i] - y[i - off]) >> 3) in order, where y[i - off] is the
// value already written off bytes before. Each step does the next off bytes at once: the bytes of a
// step depend only on those of the step before, which stay in registers.
#if defined(__SSE2__)
template <int K> void sharpenChains(const int16_t *t, int16_t *y, int begin, int end, int off) {
  const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255);
  __m128i prev[K];
  for (int k = 0; k < K; ++k)
    prev[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + begin - off + 8 * k));
  for (int i = begin; i < end; i += off)
    for (int k = 0; k < K; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i + 8 * k));
      prev[k] = _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(_mm_sub_epi16(v, prev[k]), 3), zero), c255);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(y + i + 8 * k), prev[k]);
    }
}
#endif

void sharpenChains(const int16_t *t, int16_t *y, int begin, int end, int off) {
#if defined(__SSE2__)
  switch ((off + 7) / 8) {
  case 1:
    return sharpenChains<1>(t, y, begin, end, off);
  case 2:
    return sharpenChains<2>(t, y, begin, end, off);
  case 3:
    return sharpenChains<3>(t, y, begin, end, off);
  case 4:
    return sharpenChains<4>(t, y, begin, end, off);
  default:
    break;
  }
#endif
  for (int i = begin; i < end; ++i)
    y[i] = int16_t(ClampByte((t[i] - y[i - off]) >> 3));
}

} // namespace

void FXSharpen(TFastBMP &bmp, int d) {
  if (bmp.isEmpty()) return;
  const int W = bmp.Width, H = bmp.Height;
  // (256 c - 16 s) div 128 is (16 c - s) div 8, which clamps to 0 when negative: (16 c - s) shr 3 clamped.
  auto result = [](int c, int s) { return ClampByte((16 * c - s) >> 3); };
  // Inner columns: t = 16 c - (the six bytes of the rows above and below) - the right partner,
  // then the chains through the left partners (already written). Room for a step past the end.
  const size_t room = size_t(W) * 3 + 48;
  std::vector<int16_t> t(room), chain(room);
  for (int y = 0; y < H; ++y) {
    const uint8_t *ra = bmp.Pixels[ClampInt(y - d, 0, H - 1)];
    const uint8_t *rb = bmp.Pixels[ClampInt(y + d, 0, H - 1)];
    uint8_t *out = bmp.Pixels[y];
    auto pixel = [&](int x) {
      const int xl = ClampInt(x - d, 0, W - 1) * 3, xr = ClampInt(x + d, 0, W - 1) * 3, xc = x * 3;
      for (int ch = 0; ch < 3; ++ch) {
        const int s = ra[xl + ch] + ra[xc + ch] + ra[xr + ch] + out[xl + ch] + out[xr + ch] + rb[xl + ch] +
                      rb[xc + ch] + rb[xr + ch];
        out[xc + ch] = result(out[xc + ch], s);
      }
    };
    if (ra == out || rb == out || d <= 0 || W <= 2 * d) {
      for (int x = 0; x < W; ++x)
        pixel(x);
      continue;
    }
    // Rows above and below are other rows; columns d .. W - d - 1 have both partners inside.
    for (int x = 0; x < d; ++x)
      pixel(x);
    const int off = d * 3, begin = off, end = (W - d) * 3;
    {
      const uint8_t *__restrict a = ra;
      const uint8_t *__restrict b = rb;
      const uint8_t *__restrict c = out;
      int16_t *__restrict s = t.data();
      for (int i = begin; i < end; ++i)
        s[i] = int16_t(16 * c[i] - c[i + off] -
                       (a[i - off] + a[i] + a[i + off] + b[i - off] + b[i] + b[i + off]));
      int16_t *__restrict v = chain.data();
      for (int i = 0; i < begin; ++i)
        v[i] = c[i];
    }
    sharpenChains(t.data(), chain.data(), begin, end, off);
    {
      const int16_t *__restrict v = chain.data();
      uint8_t *__restrict o = out;
      for (int i = begin; i < end; ++i)
        o[i] = uint8_t(v[i]);
    }
    for (int x = W - d; x < W; ++x)
      pixel(x);
  }
}

void FXEmboss(TFastBMP &bmp) {
  if (bmp.isEmpty()) return;
  const int W = bmp.Width, H = bmp.Height;
  const size_t bytes = size_t(W) * 3;
  // The last row's partner is the copy of itself taken before the pass.
  std::vector<uint8_t> lastRow(bmp.Pixels[H - 1], bmp.Pixels[H - 1] + bytes);
  for (int y = 0; y < H; ++y) {
    uint8_t *__restrict p = bmp.Pixels[y];
    const uint8_t *__restrict n = y + 1 < H ? bmp.Pixels[y + 1] : lastRow.data();
    // Partner one column right (clamped at the right edge) and one row down (the copy for the last row).
    const size_t inner = bytes - 3;
    for (size_t i = 0; i < inner; ++i)
      p[i] = uint8_t(((255 - n[i + 3]) + p[i]) >> 1);
    for (size_t i = inner; i < bytes; ++i)
      p[i] = uint8_t(((255 - n[i]) + p[i]) >> 1);
  }
}

void FXMosaic(TFastBMP &bmp, int bw, int bh) {
  if (bmp.isEmpty() || bw < 1 || bh < 1) return;
  const int W = bmp.Width, H = bmp.Height;
  const int hx = (bw >> 1) + (bw & 1), hy = (bh >> 1) + (bh & 1);
  std::vector<uint8_t> pattern(size_t(W) * 3);
  for (int y0 = 0; y0 < H; y0 += bh) {
    // Sample every block of this block row before filling any of it.
    const uint8_t *sampleRow = bmp.Pixels[std::min(y0 + hy, H - 1)];
    for (int x0 = 0; x0 < W; x0 += bw) {
      const uint8_t *c = sampleRow + std::min(x0 + hx, W - 1) * 3;
      const int x1 = std::min(x0 + bw, W);
      for (int x = x0; x < x1; ++x)
        std::memcpy(&pattern[size_t(x) * 3], c, 3);
    }
    const int y1 = std::min(y0 + bh, H);
    for (int y = y0; y < y1; ++y)
      std::memcpy(bmp.Pixels[y], pattern.data(), pattern.size());
  }
}

void FXRotate(const TFastBMP &Src, TFastBMP &Dst, int cx, int cy, double angle) {
  if (Src.isEmpty() || Dst.isEmpty()) return;
  const double c = -angle * std::numbers::pi / 180.0;
  const double s = std::sin(c), k = std::cos(c);
  const int ox = (Dst.Width - Src.Width) / 2, oy = (Dst.Height - Src.Height) / 2;
  const int SW = Src.Width, SH = Src.Height;
  const double turns = angle / 90.0;
  if (turns == std::floor(turns) && std::fabs(angle) <= 1e7) {
    // Quarter turns: sine and cosine are 0 or +-1 up to errors far below the rounding step, so the
    // rounded coordinates are exact integers and the source walks one pixel per step along a row.
    const int ki = int(std::lround(k)), si = int(std::lround(s));
    // Along a row the source moves by (ki, si), down a column by (-si, ki). Tiles keep both the rows
    // written and the source pixels read within the cache when the turn walks the source by columns.
    constexpr int kTile = 64;
    for (int ty = 0; ty < Dst.Height; ty += kTile)
      for (int tx = 0; tx < Dst.Width; tx += kTile) {
        const int yEnd = std::min(ty + kTile, Dst.Height), xEnd = std::min(tx + kTile, Dst.Width);
        for (int y = ty; y < yEnd; ++y) {
          const int fy = 2 * (y - cy) + 1;
          const int fx0 = 2 * (tx - cx) + 1;
          int sx = (fx0 * ki - fy * si - 1) / 2 + cx - ox; // u and v are odd: the halving is exact
          int sy = (fx0 * si + fy * ki - 1) / 2 + cy - oy;
          // The steps t in [0, n) with a + dir * t inside [0, size), dir -1, 0 or 1, narrowed into [t0, t1).
          int t0 = 0, t1 = xEnd - tx;
          auto within = [&](int a, int dir, int size) {
            if (dir == 0) {
              if (unsigned(a) >= unsigned(size)) t1 = 0;
            } else if (dir > 0) {
              t0 = std::max(t0, -a);
              t1 = std::min(t1, size - a);
            } else {
              t0 = std::max(t0, a - size + 1);
              t1 = std::min(t1, a + 1);
            }
          };
          within(sx, ki, SW);
          within(sy, si, SH);
          uint8_t *out = Dst.Pixels[y] + size_t(tx) * 3;
          if (t0 >= t1) continue;
          if (si == 0) {
            const uint8_t *row = Src.Pixels[sy];
            for (int t = t0; t < t1; ++t) {
              const uint8_t *q = row + (sx + t * ki) * 3;
              out[t * 3] = q[0];
              out[t * 3 + 1] = q[1];
              out[t * 3 + 2] = q[2];
            }
          } else {
            // Down a source column: four bytes at a time where the fourth is still in the source row
            // and is the next written pixel's first byte, which that pixel overwrites.
            int t = t0;
            if (sx + 1 < SW)
              for (; t + 1 < t1; ++t)
                std::memcpy(out + t * 3, Src.Pixels[sy + t * si] + sx * 3, 4);
            for (; t < t1; ++t)
              std::memcpy(out + t * 3, Src.Pixels[sy + t * si] + sx * 3, 3);
          }
        }
      }
    return;
  }
  for (int y = 0; y < Dst.Height; ++y) {
    const double fy = 2.0 * (y - cy) + 1;
    uint8_t *out = Dst.Pixels[y];
    for (int x = 0; x < Dst.Width; ++x) {
      const double fx = 2.0 * (x - cx) + 1;
      const long long u = std::llrint(fx * k - fy * s);
      const long long v = std::llrint(fx * s + fy * k);
      const long long sx = (u - 1) / 2 + cx - ox, sy = (v - 1) / 2 + cy - oy;
      if (sx >= 0 && sx < SW && sy >= 0 && sy < SH) std::memcpy(out + x * 3, Src.Pixels[sy] + sx * 3, 3);
    }
  }
}

bool quarterTurnReduced(const TFastBMP &Src, TFastBMP &Dst, double angle) {
  if (Src.isEmpty() || Dst.isEmpty()) return false;
  const double turns = angle / 90.0;
  if (turns != std::floor(turns) || std::fabs(angle) > 1e7) return false;
  const double c = -angle * std::numbers::pi / 180.0;
  const int ki = int(std::lround(std::cos(c))), si = int(std::lround(std::sin(c)));
  if (ki != 0) return false;
  const int SW = Src.Width, SH = Src.Height, S = std::max(SW, SH);
  const int DW = Dst.Width, DH = Dst.Height;
  if (S < 2 || (DW == S && DH == S)) return false;

  // The square's pixel (x, y) is Src's (ax - y * si, ay + x * si), as the turn about (S div 2, S div 2)
  // works it out; outside Src it is black.
  const int centre = S / 2, ox = (S - SW) / 2, oy = (S - SH) / 2;
  const int ax = (-(2 * (0 - centre) + 1) * si - 1) / 2 + centre - ox;
  const int ay = ((2 * (0 - centre) + 1) * si - 1) / 2 + centre - oy;
  auto inside = [](int v, int size) { return unsigned(v) < unsigned(size); };
  auto sample = [&](int x, int y, int ch) {
    const int sx = ax - y * si, sy = ay + x * si;
    return inside(sx, SW) && inside(sy, SH) ? int(Src.Pixels[sy][sx * 3 + ch]) : 0;
  };

  // The reduction's steps (17.15 fixed point). A square row y is a Src column and a square column x
  // a Src row; each Dst pixel blends the square's (k, r), (k + 1, r), (k, r + 1) and (k + 1, r + 1).
  const int64_t xstep = (int64_t(S - 1) << 15) / DW, ystep = (int64_t(S - 1) << 15) / DH;
  enum : uint8_t { None, Both, Mixed }; // how many of a pixel's two lines fall inside Src
  auto coverage = [](bool a, bool b) { return a && b ? Both : (a || b ? Mixed : None); };
  // Per Dst column: ex, the Src row of the square's column k and the pair's coverage. Per Dst row: ey,
  // the left Src column of the square's rows r and r + 1 and their coverage. Kept by the thread.
  thread_local std::vector<int32_t> colTable, rowTable;
  thread_local std::vector<uint16_t> exTable, eyTable;
  thread_local std::vector<uint8_t> colCoverTable, rowCoverTable;
  thread_local std::vector<uint32_t> wpTable, wqTable;
  colTable.resize(size_t(DW));
  exTable.resize(size_t(DW));
  colCoverTable.resize(size_t(DW));
  rowTable.resize(size_t(DH));
  eyTable.resize(size_t(DH) + 8);
  rowCoverTable.resize(size_t(DH));
  wpTable.resize(size_t(DH) + 8);
  wqTable.resize(size_t(DH) + 8);
  int32_t *const srcRowOf = colTable.data(), *const leftOf = rowTable.data();
  uint16_t *const exs = exTable.data(), *const eys = eyTable.data();
  uint8_t *const colCover = colCoverTable.data(), *const rowCover = rowCoverTable.data();
  uint32_t *const wp = wpTable.data(), *const wq = wqTable.data();
  int some0 = DW, some1 = DW; // the Dst columns with a pair at least partly inside Src, one run
  for (int j = 0; j < DW; ++j) {
    const int64_t acc = int64_t(j) * xstep;
    const int k = int(acc >> 15);
    exs[j] = uint16_t(acc & 0x7FFF);
    srcRowOf[j] = ay + k * si;
    colCover[j] = coverage(inside(ay + k * si, SH), inside(ay + (k + 1) * si, SH));
    if (colCover[j] != None) {
      if (some0 == DW) some0 = j;
      some1 = j + 1;
    }
  }
  int both0 = DH, both1 = DH; // the Dst rows whose pairs lie wholly inside Src, one run
  for (int i = 0; i < DH; ++i) {
    const int64_t acc = int64_t(i) * ystep;
    const int r = int(acc >> 15);
    eys[i] = uint16_t(acc & 0x7FFF);
    const int colU = ax - r * si, colL = colU - si; // Src columns of the square's rows r and r + 1
    leftOf[i] = std::min(colU, colL);
    rowCover[i] = coverage(inside(colU, SW), inside(colL, SW));
    if (rowCover[i] == Both) {
      if (both0 == DH) both0 = i;
      both1 = i + 1;
    }
  }
  // The square's upper sample of a pair lies left in Src when the turn is clockwise.
  const bool upperLeft = si < 0;
  const int SB = SW * 3;

  auto generic = [&](int i, int j) {
    const int r = int((int64_t(i) * ystep) >> 15), k = int((int64_t(j) * xstep) >> 15);
    const int ey = eys[i], ex = exs[j];
    const int f = ((32768 - ey) * ex) >> 15, g = 32768 - ey - f, h = (ey * ex) >> 15, e2 = ey - h;
    uint8_t *out = Dst.Pixels[i] + j * 3;
    for (int ch = 0; ch < 3; ++ch)
      out[ch] = uint8_t((g * sample(k, r, ch) + f * sample(k + 1, r, ch) + e2 * sample(k, r + 1, ch) +
                         h * sample(k + 1, r + 1, ch)) >>
                        15);
  };
  // A pixel with a pair outside Src: black when a whole pair is outside, else blended one by one.
  auto edge = [&](int i, int j) {
    if (colCover[j] == None || rowCover[i] == None)
      std::memset(Dst.Pixels[i] + j * 3, 0, 3);
    else
      generic(i, j);
  };

  // Tiles of Dst, column by column within a tile: down a Dst column the Src reads go along two Src
  // rows, and the tile's Dst rows stay in the cache while its columns are filled in.
  constexpr int kTileRows = 64, kTileCols = 64;
  for (int i0 = 0; i0 < DH; i0 += kTileRows)
    for (int j0 = 0; j0 < DW; j0 += kTileCols) {
      const int i1 = std::min(i0 + kTileRows, DH), j1 = std::min(j0 + kTileCols, DW);
      const int fast0 = std::clamp(both0, i0, i1), fast1 = std::clamp(both1, fast0, i1);
      // Columns whose pairs are wholly outside Src are black; they are filled after the others, whose
      // last one writes a byte into the first of them.
      const int c0 = std::clamp(some0, j0, j1), c1 = std::clamp(some1, c0, j1);
      for (int j = c0; j < c1; ++j) {
        if (colCover[j] != Both) {
          for (int i = i0; i < i1; ++i)
            edge(i, j);
          continue;
        }
        int i = i0;
        for (; i < fast0; ++i)
          edge(i, j);
#if defined(__SSE2__)
        // The weights of the tile's rows as 16-bit pairs for the two Src rows: (g - 32768, e2) with the
        // square's column k and (f, h) with its column k + 1, in Src's left-to-right order; the
        // 32768 * upper taken out of g is added back, so every weight fits a signed 16-bit lane and
        // the sums are the same integers. f = ((32768 - ey) * ex) shr 15 is the high half of
        // ex * 2 (32768 - ey), which at ey 0 wraps to 0 and is ex instead.
        {
          const __m128i exv = _mm_set1_epi16(short(exs[j])), zero = _mm_setzero_si128();
          const __m128i c65536 = _mm_setzero_si128(); // 2 * 32768 in 16 bits
          for (int n = fast0; n < fast1; n += 8) {
            const __m128i ey = _mm_loadu_si128(reinterpret_cast<const __m128i *>(eys + n));
            const __m128i atZero = _mm_cmpeq_epi16(ey, zero);
            const __m128i f =
                _mm_add_epi16(_mm_mulhi_epu16(exv, _mm_sub_epi16(c65536, _mm_add_epi16(ey, ey))),
                              _mm_and_si128(atZero, exv));
            const __m128i h = _mm_mulhi_epu16(exv, _mm_add_epi16(ey, ey));
            const __m128i gm = _mm_sub_epi16(_mm_sub_epi16(zero, ey), f); // g - 32768
            const __m128i e2 = _mm_sub_epi16(ey, h);
            const __m128i p0 = upperLeft ? gm : e2, p1 = upperLeft ? e2 : gm;
            const __m128i q0 = upperLeft ? f : h, q1 = upperLeft ? h : f;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(wp + n), _mm_unpacklo_epi16(p0, p1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(wp + n + 4), _mm_unpackhi_epi16(p0, p1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(wq + n), _mm_unpacklo_epi16(q0, q1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(wq + n + 4), _mm_unpackhi_epi16(q0, q1));
          }
        }
        // The Src rows two columns on, brought into the cache while this column is worked out.
        if (j + 2 < c1 && colCover[j + 2] == Both && fast0 < fast1) {
          const int from = std::min(leftOf[fast0], leftOf[fast1 - 1]) * 3;
          const int to = std::max(leftOf[fast0], leftOf[fast1 - 1]) * 3 + 6;
          for (int row : {srcRowOf[j + 2], srcRowOf[j + 2] + si})
            for (int o = from; o < to + 64; o += 64)
              _mm_prefetch(reinterpret_cast<const char *>(Src.Pixels[row] + std::min(o, to)), _MM_HINT_T0);
        }
        const __m128i zero = _mm_setzero_si128();
        const uint8_t *const pu = Src.Pixels[srcRowOf[j]];      // the square's column k
        const uint8_t *const pn = Src.Pixels[srcRowOf[j] + si]; // and k + 1
        uint8_t *const *const dst = Dst.Pixels;
        const size_t at = size_t(j) * 3;
        const bool last = j + 1 == DW;
        for (; i < fast1; ++i) {
          const int o = leftOf[i] * 3;
          __m128i a, b;
          if (o + 8 <= SB) { // eight bytes from the left pixel stay in the Src row
            a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(pu + o));
            b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(pn + o));
          } else {
            uint64_t ta = 0, tb = 0;
            std::memcpy(&ta, pu + o, 6);
            std::memcpy(&tb, pn + o, 6);
            a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&ta));
            b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&tb));
          }
          a = _mm_unpacklo_epi8(a, zero);
          b = _mm_unpacklo_epi8(b, zero);
          // lanes (left, right) of b, g, r and a fourth unused
          const __m128i pa = _mm_unpacklo_epi16(a, _mm_srli_si128(a, 6));
          const __m128i pb = _mm_unpacklo_epi16(b, _mm_srli_si128(b, 6));
          const __m128i upper = _mm_unpacklo_epi16(upperLeft ? a : _mm_srli_si128(a, 6), zero);
          __m128i sum = _mm_add_epi32(_mm_madd_epi16(pa, _mm_set1_epi32(int(wp[i]))),
                                      _mm_madd_epi16(pb, _mm_set1_epi32(int(wq[i]))));
          sum = _mm_add_epi32(sum, _mm_slli_epi32(upper, 15));
          const __m128i v = _mm_srli_epi32(sum, 15);
          const uint32_t px = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), zero)));
          // The fourth byte is the next pixel's, which is written after this one.
          if (last)
            std::memcpy(dst[i] + at, &px, 3);
          else
            std::memcpy(dst[i] + at, &px, 4);
        }
#endif
        for (; i < i1; ++i)
          edge(i, j);
      }
      for (int i = i0; i < i1; ++i) {
        std::memset(Dst.Pixels[i] + j0 * 3, 0, size_t(c0 - j0) * 3);
        std::memset(Dst.Pixels[i] + c1 * 3, 0, size_t(j1 - c1) * 3);
      }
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
