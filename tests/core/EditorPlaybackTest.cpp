// The editors' time texts, the too-short rule, the timeline arithmetic, the player button's length
// and the bounded decode step.
#include "core/EditorPlayback.h"

#include <gtest/gtest.h>

using namespace EditorPlayback;

// Microseconds are cut down to whole seconds, not rounded: 999,999 still reads 00:00:00. Hours go
// on past two digits (360,000 s is 100:00:00), and a negative time reads as zero.
TEST(EditorPlayback, TimeTextsBothWays) {
  struct Case {
    int64_t us;
    const char *text;
  } cases[] = {{0, "00:00:00"},
               {999999, "00:00:00"},
               {61'500'000, "00:01:01"},
               {3'599'000'000, "00:59:59"},
               {360'000'000'000LL, "100:00:00"},
               {-5, "00:00:00"}};
  for (const Case &c : cases)
    EXPECT_EQ(DurationToHMS(c.us), c.text) << c.us;
  EXPECT_EQ(HMSToDuration("01:02:03"), 3'723'000'000LL);
  // The parser takes surrounding space and a fraction of a second, but each malformed text below
  // gives -1, which keeps it apart from a valid zero.
  EXPECT_EQ(HMSToDuration(" 00:00:05"), 5'000'000);
  EXPECT_EQ(HMSToDuration("00:00:01.5"), 1'500'000);
  for (const char *bad : {"0:0:1", "00:00:0x", "00:00:00:00", "00-00-05", ""})
    EXPECT_EQ(HMSToDuration(bad), -1) << bad;
}

TEST(EditorPlayback, ClipsRoundingToNoSecondCannotBeEdited) {
  struct Case {
    int64_t us;
    bool tooShort;
  } cases[] = {{0, true},        {400'000, true},    {500'000, true}, // a half rounds to the even 0
               {500'001, false}, {1'000'000, false}, {1'500'000, false}, {-1, true}};
  for (const Case &c : cases)
    EXPECT_EQ(tooShortToEdit(c.us), c.tooShort) << c.us;
}

TEST(EditorPlayback, ThumbAndSeekFollowTheTimeline) {
  // The thumb's left edge runs from 19 to 866, so the track is 847 pixels long. A zero length puts
  // the thumb at the start, and a time past the end leaves it at 866.
  const int64_t d = 10'000'000;
  EXPECT_EQ(thumbLeftFor(0, d), 19);
  EXPECT_EQ(thumbLeftFor(d / 2, d), 19 + 424); // 423.5 to the even 424
  EXPECT_EQ(thumbLeftFor(d, d), 866);
  EXPECT_EQ(thumbLeftFor(2 * d, d), 866);
  EXPECT_EQ(thumbLeftFor(5, 0), 19);
  EXPECT_EQ(seekTimeFor(0, d), 0);
  // seekTimeFor takes the distance from the track's start, not the thumb's own position: 866 - 19
  // = 847.
  EXPECT_EQ(seekTimeFor(847, d), d) << "the thumb at 866 seeks to the full duration";
  EXPECT_EQ(seekTimeFor(900, d), d);
  EXPECT_EQ(seekTimeFor(-3, d), 0);
}

TEST(EditorPlayback, PlayableLengthFromTheInformationTextOrTheStream) {
  const QString info = QStringLiteral("Input #0, matroska\r\n  Duration: 00:01:05.04, start: 0.000000\r\n");
  EXPECT_EQ(playableSeconds(info, -1), 65);
  // Without a readable duration in the text, the stream's microseconds count instead, rounded to
  // the nearest second: 2.6 s gives 3.
  EXPECT_EQ(playableSeconds(QStringLiteral("  Duration: N/A, bitrate: N/A"), 2'600'000), 3);
  EXPECT_EQ(playableSeconds(QStringLiteral("  Duration: 00:00:00.40,"), 400'000), 0);
  EXPECT_EQ(playableSeconds(QString(), -1), 0);
}

TEST(EditorPlayback, DecodeStepStopsOnAPictureTheEndOrAfterItsAttempts) {
  struct Case {
    const char *what;
    int pictureOn; // the decode that gives a picture (1 = the first); 0: none does
    int endOn;     // the decode after which the source is at its end; 0: never
    DecodeOutcome want;
    int decodes;
  } cases[] = {
      {"picture at once", 1, 0, DecodeOutcome::Picture, 1},
      {"picture after two failures", 3, 0, DecodeOutcome::Picture, 3},
      {"end of file", 0, 2, DecodeOutcome::EndOfFile, 2},
      {"a source that never gives a picture nor ends", 0, 0, DecodeOutcome::Stalled, 8},
  };
  for (const Case &c : cases) {
    int decodes = 0;
    // Both callbacks share this counter. The end is looked at after a failed decode, so endOn = 2
    // gives two decodes; the last argument bounds the attempts at 8.
    const DecodeOutcome got = decodeBounded([&] { return ++decodes == c.pictureOn; },
                                            [&] { return c.endOn > 0 && decodes >= c.endOn; }, 8);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(decodes, c.decodes) << c.what;
  }
}
