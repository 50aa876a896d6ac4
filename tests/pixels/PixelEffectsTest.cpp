// The pixel effects against plain per-pixel versions of their formulas, their edge cases, and
// running them on several threads at once.
#include "PixelReference.h"
#include "pixels/PixelEffects.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <thread>

using ref::Img;
using ref::StridedFrame;

namespace {

// Pairs an effect with its plain reference version; both carry the same amounts, so one loop can
// compare them all.
struct EffectCase {
  const char *name;
  std::function<void(TFastBMP &)> fast;
  std::function<void(Img &)> slow;
};

// The lambdas capture by value because they are called after this function has returned and its
// loop variables are gone.
std::vector<EffectCase> effectCases() {
  std::vector<EffectCase> cases;
  auto add = [&](const char *name, std::function<void(TFastBMP &)> f, std::function<void(Img &)> s) {
    cases.push_back({name, std::move(f), std::move(s)});
  };
  // The amounts 300 and -300 exceed the range of a byte, so they force clamping at both ends.
  for (auto [r, g, b] : {std::array{300, 0, -300}, std::array{17, -40, 5}, std::array{0, 0, 0}})
    add(
        "ShiftRGB", [=](TFastBMP &m) { FXShiftRGB(m, r, g, b); }, [=](Img &m) { ref::shiftRGB(m, r, g, b); });
  for (int a : {0, 150, -90, 600, -300})
    add(
        "Contrast", [=](TFastBMP &m) { FXContrast(m, a); }, [=](Img &m) { ref::contrast(m, a); });
  for (int a : {0, 60, -80, 255, -256, 400})
    add(
        "Lightness", [=](TFastBMP &m) { FXLightness(m, a); }, [=](Img &m) { ref::lightness(m, a); });
  for (int f : {0, 256, 380, 510, 5, 100})
    add(
        "Saturation", [=](TFastBMP &m) { FXSaturation(m, f); }, [=](Img &m) { ref::saturation(m, f); });
  add("Grayscale", FXGrayscale, ref::grayscale);
  // Pencil is run on a greyed picture, and both sides grey it first in the same way.
  add(
      "GrayPencil",
      [](TFastBMP &m) {
        FXGrayscale(m);
        FXPencil(m);
      },
      [](Img &m) {
        ref::grayscale(m);
        ref::pencil(m);
      });
  add("FlipHorz", FXFlipHorz, ref::flipHorz);
  add("FlipVert", FXFlipVert, ref::flipVert);
  for (int range : {30, 1, 255, 1000})
    add(
        "Noise",
        [=](TFastBMP &m) {
          // A fresh local for each run, so the strided frame and the own buffer both start from
          // the same seed as the reference, whatever the call leaves in the variable.
          uint32_t seed = 12345;
          FXNoise(m, range, seed);
        },
        [=](Img &m) { ref::noise(m, range, 12345); });
  for (int n : {1, 2, 3, 7})
    add(
        "Blur", [=](TFastBMP &m) { FXBlur(m, n); },
        [=](Img &m) {
          // One blur of strength n equals single passes at distances n down to 1: strength 3 runs
          // 3, 2, 1. The order matters, as each pass reads the rounded result of the one before.
          for (int d = n; d >= 1; --d)
            ref::blurPass(m, d);
        });
  for (int d : {1, 3, 6})
    add(
        "Sharpen", [=](TFastBMP &m) { FXSharpen(m, d); }, [=](Img &m) { ref::sharpen(m, d); });
  add("Emboss", FXEmboss, ref::emboss);
  // Includes blocks of one pixel, blocks larger than most of the pictures, and a width of 0 with a
  // real height.
  for (auto [bw, bh] : {std::pair{4, 4}, {1, 1}, {20, 20}, {3, 2}, {2, 5}, {0, 3}})
    add(
        "Mosaic", [=](TFastBMP &m) { FXMosaic(m, bw, bh); }, [=](Img &m) { ref::mosaic(m, bw, bh); });
  return cases;
}

} // namespace

