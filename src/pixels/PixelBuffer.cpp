/*
 * Builds 24-bit pixel buffers and copies, scales, tiles and paints them. A constructor either
 * leaves the object empty or sets the geometry and Bits, then calls setRows, whose row table the
 * buffer-to-buffer methods index because strides can differ. Painting goes through image(), a
 * QImage over the same bytes. Resize, SmoothResize, CopyRect and Tile write into a destination
 * that already has its size, and do nothing when either side is empty.
 */
#include "pixels/PixelBuffer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TFastBMP::TFastBMP(int cx, int cy) { allocate(cx, cy, true); }

TFastBMP::TFastBMP(int cx, int cy, NoFill) { allocate(cx, cy, false); }

TFastBMP::TFastBMP(uint8_t *bits, int cx, int cy, int rowInc) {
  // Refused arguments leave the default fields, so isEmpty() is true. Size is an int32_t, which
  // sets the upper limit.
  if (!bits || cx <= 0 || cy <= 0 || int64_t(rowInc) < int64_t(cx) * 3 ||
      int64_t(rowInc) * cy > std::numeric_limits<int32_t>::max())
    return;
  Width = cx;
  Height = cy;
  RowInc = rowInc;
  Gap = rowInc - cx * 3;
  Size = rowInc * cy;
  Bits = bits;
  setRows();
}

TFastBMP::TFastBMP(const QImage &picture) {
  if (picture.isNull()) return;
  // Left unfilled because every pixel is copied below; the size limit in allocate can still leave
  // the buffer empty.
  allocate(picture.width(), picture.height(), false);
  if (isEmpty()) return;
  const QImage bgr =
      picture.format() == QImage::Format_BGR888 ? picture : picture.convertToFormat(QImage::Format_BGR888);
  for (int y = 0; y < Height; ++y)
    std::memcpy(Pixels[y], bgr.constScanLine(y), size_t(Width) * 3);
}

TFastBMP::~TFastBMP() = default;

// Adding cx % 4 pads a row to a multiple of four bytes: width 5 gives 15 + 1 = 16, width 6 gives
// 18 + 2 = 20. A refused size returns before any field changes.
void TFastBMP::allocate(int cx, int cy, bool zero) {
  if (cx <= 0 || cy <= 0) return;
  const int64_t rowInc = int64_t(cx) * 3 + cx % 4;
  if (rowInc * cy > std::numeric_limits<int32_t>::max()) return;
  m_memory = zero ? std::make_unique<uint8_t[]>(size_t(rowInc * cy))
                  : std::make_unique_for_overwrite<uint8_t[]>(size_t(rowInc * cy));
  Width = cx;
  Height = cy;
  Gap = cx % 4;
  RowInc = int32_t(rowInc);
  Size = int32_t(rowInc * cy);
  Bits = m_memory.get();
  setRows();
}

// Must run after Bits, Height and RowInc are set, since the row addresses are stored here, not
// worked out on use.
void TFastBMP::setRows() {
  m_rows.resize(size_t(Height));
  for (int i = 0; i < Height; ++i)
    m_rows[size_t(i)] = Bits + size_t(i) * size_t(RowInc);
  Pixels = m_rows.data();
}

// The result is never a null pointer: a failed load gives a null QImage, which makes an empty
// buffer.
std::unique_ptr<TFastBMP> TFastBMP::CreateFromFile(const QString &lpFile) {
  return std::make_unique<TFastBMP>(QImage(lpFile));
}

std::unique_ptr<TFastBMP> TFastBMP::CreateFromRes(const QString &lpName) {
  return std::make_unique<TFastBMP>(QImage(lpName));
}

std::unique_ptr<TFastBMP> TFastBMP::CreateCopy(const TFastBMP &other) {
  auto copy = std::make_unique<TFastBMP>(other.Width, other.Height, Unfilled);
  if (!copy->isEmpty() && !other.isEmpty()) other.copyPixelsTo(*copy);
  return copy;
}

