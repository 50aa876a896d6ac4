/*
 * Gives tests expected pictures: a test builds an Img, runs one of these functions on it and
 * compares the result with what the real effect made of the same bytes. StridedFrame, toBmp and
 * fromBmp carry pixels between packed Img rows and a TFastBMP whose rows may be padded. The order
 * of reads and writes is part of several rules: flips, emboss and mosaic read from an untouched
 * copy, while blurPass and sharpen read pixels they have already changed. turnInFrame chains
 * rotate, smoothResize and paste.
 */
#pragma once
// Straightforward per-pixel versions of the pixel rules, written from their formulas, to check the
// buffer and the effects against. Slow and plain on purpose.
#include "pixels/PixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace ref {

struct Img {
  int w = 0, h = 0;
  std::vector<uint8_t> px; // w * h * 3, no padding
  Img() = default;
  Img(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_ * 3, 0) {}
  // Coordinates are not checked, so callers keep them in range. In a picture 4 wide, channel 2 of
  // (1, 2) is byte (2 * 4 + 1) * 3 + 2 = 29.
  uint8_t &at(int x, int y, int ch) { return px[(size_t(y) * w + x) * 3 + ch]; }
  uint8_t at(int x, int y, int ch) const { return px[(size_t(y) * w + x) * 3 + ch]; }
  bool operator==(const Img &o) const { return w == o.w && h == o.h && px == o.px; }
};

inline Img randomImg(int w, int h, uint32_t seed) {
  Img img(w, h);
  // The standard fixes this generator's sequence, so a seed gives the same picture on every
  // platform and a failing case can be repeated.
  std::mt19937 gen(seed);
  for (auto &b : img.px)
    b = uint8_t(gen() & 0xFF);
  return img;
}

// A smooth picture with gentle gradients (effects with thresholds see all their bands).
inline Img gradientImg(int w, int h) {
  Img img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The mask wraps instead of clamping, which puts a hard edge into the ramp: in the top row x
      // = 36 gives 252 and x = 37 gives 3.
      img.at(x, y, 0) = uint8_t((x * 7 + y * 3) & 0xFF);
      img.at(x, y, 1) = uint8_t((x * 2 + y * 11) & 0xFF);
      img.at(x, y, 2) = uint8_t((x * y) & 0xFF);
    }
  return img;
}

// Copies only the Width * 3 pixel bytes of a row, so padding never enters a comparison; fillIntact
// looks at it separately.
inline Img fromBmp(const TFastBMP &b) {
  Img img(b.Width, b.Height);
  for (int y = 0; y < b.Height; ++y)
    for (int x = 0; x < b.Width * 3; ++x)
      img.px[size_t(y) * b.Width * 3 + x] = b.Pixels[y][x];
  return img;
}

inline void toBmp(const Img &img, TFastBMP &b) {
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w * 3; ++x)
      b.Pixels[y][x] = img.px[size_t(y) * img.w * 3 + x];
}

// A frame in foreign memory with a wider stride whose fill bytes carry `fill`, so that routines
// that touch them are caught.
struct StridedFrame {
  uint8_t fill;
  int stride;
  std::vector<uint8_t> memory;
  // Works on the bytes in memory, so that vector must not be resized afterwards. Declared after
  // it, so it is destroyed first.
  std::unique_ptr<TFastBMP> bmp;
  // With the default padding a 97-pixel row takes 298 bytes, so rows do not all start on a 4-byte
  // boundary.
  explicit StridedFrame(const Img &img, int padding = 7, uint8_t fill_ = 0xA5)
      : fill(fill_), stride(img.w * 3 + padding) {
    // The whole block gets the fill first; toBmp then overwrites the pixels and leaves the fill
    // only behind each row.
    memory.assign(size_t(stride) * img.h, fill);
    bmp = std::make_unique<TFastBMP>(memory.data(), img.w, img.h, stride);
    toBmp(img, *bmp);
  }
  bool fillIntact() const {
    for (int y = 0; y < bmp->Height; ++y)
      for (int i = bmp->Width * 3; i < stride; ++i)
        if (memory[size_t(y) * stride + i] != fill) return false;
    return true;
  }
};

inline int clampByte(int v) { return v > 255 ? 255 : (v < 0 ? 0 : v); }
inline int clampInt(int v, int lo, int hi) { return v > hi ? hi : (v < lo ? lo : v); }
// Rounds down for negative values too, as an arithmetic shift does: -1 gives -1, where integer
// division would give 0.
inline int floorDiv256(int v) { return int(std::floor(v / 256.0)); }
// Moves s towards t by a/256, so a = 255 does not quite arrive when rising: 0 towards 255 gives
// 254, while 255 towards 0 gives 0 because of the rounding down.
inline uint8_t blend(int s, int t, int a) { return uint8_t(s + floorDiv256(a * (t - s))); }