TEST(PixelEffects, EffectsMatchTheirFormulas) {
  // Single pixels, columns and rows have no neighbours on some sides, which is where loops over
  // neighbours go wrong.
  const std::vector<std::pair<int, int>> sizes = {{1, 1}, {1, 5}, {6, 1}, {2, 2}, {7, 6}, {13, 11}, {32, 9}};
  for (const EffectCase &c : effectCases())
    for (auto [w, h] : sizes)
      for (int picture = 0; picture < 2; ++picture) {
        const Img src = picture == 0 ? ref::randomImg(w, h, uint32_t(w * 100 + h)) : ref::gradientImg(w, h);
        Img expected = src;
        // The reference works on a copy, so src remains the clean input for the two runs below.
        c.slow(expected);
        StridedFrame frame(src);
        c.fast(*frame.bmp);
        ASSERT_EQ(ref::fromBmp(*frame.bmp), expected) << c.name << " on " << w << "x" << h << " #" << picture;
        // The fill between rows belongs to whoever supplied the frame, so equal pixels are not
        // enough: an effect must not write past the end of a row either.
        ASSERT_TRUE(frame.fillIntact()) << c.name << " touched the row fill bytes";
        // Own padded buffers give the same.
        TFastBMP own(w, h);
        ref::toBmp(src, own);
        c.fast(own);
        ASSERT_EQ(ref::fromBmp(own), expected) << c.name << " (own buffer)";
      }
}

TEST(PixelEffects, NeutralSettingsLeaveThePictureUnchanged) {
  const Img src = ref::randomImg(9, 7, 77);
  // Every entry must return the exact input. For saturation the neutral amount is 256, not 0.
  const std::vector<std::pair<const char *, std::function<void(TFastBMP &)>>> neutral = {
      {"contrast 0", [](TFastBMP &m) { FXContrast(m, 0); }},
      {"lightness 0", [](TFastBMP &m) { FXLightness(m, 0); }},
      {"saturation 256", [](TFastBMP &m) { FXSaturation(m, 256); }},
      {"shift 0", [](TFastBMP &m) { FXShiftRGB(m, 0, 0, 0); }},
      {"noise 0", [](TFastBMP &m) { FXNoise(m, 0); }},
      {"blur 0", [](TFastBMP &m) { FXBlur(m, 0); }},
      {"mosaic 0", [](TFastBMP &m) { FXMosaic(m, 0, 0); }},
      {"flip twice",
       [](TFastBMP &m) {
         // Each flip undoes itself, so the nested pairs cancel out.
         FXFlipHorz(m);
         FXFlipVert(m);
         FXFlipVert(m);
         FXFlipHorz(m);
       }},
  };
  for (const auto &[name, fx] : neutral) {
    TFastBMP b(9, 7);
    ref::toBmp(src, b);
    fx(b);
    EXPECT_EQ(ref::fromBmp(b), src) << name;
  }
}

