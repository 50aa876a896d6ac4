// A profile's comma-separated offers as the settings dialog lists them.
#include "core/ProfileOffers.h"

#include <gtest/gtest.h>

TEST(ProfileOffers, SplitsAtCommasAndDropsOnlyTheCustomMark) {
  struct Case {
    const char *text;
    QStringList offers, shown;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"640*480", {"640*480"}, {"640*480"}},
      {"a,C,b", {"a", "C", "b"}, {"a", "b"}},
      {"キープオリジナル,Custom,320*240,640*480",
       {"キープオリジナル", "Custom", "320*240", "640*480"},
       {"キープオリジナル", "320*240", "640*480"}},
      {"a,C", {"a", "C"}, {"a", "C"}},             // two items: no custom mark
      {"C,a,b", {"C", "a", "b"}, {"C", "a", "b"}}, // only the second item marks
      {"a,b,C", {"a", "b", "C"}, {"a", "b", "C"}},
      {"a, C,b", {"a", " C", "b"}, {"a", " C", "b"}}, // no trimming
  };
  for (const Case &c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(profileOffers(text), c.offers) << c.text;
    // The expected flag is derived from the two lists: "a,C,b" has three offers and two shown, so
    // a custom mark is expected, while "a,C" has two of both, so none is. A new row therefore
    // needs no flag of its own.
    EXPECT_EQ(hasCustomItem(c.offers), c.offers.size() != c.shown.size()) << c.text;
    EXPECT_EQ(shownOffers(text), c.shown) << c.text;
  }
}

TEST(ProfileOffers, ChannelTextsNameMonoStereoAndSixChannels) {
  EXPECT_EQ(channelsText(1), QStringLiteral("1 チャンネルモノラル"));
  EXPECT_EQ(channelsText(2), QStringLiteral("2 チャンネルステレオ"));
  EXPECT_EQ(channelsText(6), QStringLiteral("6 チャンネル"));
  // Of the counts tried here, 4 and -1 have no wording of their own and come out as the bare
  // number, without the unit that 6 still gets.
  EXPECT_EQ(channelsText(4), QStringLiteral("4"));
  EXPECT_EQ(channelsText(-1), QStringLiteral("-1"));
}
