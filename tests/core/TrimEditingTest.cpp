// The trim editor's arithmetic: hundredths texts both ways, handles and times, drags, the section
// OK keeps and what it writes into the task, steps and the volume thumb.
#include "core/TrimEditing.h"

#include "core/NewTaskDefaults.h"
#include "model/Task.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <limits>

using namespace TrimEditing;

TEST(TrimEditing, TimeTextsBothWays) {
  struct Shown {
    int64_t us;
    const char *text;
  } shown[] = {{83'450'000, "00:01:23.45"}, {1'050'000, "00:00:01.05"}, {0, "00:00:00.00"},
               {9'999, "00:00:00.00"},      {-7, "00:00:00.00"},        {360'000'000'000LL, "100:00:00.00"}};
  for (const Shown &s : shown) {
    EXPECT_EQ(DurationToHMSC(s.us), s.text) << s.us;
    // Only non-negative whole hundredths can be read back: 9'999 is cut to .00 and -7 prints as
    // zero, so their texts no longer hold the time.
    if (s.us >= 0 && s.us % 10'000 == 0) {
      EXPECT_EQ(TimeTextToDuration(s.text), s.us) << s.text;
    }
  }
  // "1h2h3" splits at the h into 3600 + 120 + 3 s. Seconds may carry an exponent, so 1e2 is 100 s,
  // but the total has a limit: 2778 h is 10'000'800 s and fails, 2777 h is 9'997'200 s and reads.
  struct Read {
    const char *text;
    int64_t us;
  } reads[] = {{"0:1:23.45", 83'450'000},
               {"00.01.30", 90'000'000}, // the first non-digit is the separator, and "." the point
               {"1h2h3", 3'723'000'000LL},
               {" 00:00:05 ", 5'000'000},
               {"00:00:1e2", 100'000'000},
               {"", -1},
               {"123", -1},
               {"00:00", -1},
               {"00:00:00:00", -1},
               {"00:0x:00", -1},
               {"00:-1:00", -1},
               {"00:00:inf", -1},
               {"00:00:nan", -1},
               {"00:00:1e300", -1},
               {"2778:00:00", -1}, // beyond 1e13 microseconds
               {"0:0:10000000.5", -1},
               {"2777:00:00", 9'997'200'000'000LL}};
  for (const Read &r : reads)
    EXPECT_EQ(TimeTextToDuration(QString::fromUtf8(r.text)), r.us) << r.text;
}

TEST(TrimEditing, HandlesAndTimesOnTheTimeline) {
  // The timeline spans 866 pixels. Start positions count from 7 and end positions from 17, so 107
  // and 117 both mean 100 pixels in, or 1 s. Equal times thus put the end handle 10 to the right
  // of the start handle.
  const int64_t d = 8'660'000; // 10 ms a pixel
  EXPECT_EQ(startTimeFor(7, d), 0);
  EXPECT_EQ(startTimeFor(107, d), 1'000'000);
  EXPECT_EQ(endTimeFor(883, d), d);
  EXPECT_EQ(endTimeFor(882, d), d - 10'000) << "a drag stops just short of the whole duration";
  EXPECT_EQ(endTimeFor(117, d), 1'000'000);
  EXPECT_EQ(startLeftFor(1'000'000, d), 107);
  EXPECT_EQ(endLeftFor(d, d), 883);
  EXPECT_EQ(endLeftFor(2 * d, d), 883);
  EXPECT_EQ(startLeftFor(-5, d), 7);
  // Without a duration there is no scale to divide by, so the start handle rests at 7 and its time
  // is 0.
  EXPECT_EQ(startLeftFor(5, 0), 7);
  EXPECT_EQ(startTimeFor(400, 0), 0);
  // 3 s over 866 pixels: 1.5 s is 433 pixels in.
  EXPECT_EQ(startTimeFor(7 + 433, 3'000'000), 1'500'000);
  EXPECT_EQ(endLeftFor(1'500'000, 3'000'000), 17 + 433);
}

// The gap of 11 is the 10 between the two origins plus one pixel, which keeps the times apart:
// with the end at 500 the start stops at 489, 482 pixels in against the end's 483.
TEST(TrimEditing, DragsKeepTheHandlesApartAndOnTheTimeline) {
  struct Case {
    const char *what;
    bool start;
    int left, delta, other, expected;
  } cases[] = {{"start moves right", true, 7, 50, 883, 57},
               {"start stops 11 left of the end", true, 400, 300, 500, 489},
               {"start stops at the timeline's start", true, 30, -100, 883, 7},
               {"end moves left", false, 883, -83, 7, 800},
               {"end stops 11 right of the start", false, 300, -200, 250, 261},
               {"end stops one short of the full duration", false, 800, 200, 7, 882}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.start ? dragStartLeft(c.left, c.delta, c.other) : dragEndLeft(c.left, c.delta, c.other),
              c.expected);
  }
}

// The texts count only as a pair: if one does not read, or the start is not before the end, both
// handles' times are used, even when the other text is fine. An end past the duration is cut to d
// instead.
TEST(TrimEditing, OkTakesReadableTextsElseTheHandles) {
  const int64_t d = 10'000'000, hs = 2'000'000, he = 6'000'000;
  struct Case {
    const char *what, *start, *end;
    int64_t s, e;
    bool fromTexts;
  } cases[] = {
      {"both texts", "00:00:01.00", "00:00:04.50", 1'000'000, 4'500'000, true},
      {"end beyond the duration is cut to it", "00:00:01.00", "00:01:00.00", 1'000'000, d, true},
      {"emptied start keeps the handles", "", "00:00:04.50", hs, he, false},
      {"inverted texts keep the handles", "00:00:05.00", "00:00:04.00", hs, he, false},
      {"equal texts keep the handles", "00:00:05.00", "00:00:05.00", hs, he, false},
      {"start beyond the duration keeps the handles", "00:00:20.00", "00:00:30.00", hs, he, false},
      {"an endless text keeps the handles", "00:00:00.00", "00:00:inf", hs, he, false},
      {"texts showing the handles give their exact times", "00:00:02.00", "00:00:06.00", hs, he, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Section s = sectionOnOk(QString::fromUtf8(c.start), QString::fromUtf8(c.end), d, hs, he);
    EXPECT_EQ(s.start, c.s);
    EXPECT_EQ(s.end, c.e);
    EXPECT_EQ(s.fromTexts, c.fromTexts);
  }
}

TEST(TrimEditing, UntouchedTextsKeepTimesThatAreNoWholeHundredth) {
  const int64_t d = 4'023'220, start = 1'234'567;
  // d prints as 00:00:04.02, which by itself reads as 4'020'000 and would trim 3'220 microseconds
  // off the source. A text still showing its handle's time therefore yields the handle's exact
  // time.
  const Section whole = sectionOnOk(DurationToHMSC(0), DurationToHMSC(d), d, 0, d);
  EXPECT_EQ(whole.start, 0);
  EXPECT_EQ(whole.end, d) << "not 4.02 s: the source stays untrimmed";
  // Start and end are matched separately: the untouched start keeps 1'234'567 although it shows
  // 00:00:01.23, while the typed end is read.
  const Section typedEnd = sectionOnOk(DurationToHMSC(start), "00:00:03.00", d, start, d);
  EXPECT_EQ(typedEnd.start, start);
  EXPECT_EQ(typedEnd.end, 3'000'000);
  TDVDItem t;
  t.FDuration = d;
  applySection(t, whole);
  EXPECT_FALSE(t.Clip);
}

TEST(TrimEditing, TheSectionWrittenIntoTheTask) {
  TDVDItem t;
  t.FDuration = 120'000'000;
  t.Video_Bitrate = 2'000'000;
  t.Audio_Bitrate = 128'000;
  t.State = QStringLiteral("something");
  // (2'000'000 + 128'000) / 8 is 266'000 bytes a second; 60 s make 15'960'000 bytes, shown as 16
  // MB. The old State is overwritten.
  applySection(t, {30'000'000, 90'000'000, true});
  EXPECT_TRUE(t.Clip);
  EXPECT_EQ(t.StartTime, 30'000'000);
  EXPECT_EQ(t.EndTime, 90'000'000);
  EXPECT_EQ(t.Size_t, "16 MB") << "266 kB/s for 60 s";
  EXPECT_EQ(t.State, "Ready");

  // The whole source is no trim; -1 rates follow the source's.
  t.Video_Bitrate = -1;
  t.Audio_Bitrate = -1;
  t.s_Video_Bitrate = 16'000'000;
  t.s_Audio_Bitrate = 0;
  // t still has Clip set from the call above, so a section from 0 to FDuration has to clear it,
  // not just leave it alone.
  applySection(t, {0, t.FDuration, false});
  EXPECT_FALSE(t.Clip);
  EXPECT_EQ(t.Size_t, "240 MB") << "2000 kB/s for 120 s";
}

// 8'000'000 bits a second make one MB a second, so lengths read directly as sizes: 999 s stay 999
// MB, while 1000 s switch to GB with one decimal.
TEST(TrimEditing, SectionSizesInThousands) {
  struct Case {
    int64_t audio, video, length;
    double number;
    int decimals;
    const char *unit;
  } cases[] = {{128'000, 2'000'000, 60'000'000, 16, 0, " MB"},
               {0, 8'000'000, 999'000'000, 999, 0, " MB"},
               {0, 8'000'000, 1'000'000'000, 1.0, 1, " GB"},
               {0, 8'000'000, 1'250'000'000, 1.3, 1, " GB"}, // 1.25 rounds away from zero
               {0, 0, 60'000'000, 0, 0, " MB"}};
  for (const Case &c : cases)
    EXPECT_EQ(EstimateSectionSize(c.audio, c.video, c.length),
              QLocale().toString(c.number, 'f', c.decimals) + c.unit)
        << c.length;
}

// A step is one second, held within 0 and d: 9.6 s forward ends at 10 s. The result is -1 when the
// handle would not move or would meet or pass the other one; real targets start at 0, so the two
// cannot be confused.
TEST(TrimEditing, StepsMoveASecondWithinTheSourceAndKeepStartBeforeEnd) {
  const int64_t d = 10'000'000;
  struct Case {
    const char *what;
    Handle handle;
    bool forward;
    int64_t time, other, target;
  } cases[] = {{"start forward", Handle::Start, true, 2'000'000, 8'000'000, 3'000'000},
               {"start back", Handle::Start, false, 2'000'000, 8'000'000, 1'000'000},
               {"start back stops at 0", Handle::Start, false, 400'000, 8'000'000, 0},
               {"start at 0 does not step back", Handle::Start, false, 0, 8'000'000, -1},
               {"start forward onto the end is refused", Handle::Start, true, 7'000'000, 8'000'000, -1},
               {"start forward past the end is refused", Handle::Start, true, 7'500'000, 8'000'000, -1},
               {"end back", Handle::End, false, 8'000'000, 2'000'000, 7'000'000},
               {"end back onto the start is refused", Handle::End, false, 3'000'000, 2'000'000, -1},
               {"end forward stops at the duration", Handle::End, true, 9'600'000, 2'000'000, d},
               {"end at the duration does not step", Handle::End, true, d, 2'000'000, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stepTarget(c.handle, c.forward, c.time, c.other, d), c.target);
  }
  // Equal times count as out of order for either handle, while 40 ms apart is enough.
  EXPECT_TRUE(stepKeepsOrder(Handle::Start, 7'960'000, 8'000'000));
  EXPECT_FALSE(stepKeepsOrder(Handle::Start, 8'000'000, 8'000'000));
  EXPECT_FALSE(stepKeepsOrder(Handle::End, 2'000'000, 2'000'000));
}

// The thumb travels 58 pixels, from 180 to 238, for volumes 0 to 128: 209 is 29 pixels in, half
// way, hence 64. Positions outside are held to the ends.
TEST(TrimEditing, VolumeThumbEnds) {
  EXPECT_EQ(volumeForThumb(238), 128);
  EXPECT_EQ(volumeForThumb(180), 0);
  EXPECT_EQ(volumeForThumb(209), 64);
  EXPECT_EQ(volumeForThumb(300), 128);
  EXPECT_EQ(volumeForThumb(0), 0);
}