// Bytes lie in the order blue, green, red, so channel 0 takes b although r is the first parameter.
inline void shiftRGB(Img &m, int r, int g, int b) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      m.at(x, y, 0) = uint8_t(clampByte(m.at(x, y, 0) + b));
      m.at(x, y, 1) = uint8_t(clampByte(m.at(x, y, 1) + g));
      m.at(x, y, 2) = uint8_t(clampByte(m.at(x, y, 2) + r));
    }
}

inline void contrast(Img &m, int amount) {
  for (auto &v : m.px) {
    // Pushes a byte away from 128 in proportion to its distance: with amount 64, 100 moves by 7 to
    // 93 and 200 by 18 to 218.
    const int t = int(int64_t(amount) * std::abs(128 - v) / 256);
    // 127 already goes to the bright side: amount 256 turns it into 128, not 126.
    v = uint8_t(v <= 126 ? clampByte(v - t) : clampByte(v + t));
  }
}

// Scales the distance to black or to white, so -256 gives 0 and 256 gives 255 for any byte. With
// 128, 200 becomes 200 + 27 = 227.
inline void lightness(Img &m, int amount) {
  for (auto &v : m.px)
    v = uint8_t(amount <= 0 ? clampByte(int(v - (std::abs(int64_t(amount)) * v) / 256))
                            : clampByte(int(v + (int64_t(amount) * (255 - v)) / 256)));
}

inline void saturation(Img &m, int factor) {
  // Each term is truncated on its own, so the formula must not be regrouped: for (30, 60, 90) and
  // factor 510, 30 becomes 59 + 60 - 119 = 0, while avg + S(30 - 60) would give 1.
  auto S = [&](int x) { return (factor * x) / 256; };
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      const int avg = (m.at(x, y, 0) + m.at(x, y, 1) + m.at(x, y, 2)) / 3;
      for (int ch = 0; ch < 3; ++ch)
        m.at(x, y, ch) = uint8_t(clampByte(S(m.at(x, y, ch)) + avg - S(avg)));
    }
}

inline void grayscale(Img &m) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      // Dividing before adding loses up to 2 per channel: 254 in all three gives 3 * 84 = 252, not
      // 254.
      const int g = m.at(x, y, 0) / 3 + m.at(x, y, 1) / 3 + m.at(x, y, 2) / 3;
      for (int ch = 0; ch < 3; ++ch)
        m.at(x, y, ch) = uint8_t(g);
    }
}

inline void pencil(Img &m) {
  // Keeps the original blue byte of the pixel visited before, which has been overwritten by then.
  // It is not reset between rows, so a row's first pixel is compared with the last one of the row
  // above. The picture needs at least one pixel.
  int prev = m.at(0, 0, 0);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      const int v = m.at(x, y, 0);
      const int dx = std::abs(v - prev);
      // The row below is still unchanged at this point. The last row has none and is judged by the
      // horizontal difference alone.
      const int dy = y == m.h - 1 ? 0 : std::abs(m.at(x, y + 1, 0) - v);
      const int mx = std::max(dx, dy);
      // The limits are exclusive: a difference of 60 still gives 60, 61 gives 0, and 5 or less
      // gives 255.
      const int g = mx > 60 ? 0 : mx > 35 ? 60 : mx > 15 ? 120 : mx > 5 ? 180 : 255;
      for (int ch = 0; ch < 3; ++ch)
        m.at(x, y, ch) = uint8_t(g);
      prev = v;
    }
}

// Leaves the product in b and blends from c towards it into a, whose old bytes do not count. For b
// = 200, c = 100 and alpha 128 the product is 78 and a becomes 100 - 11 = 89.
inline void multiplyBlend(Img &a, Img &b, const Img &c, int alpha) {
  for (size_t i = 0; i < b.px.size(); ++i) {
    b.px[i] = uint8_t(b.px[i] * c.px[i] / 255);
    a.px[i] = blend(c.px[i], b.px[i], alpha);
  }
}

inline void flipHorz(Img &m) {
  Img o = m;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      for (int ch = 0; ch < 3; ++ch)
        m.at(x, y, ch) = o.at(m.w - 1 - x, y, ch);
}

inline void flipVert(Img &m) {
  Img o = m;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      for (int ch = 0; ch < 3; ++ch)
        m.at(x, y, ch) = o.at(x, m.h - 1 - y, ch);
}