TEST(PixelEffects, DocumentedEdgeCases) {
  // Shift (300, 0, -300): red 255, blue 0, green kept.
  const Img src = ref::randomImg(5, 4, 8);
  TFastBMP b(5, 4);
  ref::toBmp(src, b);
  // Any byte plus 300 is above 255 and any byte minus 300 is below 0, so the expected values hold
  // whatever the random picture contains.
  FXShiftRGB(b, 300, 0, -300);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(b.Pixels[y][x * 3], 0);
      EXPECT_EQ(b.Pixels[y][x * 3 + 1], src.at(x, y, 1));
      EXPECT_EQ(b.Pixels[y][x * 3 + 2], 255);
    }
  // Grey of white stays 255; of (2, 2, 2) is 0.
  TFastBMP g(2, 1);
  std::memset(g.Pixels[0], 255, 3);
  std::memset(g.Pixels[0] + 3, 2, 3);
  FXGrayscale(g);
  EXPECT_EQ(g.Pixels[0][0], 255);
  EXPECT_EQ(g.Pixels[0][3], 0);
  // Pencil of a flat picture is white; the first pixel of a row compares with the last of the row above.
  TFastBMP flat(4, 3);
  std::memset(flat.Bits, 90, size_t(flat.Size));
  FXPencil(flat);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(flat.Pixels[y][i], 255);
  TFastBMP rows(3, 2);
  // Nine bytes are the three pixels of a row; its 3 padding bytes are not part of the picture.
  std::memset(rows.Pixels[0], 0, 9);
  std::memset(rows.Pixels[1], 0, 9);
  rows.Pixels[0][6] = 100; // last pixel of row 0: its right step is 100, and row 1 starts 100 below it
  FXPencil(rows);
  EXPECT_EQ(rows.Pixels[0][6], 0);
  EXPECT_EQ(rows.Pixels[1][0], 0) << "row 1 starts against the last pixel of row 0";
  EXPECT_EQ(rows.Pixels[1][3], 255);
  // Mosaic 4 x 4 of 10 x 10 fills the bottom rows 8, 9 and right columns 8, 9 too.
  Img m(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      m.at(x, y, 0) = uint8_t(y * 10 + x);
  TFastBMP mb(10, 10);
  ref::toBmp(m, mb);
  // The blocks that start at 8 have only 2 rows or columns left, yet must be filled like the
  // others.
  FXMosaic(mb, 4, 4);
  // Block (8, 8) takes the pixel at (min(10, 9), min(10, 9)), block (0, 8) the one at (2, 9).
  for (int y = 8; y < 10; ++y) {
    for (int x = 8; x < 10; ++x)
      EXPECT_EQ(mb.Pixels[y][x * 3], 99);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(mb.Pixels[y][x * 3], 92);
  }
  // The first block takes the pixel 4 / 2 = 2 in from both edges, whose value is 2 * 10 + 2 = 22.
  EXPECT_EQ(mb.Pixels[0][0], 22);
}

TEST(PixelEffects, SharpenOfAFlatPictureIsUnchanged) {
  TFastBMP b(8, 6);
  std::memset(b.Bits, 77, size_t(b.Size));
  // With every pixel equal there is no contrast to strengthen. A neighbour read from outside the
  // picture would likely bring in another value and show up here.
  FXSharpen(b, 3);
  for (int y = 0; y < 6; ++y)
    for (int i = 0; i < 24; ++i)
      ASSERT_EQ(b.Pixels[y][i], 77);
}

TEST(PixelEffects, RotateMatchesTheFloatingPointRule) {
  struct Case {
    int sw, sh, dw, dh, cx, cy;
    double angle;
  };
  // Quarter and half turns come with odd and even sides, negative angles and angles past a full
  // turn; the rest are slanted angles, centres away from the middle and destinations of another
  // size.
  const std::vector<Case> cases = {
      {6, 6, 6, 6, 3, 3, 90},   {6, 6, 6, 6, 3, 3, -90},  {5, 5, 5, 5, 2, 2, 90},
      {8, 5, 8, 5, 4, 2, 180},  {7, 4, 7, 4, 3, 2, 180},  {7, 4, 7, 4, 3, 2, 360},
      {7, 4, 7, 4, 3, 2, -360}, {9, 4, 9, 9, 4, 4, 90},   {9, 4, 9, 9, 4, 4, 270},
      {4, 9, 9, 9, 4, 4, -90},  {9, 4, 9, 9, 4, 4, 450},  {10, 6, 10, 10, 5, 5, -270},
      {6, 6, 6, 6, 3, 3, 30},   {9, 5, 11, 11, 5, 5, 45}, {8, 8, 8, 8, 1, 6, 123.5},
      {6, 6, 6, 6, 3, 3, 0},    {6, 6, 8, 8, 2, 5, 90},   {11, 7, 11, 7, 5, 3, 720},
  };
  for (const Case &c : cases) {
    const Img src = ref::randomImg(c.sw, c.sh, uint32_t(c.sw + c.dh * 7));
    // The destination starts with random content because pixels whose source lies outside the
    // picture keep their old value; both versions must leave the same ones alone.
    const Img before = ref::randomImg(c.dw, c.dh, 99);
    Img expected = before;
    ref::rotate(src, expected, c.cx, c.cy, c.angle);
    TFastBMP s(c.sw, c.sh), d(c.dw, c.dh);
    ref::toBmp(src, s);
    ref::toBmp(before, d);
    FXRotate(s, d, c.cx, c.cy, c.angle);
    EXPECT_EQ(ref::fromBmp(d), expected)
        << c.sw << "x" << c.sh << " into " << c.dw << "x" << c.dh << " by " << c.angle;
  }
}

