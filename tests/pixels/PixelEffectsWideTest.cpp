// The vector paths of the heavier effects on pictures wide and tall enough to run them over many
// steps, against the plain formulas, with the rows' fill bytes watched.
#include "PixelReference.h"
#include "pixels/PixelBuffer.h"
#include "pixels/PixelEffects.h"

#include <gtest/gtest.h>

using ref::Img;

namespace {

// Frames with their own stride and fill, apart from the other effect tests'.
struct WideFrame : ref::StridedFrame {
  explicit WideFrame(const Img &img) : StridedFrame(img, 5, 0x5A) {}
};

// Random bytes mixed with flat stretches, so that clamps at both ends are reached.
Img busyImg(int w, int h, uint32_t seed) {
  Img m = ref::randomImg(w, h, seed);
  const Img g = ref::gradientImg(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x / 7 + y / 3) % 3 == 0)
        for (int ch = 0; ch < 3; ++ch)
          m.px[(size_t(y) * w + x) * 3 + ch] = g.px[(size_t(y) * w + x) * 3 + ch];
  return m;
}

// Each byte near the mean of its left and upper neighbours, so neighbouring differences spread over
// all of the pencil's bands instead of mostly exceeding the last one.
Img softImg(int w, int h, uint32_t seed) {
  Img m(w, h);
  std::mt19937 gen(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const int left = x ? m.at(x - 1, y, ch) : 128, up = y ? m.at(x, y - 1, ch) : 128;
        const int step = int(gen() % 141) - 70;
        m.at(x, y, ch) = uint8_t(ref::clampByte((left + up) / 2 + step));
      }
  return m;
}

} // namespace

TEST(PixelEffectsWide, SharpenMatchesItsFormulaForEveryDistance) {
  for (int d = 1; d <= 13; ++d)
    for (auto [w, h] : {std::pair{97, 9}, {2 * d + 1, 5}, {2 * d + 2, 4}, {160, 2 * d + 3}}) {
      const Img src = busyImg(w, h, uint32_t(d * 31 + w));
      Img expected = src;
      ref::sharpen(expected, d);
      WideFrame frame(src);
      FXSharpen(*frame.bmp, d);
      ASSERT_EQ(ref::fromBmp(*frame.bmp), expected) << "d " << d << " on " << w << "x" << h;
      ASSERT_TRUE(frame.fillIntact()) << "d " << d;
    }
}

TEST(PixelEffectsWide, SmoothResizeMatchesTheBilinearRuleUpAndDown) {
  struct Case {
    int sw, sh, dw, dh;
  };
  for (const Case c :
       {Case{32, 24, 193, 109}, {190, 190, 107, 107}, {3, 2, 40, 9}, {101, 7, 100, 30}, {64, 48, 64, 96}}) {
    const Img src = busyImg(c.sw, c.sh, uint32_t(c.sw + c.dw));
    const WideFrame source(src);
    WideFrame target(Img(c.dw, c.dh));
    source.bmp->SmoothResize(*target.bmp);
    ASSERT_EQ(ref::fromBmp(*target.bmp), ref::smoothResize(src, c.dw, c.dh))
        << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    ASSERT_TRUE(target.fillIntact());
  }
}

TEST(PixelEffectsWide, MultiplyBlendMatchesItsFormulaAlsoInPlace) {
  const int w = 75, h = 4;
  const Img a0 = busyImg(w, h, 1), b0 = busyImg(w, h, 2), c0 = busyImg(w, h, 3);
  for (int alpha : {0, 1, 128, 200, 255}) {
    Img ea = a0, eb = b0;
    ref::multiplyBlend(ea, eb, c0, alpha);
    WideFrame A(a0), B(b0), C(c0);
    FXMultiplyBlend(*A.bmp, *B.bmp, *C.bmp, alpha);
    ASSERT_EQ(ref::fromBmp(*A.bmp), ea) << alpha;
    ASSERT_EQ(ref::fromBmp(*B.bmp), eb) << alpha;
    ASSERT_TRUE(A.fillIntact() && B.fillIntact());
    // One buffer as both the multiplied input and the output, as the old-film overlay draws.
    WideFrame P(b0);
    FXMultiplyBlend(*P.bmp, *P.bmp, *C.bmp, alpha);
    Img expected = b0;
    for (size_t i = 0; i < expected.px.size(); ++i) {
      const int prod = b0.px[i] * c0.px[i] / 255;
      expected.px[i] = ref::blend(c0.px[i], prod, alpha);
    }
    ASSERT_EQ(ref::fromBmp(*P.bmp), expected) << "in place, " << alpha;
  }
}