inline void noise(Img &m, int range, uint32_t seed) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      // One step per pixel, not per channel, so the three channels shift together. The unsigned
      // wrap-around is part of the sequence.
      seed = seed * 134775813u + 1u;
      // The high half of the product maps the seed onto 0 to range - 1; range 10 thus gives n from
      // -5 to 4.
      const int r = int((uint64_t(seed) * uint32_t(range)) >> 32);
      const int n = r - range / 2;
      for (int ch = 0; ch < 3; ++ch)
        m.at(x, y, ch) = uint8_t(clampByte(m.at(x, y, ch) + n));
    }
}

// In place, top row first, left to right: later reads see earlier writes.
inline void blurPass(Img &m, int d) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      // Only the four diagonal corners at distance d count, pulled in at the borders: in a row of
      // 5 with d = 3, x = 1 reads columns 4 and 0.
      const int yu = clampInt(y + d, 0, m.h - 1), yd = clampInt(y - d, 0, m.h - 1);
      const int xr = clampInt(x + d, 0, m.w - 1), xl = clampInt(x - d, 0, m.w - 1);
      for (int ch = 0; ch < 3; ++ch)
        m.at(x, y, ch) =
            uint8_t((m.at(xr, yu, ch) + m.at(xr, yd, ch) + m.at(xl, yu, ch) + m.at(xl, yd, ch)) / 4);
    }
}

inline void sharpen(Img &m, int d) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        // Sums the eight neighbours at distance d. Because the picture changes in place, those
        // above and to the left are already sharpened; a copy would give other results.
        int s = 0;
        for (int dy : {-d, 0, d})
          for (int dx : {-d, 0, d})
            if (dx != 0 || dy != 0) s += m.at(clampInt(x + dx, 0, m.w - 1), clampInt(y + dy, 0, m.h - 1), ch);
        const int c = m.at(x, y, ch);
        // Equals 2c - s / 8 before truncation, so flat areas stay as they are: 100 among 100s
        // stays 100, while 110 among 100s becomes 120.
        m.at(x, y, ch) = uint8_t(clampByte((256 * c - 16 * s) / 128));
      }
}

inline void emboss(Img &m) {
  Img o = m;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        // The lower right neighbour, clamped at the borders. Equal bytes give 127, so flat areas
        // turn mid-grey.
        const int n = o.at(std::min(x + 1, m.w - 1), std::min(y + 1, m.h - 1), ch);
        m.at(x, y, ch) = uint8_t(((255 - n) + o.at(x, y, ch)) / 2);
      }
}

inline void mosaic(Img &m, int bw, int bh) {
  // A block side of 0 would divide by zero below; such sizes leave the picture unchanged.
  if (bw < 1 || bh < 1) return;
  Img o = m;
  const int hx = (bw + 1) / 2, hy = (bh + 1) / 2;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      const int y0 = y / bh * bh, x0 = x / bw * bw;
      // A cut-off block may have its sample point outside the picture and then takes the last
      // column or row: width 10 and blocks of 4 give 8 + 2 = 10, clamped to 9.
      for (int ch = 0; ch < 3; ++ch)
        m.at(x, y, ch) = o.at(std::min(x0 + hx, m.w - 1), std::min(y0 + hy, m.h - 1), ch);
    }
}

// Every pixel through the floating-point formula.
inline void rotate(const Img &src, Img &dst, int cx, int cy, double angle) {
  const double c = -angle * std::numbers::pi / 180.0, s = std::sin(c), k = std::cos(c);
  const int ox = (dst.w - src.w) / 2, oy = (dst.h - src.h) / 2;
  for (int y = 0; y < dst.h; ++y)
    for (int x = 0; x < dst.w; ++x) {
      // Doubled coordinates plus one name pixel centres in whole numbers, so rounding removes the
      // tiny errors of sin and cos at quarter turns. For 90 degrees about (2, 2) in a 4 by 4
      // picture, target (0, 0) reads source (0, 3), a clockwise turn.
      const double fx = 2.0 * (x - cx) + 1, fy = 2.0 * (y - cy) + 1;
      const long long u = std::llrint(fx * k - fy * s), v = std::llrint(fx * s + fy * k);
      const long long sx = (u - 1) / 2 + cx - ox, sy = (v - 1) / 2 + cy - oy;
      // Target pixels without a source keep what dst held before.
      if (sx >= 0 && sx < src.w && sy >= 0 && sy < src.h)
        for (int ch = 0; ch < 3; ++ch)
          dst.at(x, y, ch) = src.at(int(sx), int(sy), ch);
    }
}

