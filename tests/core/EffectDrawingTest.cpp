// Per-frame drawing: the effect chain in its order, the region, the old-film overlay, rotation and
// its agreement with the crop, the hook's hand-over, the picture adapter and concurrent drawing.
#include "core/EffectDrawing.h"
#include "../pixels/PixelReference.h"
#include "model/Task.h"
#include "pixels/PixelEffects.h"

#include <gtest/gtest.h>

#include <thread>

using ref::Img;

namespace {

// Copies w x h pixels whose top left corner is (x1, y1). Nothing is clamped here, so the caller
// passes a rectangle that lies inside the picture.
Img cut(const Img &m, int x1, int y1, int w, int h) {
  Img out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch)
        out.at(x, y, ch) = m.at(x1 + x, y1 + y, ch);
  return out;
}

// The drawing's chain on a cut-out picture, from the plain formulas.
Img refChain(Img m, const FrameEdit &edit, const Img *film, uint32_t noiseSeed) {
  // The order of these steps is what the tests pin down: most of them do not commute, so moving
  // one changes the expected pixels. The film, when given, has the size of the cut-out picture.
  const EffectValues &e = edit.EditEffectState;
  if (e.OLD != 0 && film) {
    // multiplyBlend works on two pictures passed to it, so each gets its own copy of m; the result
    // is read from the first.
    Img a = m, b = m;
    ref::multiplyBlend(a, b, *film, 255);
    m = a;
  }
  if (e.light != 0) {
    ref::lightness(m, e.light);
    ref::contrast(m, 150);
  }
  if (e.Contrast != 0) ref::contrast(m, e.Contrast);
  // Saturation is kept as an offset from the neutral 255: -255 gives 0, which is grey, and 125
  // gives 380.
  if (e.Saturation != 0) ref::saturation(m, e.Saturation + 255);
  if (e.pen) {
    ref::grayscale(m);
    ref::pencil(m);
  }
  if (e.MSC != 0) ref::mosaic(m, e.MSC, e.MSC);
  // The passes run from the widest down: BLUR = 2 is a pass with 2, then one with 1.
  for (int d = e.BLUR; d >= 1; --d)
    ref::blurPass(m, d);
  if (e.RH != 0) ref::sharpen(m, e.RH);
  if (e.FD != 0) ref::emboss(m);
  if (e.NOISE != 0) ref::noise(m, e.NOISE, noiseSeed);
  // The fade depends on OLD alone, so it comes even without a film picture. OLD = 10 leaves 255 -
  // 250 = 5; from 11 on the value would be negative and is held at 0.
  if (e.OLD != 0) ref::saturation(m, std::max(0, 255 - 25 * e.OLD));
  // Turning before the shifts means that the black bars beside a turned picture get the channel
  // offsets as well.
  if (edit.RotateAngle != 0) m = ref::turnInFrame(m, edit.RotateAngle);
  ref::shiftRGB(m, e.RED, 0, 0);
  ref::shiftRGB(m, 0, e.GREEN, 0);
  ref::shiftRGB(m, 0, 0, e.BLUE);
  return m;
}

// The region is given as X1, X2, Y1, Y2, with the ends exclusive. TurnRegion stays unset, so a
// turn made through this helper happens inside the effect region.
FrameEdit withEffects(EffectValues v, FrameRegion region, int angle = 0) {
  FrameEdit e;
  e.EditEffectState = v;
  e.EffectRegion = region;
  e.RotateAngle = angle;
  return e;
}

// Each name sets only the fields it needs, and the rest keep their defaults. An unknown name gives
// no effect at all, so a misspelt preset would pass through the tests without drawing anything.
EffectValues preset(const char *name) {
  EffectValues v;
  const QByteArray n(name);
  if (n == "Highlight") v.light = 60;
  if (n == "Darken") v.light = -80;
  if (n == "Grayscale") v.Saturation = -255;
  if (n == "Bright") v.Saturation = 125;
  if (n == "Pencil") v.pen = true;
  if (n == "Blur") v.BLUR = 2;
  if (n == "Sharpen") v.RH = 3;
  if (n == "Emboss") v.FD = 1;
  if (n == "Noise") v.NOISE = 30;
  if (n == "Mosaic") v.MSC = 20;
  if (n == "OldFilm") v.OLD = 10;
  if (n == "Mixed") {
    v.Contrast = -40;
    v.RED = 25;
    v.GREEN = -300;
    v.BLUE = 7;
    v.Saturation = 60;
  }
  return v;
}

const char *const kPresets[] = {"Highlight", "Darken", "Grayscale", "Bright", "Pencil",  "Blur",
                                "Sharpen",   "Emboss", "Noise",     "Mosaic", "OldFilm", "Mixed"};

QImage solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

} // namespace

