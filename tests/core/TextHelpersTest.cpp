/*
 * Checks the helpers that turn loose text into numbers and times and print them back, with times
 * counted in microseconds. The cases sit mainly in tables, where a loop makes one call per row and
 * traces a field of it, so a failure names its row. FormatPlayTime also depends on a provider that
 * stays installed after the call that set it; the tests that print times therefore set it first
 * and leave it empty. The locale test likewise puts back the process state it changes.
 */
#include "core/TextHelpers.h"

#include <QLocale>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct NumberCase {
  const char *text;
  double def;
  double expected;
};

// The last non-digit sets where the point goes and earlier ones are skipped: in "1,234.5" one
// digit follows the dot, giving 1234.5. In "1.5k" the k is last and no digit follows it, so 15
// comes out.
TEST(ReadNumber, ReadsTextsByItsRules) {
  const NumberCase cases[] = {
      {" 42 ", 0, 42},
      {"\t\r\n42\x01", 0, 42},
      {"", 7, 7},
      {"   ", 7, 7},
      {"1234567890.5", 0, 12345678.9}, // nine digits kept, n = 10, point at 11
      {"12345678901", 0, 123456789},   // no non-digit: the nine digits as they are
      {"x1234567890123", 0, 0.123456789},
      {"128k", 0, 128},
      {"1.5k", 0, 15}, // the last non-digit ends the text
      {"3.25", 0, 3.25},
      {"1,234.5", 0, 1234.5},
      {"-5", 0, 0.5}, // a sign is not read
      {"12 34", 0, 12.34},
      {"0.000001", 0, 0.000001},
      {"abc", 7.6, 8},
      {"abc", 2.5, 2}, // halves go to the even neighbour
      {"abc", 3.5, 4},
      {"abc", 1e30, 1e30}, // a default that cannot be rounded is given back
      {"N/A", -1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(ReadNumber(QString::fromUtf8(c.text), c.def), c.expected);
  }
}

TEST(ReadNumber, ManyLettersBeforeTheDigitsGiveATinyFractionNotAnError) {
  const QString text = QString(400, QLatin1Char('a')) + QStringLiteral("1234567890");
  const double v = ReadNumber(text, 5);
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_GE(v, 0);
  // Zero passes too, because a value this small may underflow; the fallback 5, an infinity or a
  // NaN must not come out.
  EXPECT_LT(v, 1e-300);
}

struct TimeCase {
  const char *text;
  int64_t expected;
};

// The text must split into exactly three readable parts, added up as hours, minutes and seconds:
// "12:34:56.789" is 43200 + 2040 + 56.789 = 45296.789 s. Anything else gives -1.
TEST(ParsePlayTime, ReadsHoursMinutesSeconds) {
  const TimeCase cases[] = {
      {"0:01:02", -1}, // seven characters
      {"00:01", -1},
      {"00:01:02", 62000000},
      {"00:01:02.5", 62500000},
      {"00.01.02", 62000000}, // the third character is the separator
      {"00 01 02", 62000000},
      {"0:00:01.50", 1500000}, // third character is a digit: ":" separates
      {"00:00:01.500 ", 1500000},
      {" 00:00:01.500", 1500000},
      {"12:34:56.789", 45296789000},
      {"1.5:00:00", 5400000000},       // the third character is a digit, so ":" separates: 1.5 h
      {"01.5:00:00", -1},              // "." separates: two parts
      {"100:00:01.250", 360001250000}, // three hour digits
      {"00:01:02:03", -1},
      {"00::01:02", -1},
      {"00:00:01.5 x", -1},
      {"aa:bb:cc", -1},
      {"00:00:N/A", -1},
      {"", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePlayTime(QString::fromUtf8(c.text)), c.expected);
  }
}

// Milliseconds are cut, not rounded, and are dropped when the cut leaves zero: 123 microseconds
// print no fraction, 999999 print .999.
TEST(FormatPlayTime, WritesTimesAndDropsZeroMilliseconds) {
  setShortPlayTimeProvider({});
  const struct {
    int64_t duration;
    const char *expected;
  } cases[] = {
      {62000000, "00:01:02"},
      {62500000, "00:01:02.500"},
      {0, "00:00:00"},
      {-1, "00:00:00"},
      {-1500000, "00:00:00"},
      {MissingTime, "00:00:00"},
      {123, "00:00:00"},
      {999999, "00:00:00.999"},
      {3723004000, "01:02:03.004"},
      {359999999999, "99:59:59.999"},
      {360001250000, "100:00:01.250"}, // all hour digits stay
      {3600000000000, "1000:00:00"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.duration);
    EXPECT_EQ(FormatPlayTime(c.duration), QString::fromUtf8(c.expected));
  }
}

TEST(FormatPlayTime, ShortFormWhilePreviewOrTrimWindowShows) {
  bool showing = true;
  // The provider is asked again on each call, so flipping the flag below changes the output
  // without installing a new one.
  setShortPlayTimeProvider([&] { return showing; });
  EXPECT_EQ(FormatPlayTime(62500000), QStringLiteral("00:01:02"));
  EXPECT_EQ(FormatPlayTime(360001250000), QStringLiteral("100:00:01"));
  showing = false;
  EXPECT_EQ(FormatPlayTime(62500000), QStringLiteral("00:01:02.500"));
  // Must run before showing goes out of scope, or the stored lambda would keep a dangling
  // reference.
  setShortPlayTimeProvider({});
  EXPECT_EQ(FormatPlayTime(62500000), QStringLiteral("00:01:02.500"));
}

TEST(FormatPlayTime, KeptMillisecondsStayEvenWhenZeroOrShortFormAsked) {
  setShortPlayTimeProvider([] { return true; });
  const struct {
    int64_t duration;
    const char *expected;
  } cases[] = {
      {0, "00:00:00.000"},          {-1, "00:00:00.000"},       {40000000, "00:00:40.000"},
      {40000001, "00:00:40.000"},   {65800000, "00:01:05.800"}, {1999, "00:00:00.001"},
      {3723004999, "01:02:03.004"}, // cut, not rounded
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.duration);
    EXPECT_EQ(FormatPlayTime(c.duration, true), QString::fromUtf8(c.expected));
  }
  setShortPlayTimeProvider({});
}

