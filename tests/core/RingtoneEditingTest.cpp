// The ringtone editor's arithmetic: handle times, handle moves, the played bar, the section text
// and colour, the fade steps.
#include "core/RingtoneEditing.h"

#include <gtest/gtest.h>

using namespace RingtoneEditing;

// The expected times follow (left - 51) * total / 658 for the start handle and (left - 71) * total
// / 658 for the end handle: 151 of 65800000 gives 100 * 100000 = 10000000. A negative total gives
// 0, as a zero one does.
TEST(RingtoneEditing, HandleTimesRoundHalvesToEven) {
  const struct {
    bool start;
    int left;
    int64_t total, expected;
  } cases[] = {
      {true, 151, 65800000, 10000000},
      {true, 51, 65800000, 0},
      {false, 729, 65800000, 65800000},
      {false, 71, 65800000, 0},
      {true, 52, 329, 0}, // 0.5 goes to 0
      {true, 52, 987, 2}, // 1.5 goes to 2
      {false, 73, 987, 3},
      {false, 72, 1645, 2}, // 2.5 goes to 2
      {true, 708, 65800000, 65700000},
      {true, 151, 0, 0}, // no duration: no time
      {false, 400, -5, 0},
  };
  for (const auto &c : cases) {
    const int64_t t = c.start ? startHandleTime(c.left, c.total) : endHandleTime(c.left, c.total);
    EXPECT_EQ(t, c.expected) << (c.start ? "start " : "end ") << c.left << " of " << c.total;
  }
}

// Each expected value is the wanted one held within limits: 51 to other - 21 for the start handle,
// other + 21 to 729 for the end handle. So 720 beside an end at 729 becomes 708, and 380 beside a
// start at 370 becomes 391.
TEST(RingtoneEditing, HandleMovesKeepTwentyOnePixelsAndTheTrack) {
  const struct {
    bool start;
    int oldLeft, wanted, other, expected;
  } cases[] = {
      {true, 51, 151, 729, 151},  {true, 151, 40, 729, 51}, // a fast move past the start stops there
      {true, 151, 720, 729, 708}, {true, 708, 709, 729, 708},  {true, 708, 600, 729, 600},
      {false, 729, 800, 51, 729}, {false, 729, 60, 51, 72},    {false, 72, 71, 51, 72},
      {false, 72, 300, 51, 300},  {false, 400, 380, 370, 391},
  };
  for (const auto &c : cases) {
    const int left =
        c.start ? dragStartHandle(c.oldLeft, c.wanted, c.other) : dragEndHandle(c.oldLeft, c.wanted, c.other);
    EXPECT_EQ(left, c.expected) << (c.start ? "start " : "end ") << c.oldLeft << " -> " << c.wanted;
  }
}

TEST(RingtoneEditing, PlayedBarSectionTextAndColour) {
  // The width is position * 658 / total, held between 0 and 658, so a position past the end or
  // before the start cannot draw outside the track.
  EXPECT_EQ(playedWidth(32900000, 65800000), 329);
  EXPECT_EQ(playedWidth(65800000, 65800000), 658);
  EXPECT_EQ(playedWidth(99000000, 65800000), 658);
  EXPECT_EQ(playedWidth(-1, 65800000), 0);
  EXPECT_EQ(playedWidth(5000000, 0), 0); // no division by a zero duration
  EXPECT_EQ(sectionText(40000000), QStringLiteral("Section : 00:00:40.000"));
  EXPECT_EQ(sectionText(65800000), QStringLiteral("Section : 00:01:05.800"));
  // The limit is 40 s for a ringtone and 25 s for the other iPhone kind, in microseconds, and the
  // limit itself still counts as black. Without iPhone even 90 s leaves the colour as it was.
  const struct {
    bool iPhone, ringtone;
    int64_t length;
    SectionColour colour;
  } cases[] = {
      {true, true, 40000000, SectionColour::Black},  {true, true, 40000001, SectionColour::Red},
      {true, false, 25000000, SectionColour::Black}, {true, false, 25000001, SectionColour::Red},
      {true, false, 0, SectionColour::Black},        {false, true, 90000000, SectionColour::Unchanged},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sectionColour(c.iPhone, c.ringtone, c.length), c.colour) << c.length;
  // Reaching the end exactly already loops back; one microsecond earlier does not.
  EXPECT_TRUE(loopsBack(11500000, 11500000));
  EXPECT_FALSE(loopsBack(11499999, 11500000));
}

TEST(RingtoneEditing, FadeSteps) {
  // Pausing goes down by 10 but not below 10, so 18 is followed by 10 and not 8. A volume already
  // at 10 or less has no steps.
  EXPECT_EQ(pauseFadeSteps(128), (std::vector<int>{118, 108, 98, 88, 78, 68, 58, 48, 38, 28, 18, 10}));
  EXPECT_EQ(pauseFadeSteps(30), (std::vector<int>{20, 10}));
  EXPECT_TRUE(pauseFadeSteps(10).empty());
  EXPECT_TRUE(pauseFadeSteps(0).empty());
  EXPECT_EQ(playRampSteps(12), (std::vector<int>{5, 10, 12}));
  EXPECT_EQ(playRampSteps(10), (std::vector<int>{5, 10}));
  EXPECT_TRUE(playRampSteps(0).empty());
  // Steps of 5 make 25 values up to 125, and the target 128 itself is the 26th.
  EXPECT_EQ(playRampSteps(128).size(), 26u);
  EXPECT_EQ(playRampSteps(128).back(), 128);
}
