// The 24-bit pixel buffer: geometry, wrapping foreign memory, conversions, scaling, copying, tiling.
#include "pixels/PixelBuffer.h"
#include "PixelReference.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

using ref::bmpOf;
using ref::Img;

// A row takes width * 3 bytes rounded up to a multiple of 4. Width 5 gives 15 bytes, so Gap is 1
// and RowInc is 16; width 4 gives exactly 12 and needs no gap.
TEST(PixelBuffer, RowGeometryPadsToFourBytes) {
  struct Case {
    int width, gap, rowInc;
  };
  for (const Case c : {Case{1, 1, 4}, Case{2, 2, 8}, Case{3, 3, 12}, Case{4, 0, 12}, Case{5, 1, 16}}) {
    TFastBMP b(c.width, 3);
    EXPECT_EQ(b.Gap, c.gap) << c.width;
    EXPECT_EQ(b.RowInc, c.rowInc) << c.width;
    EXPECT_EQ(b.Size, c.rowInc * 3) << c.width;
    ASSERT_NE(b.Bits, nullptr);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(b.Pixels[i], b.Bits + i * c.rowInc);
    // Size counts the gap bytes as well, so they must be zero too.
    for (int i = 0; i < b.Size; ++i)
      ASSERT_EQ(b.Bits[i], 0) << "a new buffer is black";
  }
}

TEST(PixelBuffer, EmptyOrHugeSizesGiveNoMemory) {
  // Zero and negative sides are refused, and so is a size whose byte count does not fit an int:
  // 70000 * 3 * 70000 is 14.7 billion.
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {70000, 70000}}) {
    TFastBMP b(w, h);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.Bits, nullptr);
  }
}

TEST(PixelBuffer, WrapsForeignMemoryWithoutCopy) {
  // A frame with a wide stride (as a decoder hands over), fill bytes marked.
  const int w = 5, h = 3, stride = 32;
  // 0xEE marks bytes that no row of pixels covers: each row uses 5 * 3 = 15 of its 32 bytes, which
  // leaves a Gap of 17.
  std::vector<uint8_t> frame(size_t(stride) * h, 0xEE);
  TFastBMP b(frame.data(), w, h, stride);
  ASSERT_FALSE(b.ownsMemory());
  EXPECT_EQ(b.Bits, frame.data());
  EXPECT_EQ(b.RowInc, stride);
  EXPECT_EQ(b.Gap, stride - w * 3);
  EXPECT_EQ(b.Pixels[2], frame.data() + 2 * stride);
  b.Pixels[1][3] = 7; // green... blue of pixel 1, row 1
  // Row 1 starts at byte 32 of the frame, so the write through Pixels lands at byte 35. The buffer
  // and the frame are the same memory.
  EXPECT_EQ(frame[size_t(stride) + 3], 7);
  const QImage view = b.image();
  // The image is a view too, so the frame has to outlive it. constBits is used because the
  // non-const bits() may detach the image and hand back a copy.
  EXPECT_EQ(view.constBits(), frame.data());
  EXPECT_EQ(view.bytesPerLine(), stride);
  // A stride shorter than a row is refused.
  TFastBMP bad(frame.data(), w, h, w * 3 - 1);
  // A row needs 15 bytes and the stride offers 14, so rows would overlap; the buffer comes out
  // empty instead.
  EXPECT_TRUE(bad.isEmpty());
}