// Both buffers must have the same width and height, as the callers ensure, because Size is the
// source's. Equal strides allow one block copy, fill bytes included.
void TFastBMP::copyPixelsTo(TFastBMP &Dst) const {
  if (RowInc == Dst.RowInc) {
    std::memcpy(Dst.Bits, Bits, size_t(Size));
    return;
  }
  for (int y = 0; y < Height; ++y)
    std::memcpy(Dst.Pixels[y], Pixels[y], size_t(Width) * 3);
}

QImage TFastBMP::image() const {
  if (isEmpty()) return QImage();
  return QImage(Bits, Width, Height, RowInc, QImage::Format_BGR888);
}

QImage TFastBMP::toImage() const { return image().copy(); }

void TFastBMP::Draw(QPainter &dst, int x, int y) const {
  if (!isEmpty()) dst.drawImage(QPoint(x, y), image());
}

void TFastBMP::DrawRect(QPainter &dst, int x, int y, int sx, int sy, int cx, int cy) const {
  if (!isEmpty()) dst.drawImage(QPoint(x, y), image(), QRect(sx, sy, cx, cy));
}

void TFastBMP::Stretch(QPainter &dst, int x, int y, int cx, int cy) const {
  if (isEmpty() || cx <= 0 || cy <= 0) return;
  dst.save();
  dst.setRenderHint(QPainter::SmoothPixmapTransform, false);
  dst.drawImage(QRect(x, y, cx, cy), image());
  dst.restore();
}

void TFastBMP::TileDraw(QPainter &dst, int x, int y, int cx, int cy) const {
  if (isEmpty() || cx <= 0 || cy <= 0) return;
  const QImage tile = image();
  dst.save();
  // Intersecting keeps the painter's own clip and cuts the tiles that pass the right and bottom
  // edges.
  dst.setClipRect(QRect(x, y, cx, cy), Qt::IntersectClip);
  for (int ty = 0; ty < cy; ty += Height)
    for (int tx = 0; tx < cx; tx += Width)
      dst.drawImage(QPoint(x + tx, y + ty), tile);
  dst.restore();
}

void TFastBMP::Resize(TFastBMP &Dst) const {
  if (Dst.Width <= 0 || Dst.Height <= 0 || Dst.isEmpty() || isEmpty()) return;
  if (Dst.Width == Width && Dst.Height == Height) {
    copyPixelsTo(Dst);
    return;
  }
  // If either axis shrinks, both go through the stepping loop further down.
  const float xs = float(Dst.Width) / float(Width);
  const float ys = float(Dst.Height) / float(Height);
  if (xs >= 1 && ys >= 1) {
    // Enlarging: each source pixel becomes an nx x ny block starting at Trunc(xs * j), Trunc(ys * i).
    const int nx = int(std::nearbyint(double(xs) + 0.5));
    // The added half makes a block at least as long as the scale, so no holes appear; where blocks
    // overlap, the later pixel wins. For 2 columns into 5, xs is 2.5 and nx is 3: the blocks cover
    // 0..2 and 2..4, giving A A B B B.
    const int ny = int(std::nearbyint(double(ys) + 0.5));
    std::vector<uint8_t> scratch(size_t(Dst.Width) * 3);
    for (int i = 0; i < Height; ++i) {
      const uint8_t *src = Pixels[i];
      for (int j = 0; j < Width; ++j) {
        const int start = int(double(xs) * j);
        const int end = std::min(start + nx, Dst.Width);
        for (int c = start; c < end; ++c)
          std::memcpy(&scratch[size_t(c) * 3], src + j * 3, 3);
      }
      const int top = int(double(ys) * i);
      const int bottom = std::min(top + ny, Dst.Height);
      for (int r = top; r < bottom; ++r)
        std::memcpy(Dst.Pixels[r], scratch.data(), scratch.size());
    }
    return;
  }
  // 16.16 fixed point.
  const int64_t xstep = int64_t(Width) * 65536 / Dst.Width;
  // The division rounds down, so the last position stays inside the source. For 5 columns into 2
  // the step is 163840 (2.5), which picks columns 0 and 2.
  const int64_t ystep = int64_t(Height) * 65536 / Dst.Height;
  int64_t b = 0;
  for (int i = 0; i < Dst.Height; ++i, b += ystep) {
    const uint8_t *src = Pixels[b >> 16];
    uint8_t *out = Dst.Pixels[i];
    int64_t c = 0;
    for (int j = 0; j < Dst.Width; ++j, c += xstep) {
      const uint8_t *p = src + (c >> 16) * 3;
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      out += 3;
    }
  }
}