TEST(PixelEffectsWide, QuarterTurnsOverManyTilesMatchTheRule) {
  struct Case {
    int sw, sh, dw, dh, cx, cy;
  };
  for (const Case c : {Case{150, 70, 150, 150, 75, 75},
                       {70, 150, 150, 150, 75, 75},
                       {130, 90, 130, 90, 65, 45},
                       {140, 100, 90, 160, 20, 130},
                       {129, 67, 200, 71, 150, 3}})
    for (int angle : {90, -90, 180, 270, 360, -450}) {
      const Img src = busyImg(c.sw, c.sh, uint32_t(c.sw * 3 + angle));
      const Img before = busyImg(c.dw, c.dh, 77);
      Img expected = before;
      ref::rotate(src, expected, c.cx, c.cy, angle);
      const WideFrame s(src);
      WideFrame d(before);
      FXRotate(*s.bmp, *d.bmp, c.cx, c.cy, angle);
      ASSERT_EQ(ref::fromBmp(*d.bmp), expected)
          << c.sw << "x" << c.sh << " into " << c.dw << "x" << c.dh << " by " << angle;
      ASSERT_TRUE(d.fillIntact());
    }
}

TEST(PixelEffectsWide, SaturationMatchesItsFormulaForEveryFactorKind) {
  // Row lengths around the 16-pixel steps as well.
  for (int factor : {0, 1, 5, 100, 255, 256, 380, 510, 1024, 1025, 5000})
    for (auto [w, h] : {std::pair{91, 5}, {1, 3}, {15, 2}, {16, 2}, {17, 2}, {33, 1}, {48, 3}}) {
      const Img src = busyImg(w, h, uint32_t(factor + 500 + w));
      Img expected = src;
      ref::saturation(expected, factor);
      WideFrame frame(src);
      FXSaturation(*frame.bmp, factor);
      ASSERT_EQ(ref::fromBmp(*frame.bmp), expected) << factor << " on " << w << "x" << h;
      ASSERT_TRUE(frame.fillIntact()) << factor;
    }
}

TEST(PixelEffectsWide, GreyAndPencilMatchTheirFormulasForEveryRowLength) {
  // Row lengths around the 16-pixel steps, one pixel, and a single or a few rows.
  const std::pair<int, int> sizes[] = {{1, 1},  {1, 4},  {2, 3},  {15, 3}, {16, 2}, {17, 3},
                                       {31, 1}, {32, 4}, {33, 3}, {48, 2}, {97, 5}, {130, 6}};
  struct Chain {
    const char *name;
    void (*fast)(TFastBMP &);
    void (*slow)(Img &);
  };
  const Chain chains[] = {
      {"grey", FXGrayscale, ref::grayscale},
      // Alone, on colour: only the blue byte counts.
      {"pencil", FXPencil, ref::pencil},
      {"grey then pencil",
       [](TFastBMP &m) {
         FXGrayscale(m);
         FXPencil(m);
       },
       [](Img &m) {
         ref::grayscale(m);
         ref::pencil(m);
       }},
  };
  constexpr int kBands[5] = {0, 60, 120, 180, 255};
  int bandsSeen[5] = {};
  for (auto [w, h] : sizes)
    for (const Chain &c : chains)
      for (const Img &src : {softImg(w, h, uint32_t(w * 7 + h)), busyImg(w, h, uint32_t(w + h))}) {
        Img expected = src;
        c.slow(expected);
        WideFrame frame(src);
        c.fast(*frame.bmp);
        ASSERT_EQ(ref::fromBmp(*frame.bmp), expected) << c.name << " on " << w << "x" << h;
        ASSERT_TRUE(frame.fillIntact()) << c.name << " on " << w << "x" << h;
        if (c.slow == ref::pencil)
          for (uint8_t v : expected.px)
            for (int b = 0; b < 5; ++b)
              bandsSeen[b] += v == kBands[b];
      }
  for (int b = 0; b < 5; ++b)
    EXPECT_GT(bandsSeen[b], 0) << "band " << b << " never drawn";
}