TEST(EffectDrawing, HookHandOverFromTheTask) {
  TDVDItem t;
  t.light = 60;
  t.NOISE = 30;
  t.pen = true;
  // The effect region and the crop rectangle get different numbers, so that taking one for the
  // other shows up in the checks below.
  t.x1 = 1, t.x2 = 20, t.y1 = 2, t.y2 = 30;
  t.cx1 = 5, t.cx2 = 40, t.cy1 = 6, t.cy2 = 50;
  t.Crop = true;
  FrameEdit e = frameEditOf(t);
  EXPECT_EQ(e.EditEffectState.light, 60);
  EXPECT_EQ(e.EditEffectState.NOISE, 30);
  EXPECT_TRUE(e.EditEffectState.pen);
  EXPECT_TRUE(e.CropOn);
  EXPECT_EQ(e.RotateAngle, 0);
  EXPECT_EQ(e.EffectRegion.X1, 1);
  EXPECT_EQ(e.EffectRegion.Y2, 30);
  EXPECT_FALSE(e.TurnRegion);
  // Rotated: the effects keep their region, the turn takes the task's own crop rectangle, the angle
  // is the task's own.
  t.cw90 = -90;
  e = frameEditOf(t);
  EXPECT_EQ(e.RotateAngle, -90);
  EXPECT_EQ(e.EffectRegion, (FrameRegion{1, 20, 2, 30}));
  ASSERT_TRUE(e.TurnRegion);
  EXPECT_EQ(*e.TurnRegion, (FrameRegion{5, 40, 6, 50}));
  // Rotated without a crop rectangle: the whole frame turns.
  t.cx1 = t.cx2 = t.cy1 = t.cy2 = 0;
  e = frameEditOf(t);
  ASSERT_TRUE(e.TurnRegion);
  EXPECT_EQ(e.TurnRegion->X1, 0);
  // frameEditOf is given the task but no frame size, so "the whole frame" is a far end that the
  // drawing later clamps to the real width and height.
  EXPECT_GT(e.TurnRegion->X2, 100000);
  // A task never given an effect region has its effects on the whole frame.
  t.x1 = t.x2 = t.y1 = t.y2 = 0;
  e = frameEditOf(t);
  EXPECT_EQ(e.EffectRegion.X1, 0);
  EXPECT_GT(e.EffectRegion.X2, 100000);
  EXPECT_GT(e.EffectRegion.Y2, 100000);

  // Whether a frame must be drawn at all. Flips alone do not ask for it, since the encoder's
  // filter does them. A crop or a full turn does, although neither changes a pixel here, and a
  // negative offset counts as much as a positive one.
  struct Case {
    const char *what;
    std::function<void(TDVDItem &)> set;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"nothing", [](TDVDItem &) {}, false},
      {"flip only", [](TDVDItem &i) { i.hflip = i.vflip = true; }, false},
      {"crop", [](TDVDItem &i) { i.Crop = true; }, true},
      {"pen", [](TDVDItem &i) { i.pen = true; }, true},
      {"blue", [](TDVDItem &i) { i.BLUE = -1; }, true},
      {"a full turn", [](TDVDItem &i) { i.cw90 = 360; }, true},
      {"old film", [](TDVDItem &i) { i.OLD = 10; }, true},
  };
  for (const Case &c : cases) {
    TDVDItem item;
    c.set(item);
    EXPECT_EQ(needsFrameDrawing(frameEditOf(item)), c.drawn) << c.what;
  }
}

TEST(EffectDrawing, EachPresetOnTheWholeFrameMatchesTheChain) {
  const Img src = ref::gradientImg(37, 23);
  std::vector<QImage> strip = {solid(8, 6, QColor(250, 200, 100)), solid(8, 6, QColor(30, 60, 90)),
                               solid(8, 6, QColor(120, 240, 180))};
  for (const char *name : kPresets) {
    const FrameEdit edit = withEffects(preset(name), {0, 37, 0, 23});
    // Two clips over the same strip advance in step: the drawing uses up one, and the reference
    // takes its picture from the other. A single shared clip would already have moved on.
    PictureLoopClip clip(strip);
    PictureLoopClip mirror(strip);
    const QImage still = nextOldFilmPicture(mirror);
    Img film;
    if (edit.EditEffectState.OLD) {
      // The film picture is stretched to the size of the region, here the whole 37 x 23 frame, by
      // SmoothResize itself. The comparison therefore bears on the blending and the order, not on
      // the scaling.
      TFastBMP stillBmp(still), sized(37, 23);
      stillBmp.SmoothResize(sized);
      film = ref::fromBmp(sized);
    }
    auto frame = ref::bmpOf(src);
    // Seeded right before each drawing, because the noise is compared pixel by pixel with a
    // reference that starts from the same 77.
    FXSetNoiseSeed(77);
    ASSERT_TRUE(drawEffectFrame(*frame, edit, &clip)) << name;
    EXPECT_EQ(ref::fromBmp(*frame), refChain(src, edit, edit.EditEffectState.OLD ? &film : nullptr, 77))
        << name;
  }
}

