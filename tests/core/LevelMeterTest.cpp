// The level meter's arithmetic: peaks of a buffer, bars, colours and the held lines.
#include "core/LevelMeter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

using namespace LevelMeter;

namespace {
std::vector<int16_t> stereo(int frames, int16_t left, int16_t right) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i) {
    s.push_back(int16_t(i == frames / 2 ? left : left / 2));
    s.push_back(int16_t(i == frames / 3 ? right : 0));
  }
  return s;
}
int bytesOf(const std::vector<int16_t> &s) { return int(s.size() * 2); }
const QSize Strip(800, 7);
} // namespace

TEST(LevelMeter, PeaksByChannelPosition) {
  const struct {
    std::vector<int16_t> samples;
    int channels;
    int left, right;
  } cases[] = {
      {stereo(256, 16339, -1200), 2, 16339, 1200},
      {stereo(256, -32768, 32767), 2, 32768, 32767},
      {{5, -9, 7, 3}, 1, 9, 0},            // mono: no right peak
      {{1, -40, 3, 4, 5, -90}, 3, 90, 40}, // positions 0 and 2 left, 1 right
      {{100, 200, 300}, 2, 100, 200},      // a trailing half frame is not read
      {{}, 2, 0, 0},
  };
  for (const auto &c : cases) {
    const ChannelPeaks p = GetChannelPeaks(c.samples.data(), bytesOf(c.samples), c.channels);
    EXPECT_EQ(p.left, c.left) << c.channels << " channels, " << c.samples.size() << " samples";
    EXPECT_EQ(p.right, c.right) << c.channels << " channels, " << c.samples.size() << " samples";
  }
  EXPECT_EQ(GetChannelPeaks(nullptr, 8, 2).left, 0);
  const int16_t one[] = {3000, 4000};
  EXPECT_EQ(GetChannelPeaks(one, 4, 0).left, 0); // no channels: nothing read
}

TEST(LevelMeter, HalfScaleLeftPeakFillsTheLeftQuarterOfTheCentre) {
  Meter meter;
  const Picture pic = meter.update({16339, 0}, Strip);
  EXPECT_EQ(pic.leftBar, QRect(200, 0, 200, 7));    // x 200..400
  EXPECT_EQ(pic.leftColour, QColor(110, 165, 202)); // 52.5 rounds to the even 52
  EXPECT_EQ(pic.leftLineX, 200);
  EXPECT_EQ(pic.leftLineColour, QColor(160, 215, 252));
  EXPECT_EQ(pic.rightBar.width(), 0);
  EXPECT_EQ(pic.rightColour, QColor(0, 100, 150));
  EXPECT_EQ(pic.leftPeak, 16339);

  // Painted: ground, the bar, the held line at its outer edge.
  QImage img(Strip, QImage::Format_RGB32);
  QPainter p(&img);
  paint(p, pic);
  p.end();
  EXPECT_EQ(img.pixelColor(150, 3), QColor(0, 100, 150));
  EXPECT_EQ(img.pixelColor(199, 3), QColor(0, 100, 150));
  EXPECT_EQ(img.pixelColor(200, 3), QColor(160, 215, 252)); // the held line, 2 wide
  EXPECT_EQ(img.pixelColor(201, 0), QColor(160, 215, 252));
  EXPECT_EQ(img.pixelColor(202, 6), QColor(110, 165, 202));
  EXPECT_EQ(img.pixelColor(399, 3), QColor(110, 165, 202));
  EXPECT_EQ(img.pixelColor(402, 3), QColor(0, 100, 150)); // right of the centre and its line
}

TEST(LevelMeter, BarColoursAndFullScale) {
  const struct {
    int peak;
    QColor left, right;
    int half;
  } cases[] = {
      {0, QColor(0, 100, 150), QColor(0, 100, 150), 0},
      {16339, QColor(110, 165, 202), QColor(100, 175, 202), 200},
      {32678, QColor(220, 230, 255), QColor(200, 250, 255), 400},
      {32768, QColor(221, 230, 255), QColor(201, 250, 255), 401}, // blue held at 255
  };
  for (const auto &c : cases) {
    EXPECT_EQ(leftBarColour(c.peak), c.left) << c.peak;
    EXPECT_EQ(rightBarColour(c.peak), c.right) << c.peak;
    EXPECT_EQ(barHalf(c.peak, 800), c.half) << c.peak;
  }
  // -32768 on both sides reaches both edges of the strip.
  const std::vector<int16_t> full = {-32768, -32768};
  Meter meter;
  const Picture pic = meter.update(GetChannelPeaks(full.data(), 4, 2), Strip);
  EXPECT_LE(pic.leftBar.left(), 0);
  EXPECT_GE(pic.rightBar.right(), 799);
  QImage img(Strip, QImage::Format_RGB32);
  QPainter p(&img);
  paint(p, pic);
  p.end();
  EXPECT_EQ(img.pixelColor(2, 3), QColor(221, 230, 255));
  EXPECT_EQ(img.pixelColor(797, 3), QColor(201, 250, 255));
}

TEST(LevelMeter, HeldLineStaysThreeBuffersThenFallsAndDarkensUnderSilence) {
  Meter meter;
  meter.update({16339, 32678}, Strip); // held at 200 and 400
  std::vector<int> falls, leftOffsets;
  int previous = meter.leftHold().offset();
  QColor colour = meter.leftHold().colour();
  ASSERT_EQ(colour, QColor(160, 215, 252));
  for (int i = 0; i < 12; ++i) {
    const Picture pic = meter.update({0, 0}, Strip);
    falls.push_back(previous - meter.leftHold().offset());
    previous = meter.leftHold().offset();
    EXPECT_EQ(pic.leftLineX, 400 - previous);
    EXPECT_EQ(pic.rightLineX, 400 + meter.rightHold().offset());
  }
  EXPECT_EQ(falls, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(meter.leftHold().colour(), QColor(148, 203, 240)); // 12 steps darker
  EXPECT_EQ(meter.leftHold().counter(), 12);

  // Long silence: the line ends at the centre in the ground colour, never beyond.
  for (int i = 0; i < 400; ++i)
    meter.update({0, 0}, Strip);
  EXPECT_EQ(meter.leftHold().offset(), 0);
  EXPECT_EQ(meter.rightHold().offset(), 0);
  EXPECT_EQ(meter.leftHold().colour(), groundColour());

  // A level equal to the held one does not renew it; a higher one does.
  PeakHold hold;
  hold.update(50, QColor(10, 120, 160));
  hold.update(50, QColor(10, 120, 160));
  EXPECT_EQ(hold.counter(), 1);
  hold.update(51, QColor(230, 230, 230));
  EXPECT_EQ(hold.offset(), 51);
  EXPECT_EQ(hold.counter(), 0);
  EXPECT_EQ(hold.colour(), QColor(255, 255, 255));

  meter.update({16339, 16339}, Strip);
  meter.resetHolds();
  EXPECT_EQ(meter.leftHold().offset(), 0);
  EXPECT_EQ(meter.rightHold().offset(), 0);
}
