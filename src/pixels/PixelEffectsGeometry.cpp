// The geometry effects: flips, turns, and quarter turns reduced in one pass.
#include "pixels/PixelEffects.h"
#include "pixels/PixelEffectsInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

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
          const __m128i a = pixelfx::twoPixels(pu, o, SB), b = pixelfx::twoPixels(pn, o, SB);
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