TEST(EffectDrawing, HighlightAlsoRaisesContrast) {
  const Img src = ref::gradientImg(9, 9);
  auto a = ref::bmpOf(src);
  drawEffectFrame(*a, withEffects(preset("Highlight"), {0, 9, 0, 9}), nullptr);
  Img lightOnly = src;
  ref::lightness(lightOnly, 60);
  Img both = lightOnly;
  ref::contrast(both, 150);
  // Shows that the contrast step really changes this picture; without it, the equality below could
  // hold for lightness alone.
  EXPECT_NE(ref::fromBmp(*a), lightOnly);
  EXPECT_EQ(ref::fromBmp(*a), both);
}

TEST(EffectDrawing, OnlyTheRegionChanges) {
  const Img src = ref::randomImg(30, 20, 4);
  // x1, y1, w, h are worked out by hand rather than taken from clampRegion. For {25, 90, 15, 900}
  // on a 30 x 20 frame, the ends are cut to 30 and 20, which leaves 5 x 5 at (25, 15).
  struct Case {
    FrameRegion region;
    int x1, y1, w, h; // the part actually processed
  };
  const std::vector<Case> cases = {
      {{5, 17, 3, 14}, 5, 3, 12, 11},    {{0, 30, 0, 20}, 0, 0, 30, 20},
      {{12, 12, 4, 2}, 12, 4, 1, 1},     // empty width and negative height: one pixel
      {{25, 90, 15, 900}, 25, 15, 5, 5}, // reaching past the frame: cut to it
      {{-4, 6, -3, 5}, 0, 0, 6, 5},      // starting before the frame
  };
  for (const Case &c : cases)
    for (const char *name : {"Blur", "Mixed", "Pencil", "Mosaic"}) {
      const FrameEdit edit = withEffects(preset(name), c.region);
      auto frame = ref::bmpOf(src);
      ASSERT_TRUE(drawEffectFrame(*frame, edit, nullptr));
      Img expected = src;
      // The reference runs on the cut-out part only, so effects that look at neighbours, such as
      // the blur, must not read pixels from beyond the region, and the mosaic's tiles start at the
      // region's corner.
      ref::paste(refChain(cut(src, c.x1, c.y1, c.w, c.h), edit, nullptr, 0), expected, c.x1, c.y1);
      EXPECT_EQ(ref::fromBmp(*frame), expected) << name << " region " << c.x1 << "," << c.y1;
    }
}

TEST(EffectDrawing, CropAloneLeavesTheFrameUnchanged) {
  const Img src = ref::randomImg(12, 8, 9);
  auto frame = ref::bmpOf(src);
  FrameEdit edit;
  edit.CropOn = true;
  edit.EffectRegion = {2, 6, 1, 5};
  // The call reports success although no pixel changes: the cut itself is left to the encoder's
  // crop filter.
  EXPECT_TRUE(drawEffectFrame(*frame, edit, nullptr));
  EXPECT_EQ(ref::fromBmp(*frame), src);
}

TEST(EffectDrawing, HalfAndFullTurnsKeepTheSize) {
  const Img src = ref::randomImg(16, 10, 12);
  // 540 is a full turn and a half, so it must look like 180. The negative angles check that the
  // remainder is taken properly below zero too.
  for (int angle : {180, -180, 360, -360, 540}) {
    auto frame = ref::bmpOf(src);
    ASSERT_TRUE(drawEffectFrame(*frame, withEffects({}, {0, 16, 0, 10}, angle), nullptr));
    const Img out = ref::fromBmp(*frame);
    EXPECT_EQ(out, ref::turnInFrame(src, angle)) << angle;
    // Worked out without the reference turn, as a second opinion on it: after a half turn, pixel
    // (0, 0) holds what was at (15, 9).
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 16; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          // Even sizes turn exactly: a half turn is a point reflection, a full turn the picture itself.
          const int want = (angle % 360 == 0) ? src.at(x, y, ch) : src.at(15 - x, 9 - y, ch);
          ASSERT_EQ(out.at(x, y, ch), want) << angle << " at " << x << "," << y;
        }
  }
}

