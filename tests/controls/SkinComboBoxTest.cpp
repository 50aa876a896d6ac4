/*
 * Renders the combo box off screen and counts pixels of the palette colours to tell whether text
 * was drawn and in which colour. The popup list's palette and the size hint are checked without
 * opening the list.
 */
#include "controls/SkinComboBox.h"

#include "platform/Palette.h"

#include <QAbstractItemView>
#include <gtest/gtest.h>

namespace {
QImage shot(QWidget &w) {
  QImage img(w.size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  w.render(&img);
  return img;
}
// Pixels of the text colour within the text area.
int inked(const QImage &img, const QColor &ink, int right) {
  // Only exact matches count. Blended glyph edges are left out, so the tests ask for more than 10
  // pixels and not for an exact number.
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < right; ++x)
      if (QColor(img.pixel(x, y)) == ink) ++n;
  return n;
}
} // namespace

TEST(SkinComboBox, DrawsTheShownItemInThePaletteAndDimsWhenDisabled) {
  SkinComboBox c;
  c.addItems({QStringLiteral("オート"), QStringLiteral("10")});
  c.resize(90, 24);
  // No current item gives a text-free baseline, which proves that the field itself has no pixel of
  // the text colour.
  c.setCurrentIndex(-1);
  const QImage empty = shot(c);
  EXPECT_EQ(QColor(empty.pixel(c.width() / 3, c.height() / 2)), palette::ink); // the field
  // The rightmost 20 pixels are left out of the count.
  EXPECT_EQ(inked(empty, palette::text, c.width() - 20), 0);

  c.setCurrentIndex(0);
  EXPECT_GT(inked(shot(c), palette::text, c.width() - 20), 10);
  c.setEnabled(false);
  const QImage off = shot(c);
  EXPECT_EQ(inked(off, palette::text, c.width() - 20), 0);
  EXPECT_GT(inked(off, palette::disabled, c.width() - 20), 10);
}

TEST(SkinComboBox, ListTakesTheSameColoursAndFitsItsItems) {
  SkinComboBox c;
  c.addItems({QStringLiteral("終了＆フォルダ開き"), QStringLiteral("1")});
  EXPECT_EQ(c.view()->palette().color(QPalette::Base), palette::ink);
  EXPECT_EQ(c.view()->palette().color(QPalette::Highlight), palette::accent);
  EXPECT_GT(c.sizeHint().width(), c.fontMetrics().horizontalAdvance(QStringLiteral("終了＆フォルダ開き")));
  EXPECT_FALSE(c.isEditable());
}
