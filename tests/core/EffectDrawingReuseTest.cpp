// Frames drawn one after another on one thread reuse the turn's and the old film's work buffers:
// every frame must come out as if it were the first, whatever came before it.
#include "../pixels/PixelReference.h"
#include "core/EffectDrawing.h"
#include "pixels/PixelEffects.h"

#include <gtest/gtest.h>

#include <thread>

using ref::Img;

namespace {

Img turned(const Img &src, int angle) {
  TFastBMP frame(src.w, src.h);
  ref::toBmp(src, frame);
  FrameEdit e;
  e.EffectRegion = {0, src.w, 0, src.h};
  e.RotateAngle = angle;
  EXPECT_TRUE(drawEffectFrame(frame, e, nullptr));
  return ref::fromBmp(frame);
}

} // namespace

TEST(EffectDrawingReuse, TurnsInARowEachMatchTheRule) {
  // Same size and angle again (buffers kept), then other sizes and angles in between.
  struct Step {
    int w, h, angle;
  };
  const Step steps[] = {{33, 19, 90}, {33, 19, 90}, {33, 19, 180}, {33, 19, -90}, {19, 33, 270},
                        {33, 19, 90}, {17, 17, 90}, {16, 9, 180},  {15, 9, 180},  {33, 19, 90}};
  uint32_t seed = 5;
  for (const Step &s : steps) {
    const Img src = ref::randomImg(s.w, s.h, seed++);
    ASSERT_EQ(turned(src, s.angle), ref::turnInFrame(src, s.angle)) << s.w << "x" << s.h << " by " << s.angle;
  }
}

TEST(EffectDrawingReuse, ThreadsKeepTheirOwnBuffers) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 6; ++round) {
        const int w = 20 + (t + round) % 3 * 7, h = 14;
        const Img src = ref::randomImg(w, h, uint32_t(t * 100 + round));
        const int angle = round % 2 ? 90 : 180;
        if (turned(src, angle) != ref::turnInFrame(src, angle)) ++failures[size_t(t)];
      }
    });
  for (std::thread &th : threads)
    th.join();
  for (int f : failures)
    EXPECT_EQ(f, 0);
}

TEST(EffectDrawingReuse, OldFilmFramesOfChangingSizes) {
  std::vector<QImage> strip;
  for (int i = 0; i < 3; ++i) {
    QImage img(24 + i * 5, 16 + i, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        img.setPixel(x, y, qRgb((x * 9 + i * 40) & 255, (y * 13) & 255, (x * y + i) & 255));
    strip.push_back(img);
  }
  PictureLoopClip clip(strip), mirror(strip);
  for (auto [w, h] : {std::pair{40, 30}, {40, 30}, {23, 31}, {40, 30}}) {
    const Img src = ref::randomImg(w, h, uint32_t(w + h));
    TFastBMP frame(w, h);
    ref::toBmp(src, frame);
    FrameEdit e;
    e.EffectRegion = {0, w, 0, h};
    e.EditEffectState.OLD = 4;
    ASSERT_TRUE(drawEffectFrame(frame, e, &clip));
    // The same chain by hand with a freshly made scaled picture.
    const TFastBMP still(nextOldFilmPicture(mirror));
    TFastBMP film(w, h);
    still.SmoothResize(film);
    const Img filmImg = ref::fromBmp(film);
    Img expected = src, product = src;
    ref::multiplyBlend(expected, product, filmImg, 255);
    ref::saturation(expected, 255 - 25 * 4);
    ASSERT_EQ(ref::fromBmp(frame), expected) << w << "x" << h;
  }
}

TEST(EffectDrawingReuse, FullHdQuarterTurnsMatchTheRule) {
  // The frame size of the conversions, in decoder memory with a padded stride, landscape and portrait.
  for (auto [w, h] : {std::pair{1920, 1080}, {1080, 1920}})
    for (int angle : {90, -90}) {
      const Img src = ref::randomImg(w, h, uint32_t(w + angle));
      ref::StridedFrame frame(src, 64);
      FrameEdit e;
      e.EffectRegion = {0, w, 0, h};
      e.RotateAngle = angle;
      ASSERT_TRUE(drawEffectFrame(*frame.bmp, e, nullptr));
      ASSERT_TRUE(ref::fromBmp(*frame.bmp) == ref::turnInFrame(src, angle))
          << w << "x" << h << " by " << angle;
      ASSERT_TRUE(frame.fillIntact());
    }
}

TEST(EffectDrawingReuse, OldFilmWithClipPicturesOfEveryShape) {
  // Pictures as the decoder gives them (24-bit) and as other clips may (32-bit); larger, smaller, one
  // pixel wide and exactly the frame's size.
  struct Case {
    int cw, ch;
    QImage::Format format;
  };
  const int w = 61, h = 35;
  const Case cases[] = {{160, 120, QImage::Format_BGR888}, {32, 24, QImage::Format_BGR888},
                        {32, 24, QImage::Format_RGB32},    {1, 9, QImage::Format_BGR888},
                        {w, h, QImage::Format_BGR888},     {w, h, QImage::Format_RGB32}};
  for (const Case &c : cases) {
    QImage picture(c.cw, c.ch, c.format);
    for (int y = 0; y < c.ch; ++y)
      for (int x = 0; x < c.cw; ++x)
        picture.setPixel(x, y, qRgb((x * 37 + y) & 255, (y * 53 + x * 3) & 255, (x * y * 7) & 255));
    // Two pictures, so that the clip advances back to this one after dropping the other.
    PictureLoopClip clip({picture, picture.mirrored(true, false)});
    const Img src = ref::randomImg(w, h, uint32_t(c.cw * c.ch));
    ref::StridedFrame frame(src, 9);
    FrameEdit e;
    e.EffectRegion = {0, w, 0, h};
    e.EditEffectState.OLD = 7;
    ASSERT_TRUE(drawEffectFrame(*frame.bmp, e, &clip));
    const TFastBMP still(picture.mirrored(true, false));
    TFastBMP film(w, h);
    still.SmoothResize(film);
    Img expected = src, product = src;
    ref::multiplyBlend(expected, product, ref::fromBmp(film), 255);
    ref::saturation(expected, 255 - 25 * 7);
    ASSERT_EQ(ref::fromBmp(*frame.bmp), expected) << c.cw << "x" << c.ch << " format " << int(c.format);
    ASSERT_TRUE(frame.fillIntact());
  }
}