inline void alphaDraw(const Img &src, Img &dst, int x0, int y0, int alpha) {
  for (int i = 0; i < src.h; ++i)
    for (int j = 0; j < src.w; ++j) {
      const int x = x0 + j, y = y0 + i;
      // Clipping pixel by pixel allows negative corners and sources that reach past the target.
      if (x < 0 || y < 0 || x >= dst.w || y >= dst.h) continue;
      for (int ch = 0; ch < 3; ++ch)
        dst.at(x, y, ch) = blend(dst.at(x, y, ch), src.at(j, i, ch), alpha);
    }
}

// Alpha lowers each mask byte by 255 - alpha, not below 0: at alpha 200 a mask of 255 blends with
// 200 and one of 50 not at all. The mask must cover src.
inline void maskDraw(const Img &src, const Img &mask, Img &dst, int x0, int y0, int alpha) {
  for (int i = 0; i < src.h; ++i)
    for (int j = 0; j < src.w; ++j) {
      const int x = x0 + j, y = y0 + i;
      if (x < 0 || y < 0 || x >= dst.w || y >= dst.h) continue;
      for (int ch = 0; ch < 3; ++ch)
        dst.at(x, y, ch) =
            blend(dst.at(x, y, ch), src.at(j, i, ch), std::max(mask.at(j, i, ch) - (255 - alpha), 0));
    }
}

// Bilinear scaling in 17.15 fixed point, pixel by pixel.
inline Img smoothResize(const Img &s, int dw, int dh) {
  Img d(dw, dh);
  // Using s.w - 1 keeps k + 1 inside the row: 3 columns to 4 gives positions 0, 0.5, 1 and 1.5.
  // The source needs two columns, as k + 1 is read even at weight 0; a single row is fine because
  // lo falls back to up.
  const long long xstep = (static_cast<long long>(s.w - 1) << 15) / dw;
  const long long ystep = (static_cast<long long>(s.h - 1) << 15) / dh;
  for (int i = 0; i < dh; ++i) {
    const long long b = ystep * i;
    const int up = int(b >> 15), lo = s.h > 1 ? up + 1 : up;
    const int ey = int(b & 0x7FFF);
    for (int j = 0; j < dw; ++j) {
      const long long c = xstep * j;
      const int k = int(c >> 15), ex = int(c & 0x7FFF);
      // The remainders go into g and e2, so the four weights add up to exactly 32768. Flat areas
      // keep their value and the result needs no clamp.
      const int f = ((32768 - ey) * ex) >> 15, g = 32768 - ey - f, h = (ey * ex) >> 15, e2 = ey - h;
      for (int ch = 0; ch < 3; ++ch)
        d.at(j, i, ch) = uint8_t((g * s.at(k, up, ch) + f * s.at(k + 1, up, ch) + e2 * s.at(k, lo, ch) +
                                  h * s.at(k + 1, lo, ch)) >>
                                 15);
    }
  }
  return d;
}

// A new pixel buffer holding `img`.
inline std::unique_ptr<TFastBMP> bmpOf(const Img &img) {
  auto b = std::make_unique<TFastBMP>(img.w, img.h);
  toBmp(img, *b);
  return b;
}

// `src` copied into `dst` with its corner at (x1, y1).
inline void paste(const Img &src, Img &dst, int x1, int y1) {
  // Does not clip, unlike alphaDraw: src must fit into dst at this corner.
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x)
      for (int ch = 0; ch < 3; ++ch)
        dst.at(x1 + x, y1 + y, ch) = src.at(x, y, ch);
}

// The drawing's turn of a whole frame by `angle` degrees about its centre: half turns in place; any other
// turn goes through a square of the longer side, scaled down to the shorter and centred, so the picture
// stays whole in the frame.
inline Img turnInFrame(const Img &pic, int angle) {
  const int w = pic.w, h = pic.h;
  Img out(w, h);
  if (angle % 180 == 0) {
    rotate(pic, out, w / 2, h / 2, angle);
    return out;
  }
  const int side = std::max(w, h), inner = std::min(w, h);
  Img square(side, side);
  rotate(pic, square, side / 2, side / 2, angle);
  // A square picture skips the scaling, because smoothResize blends even at equal size, its step
  // being slightly under one pixel.
  const Img small = side == inner ? square : smoothResize(square, inner, inner);
  // A 160 by 90 picture becomes a 90 by 90 one at x = 35; the strips beside it stay black from the
  // Img constructor.
  paste(small, out, w > h ? (w - h) / 2 : 0, w > h ? 0 : (h - w) / 2);
  return out;
}

} // namespace ref
