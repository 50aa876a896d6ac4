// The filters: pencil lines, noise, blur, sharpen, emboss and mosaic, and the noise generator.
#include "pixels/PixelEffects.h"
#include "pixels/PixelEffectsInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using pixelfx::Lut;

namespace {

uint32_t &threadSeed() {
  thread_local uint32_t seed = [] {
    std::random_device rd;
    return uint32_t(rd());
  }();
  return seed;
}

#if defined(__SSE2__)
using pixelfx::fromLeft;
using pixelfx::pixelPhases;
using pixelfx::PixelPhases;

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
#endif

} // namespace

uint32_t FXRandom(uint32_t &seed, uint32_t range) {
  seed = seed * 134775813u + 1u;
  return uint32_t((uint64_t(seed) * range) >> 32);
}

void FXSetNoiseSeed(uint32_t seed) { threadSeed() = seed; }
uint32_t FXNoiseSeed() { return threadSeed(); }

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
