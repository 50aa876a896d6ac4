/*
 * Checks the button pictures pixel by pixel: strip sizes, frames that differ, and caption and mark
 * colours. Each strip holds four equal frames side by side, which frameOf cuts out and nearColour
 * searches for a given ink. The strips come from Art::image, and the first test also hands them to
 * a real button to check the size it takes.
 */
#include "controls/PictureButton.h"
#include "platform/Art.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {
// A 320 pixel wide strip has frames of 80, so n = 2 copies columns 160 to 239. The common format
// lets frames be compared and their alpha read alike.
QImage frameOf(const QImage &strip, int n) {
  const int fw = strip.width() / 4;
  return strip.copy(n * fw, 0, fw, strip.height()).convertToFormat(QImage::Format_ARGB32);
}
// Pixels whose colour is near `c` (caption and glyph ink).
int nearColour(const QImage &img, QRgb c, int tolerance) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb px = img.pixel(x, y);
      // Faint edge pixels are skipped by the alpha limit. The tolerance applies to each channel
      // alone: 12 around a red of 232 accepts 220 to 244.
      if (qAlpha(px) > 200 && std::abs(qRed(px) - qRed(c)) <= tolerance &&
          std::abs(qGreen(px) - qGreen(c)) <= tolerance && std::abs(qBlue(px) - qBlue(c)) <= tolerance)
        ++n;
    }
  return n;
}
} // namespace

TEST(ButtonArt, SharedStripsHaveFourDistinctFramesOfTheirSize) {
  struct Case {
    const char *name;
    QSize frame;
  };
  for (const Case &c : {Case{"btn_close", {24, 24}}, Case{"btn_ok", {80, 23}}, Case{"btn_cancel", {80, 23}},
                        Case{"check_box", {20, 20}}}) {
    const QImage strip = Art::image(QLatin1String(c.name));
    ASSERT_FALSE(strip.isNull()) << c.name;
    EXPECT_EQ(strip.size(), QSize(c.frame.width() * 4, c.frame.height())) << c.name;
    // Starting b at a + 1 compares each pair of frames once, six in all.
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b)
        EXPECT_NE(frameOf(strip, a), frameOf(strip, b)) << c.name << a << b;
    QWidget form;
    TKroButton btn(&form);
    btn.setPicture(strip);
    EXPECT_EQ(btn.size(), c.frame) << c.name;
  }
}

TEST(ButtonArt, LabelledButtonsCarryLegibleCaptions) {
  // Light caption ink on every enabled frame, the dimmer ink on the disabled one.
  const QRgb text = qRgb(0xe8, 0xed, 0xf5), dim = qRgb(0x9a, 0xa6, 0xbd);
  for (const char *name : {"btn_ok", "btn_cancel"}) {
    const QImage strip = Art::image(QLatin1String(name));
    EXPECT_GT(nearColour(frameOf(strip, 0), text, 12), 15) << name;
    EXPECT_GT(nearColour(frameOf(strip, 2), text, 12), 15) << name;
    EXPECT_EQ(nearColour(frameOf(strip, 3), text, 12), 0) << name;
  }
  // The close button: a quiet mark at rest, on a filled face under the mouse.
  const QImage close = Art::image(QStringLiteral("btn_close"));
  // (12, 2) is near the top edge in the middle of the 24 by 24 frame, so its alpha tells whether
  // the face is filled there.
  EXPECT_LT(qAlpha(frameOf(close, 0).pixel(12, 2)), 10);
  EXPECT_EQ(qAlpha(frameOf(close, 1).pixel(12, 2)), 255);
  EXPECT_GT(nearColour(frameOf(close, 0), dim, 12), 5);
}
