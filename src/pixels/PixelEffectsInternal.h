#pragma once
// `pixelfx`: pieces the pixel effect files share (users include pixels/PixelEffects.h): the byte table
// type and, with SSE2, the masks and byte shifts that line 48 bytes up as 16 pixels in three vectors
// and the load of two pixels that never reads past a row's end.
#include "pixels/PixelEffects.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixelfx {

// One replacement byte for every byte value.
using Lut = std::array<uint8_t, 256>;

#if defined(__SSE2__)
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

inline const PixelPhases &pixelPhases() {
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

// The two pixels at byte `at` of a row of `rowBytes` bytes as 16-bit lanes 0..5; lanes 6 and 7 hold
// the next two bytes where eight bytes still lie within the row, else 0. Nothing past the row is read.
inline __m128i twoPixels(const uint8_t *row, int at, int rowBytes) {
  __m128i v;
  if (at + 8 <= rowBytes) {
    v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + at));
  } else {
    uint64_t t = 0;
    std::memcpy(&t, row + at, 6);
    v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&t));
  }
  return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
#endif

} // namespace pixelfx