TEST(FormatPlayTime, ReadsBackThroughParsePlayTime) {
  setShortPlayTimeProvider({});
  // Only whole milliseconds survive the round trip, because printing cuts the rest; 1000
  // microseconds is the smallest such step.
  for (int64_t d : {int64_t(1000), int64_t(62500000), int64_t(3723004000), int64_t(360001250000)})
    EXPECT_EQ(ParsePlayTime(FormatPlayTime(d)), d) << d;
}

// A readable time after the label wins, then file, then video, and 1 is returned when both are
// MissingTime. The 9s differ from the times in the texts, so a wrong fallback shows.
TEST(GetDurationFromInfo, TakesTheInfoDurationThenTheFallbacks) {
  const int64_t M = MissingTime;
  const struct {
    const char *info;
    int64_t file, video, expected;
  } cases[] = {
      {"Input #0\r\n  Duration: 00:01:02.50, start: 0.000000, bitrate: 1 kb/s\r\n", 9, 9, 62500000},
      {"  Duration: 00:00:05.00\r\n  Stream #0", 9, 9, 5000000},
      {"  Duration: 00:00:05.00\n  Stream #0", 9, 9, 5000000},
      {"Duration: 00:00:05.00", 9, 9, 5000000},
      {"  Duration: N/A, bitrate: N/A", 5000000, 7, 5000000},
      {"  Duration: N/A, bitrate: N/A", M, M, 1},
      {"  Duration: N/A, bitrate: N/A", M, 3000000, 3000000},
      {"  Duration: None, start: 0", 4000000, 7, 4000000},
      {"  Duration: , start: 0", 4000000, 7, 4000000},
      {"no label here", 7, 9, 7},
      {"", M, 2, 2},
      {"  Duration: 1x, start: 0", 9000000, 7, 9000000}, // unreadable: the file's duration
      {"  Duration: 1x, start: 0", M, 4000000, 4000000}, // ...and never the missing-time mark
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.info);
    EXPECT_EQ(GetDurationFromInfo(QString::fromUtf8(c.info), c.file, c.video), c.expected);
  }
}

TEST(GetDurationFromInfo, LooksAtMost41CharactersAfterTheLabel) {
  // No comma or line end within the window: the value is the next 41 characters; trailing blanks end it.
  const QString info =
      QStringLiteral("Duration: 00:00:05.00") + QString(40, QLatin1Char(' ')) + QStringLiteral("x, y");
  EXPECT_EQ(GetDurationFromInfo(info, 9, 9), 5000000);
  // A comma at the window's last place: the value takes the text before it and does not read.
  const QString joined =
      QStringLiteral("Duration: 00:00:05.00") + QString(28, QLatin1Char(' ')) + QStringLiteral("x, a");
  // The time takes 11 places and the blanks 28, which puts the x at place 40 and the comma at 41.
  // The x spoils the value, so the file's 9 is returned.
  EXPECT_EQ(GetDurationFromInfo(joined, 9, 9), 9);
}

// At most 15 significant digits are written, which hides binary noise: 0.1 + 0.2 lies slightly
// above 0.3 and prints as 0.3. NaN and the infinities print as 0.
TEST(FloatToDotStr, PrintsADotAndNoExponent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char *expected;
  } cases[] = {
      {2.5, "2.5"},
      {-2.5, "-2.5"},
      {29.97, "29.97"},
      {44100, "44100"},
      {0, "0"},
      {-0.0, "0"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {1e20, "100000000000000000000"},
      {123456789012345678.0, "123456789012346000"},
      {1.5e-7, "0.00000015"},
      {-1.25e-5, "-0.0000125"},
      {nan, "0"},
      {inf, "0"},
      {-inf, "0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FloatToDotStr(c.value), QString::fromUtf8(c.expected));
  }
}

TEST(FloatToDotStr, IgnoresACommaLocale) {
  const QLocale before;
  // Copied into a string because a later setlocale call may overwrite what the returned pointer
  // shows.
  const std::string cBefore = std::setlocale(LC_ALL, nullptr);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing; the Qt locale alone is enough to show it
  // Confirms the comma locale is in force; otherwise the checks below would prove nothing.
  EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
  EXPECT_EQ(FloatToDotStr(2.5), QStringLiteral("2.5"));
  EXPECT_EQ(FloatToDotStr(-1234.75), QStringLiteral("-1234.75"));
  // A failed EXPECT does not leave the test, so both locales are restored even then.
  std::setlocale(LC_ALL, cBefore.c_str());
  QLocale::setDefault(before);
}

} // namespace