TEST(EffectDrawing, QuarterTurnsShowTheTurnedPictureBetweenBars) {
  for (auto [w, h] : {std::pair{32, 18}, {18, 32}, {20, 20}, {15, 9}})
    for (int angle : {90, -90, 270, 450}) {
      const Img src = ref::randomImg(w, h, uint32_t(w * h + angle));
      auto frame = ref::bmpOf(src);
      ASSERT_TRUE(drawEffectFrame(*frame, withEffects({}, {0, w, 0, h}, angle), nullptr));
      EXPECT_EQ(ref::fromBmp(*frame), ref::turnInFrame(src, angle)) << w << "x" << h << " by " << angle;
    }
  // On a square of even side a quarter turn is exact: (x, y) takes (y, W - 1 - x) clockwise.
  const Img sq = ref::randomImg(8, 8, 3);
  auto frame = ref::bmpOf(sq);
  drawEffectFrame(*frame, withEffects({}, {0, 8, 0, 8}, 90), nullptr);
  const Img out = ref::fromBmp(*frame);
  // The top left pixel (0, 0) takes (0, 7), the old bottom left corner, which is what a clockwise
  // turn does. One channel is enough here, since the whole pictures were compared above.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(out.at(x, y, 1), sq.at(y, 7 - x, 1));
}

TEST(EffectDrawing, QuarterTurnOfAFullHdFrame) {
  // 1920 x 1080 turned a quarter: same size, the turned picture about 608 x 1080 in the middle.
  std::vector<uint8_t> memory(size_t(1920 * 3 + 64) * 1080, 255);
  TFastBMP frame(memory.data(), 1920, 1080, 1920 * 3 + 64);
  for (int angle : {90, -90}) {
    // The turn before this one left black bars in the frame; they would narrow the next
    // measurement.
    std::fill(memory.begin(), memory.end(), uint8_t(255));
    ASSERT_TRUE(drawEffectFrame(frame, withEffects({}, {0, 1920, 0, 1080}, angle), nullptr));
    for (int y : {0, 540, 1079}) {
      // Finds the first and last lit column of the row. On an entirely black row both stay -1, the
      // width becomes 1 and the check for 608 fails.
      int first = -1, last = -1;
      for (int x = 0; x < 1920; ++x)
        if (frame.Pixels[y][x * 3] != 0) {
          if (first < 0) first = x;
          last = x;
        }
      // The height of 1080 is kept, so the width is 1080 * 1080 / 1920 = 607.5. The tolerance of 2
      // leaves room for rounding at the edges.
      const int width = last - first + 1;
      EXPECT_NEAR(width, 608, 2) << angle << " row " << y;
      EXPECT_NEAR(first + width / 2, 960, 2) << angle << " row " << y;
    }
    // The first spare byte after each row must still be 255, or the turn has written past the
    // visible width.
    for (int y = 0; y < 1080; ++y)
      ASSERT_EQ(memory[size_t(y) * (1920 * 3 + 64) + 1920 * 3], 255) << "fill";
  }
}

TEST(EffectDrawing, RotatedCropAwayFromTheCornerIsTurnedInPlace) {
  // The hook turns the crop rectangle where it lies; the encoder's crop filter then cuts it out
  // and flips it. That must give what the crop editor's preview shows.
  const Img src = ref::randomImg(40, 30, 21);
  TDVDItem task;
  // A 24 x 18 rectangle away from the corner and from the middle of the 40 x 30 frame, so a turn
  // about the frame's centre would show at once.
  task.cx1 = 10, task.cx2 = 34, task.cy1 = 6, task.cy2 = 24;
  task.Crop = true;
  for (int angle : {90, -90, 180, 270, 360})
    for (int flips = 0; flips < 4; ++flips) {
      // The two low bits of flips stand for the two directions, so 0 to 3 covers no flip, each one
      // alone and both.
      task.cw90 = angle;
      task.hflip = flips & 1;
      task.vflip = flips & 2;
      const FrameEdit edit = frameEditOf(task);
      auto frame = ref::bmpOf(src);
      ASSERT_TRUE(drawEffectFrame(*frame, edit, nullptr));
      const Img drawn = ref::fromBmp(*frame);
      // Outside the crop rectangle nothing moved.
      Img outside = drawn;
      // Puts the original crop rectangle back over the drawn one. What then still differs from src
      // can only be a change outside the rectangle.
      ref::paste(cut(src, 10, 6, 24, 18), outside, 10, 6);
      EXPECT_EQ(outside, src) << angle;
      // The crop filter's cut, then the flips.
      Img converted = cut(drawn, task.cx1, task.cy1, 24, 18);
      EXPECT_EQ(converted, ref::turnInFrame(cut(src, 10, 6, 24, 18), angle)) << angle;
      // The flips come after the turn. Before a quarter turn they would act along the other axis
      // and give a different picture.
      if (task.hflip) ref::flipHorz(converted);
      if (task.vflip) ref::flipVert(converted);
      CropPreviewEdit preview;
      preview.CropOn = true;
      preview.CropRect = {task.cx1, task.cx2, task.cy1, task.cy2};
      preview.RotateAngle = angle;
      preview.hflip = task.hflip;
      preview.vflip = task.vflip;
      // The preview does crop, turn and flips in one go and returns a new picture of the crop's
      // size, 24 x 18, which must equal the two-stage result.
      auto shown = drawCropPreview(*ref::bmpOf(src), preview);
      EXPECT_EQ(ref::fromBmp(*shown), converted)
          << "preview and conversion, angle " << angle << " flips " << flips;
    }
}