TEST(PixelBuffer, PictureConversionsKeepBgrOrder) {
  QImage pic(3, 2, QImage::Format_RGB32);
  pic.fill(QColor(10, 20, 30));
  pic.setPixelColor(2, 1, QColor(200, 100, 50));
  TFastBMP b(pic);
  ASSERT_EQ(b.Width, 3);
  ASSERT_EQ(b.Height, 2);
  EXPECT_EQ(b.Pixels[0][0], 30); // blue
  EXPECT_EQ(b.Pixels[0][1], 20);
  EXPECT_EQ(b.Pixels[0][2], 10); // red
  // Byte 6 of a row is the blue of pixel 2 and byte 8 its red, so 50 and 200 are the outer parts
  // of (200, 100, 50) in swapped order.
  EXPECT_EQ(b.Pixels[1][6], 50);
  EXPECT_EQ(b.Pixels[1][8], 200);
  const QImage back = b.toImage();
  EXPECT_EQ(back.pixelColor(2, 1), QColor(200, 100, 50));
  EXPECT_EQ(back.pixelColor(0, 0), QColor(10, 20, 30));

  auto copy = TFastBMP::CreateCopy(b);
  EXPECT_NE(copy->Bits, b.Bits);
  EXPECT_EQ(ref::fromBmp(*copy), ref::fromBmp(b));
  // A copy of a wrapped buffer gets rows of its own padding.
  std::vector<uint8_t> frame(64 * 2, 0);
  TFastBMP wrapped(frame.data(), 3, 2, 64);
  // CopyRect is called on the source and takes the destination first, then the destination corner,
  // the source corner and the size. Here it fills the wrapped frame with the picture.
  b.CopyRect(wrapped, 0, 0, 0, 0, 3, 2);
  auto copy2 = TFastBMP::CreateCopy(wrapped);
  // Three pixels take 9 bytes, padded to 12; the stride of 64 is not carried over.
  EXPECT_EQ(copy2->RowInc, 12);
  EXPECT_EQ(ref::fromBmp(*copy2), ref::fromBmp(b));
}

TEST(PixelBuffer, LoadsFromFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.png"));
  QImage pic(4, 3, QImage::Format_RGB32);
  pic.fill(QColor(1, 2, 3));
  // PNG is lossless, which is why exact bytes can be compared after loading.
  ASSERT_TRUE(pic.save(path));
  auto b = TFastBMP::CreateFromFile(path);
  ASSERT_EQ(b->Width, 4);
  // Byte 9 begins pixel 3, the last of the row: blue 3 at byte 9, red 1 at byte 11.
  EXPECT_EQ(b->Pixels[2][9], 3);
  EXPECT_EQ(b->Pixels[2][11], 1);
  // A missing file still gives an object, an empty one, so callers test isEmpty rather than the
  // pointer.
  EXPECT_TRUE(TFastBMP::CreateFromFile(dir.filePath(QStringLiteral("none.bmp")))->isEmpty());
}

TEST(PixelBuffer, ResizeEnlargesInBlocks) {
  // 10 x 10 to 25 x 25: 3 x 3 blocks starting at Trunc(2.5 * j), each later block overwriting.
  Img src(10, 10);
  // Each pixel stores its own index, at most 99, in the blue channel, so an output byte tells
  // which source pixel it came from.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      src.at(x, y, 0) = uint8_t(y * 10 + x);
  auto s = bmpOf(src);
  TFastBMP d(25, 25);
  s->Resize(d);
  const Img out = ref::fromBmp(d);
  // Replays the writing order along one axis: every block covering column c claims it in turn and
  // the highest wins. Starts run 0, 2, 5, 7, 10, so blocks end up 2 and 3 columns wide by turns.
  auto expectedIndex = [](int c) {
    int j = 0;
    for (int k = 0; k < 10; ++k) {
      const int start = int(2.5 * k);
      if (c >= start && c < start + 3) j = k; // the last block written wins
    }
    return j;
  };
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 25; ++x)
      ASSERT_EQ(out.at(x, y, 0), expectedIndex(y) * 10 + expectedIndex(x)) << x << "," << y;
  EXPECT_EQ(expectedIndex(2), 1); // column 2 starts block 1 and overwrites block 0's last column
  EXPECT_EQ(expectedIndex(4), 1);
  EXPECT_EQ(expectedIndex(5), 2);
}

TEST(PixelBuffer, ResizeShrinksInSixteenSixteenSteps) {
  const Img src = ref::randomImg(100, 100, 3);
  auto s = bmpOf(src);
  TFastBMP d(40, 60);
  s->Resize(d);
  const Img out = ref::fromBmp(d);
  // Steps are source pixels per output pixel times 65536: 100 / 40 is 2.5, or 163840. The division
  // truncates, so the position can only fall short: row 59 reads 59 * 109226 >> 16 = 98, inside
  // the source.
  const int xstep = 6553600 / 40, ystep = 6553600 / 60;
  EXPECT_EQ(xstep, 163840);
  EXPECT_EQ(ystep, 109226);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 40; ++x)
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_EQ(out.at(x, y, ch), src.at((x * xstep) >> 16, (y * ystep) >> 16, ch));
  // Same size: a copy.
  TFastBMP same(100, 100);
  s->Resize(same);
  EXPECT_EQ(ref::fromBmp(same), src);
}

