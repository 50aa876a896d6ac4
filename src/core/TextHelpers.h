#pragma once
// `ReadNumber`, `ParsePlayTime`, `FormatPlayTime`, `FloatToDotStr`: number and time texts, read from
// what the media libraries, the outside programs and our own controls print, and written back.
// None of them throws.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The media libraries' mark for a missing time stamp.
constexpr int64_t MissingTime = INT64_MIN;

// Reads a number out of any text; the last non-digit is taken as the decimal point, at most nine
// digits are kept, signs are not read. Unreadable text gives `def`.
double ReadNumber(const QString &text, double def);

// "hh:mm:ss[.fff]" (or with another separator as the third character) to microseconds; -1 when invalid.
int64_t ParsePlayTime(const QString &text);

// Microseconds to "hh:mm:ss.fff"; the milliseconds are left out when they are zero or while the
// short form is asked for (preview or trim window showing), unless `keepMilliseconds` (the
// ringtone editor always shows them). Hours keep all their digits.
QString FormatPlayTime(int64_t duration, bool keepMilliseconds = false);

// Tells FormatPlayTime whether the short form is wanted right now; an empty function means never.
void setShortPlayTimeProvider(std::function<bool()> provider);

// The duration of a probed source: the "Duration: " of the information text, else the file's
// duration, else the video stream's duration, else 1.
int64_t GetDurationFromInfo(const QString &info, int64_t fileDuration, int64_t videoDuration);

// The list of failed file names under a failure message: two line breaks, then the first nine
// names each ending with "\r", then "......" when there are ten or more.
QString FailedNamesList(const QStringList &names);

// A number as text with a dot as decimal point whatever the locale; fixed notation, up to 15
// significant digits, no exponent; NaN and infinities give "0".
QString FloatToDotStr(double value);