void TFastBMP::SmoothResize(TFastBMP &Dst) const {
  if (Dst.Width <= 0 || Dst.Height <= 0 || Dst.isEmpty() || isEmpty()) return;
  // The blend reads the pixel at k + 1, which a one-column source lacks; a one-row source uses its
  // row twice instead.
  if (Width == 1) {
    Resize(Dst);
    return;
  }
  if (Dst.Width == Width && Dst.Height == Height) {
    copyPixelsTo(Dst);
    return;
  }
  // 17.15 fixed point; the steps keep k + 1 and the lower row inside the source.
  const int64_t xstep = (int64_t(Width - 1) << 15) / Dst.Width;
  const int64_t ystep = (int64_t(Height - 1) << 15) / Dst.Height;
  // Per destination column: the left source pixel's byte offset, then the 15-bit fraction. For 3
  // columns into 4 the step is 16384, giving (0, 0), (0, 16384), (3, 0), (3, 16384).
  std::vector<int32_t> cols(size_t(Dst.Width) * 2);
  int64_t c = 0;
  for (int j = 0; j < Dst.Width; ++j, c += xstep) {
    cols[size_t(j) * 2] = int32_t(c >> 15) * 3;
    cols[size_t(j) * 2 + 1] = int32_t(c & 0x7FFF);
  }
  // Columns whose eight bytes from k stay inside the source row take the vector path.
  int vectorCols = 0;
#if defined(__SSE2__)
  // Offsets never decrease, so the qualifying columns form a prefix. In a 9-byte row offset 0
  // qualifies, while offset 3 would need 11 bytes.
  while (vectorCols < Dst.Width && cols[size_t(vectorCols) * 2] + 8 <= Width * 3)
    ++vectorCols;
  std::vector<uint32_t> ge(size_t(Dst.Width)), fh(size_t(Dst.Width));
#endif
  int64_t b = 0;
  for (int i = 0; i < Dst.Height; ++i, b += ystep) {
    const int upperRow = int(b >> 15);
    const uint8_t *upper = Pixels[upperRow];
    const uint8_t *lower = Height > 1 ? Pixels[upperRow + 1] : upper;
    const int32_t ey = int32_t(b & 0x7FFF);
    uint8_t *out = Dst.Pixels[i];
    int j = 0;
#if defined(__SSE2__)
    // The four weights as 16-bit pairs: (g - 32768, e2) and (f, h); the missing 32768 * upper is added
    // back, so every weight fits a signed 16-bit lane and the sums are the same integers.
    for (int n = 0; n < vectorCols; ++n) {
      const int32_t ex = cols[size_t(n) * 2 + 1];
      // g and e2 are remainders, so the four weights add up to exactly 32768 and a flat area keeps
      // its value. With ex and ey both 16384, each weight is 8192.
      const int32_t f = ((32768 - ey) * ex) >> 15, h = (ey * ex) >> 15;
      const int32_t g = 32768 - ey - f, e2 = ey - h;
      ge[size_t(n)] = uint32_t(uint16_t(g - 32768)) | (uint32_t(e2) << 16);
      fh[size_t(n)] = uint32_t(f) | (uint32_t(h) << 16);
    }
    const __m128i zero = _mm_setzero_si128();
    for (; j < vectorCols; ++j) {
      const int32_t k = cols[size_t(j) * 2];
      const __m128i p =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(upper + k)), zero);
      const __m128i q =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(lower + k)), zero);
      const int wge = int(ge[size_t(j)]), wfh = int(fh[size_t(j)]);
      // lanes (U0, L0) of b, g, r and (U1, L1) of b; then (U1, L1) of g, r
      const __m128i a = _mm_madd_epi16(_mm_unpacklo_epi16(p, q), _mm_set_epi32(wfh, wge, wge, wge));
      const __m128i c = _mm_madd_epi16(_mm_unpackhi_epi16(p, q), _mm_set_epi32(0, 0, wfh, wfh));
      // Lines up the right pixel's b (lane 3 of a) and its g and r (from c) with the left pixel's
      // b, g, r; lane 3 of the sum is meaningless.
      __m128i sum = _mm_add_epi32(a, _mm_or_si128(_mm_srli_si128(a, 12), _mm_slli_si128(c, 4)));
      sum = _mm_add_epi32(sum, _mm_slli_epi32(_mm_unpacklo_epi16(p, zero), 15));
      const __m128i v = _mm_srli_epi32(sum, 15);
      const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), zero)));
      // In the last column a fourth byte would land beyond the row's pixels, possibly past the end
      // of the memory.
      if (j + 1 < Dst.Width)
        std::memcpy(out, &bytes, 4); // the fourth byte is the next pixel's, written next
      else
        std::memcpy(out, &bytes, 3);
      out += 3;
    }
