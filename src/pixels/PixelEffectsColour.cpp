// The colour effects: channel shifts, contrast, lightness, saturation and grey.
#include "pixels/PixelEffects.h"
#include "pixels/PixelEffectsInternal.h"

#include <algorithm>
#include <cstdlib>

using pixelfx::Lut;

namespace {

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

} // namespace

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

void FXGrayscale(TFastBMP &bmp) {
  if (bmp.isEmpty()) return;
  const int bytes = bmp.Width * 3;
  for (int y = 0; y < bmp.Height; ++y) {
    uint8_t *p = bmp.Pixels[y];
    int i = 0;
#if defined(__SSE2__)
    // Each byte divided by 3 (x * 21846 shr 16 is x div 3 for bytes), then every byte of a pixel takes
    // the sum of its pixel's three quotients, gathered from the neighbours within the 48 bytes.
    const pixelfx::PixelPhases &ph = pixelfx::pixelPhases();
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
        __m128i grey = _mm_add_epi8(d[k], _mm_and_si128(pixelfx::fromRight<1>(d[k], next), firstTwo));
        grey = _mm_add_epi8(grey, _mm_and_si128(pixelfx::fromRight<2>(d[k], next), ph.first[k]));
        grey = _mm_add_epi8(grey, _mm_and_si128(pixelfx::fromLeft<1>(d[k], prev), lastTwo));
        grey = _mm_add_epi8(grey, _mm_and_si128(pixelfx::fromLeft<2>(d[k], prev), ph.third[k]));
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
