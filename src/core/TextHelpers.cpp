/*
 * Turns loosely written numbers and times into values, and values back into text. ParsePlayTime
 * splits a time and has ReadNumber read each part; GetDurationFromInfo cuts a time out of a longer
 * text, passes it to ParsePlayTime and falls back on the durations its caller gives.
 * FormatPlayTime goes the other way and asks a replaceable callback, the one piece of shared
 * state, whether to drop the milliseconds.
 */
#include "core/TextHelpers.h"

#include <QStringList>
#include <cmath>
#include <utility>

namespace {

// The static is built on the first call, so the callback can be set or asked at any point of
// start-up. It starts empty, which FormatPlayTime takes as no wish for the short form.
std::function<bool()> &shortPlayTimeProvider() {
  static std::function<bool()> provider;
  return provider;
}

bool isBlank(QChar c) { return c.unicode() <= ' '; }

bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Splits at `sep`; runs of blanks also end a part and are dropped, so "00 : 01" gives two parts.
QStringList splitTimeParts(const QString &text, QChar sep) {
  QStringList parts;
  const qsizetype n = text.size();
  qsizetype p = 0;
  while (p < n && isBlank(text[p]))
    ++p;
  while (p < n) {
    const qsizetype start = p;
    while (p < n && !isBlank(text[p]) && text[p] != sep)
      ++p;
    parts << text.mid(start, p - start);
    while (p < n && isBlank(text[p]))
      ++p;
    if (p < n && text[p] == sep) {
      // A separator at the very end adds an empty part, so "00:00:01:" gives four parts and
      // ParsePlayTime refuses it; otherwise it would pass with three.
      if (p + 1 == n) parts << QString();
      ++p;
      while (p < n && isBlank(text[p]))
        ++p;
    }
  }
  return parts;
}

// Round half to even, as the original rounding does; false when out of range.
bool roundToInt64(long double v, int64_t &out) {
  if (!std::isfinite(v)) return false;
  const long double r = std::nearbyint(v);
  // The bounds lie just inside the 64-bit range (about 9.22e18), so the cast below is defined for
  // what passes.
  if (r < -9.2e18L || r > 9.2e18L) return false;
  out = static_cast<int64_t>(r);
  return true;
}

} // namespace

// Joins the digits into one whole number, then divides by ten for each place after the last
// non-digit: "12.5" gives 125 with the non-digit third of four, so 125 / 10 = 12.5.
double ReadNumber(const QString &text, double def) {
  // Blanks and control characters go at both ends.
  qsizetype first = 0, last = text.size();
  while (first < last && isBlank(text[first]))
    ++first;
  while (last > first && isBlank(text[last - 1]))
    --last;
  const QString t = text.mid(first, last - first);
  if (t.isEmpty()) return def;

  QString digits;
  qsizetype lastNonDigit = 0; // 1-based, 0 = none
  for (qsizetype i = 0; i < t.size(); ++i) {
    if (isAsciiDigit(t[i]))
      digits += t[i];
    else
      lastNonDigit = i + 1;
  }
  qsizetype n = t.size();
  if (digits.size() > 9) {
    digits.truncate(9);
    // Nine digits and one separator make ten places: "1.23456789012" keeps 123456789 with its
    // point second, so it is divided by 10^8 to 1.23456789.
    n = 10;
  }

  int64_t a = 0;
  if (digits.isEmpty()) {
    if (!roundToInt64(def, a)) return def;
  } else {
    a = digits.toLongLong();
  }
  if (lastNonDigit == 0 || lastNonDigit == n) return static_cast<double>(a);
  const long double k = static_cast<long double>(n > lastNonDigit ? n - lastNonDigit : lastNonDigit - n);
  const long double r = static_cast<long double>(a) / std::pow(10.0L, k);
  if (!std::isfinite(r)) return def;
  return static_cast<double>(r);
}