TEST(EffectDrawing, CropPreviewWithoutCropShowsTheWholeFrame) {
  const Img src = ref::randomImg(14, 9, 2);
  CropPreviewEdit p;
  p.CropRect = {3, 8, 2, 6}; // not applied while CropOn is off
  p.hflip = true;
  auto shown = drawCropPreview(*ref::bmpOf(src), p);
  Img expected = src;
  ref::flipHorz(expected);
  EXPECT_EQ(ref::fromBmp(*shown), expected);
  p.CropOn = true;
  // hflip is still set from above, but mirroring a single pixel changes nothing, so the plain cut
  // at (5, 3) is expected.
  p.CropRect = {5, 5, 3, 1}; // empty: one pixel
  shown = drawCropPreview(*ref::bmpOf(src), p);
  EXPECT_EQ(ref::fromBmp(*shown), cut(src, 5, 3, 1, 1));
}

TEST(EffectDrawing, RotationWithEffectsAndShiftsInOrder) {
  // Effects before the turn, channel offsets after it (the bars get them too).
  const Img src = ref::gradientImg(24, 14);
  EffectValues v = preset("Blur");
  v.RED = 40;
  const FrameEdit edit = withEffects(v, {3, 21, 2, 12}, 90);
  auto frame = ref::bmpOf(src);
  ASSERT_TRUE(drawEffectFrame(*frame, edit, nullptr));
  Img expected = src;
  ref::paste(refChain(cut(src, 3, 2, 18, 10), edit, nullptr, 0), expected, 3, 2);
  EXPECT_EQ(ref::fromBmp(*frame), expected);
  // Row 2, column 3 is the region's top left corner; the channels lie blue, green, red, hence the
  // + 2. The 18 x 10 region turned a quarter is only about 5.6 wide, so the corner lies in a bar
  // and holds 0 + 40.
  EXPECT_EQ(frame->Pixels[2][3 * 3 + 2], 40) << "a bar pixel gets the red offset";
}

TEST(EffectDrawing, OldFilmClipAdvancesTwoPicturesAndLoops) {
  std::vector<QImage> strip;
  for (int i = 0; i < 5; ++i)
    strip.push_back(solid(4, 4, QColor(i * 10, 0, 0)));
  PictureLoopClip clip(strip);
  std::vector<int> got;
  // The red value carries the picture's index times ten, so dividing gives the index back.
  for (int f = 0; f < 8; ++f)
    got.push_back(nextOldFilmPicture(clip).pixelColor(0, 0).red() / 10);
  // Two apart; after the last picture the first again.
  EXPECT_EQ(got, (std::vector<int>{1, 3, 0, 2, 4, 0, 2, 4}));
  // The step does not wrap by remainder: from 3 and from 4 alike, going past the end gives picture
  // 0, never 1. A clip without pictures gives a null image instead of looping for ever.
  PictureLoopClip empty({});
  EXPECT_TRUE(nextOldFilmPicture(empty).isNull());
}

TEST(EffectDrawing, OldFilmWithoutAPictureStillFades) {
  const Img src = ref::randomImg(10, 6, 5);
  const FrameEdit edit = withEffects(preset("OldFilm"), {0, 10, 0, 6});
  PictureLoopClip empty({});
  // The casts give both entries one pointer type, which the braced list needs. A clip that has no
  // picture and no clip at all must come out the same.
  for (OldFilmClip *clip : {static_cast<OldFilmClip *>(&empty), static_cast<OldFilmClip *>(nullptr)}) {
    auto frame = ref::bmpOf(src);
    ASSERT_TRUE(drawEffectFrame(*frame, edit, clip));
    Img expected = src;
    // 5 is 255 - 25 * 10, the fade of the OldFilm preset; the overlay is simply left out.
    ref::saturation(expected, 5);
    EXPECT_EQ(ref::fromBmp(*frame), expected);
  }
}