TEST(PixelBuffer, SmoothResizeMatchesBilinearRule) {
  struct Case {
    int sw, sh, dw, dh;
  };
  // Covers enlarging, shrinking, a source of a single row, equal sizes and a strong reduction. The
  // seed below comes from the sizes, so a failing case can be repeated exactly.
  for (const Case c : {Case{2, 2, 4, 4}, Case{7, 5, 13, 9}, Case{13, 9, 4, 3}, Case{6, 1, 11, 3},
                       Case{5, 5, 5, 5}, Case{640, 360, 96, 54}}) {
    const Img src = ref::randomImg(c.sw, c.sh, uint32_t(c.sw * 31 + c.dh));
    auto s = bmpOf(src);
    TFastBMP d(c.dw, c.dh);
    s->SmoothResize(d);
    // Equal sizes must give the source back untouched, so the reference rule is not consulted for
    // them.
    const Img expected = (c.sw == c.dw && c.sh == c.dh) ? src : ref::smoothResize(src, c.dw, c.dh);
    EXPECT_EQ(ref::fromBmp(d), expected) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
  }
  // 2 x 2 to 4 x 4: quarter-pixel steps, the last column mixes 3/4 of the right pixel.
  Img two(2, 2);
  two.at(1, 0, 0) = 200;
  auto s = bmpOf(two);
  TFastBMP d(4, 4);
  s->SmoothResize(d);
  // Across the top row the weights of the right pixel are 0, 1/4, 1/2 and 3/4, so blue runs 0, 50,
  // 100, 150 and never reaches 200.
  EXPECT_EQ(d.Pixels[0][0], 0);
  EXPECT_EQ(d.Pixels[0][3], 50);
  EXPECT_EQ(d.Pixels[0][9], 150);
  // One pixel wide: nearest neighbour instead.
  Img thin(1, 3);
  thin.at(0, 1, 2) = 9;
  auto t = bmpOf(thin);
  TFastBMP td(2, 3);
  t->SmoothResize(td);
  // Byte 5 is the red of column 1: the single source column is repeated to the right, since there
  // is no second one to mix with.
  EXPECT_EQ(td.Pixels[1][5], 9);
}

TEST(PixelBuffer, CopyRectClipsToBothBuffers) {
  const Img src = ref::randomImg(6, 5, 11);
  auto s = bmpOf(src);
  struct Case {
    int x, y, sx, sy, cx, cy;
  };
  // The second case asks for 10 x 10, but the source has 6 - 3 = 3 columns and 5 - 2 = 3 rows left
  // and so has the destination, so 3 x 3 is copied. The fourth has one source pixel left, and the
  // last has no width and must change nothing.
  for (const Case c : {Case{0, 0, 0, 0, 6, 5}, Case{2, 1, 3, 2, 10, 10}, Case{3, 3, 0, 0, 4, 4},
                       Case{0, 0, 5, 4, 3, 3}, Case{1, 1, 1, 1, 0, 2}}) {
    Img dst = ref::randomImg(5, 4, 12);
    Img expected = dst;
    for (int n = 0; n < c.cy; ++n)
      for (int m = 0; m < c.cx; ++m) {
        const int sx = c.sx + m, sy = c.sy + n, x = c.x + m, y = c.y + n;
        // Only the upper bounds are tested, because no case uses a negative corner.
        if (sx < src.w && sy < src.h && x < dst.w && y < dst.h)
          for (int ch = 0; ch < 3; ++ch)
            expected.at(x, y, ch) = src.at(sx, sy, ch);
      }
    auto d = bmpOf(dst);
    s->CopyRect(*d, c.x, c.y, c.sx, c.sy, c.cx, c.cy);
    EXPECT_EQ(ref::fromBmp(*d), expected) << c.x << "," << c.y << " from " << c.sx << "," << c.sy;
  }
}

