/*
 * Checks that Windows face names resolve to fonts that are really installed. Fonts::install
 * registers substitutes with Qt for the whole process, and QFontInfo then tells which family Qt
 * picked. The two tests that depend on installed fonts skip themselves where none fits.
 */
#include "platform/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

TEST(Fonts, JapaneseFacesResolveToAFontWithJapaneseGlyphs) {
  if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) GTEST_SKIP() << "no CJK font installed";
  Fonts::install();
  for (const char *face : {"MS UI Gothic", "MS Gothic", "Meiryo"}) {
    const QFont f(QString::fromUtf8(face));
    const QString family = QFontInfo(f).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese))
        << face << " -> " << qPrintable(family);
    // A family may claim Japanese and still lack a glyph, so one kanji is looked up as well.
    EXPECT_TRUE(QFontMetrics(f).inFont(QChar(0x5909))) << face; // 変
    EXPECT_TRUE(Fonts::substitutesFor(f.family()).contains(family, Qt::CaseInsensitive))
        << qPrintable(family);
  }
}

TEST(Fonts, LatinFacesResolveToAnInstalledSansFont) {
  Fonts::install();
  for (const char *face : {"MS Sans Serif", "Arial", "Tahoma"}) {
    const QStringList subs = Fonts::substitutesFor(QString::fromUtf8(face));
    if (subs.isEmpty()) GTEST_SKIP() << "no sans font installed";
    // Qt keeps substitutes in lower case.
    EXPECT_EQ(QFont::substitutes(QString::fromUtf8(face)).join('|').toStdString(),
              subs.join('|').toLower().toStdString());
    const QString family = QFontInfo(QFont(QString::fromUtf8(face))).family();
    EXPECT_TRUE(QFontDatabase::families().contains(family)) << qPrintable(family);
    EXPECT_FALSE(QFontDatabase::writingSystems(family).isEmpty());
  }
  EXPECT_TRUE(Fonts::substitutesFor(QStringLiteral("Some Unknown Face")).isEmpty());
}

// QFont keeps substitutes for the whole process, so a second install that appended them again
// would lengthen the list.
TEST(Fonts, InstallingTwiceKeepsOneSetOfSubstitutes) {
  Fonts::install();
  const QStringList once = QFont::substitutes(QStringLiteral("MS UI Gothic"));
  Fonts::install();
  EXPECT_EQ(QFont::substitutes(QStringLiteral("MS UI Gothic")), once);
}

TEST(Fonts, FontHelperSetsPixelHeightAndWeight) {
  const QFont f = Fonts::font(QStringLiteral("MS UI Gothic"), 14, true);
  EXPECT_EQ(f.family(), QStringLiteral("MS UI Gothic"));
  EXPECT_EQ(f.pixelSize(), 14);
  EXPECT_TRUE(f.bold());
  // A height of 0 leaves the pixel size unset, which Qt reports as -1.
  const QFont d = Fonts::font(QStringLiteral("Arial"), 0);
  EXPECT_EQ(d.pixelSize(), -1);
  EXPECT_FALSE(d.bold());
}