TEST(EffectDrawing, WorksOnTheHookPictureInItsOwnMemory) {
  // Each row takes 63 bytes of pixels and 9 of filling. The filling holds 0x5A, so that any write
  // beyond the pixels can be seen.
  const int w = 21, h = 13, stride = w * 3 + 9;
  std::vector<uint8_t> memory(size_t(stride) * h, 0x5A);
  const Img src = ref::randomImg(w, h, 8);
  for (int y = 0; y < h; ++y)
    std::memcpy(&memory[size_t(y) * stride], &src.px[size_t(y) * w * 3], w * 3);
  QImage frame(memory.data(), w, h, stride, QImage::Format_BGR888);
  const FrameEdit edit = withEffects(preset("Sharpen"), {0, w, 0, h}, 90);
  ASSERT_TRUE(drawEffectFrame(frame, edit, nullptr));
  // constBits gives the address without making the image detach. The hook's caller reads its own
  // memory afterwards, so the result has to be written there and not into a copy.
  EXPECT_EQ(frame.constBits(), memory.data()) << "the picture was not detached or replaced";
  EXPECT_EQ(frame.width(), w);
  TFastBMP view(memory.data(), w, h, stride);
  EXPECT_EQ(ref::fromBmp(view), refChain(src, edit, nullptr, 0));
  for (int y = 0; y < h; ++y)
    for (int i = w * 3; i < stride; ++i)
      ASSERT_EQ(memory[size_t(y) * stride + i], 0x5A);

  // Another format is worked on as 24 bits and given back in its format.
  QImage rgb = ref::bmpOf(src)->toImage().convertToFormat(QImage::Format_RGB32);
  const FrameEdit grey = withEffects(preset("Grayscale"), {0, w, 0, h});
  ASSERT_TRUE(drawEffectFrame(rgb, grey, nullptr));
  EXPECT_EQ(rgb.format(), QImage::Format_RGB32);
  Img expected = src;
  ref::saturation(expected, 0);
  // A picture in 32 bits stores its pixels differently, so single colours are compared by name:
  // channel 0 of the reference is blue and channel 2 is red.
  const QColor c = rgb.pixelColor(4, 7);
  EXPECT_EQ(c.blue(), expected.at(4, 7, 0));
  EXPECT_EQ(c.red(), expected.at(4, 7, 2));
  // A null picture is refused with false, even though the edit asks for an effect.
  QImage none;
  EXPECT_FALSE(drawEffectFrame(none, grey, nullptr));
}

TEST(EffectDrawing, RegionFromTheRubberBand) {
  // Pane 440 x 330 holding a 640 x 360 frame letter-boxed at (0, 41)-(440, 288).
  const QRect picture(0, 41, 440, 247);
  // These factors take pane pixels to frame pixels. The band is given in pane coordinates, so the
  // picture's offset of 41 has to come off before the scaling.
  const double sx = 640.0 / 440, sy = 360.0 / 247;
  struct Case {
    QRectF band;
    FrameRegion want;
  };
  auto r = [](double v) { return int(std::nearbyint(v)); };
  // Band edges are rounded before the offset comes off: 60.5 goes to 60, then 60 - 41 = 19,
  // whereas 19.5 would have gone to 20. Edges are also cut to the picture: -5 becomes 0, and 320
  // stops at the bottom, 247. A band wholly below the picture keeps its top at 259, so the region
  // comes out reversed, and clampRegion makes one pixel of it.
  const std::vector<Case> cases = {
      {QRectF(0, 0, 440, 330), {0, 640, 0, 360}},
      {QRectF(100.4, 60.5, 200, 100), {r(100 * sx), r(300 * sx), r(19 * sy), r(119 * sy)}},
      {QRectF(-5, 300, 50, 20), {0, r(45 * sx), r(259 * sy), r(247 * sy)}},
      {QRectF(10, 50, 0.4, 0.4), {r(10 * sx), r(10 * sx), r(9 * sy), r(9 * sy)}},
  };
  for (const Case &c : cases) {
    const FrameRegion got = regionFromBand(c.band, picture, sx, sy);
    EXPECT_EQ(got.X1, c.want.X1);
    EXPECT_EQ(got.X2, c.want.X2);
    EXPECT_EQ(got.Y1, c.want.Y1);
    EXPECT_EQ(got.Y2, c.want.Y2);
  }
  // Halves go to the even neighbour.
  const FrameRegion half = regionFromBand(QRectF(2.5, 3.5, 1, 1), QRect(0, 0, 100, 100), 1, 1);
  EXPECT_EQ(half.X1, 2);
  EXPECT_EQ(half.Y1, 4);
}