int64_t ParsePlayTime(const QString &text) {
  // At least eight characters are needed, which also makes reading the third one valid; "1:02:03"
  // has seven and is refused.
  if (text.size() <= 7) return -1;
  const QChar sep = isAsciiDigit(text[2]) ? QChar(':') : text[2];
  const QStringList parts = splitTimeParts(text, sep);
  if (parts.size() != 3) return -1;
  const long double factors[3] = {3600.0L * 1000000.0L, 60.0L * 1000000.0L, 1000000.0L};
  int64_t total = 0;
  for (int i = 0; i < 3; ++i) {
    // ReadNumber reads no signs, so -1 can only mean an unreadable part.
    const double v = ReadNumber(parts[i], -1);
    if (v == -1) return -1;
    int64_t term = 0;
    if (!roundToInt64(v * factors[i], term)) return -1;
    if (__builtin_add_overflow(total, term, &total)) return -1;
  }
  return total;
}

QString FormatPlayTime(int64_t duration, bool keepMilliseconds) {
  // Negative durations (-1 = unknown, the missing-time mark) show as zero.
  const int64_t d = duration < 0 ? 0 : duration;
  const int64_t s = d / 1000000;
  const int64_t hours = s / 60 / 60;
  const int64_t minutes = (s / 60) % 60;
  const int64_t seconds = s % 60;
  // Cut, not rounded: 1,999,999 microseconds show as 00:00:01.999.
  const int64_t ms = (d % 1000000) * 1000 / 1000000;
  const auto &provider = shortPlayTimeProvider();
  const bool shortForm = !keepMilliseconds && (ms == 0 || (provider && provider()));
  QString text = QStringLiteral("%1:%2:%3")
                     .arg(hours, 2, 10, QChar('0'))
                     .arg(minutes, 2, 10, QChar('0'))
                     .arg(seconds, 2, 10, QChar('0'));
  if (!shortForm) text += QStringLiteral(".%1").arg(ms, 3, 10, QChar('0'));
  return text;
}

// FormatPlayTime calls the function later on, so whatever it captures must live until it is
// replaced.
void setShortPlayTimeProvider(std::function<bool()> provider) {
  shortPlayTimeProvider() = std::move(provider);
}

int64_t GetDurationFromInfo(const QString &info, int64_t fileDuration, int64_t videoDuration) {
  static const QString label = QStringLiteral("Duration: ");
  const qsizetype pos = info.indexOf(label);
  if (pos >= 0) {
    // 51 characters are the label's 10 and up to 41 of the value, which ends at the first comma or
    // line end.
    const QString window = info.mid(pos, 51);
    qsizetype end = -1;
    for (qsizetype i = label.size(); i < window.size(); ++i) {
      const QChar c = window[i];
      if (c == ',' || c == '\r' || c == '\n') {
        end = i;
        break;
      }
    }
    const QString value =
        end >= 0 ? info.mid(pos + label.size(), end - label.size()) : info.mid(pos + label.size(), 41);
    if (!value.isEmpty() && value != QLatin1String("None") && value != QLatin1String("N/A") &&
        isAsciiDigit(value[0])) {
      const int64_t d = ParsePlayTime(value);
      if (d != -1) return d;
    }
  }
  if (fileDuration != MissingTime) return fileDuration;
  if (videoDuration != MissingTime) return videoDuration;
  return 1;
}

QString FloatToDotStr(double value) {
  if (!std::isfinite(value) || value == 0) return QStringLiteral("0");
  // "d.dddddddddddddde+XX": the 15 significant digits and the exponent, locale-free
  const QString e = QString::number(std::fabs(value), 'e', 14);
  const qsizetype ePos = e.indexOf(QLatin1Char('e'));
  QString digits = e.left(ePos);
  digits.remove(QLatin1Char('.'));
  const int exponent = e.mid(ePos + 1).toInt();
  while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
    digits.chop(1);

  // 1234.5 has the digits 12345 and exponent 3, so four digits stand before the point; 0.05 has
  // the digit 5 and exponent -2, so one zero goes between "0." and the 5.
  const qsizetype point = exponent + 1; // digits before the decimal point
  QString text;
  if (point <= 0)
    text = QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + digits;
  else if (point >= digits.size())
    text = digits + QString(point - digits.size(), QLatin1Char('0'));
  else
    text = digits.left(point) + QLatin1Char('.') + digits.mid(point);
  return value < 0 ? QStringLiteral("-") + text : text;
}

QString FailedNamesList(const QStringList &names) {
  QString list = QStringLiteral("\r\r");
  int count = 0;
  for (const QString &name : names) {
    ++count;
    if (count < 10)
      list += name + u'\r';
    else if (count == 10)
      list += QStringLiteral("......");
  }
  return list;
}