TEST(PixelBuffer, CopyRectWithinOneBufferToleratesOverlap) {
  const Img src = ref::randomImg(8, 8, 5);
  // The moves go down and right, up and left, and down with a smaller step right. Copying rows top
  // to bottom would spoil the first: row 0 lands on row 2 before row 2 has been read.
  for (auto [x, y, sx, sy] : {std::array{2, 2, 0, 0}, std::array{0, 0, 2, 2}, std::array{1, 3, 0, 1}}) {
    auto b = bmpOf(src);
    Img expected = src;
    // Reads from the untouched picture, so the expected result is that of copying through a
    // separate buffer.
    for (int n = 0; n < 5; ++n)
      for (int m = 0; m < 5; ++m)
        for (int ch = 0; ch < 3; ++ch)
          expected.at(x + m, y + n, ch) = src.at(sx + m, sy + n, ch);
    b->CopyRect(*b, x, y, sx, sy, 5, 5);
    EXPECT_EQ(ref::fromBmp(*b), expected);
  }
}

TEST(PixelBuffer, TileRepeatsTheCellWithGaps) {
  const Img cell = ref::randomImg(3, 2, 21);
  auto c = bmpOf(cell);
  for (int space : {0, 1, 4}) {
    // 17 x 11 is no multiple of any period used, so the last cell is cut off at the right and at
    // the bottom each time.
    const Img before = ref::randomImg(17, 11, 22);
    auto d = bmpOf(before);
    c->Tile(*d, space);
    const Img out = ref::fromBmp(*d);
    const int p = 3 + space, q = 2 + space;
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 17; ++x) {
        // With space 1 the period across is 4, so x = 7 gives cx = 3, a gap column, and is
        // expected to hold what the destination had at x = 3.
        const int cx = x % p, cy = y % q;
        for (int ch = 0; ch < 3; ++ch) {
          // Gap pixels repeat what the destination held in the first cell.
          const int want = (cx < 3 && cy < 2) ? cell.at(cx, cy, ch) : before.at(cx, cy, ch);
          ASSERT_EQ(out.at(x, y, ch), want) << "space " << space << " at " << x << "," << y;
        }
      }
  }
}

TEST(PixelBuffer, DrawsOntoPainters) {
  Img src(2, 2);
  src.at(0, 0, 2) = 255; // red
  src.at(1, 0, 1) = 255; // green
  src.at(0, 1, 0) = 255; // blue
  for (int ch = 0; ch < 3; ++ch)
    src.at(1, 1, ch) = 255; // white
  auto b = bmpOf(src);
  QImage canvas(8, 8, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    // The block ends the painter before the canvas is read below; the later blocks do the same.
    QPainter p(&canvas);
    b->Draw(p, 1, 1);
    // Takes the right column of the source, green above white, and puts it at (5, 0). The black
    // pixel expected at (6, 0) shows that the width of 1 is kept.
    b->DrawRect(p, 5, 0, 1, 0, 1, 2);
  }
  EXPECT_EQ(canvas.pixelColor(1, 1), QColor(255, 0, 0));
  EXPECT_EQ(canvas.pixelColor(2, 1), QColor(0, 255, 0));
  EXPECT_EQ(canvas.pixelColor(1, 2), QColor(0, 0, 255));
  EXPECT_EQ(canvas.pixelColor(5, 0), QColor(0, 255, 0));
  EXPECT_EQ(canvas.pixelColor(5, 1), QColor(255, 255, 255));
  EXPECT_EQ(canvas.pixelColor(6, 0), QColor(0, 0, 0));

  canvas.fill(Qt::black);
  {
    QPainter p(&canvas);
    b->Stretch(p, 0, 0, 6, 4); // no blending: only the four colours
  }
  // Each source pixel becomes a block 3 wide and 2 high, so (2, 1) is still red and x = 4 is
  // already green.
  EXPECT_EQ(canvas.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(canvas.pixelColor(2, 1), QColor(255, 0, 0));
  EXPECT_EQ(canvas.pixelColor(5, 3), QColor(255, 255, 255));
  EXPECT_EQ(canvas.pixelColor(4, 0), QColor(0, 255, 0));

  canvas.fill(Qt::black);
  {
    QPainter p(&canvas);
    b->TileDraw(p, 1, 2, 5, 3);
  }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      QColor want(0, 0, 0);
      if (x >= 1 && x < 6 && y >= 2 && y < 5) {
        // The pattern starts at the corner of the rectangle, not of the canvas. The odd sizes 5
        // and 3 cut the last tile in half both ways.
        const int sx = (x - 1) % 2, sy = (y - 2) % 2;
        want = QColor(src.at(sx, sy, 2), src.at(sx, sy, 1), src.at(sx, sy, 0));
      }
      ASSERT_EQ(canvas.pixelColor(x, y), want) << x << "," << y;
    }
}