TEST(EffectDrawing, TasksDrawnOnSeveralThreadsMatchOneThread) {
  const std::vector<FrameEdit> edits = {
      withEffects(preset("Noise"), {0, 64, 0, 36}),
      withEffects(preset("Blur"), {4, 50, 3, 30}, 90),
      withEffects(preset("OldFilm"), {0, 64, 0, 36}),
      withEffects(preset("Mixed"), {10, 40, 0, 36}, 180),
  };
  const std::vector<QImage> strip = {solid(16, 9, QColor(200, 180, 150)), solid(16, 9, QColor(90, 80, 70)),
                                     solid(16, 9, QColor(255, 255, 255))};
  const int kFrames = 12;
  auto run = [&](size_t t, std::vector<Img> &out) {
    // Seeded once per task and on the thread that draws, then left running over all twelve frames.
    // A noise state shared between the threads would mix the sequences and break the match with
    // the serial run.
    FXSetNoiseSeed(uint32_t(500 + t));
    PictureLoopClip clip(strip); // each task its own clip
    for (int f = 0; f < kFrames; ++f) {
      auto frame = ref::bmpOf(ref::randomImg(64, 36, uint32_t(t * 100 + size_t(f))));
      drawEffectFrame(*frame, edits[t], &clip);
      out.push_back(ref::fromBmp(*frame));
    }
  };
  // Sized before any thread starts, so each thread only appends to its own inner vector and the
  // outer one never moves.
  std::vector<std::vector<Img>> serial(edits.size()), parallel(edits.size());
  for (size_t t = 0; t < edits.size(); ++t)
    run(t, serial[t]);
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while the threads run; the rest is captured
  // by reference and outlives them thanks to the joins below.
  for (size_t t = 0; t < edits.size(); ++t)
    threads.emplace_back([&, t] { run(t, parallel[t]); });
  for (auto &th : threads)
    th.join();
  for (size_t t = 0; t < edits.size(); ++t)
    EXPECT_EQ(parallel[t], serial[t]) << "task " << t;
}

TEST(EffectDrawing, OldFilmWithOtherEffectsMatchesTheChain) {
  // The fading after the overlay comes row by row with it only when nothing lies between them; with
  // effects between, after a turn, or on a region, the result is the same chain.
  QImage picture(50, 40, QImage::Format_BGR888);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x)
      picture.setPixel(x, y, qRgb((x * 11 + y * 3) & 255, (y * 17) & 255, (x * y) & 255));
  // The clip passes over its first picture, so this second one, upside down, is what the first
  // drawn frame shows and what the reference uses.
  const QImage other = picture.mirrored(false, true);
  struct Case {
    const char *name;
    EffectValues v;
    FrameRegion region;
    int angle;
  };
  auto values = [](int old, int light, int noise, int red, int saturation) {
    EffectValues v;
    v.OLD = old;
    v.light = light;
    v.NOISE = noise;
    v.RED = red;
    v.Saturation = saturation;
    return v;
  };
  const Case cases[] = {{"alone", values(10, 0, 0, 0, 0), {0, 37, 0, 23}, 0},
                        {"with light", values(3, 60, 0, 0, 0), {0, 37, 0, 23}, 0},
                        {"with noise", values(4, 0, 20, 0, 0), {0, 37, 0, 23}, 0},
                        {"with saturation", values(2, 0, 0, 0, -100), {0, 37, 0, 23}, 0},
                        {"then red", values(6, 0, 0, 30, 0), {0, 37, 0, 23}, 0},
                        {"on a region", values(10, 0, 0, 0, 0), {5, 30, 2, 19}, 0},
                        {"turned", values(8, 0, 0, 0, 0), {0, 37, 0, 23}, -90}};
  const Img src = ref::gradientImg(37, 23);
  for (const Case &c : cases) {
    const FrameEdit edit = withEffects(c.v, c.region, c.angle);
    PictureLoopClip clip({picture, other});
    // The film is stretched to the region, not to the frame: {5, 30, 2, 19} makes it 25 x 17.
    const int x1 = c.region.X1, y1 = c.region.Y1, w = c.region.X2 - x1, h = c.region.Y2 - y1;
    TFastBMP still(other), sized(w, h);
    still.SmoothResize(sized);
    const Img film = ref::fromBmp(sized);
    auto frame = ref::bmpOf(src);
    FXSetNoiseSeed(5);
    ASSERT_TRUE(drawEffectFrame(*frame, edit, &clip)) << c.name;
    Img expected = src;
    ref::paste(refChain(cut(src, x1, y1, w, h), edit, &film, 5), expected, x1, y1);
    EXPECT_EQ(ref::fromBmp(*frame), expected) << c.name;
  }
}