#endif
    for (; j < Dst.Width; ++j) {
      const int32_t k = cols[size_t(j) * 2];
      const int32_t ex = cols[size_t(j) * 2 + 1];
      const int32_t f = ((32768 - ey) * ex) >> 15;
      const int32_t g = 32768 - ey - f;
      const int32_t h = (ey * ex) >> 15;
      const int32_t e2 = ey - h;
      for (int ch = 0; ch < 3; ++ch)
        out[ch] = uint8_t(
            (g * upper[k + ch] + f * upper[k + 3 + ch] + e2 * lower[k + ch] + h * lower[k + 3 + ch]) >> 15);
      out += 3;
    }
  }
}

void TFastBMP::CopyRect(TFastBMP &Dst, int x, int y, int sx, int sy, int cx, int cy) const {
  // A negative origin cancels the whole copy; only the sizes are clipped, to what both buffers
  // hold.
  if (isEmpty() || Dst.isEmpty() || x < 0 || y < 0 || sx < 0 || sy < 0) return;
  cy = std::min({cy, Height - sy, Dst.Height - y});
  cx = std::min({cx, Width - sx, Dst.Width - x});
  if (cx <= 0 || cy <= 0) return;
  const size_t bytes = size_t(cx) * 3;
  if (&Dst == this && y > sy) {
    // Moving down inside one buffer: bottom row first so no row is overwritten before it is read.
    for (int n = cy - 1; n >= 0; --n)
      std::memmove(Dst.Pixels[y + n] + x * 3, Pixels[sy + n] + sx * 3, bytes);
    return;
  }
  for (int n = 0; n < cy; ++n)
    std::memmove(Dst.Pixels[y + n] + x * 3, Pixels[sy + n] + sx * 3, bytes);
}

void TFastBMP::Tile(TFastBMP &Dst, int space) const {
  if (isEmpty() || Dst.isEmpty()) return;
  space = std::max(space, 0);
  // CopyRect cuts this to the picture itself, so the space beside the first cell keeps what Dst
  // held, and the copies below repeat it.
  CopyRect(Dst, 0, 0, 0, 0, Width + space, Height + space);
  // Double the filled width, then the filled height, copying the cells already made.
  for (int64_t p = int64_t(Width) + space; p < Dst.Width; p *= 2)
    Dst.CopyRect(Dst, int(p), 0, 0, 0, int(p), Dst.Height);
  // Runs second because it copies rows already filled across. With height 10, space 2 and 50 rows
  // in Dst, q is 12, 24, 48, and the last copy is cut to 2 rows.
  for (int64_t q = int64_t(Height) + space; q < Dst.Height; q *= 2)
    Dst.CopyRect(Dst, 0, int(q), 0, 0, Dst.Width, int(q));
}