TEST(PixelEffectsWide, QuarterTurnReducedIsTheTurnedSquareReduced) {
  struct Case {
    int sw, sh, dw, dh;
  };
  // Landscape and portrait, odd and even sides, the reduction the frames get (the smaller side
  // square), other targets, enlargements, and the smallest sizes that still blend.
  const Case cases[] = {{37, 20, 20, 20},
                        {20, 37, 20, 20},
                        {97, 54, 54, 54},
                        {54, 97, 54, 54},
                        {33, 7, 7, 7},
                        {2, 1, 1, 1},
                        {1, 2, 1, 1},
                        {3, 2, 2, 2},
                        {64, 36, 36, 36},
                        {50, 30, 40, 25},
                        {10, 6, 13, 17},
                        {31, 18, 31, 18},
                        {9, 9, 5, 5},
                        {2, 2, 1, 3},
                        // several tiles of the target each way, with part tiles at the ends
                        {300, 170, 170, 170},
                        {170, 300, 170, 170},
                        {259, 131, 131, 131},
                        {200, 140, 150, 130}};
  for (const Case &c : cases)
    for (int angle : {90, -90, 270, -270, 450}) {
      const Img src = busyImg(c.sw, c.sh, uint32_t(c.sw * 5 + c.sh + angle));
      const int side = std::max(c.sw, c.sh);
      Img square(side, side);
      ref::rotate(src, square, side / 2, side / 2, angle);
      const WideFrame s(src);
      WideFrame d(busyImg(c.dw, c.dh, 9));
      ASSERT_TRUE(quarterTurnReduced(*s.bmp, *d.bmp, angle)) << c.sw << "x" << c.sh << " by " << angle;
      ASSERT_EQ(ref::fromBmp(*d.bmp), ref::smoothResize(square, c.dw, c.dh))
          << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " by " << angle;
      ASSERT_TRUE(d.fillIntact());
      ASSERT_TRUE(s.fillIntact());
    }
}

TEST(PixelEffectsWide, QuarterTurnReducedLeavesOtherCasesAlone) {
  struct Case {
    int sw, sh, dw, dh;
    double angle;
  };
  // Not an odd number of quarters, a one-pixel square, a target of the square's own size.
  const Case cases[] = {{12, 8, 8, 8, 0},    {12, 8, 8, 8, 180}, {12, 8, 8, 8, -360}, {12, 8, 8, 8, 45},
                        {12, 8, 8, 8, 90.5}, {1, 1, 1, 1, 90},   {12, 8, 12, 12, 90}};
  for (const Case &c : cases) {
    const Img before = busyImg(c.dw, c.dh, 4);
    const WideFrame s(busyImg(c.sw, c.sh, 3));
    WideFrame d(before);
    EXPECT_FALSE(quarterTurnReduced(*s.bmp, *d.bmp, c.angle)) << c.angle << " " << c.sw << "x" << c.sh;
    EXPECT_EQ(ref::fromBmp(*d.bmp), before);
  }
}

TEST(PixelEffectsWide, MultiplyBlendScaledIsTheBlendWithTheScaledPicture) {
  struct Case {
    int cw, ch, w, h;
  };
  // Enlarged and reduced, one-row and two-pixel pictures, odd widths that leave a few bytes after the
  // 16-byte steps, and a clip of the old film's shape on a wide frame.
  const Case cases[] = {{32, 24, 193, 109}, {320, 240, 250, 141}, {190, 120, 107, 70}, {40, 1, 50, 7},
                        {2, 2, 1, 1},       {2, 2, 37, 5},        {2, 9, 3, 3},        {5, 3, 6, 2},
                        {64, 48, 64, 96},   {7, 7, 17, 1}};
  for (const Case &c : cases)
    for (int alpha : {255, 0, 1, 128, 200}) {
      const Img clip = busyImg(c.cw, c.ch, uint32_t(c.cw + alpha));
      const Img picture = softImg(c.w, c.h, uint32_t(c.h + alpha));
      const Img film = ref::smoothResize(clip, c.w, c.h);
      Img expected = picture, product = picture;
      ref::multiplyBlend(expected, product, film, alpha);
      const WideFrame source(clip);
      WideFrame frame(picture);
      ASSERT_TRUE(multiplyBlendScaled(*frame.bmp, *source.bmp, alpha)) << c.cw << "x" << c.ch;
      ASSERT_EQ(ref::fromBmp(*frame.bmp), expected)
          << c.cw << "x" << c.ch << " on " << c.w << "x" << c.h << " at " << alpha;
      ASSERT_TRUE(frame.fillIntact());
      ASSERT_EQ(ref::fromBmp(*source.bmp), clip);
    }
  // A picture one pixel wide (a nearest-pixel resize) or of the frame's size (a copy) is left to the
  // two steps.
  for (const Case &c : {Case{1, 5, 8, 8}, Case{8, 6, 8, 6}}) {
    const Img picture = softImg(c.w, c.h, 3);
    const WideFrame source(busyImg(c.cw, c.ch, 2));
    WideFrame frame(picture);
    EXPECT_FALSE(multiplyBlendScaled(*frame.bmp, *source.bmp, 255));
    EXPECT_EQ(ref::fromBmp(*frame.bmp), picture);
  }
}