TEST(EffectDrawing, TurnedTaskHasItsEffectsOnItsOwnRegionThenTheCropTurned) {
  // The effect region the user chose lies partly outside the crop rectangle: the effects go on it
  // as on an unturned task, then the crop rectangle is turned in place for the crop filter.
  const Img src = ref::randomImg(40, 30, 27);
  TDVDItem task;
  task.Saturation = -255;
  task.RED = 20;
  task.x1 = 2, task.x2 = 18, task.y1 = 3, task.y2 = 14;
  task.cx1 = 10, task.cx2 = 34, task.cy1 = 6, task.cy2 = 24;
  task.Crop = true;
  // cw90 is still 0, so this gives the effects without a turn. That result is the starting point
  // for each turned case below.
  FrameEdit unturned = frameEditOf(task);
  auto effected = ref::bmpOf(src);
  ASSERT_TRUE(drawEffectFrame(*effected, unturned, nullptr));
  const Img afterEffects = ref::fromBmp(*effected);
  // The effect region is 16 x 11 at (2, 3) and overlaps the crop rectangle only from (10, 6) on,
  // so part of the effected picture turns and part stays where it is.
  Img region = cut(src, 2, 3, 16, 11);
  ref::saturation(region, 0);
  ref::shiftRGB(region, 20, 0, 0);
  Img expectedEffects = src;
  ref::paste(region, expectedEffects, 2, 3);
  ASSERT_EQ(afterEffects, expectedEffects);
  for (int angle : {90, 180, -90, 270}) {
    task.cw90 = angle;
    auto frame = ref::bmpOf(src);
    ASSERT_TRUE(drawEffectFrame(*frame, frameEditOf(task), nullptr));
    Img expected = afterEffects;
    // The crop rectangle is turned after the red offset, so its bars stay plain black. That
    // differs from a turn inside the effect region, where the offsets come last and tint the bars.
    ref::paste(ref::turnInFrame(cut(afterEffects, 10, 6, 24, 18), angle), expected, 10, 6);
    EXPECT_EQ(ref::fromBmp(*frame), expected) << angle;
  }
}

TEST(EffectDrawing, FullTurnsAreKeptButDrawnAsNoTurn) {
  // Odd sizes, where a turn about the centre would move the picture by a pixel.
  const Img src = ref::randomImg(15, 9, 31);
  for (int angle : {360, -360, 720}) {
    auto frame = ref::bmpOf(src);
    ASSERT_TRUE(drawEffectFrame(*frame, withEffects({}, {0, 15, 0, 9}, angle), nullptr));
    EXPECT_EQ(ref::fromBmp(*frame), src) << angle;
    CropPreviewEdit preview;
    preview.RotateAngle = angle;
    EXPECT_EQ(ref::fromBmp(*drawCropPreview(*ref::bmpOf(src), preview)), src) << angle;
    // The task keeps its angle; a full turn hands over the effect region, as an unturned task does.
    TDVDItem task;
    task.cw90 = angle;
    task.x1 = 1, task.x2 = 4, task.y1 = 2, task.y2 = 5;
    // Unlike the effect region on purpose, so that handing over the crop rectangle for a full turn
    // would be noticed.
    task.cx1 = 7, task.cx2 = 9, task.cy1 = 1, task.cy2 = 3;
    const FrameEdit edit = frameEditOf(task);
    EXPECT_EQ(edit.RotateAngle, angle);
    EXPECT_EQ(edit.EffectRegion, (FrameRegion{1, 4, 2, 5})) << angle;
  }
}

TEST(EffectDrawing, RegionsAreClampedToTheFrame) {
  // The start is held inside the frame and the end at least one past it, so the result is never
  // empty: on 40 x 30, {45, 60, 35, 50} becomes the last pixel, {39, 40, 29, 30}.
  struct Case {
    FrameRegion in, want;
  } cases[] = {
      {{0, 40, 0, 30}, {0, 40, 0, 30}},     {{-5, 50, -2, 99}, {0, 40, 0, 30}},
      {{45, 60, 35, 50}, {39, 40, 29, 30}}, {{10, 10, 5, 2}, {10, 11, 5, 6}},
      {{-20, -10, 3, 8}, {0, 1, 3, 8}},     {{30, 38, 20, 29}, {30, 38, 20, 29}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(clampRegion(c.in, 40, 30), c.want)
        << c.in.X1 << "," << c.in.X2 << "," << c.in.Y1 << "," << c.in.Y2;
  // A frame without pixels has no room for that one pixel, so the default region comes back.
  EXPECT_EQ(clampRegion({0, 10, 0, 10}, 0, 0), FrameRegion{});
  // A region beyond the frame is drawn on its clamped part only, and the crop preview cuts the same.
  const Img src = ref::randomImg(40, 30, 4);
  auto frame = ref::bmpOf(src);
  FrameEdit edit = withEffects(preset("Grayscale"), {30, 400, 20, 300});
  ASSERT_TRUE(drawEffectFrame(*frame, edit, nullptr));
  Img expected = src;
  // From (30, 20) the 40 x 30 frame has 10 x 10 pixels left, however far the region reaches.
  Img corner = cut(src, 30, 20, 10, 10);
  ref::saturation(corner, 0);
  ref::paste(corner, expected, 30, 20);
  EXPECT_EQ(ref::fromBmp(*frame), expected);
  CropPreviewEdit preview;
  preview.CropOn = true;
  preview.CropRect = {30, 400, 20, 300};
  EXPECT_EQ(ref::fromBmp(*drawCropPreview(*ref::bmpOf(src), preview)), cut(src, 30, 20, 10, 10));
}