TEST(PixelEffects, RotateEdgeCases) {
  // By 0 into the same size: a copy.
  const Img src = ref::randomImg(6, 4, 5);
  TFastBMP s(6, 4), d(6, 4);
  ref::toBmp(src, s);
  FXRotate(s, d, 3, 2, 0);
  EXPECT_EQ(ref::fromBmp(d), src);
  // A quarter turn clockwise of an even square: Dst (x, 0) takes Src (0, W - 1 - x).
  const Img sq = ref::randomImg(6, 6, 6);
  TFastBMP a(6, 6), b(6, 6);
  ref::toBmp(sq, a);
  FXRotate(a, b, 3, 3, 90);
  const Img out = ref::fromBmp(b);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_EQ(out.at(x, y, ch), sq.at(y, 5 - x, ch));
  // With W = 5 the right column keeps its old value.
  const Img five = ref::randomImg(5, 5, 7);
  TFastBMP f(5, 5), fd(5, 5);
  ref::toBmp(five, f);
  // 201 marks the destination so that pixels never written can be recognised.
  std::memset(fd.Bits, 201, size_t(fd.Size));
  FXRotate(f, fd, 2, 2, 90);
  // With the centre at 2, Dst (x, 0) reads source row 3 - x. For x = 4 that is row -1, outside the
  // picture, so the column is skipped.
  for (int y = 0; y < 5; ++y)
    EXPECT_EQ(fd.Pixels[y][4 * 3], 201);
  EXPECT_EQ(fd.Pixels[0][0], five.at(0, 3, 0));
}

TEST(PixelEffects, MultiplyBlendDarkensTowardTheProduct) {
  for (int alpha : {255, 128, 0}) {
    Img a = ref::randomImg(7, 5, 1), b = ref::randomImg(7, 5, 2);
    const Img c = ref::randomImg(7, 5, 3);
    Img ea = a, eb = b;
    // The blend changes both of its first two pictures and only reads the third, so two results
    // are compared below.
    ref::multiplyBlend(ea, eb, c, alpha);
    TFastBMP A(7, 5), B(7, 5), C(7, 5);
    ref::toBmp(a, A);
    ref::toBmp(b, B);
    ref::toBmp(c, C);
    FXMultiplyBlend(A, B, C, alpha);
    EXPECT_EQ(ref::fromBmp(A), ea) << alpha;
    EXPECT_EQ(ref::fromBmp(B), eb) << alpha;
  }
}

TEST(PixelEffects, BlendTableIsTheFloorRule) {
  const TAlphaTable &t = AlphaTable();
  for (int a = 0; a < 256; ++a)
    for (int d = -255; d <= 255; ++d) {
      // The shift is done unsigned, so entries for negative products are large positive numbers: a
      // = 1, d = -1 gives 16777215. Only the low byte is meaningful; here it is 255, which acts as
      // -1 in byte arithmetic.
      ASSERT_EQ(t[size_t(a)][size_t(d + 255)], int32_t(uint32_t(a * d) >> 8));
      ASSERT_EQ(uint8_t(t[size_t(a)][size_t(d + 255)]), uint8_t(ref::floorDiv256(a * d)));
    }
  for (int s = 0; s < 256; s += 5)
    for (int tt = 0; tt < 256; tt += 3)
      for (int a : {0, 1, 100, 255}) {
        // Flooring makes the blend uneven: with a = 255, going from 200 to 100 subtracts a full
        // 100, while going from 100 to 200 adds only 99. The result stays between s and tt, so it
        // cannot leave the byte range.
        const int want = s + ref::floorDiv256(a * (tt - s));
        ASSERT_EQ(BlendByte(t, uint8_t(s), uint8_t(tt), a), want);
        ASSERT_GE(want, 0);
        ASSERT_LE(want, 255);
      }
}

TEST(PixelEffects, AlphaAndMaskDrawClipAndBlend) {
  const Img src = ref::randomImg(5, 4, 31), mask = ref::randomImg(5, 4, 32);
  struct Case {
    int x, y, alpha;
  };
  // The 5 x 4 source is placed in a 7 x 6 picture: fully inside, cut at the left, cut at the top
  // and right, with a single pixel left at (6, 5), and at x = -6 entirely outside.
  for (const Case c : {Case{0, 0, 255}, Case{-2, 1, 200}, Case{4, -2, 90}, Case{6, 5, 255}, Case{1, 1, 0},
                       Case{-6, 0, 255}}) {
    const Img dst = ref::randomImg(7, 6, 33);
    Img ea = dst, em = dst;
    ref::alphaDraw(src, ea, c.x, c.y, c.alpha);
    ref::maskDraw(src, mask, em, c.x, c.y, c.alpha);
    TFastBMP S(5, 4), M(5, 4), DA(7, 6), DM(7, 6);
    ref::toBmp(src, S);
    ref::toBmp(mask, M);
    ref::toBmp(dst, DA);
    ref::toBmp(dst, DM);
    FXAlphaDraw(S, DA, c.x, c.y, c.alpha);
    FXMaskDraw(S, M, DM, c.x, c.y, c.alpha);
    EXPECT_EQ(ref::fromBmp(DA), ea) << c.x << "," << c.y << " alpha " << c.alpha;
    EXPECT_EQ(ref::fromBmp(DM), em) << c.x << "," << c.y << " alpha " << c.alpha;
    // Checked against the original picture as well, so this does not depend on the reference being
    // right.
    if (c.alpha == 0) {
      EXPECT_EQ(ref::fromBmp(DA), dst);
    }
  }
  // Alpha 255 stops one short of a higher target.
  TFastBMP one(1, 1), onto(1, 1);
  std::memset(one.Bits, 200, 3);
  std::memset(onto.Bits, 100, 3);
  FXAlphaDraw(one, onto, 0, 0, 255);
  // 255 * 100 / 256 is 99.6, floored to 99, so 100 becomes 199.
  EXPECT_EQ(onto.Pixels[0][0], 199);
}

TEST(PixelEffects, NoiseIsGreyAndFollowsTheThreadGenerator) {
  TFastBMP a(16, 8), b(16, 8);
  std::memset(a.Bits, 128, size_t(a.Size));
  std::memset(b.Bits, 128, size_t(b.Size));
  FXSetNoiseSeed(42);
  FXNoise(a, 30);
  // Without seeding again, the second picture would continue the number sequence and differ from
  // the first.
  FXSetNoiseSeed(42);
  FXNoise(b, 30);
  EXPECT_EQ(ref::fromBmp(a), ref::fromBmp(b));
  bool varied = false;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t *p = a.Pixels[y] + x * 3;
      EXPECT_EQ(p[0], p[1]);
      EXPECT_EQ(p[1], p[2]);
      // Range 30 gives offsets from -15 to 14. Starting from 128 keeps them clear of 0 and 255, so
      // no clamping hides a wrong offset.
      EXPECT_GE(p[0], 128 - 15);
      EXPECT_LE(p[0], 128 + 14);
      // Guards against a noise effect that does nothing, which would pass all the checks above.
      varied |= p[0] != 128;
    }
  EXPECT_TRUE(varied);
  // The generator moved on: the next picture differs.
  TFastBMP c(16, 8);
  std::memset(c.Bits, 128, size_t(c.Size));
  FXNoise(c, 30);
  EXPECT_NE(ref::fromBmp(c), ref::fromBmp(a));
}

TEST(PixelEffects, ThreadsRunningEffectsAtOnceMatchOneThread) {
  // Each thread works its own chain of effects (noise included, from its own seeded generator) on
  // its own buffers; the results must equal a run of the same chains one after the other.
  auto chain = [](TFastBMP &m, int variant) {
    // Seeding at the start of every chain makes the result depend on the input and variant alone,
    // not on what the thread ran before. The serial pass needs this, since it runs all chains on
    // one thread.
    FXSetNoiseSeed(uint32_t(1000 + variant));
    FXLightness(m, 60);
    FXContrast(m, 150);
    FXSaturation(m, 380);
    FXBlur(m, 2);
    FXSharpen(m, 3);
    FXNoise(m, 30);
    FXEmboss(m);
    FXMosaic(m, 5, 3);
    TFastBMP over(m.Width, m.Height), q(m.Width, m.Height);
    // Both copies are taken before the flip, so the blend works on the picture, an equal copy and
    // its mirror image.
    m.CopyRect(q, 0, 0, 0, 0, m.Width, m.Height);
    m.CopyRect(over, 0, 0, 0, 0, m.Width, m.Height);
    FXFlipHorz(over);
    FXMultiplyBlend(m, q, over, 200);
    FXNoise(m, 50);
  };
  const int kThreads = 4, kRounds = 20;
  std::vector<Img> inputs;
  // Widths 96 to 99 give rows with 0, 1, 2 and 3 padding bytes, so each thread has a different row
  // layout.
  for (int t = 0; t < kThreads; ++t)
    inputs.push_back(ref::randomImg(96 + t, 54, uint32_t(t + 1)));
  std::vector<Img> serial;
  for (int t = 0; t < kThreads; ++t) {
    TFastBMP b(inputs[size_t(t)].w, inputs[size_t(t)].h);
    ref::toBmp(inputs[size_t(t)], b);
    for (int r = 0; r < kRounds; ++r)
      chain(b, t * 100 + r);
    serial.push_back(ref::fromBmp(b));
  }
  // Sized in advance, so each thread stores into its own element and nothing is reallocated; no
  // lock is needed.
  std::vector<Img> parallel(kThreads);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while the threads are already
  // running.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      TFastBMP b(inputs[size_t(t)].w, inputs[size_t(t)].h);
      ref::toBmp(inputs[size_t(t)], b);
      for (int r = 0; r < kRounds; ++r)
        chain(b, t * 100 + r);
      parallel[size_t(t)] = ref::fromBmp(b);
    });
  // All threads must have finished before their results are read, and a std::thread destroyed
  // while still joinable ends the program.
  for (auto &th : threads)
    th.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(parallel[size_t(t)], serial[size_t(t)]) << "thread " << t;
}

TEST(PixelEffects, LookupEffectsCoverEveryByteAndExtremeAmounts) {
  Img all(90, 2); // every byte value, in all three channels and at every offset within 16-byte runs
  // 7 and 256 share no factor, so any 256 bytes in a row contain every value once.
  for (size_t i = 0; i < all.px.size(); ++i)
    all.px[i] = uint8_t((i * 7) % 256);
  // The amounts sit on and beside powers of two, where a narrowed or wrapped table index would
  // first go wrong. The halved int limits leave room to add a byte value without overflow.
  const std::vector<int> amounts = {1,     -1,     127,    128,     255,         256,
                                    257,   -255,   -256,   -257,    511,         65535,
                                    65536, -65536, 100000, -100000, INT_MAX / 2, INT_MIN / 2};
  for (int a : amounts) {
    // Each effect gets its own copy of the input, so the two do not add up.
    Img ec = all, el = all;
    ref::contrast(ec, a);
    ref::lightness(el, a);
    TFastBMP c(90, 2), l(90, 2);
    ref::toBmp(all, c);
    ref::toBmp(all, l);
    FXContrast(c, a);
    FXLightness(l, a);
    EXPECT_EQ(ref::fromBmp(c), ec) << "contrast " << a;
    EXPECT_EQ(ref::fromBmp(l), el) << "lightness " << a;
  }
}
