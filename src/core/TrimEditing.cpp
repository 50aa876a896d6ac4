/*
 * Converts between times, their texts and handle positions in pixels, and keeps the start of a
 * section before its end. A drag yields a position, which the timeline functions turn into a time;
 * on OK, sectionOnOk weighs the typed texts against the handles' times and applySection stores the
 * outcome in the task. No state is kept here, so the caller holds the current positions and times.
 */
#include "core/TrimEditing.h"

#include "core/EditorPlayback.h"
#include "core/NewTaskDefaults.h"
#include "model/Task.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace TrimEditing {

// The hundredths are cut, not rounded: 1,239,999 microseconds end in ".23". Reading the text back
// can therefore lose up to 9,999 microseconds, which is why sectionOnOk compares texts first.
QString DurationToHMSC(int64_t microseconds) {
  const int64_t us = std::max<int64_t>(0, microseconds);
  return EditorPlayback::DurationToHMS(us) +
         QStringLiteral(".%1").arg((us % 1000000) / 10000, 2, 10, QChar(u'0'));
}

int64_t TimeTextToDuration(const QString &typed) {
  const QString text = typed.trimmed();
  const auto separator = std::find_if(text.begin(), text.end(), [](QChar c) { return c < u'0' || c > u'9'; });
  if (separator == text.end()) return -1;
  const QStringList parts = text.split(*separator);
  if (parts.size() != 3) return -1;
  static const double scale[3] = {3600e6, 60e6, 1e6};
  double total = 0;
  int64_t result = 0;
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    const double v = QLocale::c().toDouble(parts[i].trimmed(), &ok);
    if (!ok || !std::isfinite(v) || v < 0) return -1;
    // Each part is rounded on its own, as the sum of the rounded parts.
    const double us = v * scale[i];
    total += us;
    // Checked before rounding, so llround gets only values that fit. Minutes and seconds have no
    // limit of 59: "0:90:0" reads as 5,400,000,000.
    if (!std::isfinite(total) || total > double(LongestTime)) return -1;
    result += std::llround(us);
  }
  return result > LongestTime ? -1 : result;
}

namespace {
int64_t timeAt(int offset, int64_t duration) {
  if (duration <= 0) return 0;
  return int64_t(std::nearbyint(double(std::clamp(offset, 0, Span)) * double(duration) / Span));
}
// Inverse of timeAt, to the nearest pixel: 5,000,000 of 10,000,000 gives 433, so the start
// handle's left is 440 and the end handle's 450. In a one-hour source a pixel is about 4 seconds,
// so going to pixels and back does not keep the exact time.
int offsetFor(int64_t time, int64_t duration) {
  if (duration <= 0 || time <= 0) return 0;
  const double offset = std::nearbyint(double(time) / (double(duration) / Span));
  return int(std::clamp(offset, 0.0, double(Span)));
}
} // namespace

int64_t startTimeFor(int startLeft, int64_t duration) { return timeAt(startLeft - StartZero, duration); }
int64_t endTimeFor(int endLeft, int64_t duration) { return timeAt(endLeft - EndZero, duration); }
int startLeftFor(int64_t time, int64_t duration) { return offsetFor(time, duration) + StartZero; }
int endLeftFor(int64_t time, int64_t duration) { return offsetFor(time, duration) + EndZero; }

// With the end handle at 300 the start stops at 289; their offsets are then 283 and 282, one pixel
// of time apart. The inner max keeps the upper bound from falling below the lower one, which
// std::clamp requires.
int dragStartLeft(int startLeft, int delta, int endLeft) {
  return std::clamp(startLeft + delta, StartZero, std::max(StartZero, endLeft - HandleGap));
}

int dragEndLeft(int endLeft, int delta, int startLeft) {
  return std::clamp(endLeft + delta, std::min(EndDragMax, startLeft + HandleGap), EndDragMax);
}

// Both texts stand or fall together: one unreadable text, or a start not before the end, brings
// back both handle times.
Section sectionOnOk(const QString &startText, const QString &endText, int64_t duration, int64_t handleStart,
                    int64_t handleEnd) {
  // A text that still shows its handle's time stands for that time itself, not for its hundredths:
  // an untouched source whose length is no whole hundredth stays untrimmed.
  const auto read = [](const QString &text, int64_t handle) {
    return text.trimmed() == DurationToHMSC(handle) ? handle : TimeTextToDuration(text);
  };
  const int64_t start = read(startText, handleStart);
  int64_t end = read(endText, handleEnd);
  if (end >= 0) end = std::min(end, duration);
  if (start >= 0 && end >= 0 && start < end) return {start, end, true};
  return {handleStart, handleEnd, false};
}

void applySection(TDVDItem &task, const Section &section) {
  task.StartTime = section.start;
  task.EndTime = section.end;
  // Compared to the exact microsecond, so a whole source counts as untrimmed only if its end was
  // passed on unrounded.
  task.Clip = !(task.StartTime == 0 && task.EndTime == task.FDuration);
  const int64_t video = task.Video_Bitrate == -1 ? task.s_Video_Bitrate : task.Video_Bitrate;
  const int64_t audio = task.Audio_Bitrate == -1 ? task.s_Audio_Bitrate : task.Audio_Bitrate;
  task.Size_t = EstimateSectionSize(audio, video, task.EndTime - task.StartTime);
  task.State = QStringLiteral("Ready");
}

int64_t stepTarget(Handle handle, bool forward, int64_t time, int64_t otherTime, int64_t duration) {
  const int64_t target = forward ? std::min(time + StepMicroseconds, std::max<int64_t>(duration, 0))
                                 : std::max<int64_t>(time - StepMicroseconds, 0);
  // A handle already at the limit, or outside the source, is refused here, so a forward step never
  // moves back nor a backward step forward.
  if (target == time || (forward ? target < time : target > time)) return -1;
  if (!stepKeepsOrder(handle, target, otherTime)) return -1;
  return target;
}

bool stepKeepsOrder(Handle handle, int64_t landed, int64_t otherTime) {
  return handle == Handle::Start ? landed < otherTime : landed > otherTime;
}

// The middle, 209, has a fill of 29, and 29 * 128 / 58 = 64; the ends give 0 and 128.
int volumeForThumb(int thumbLeft) {
  const int fill = std::clamp(thumbLeft, VolumeLeftMin, VolumeLeftMax) - VolumeLeftMin;
  return int(std::nearbyint(fill * 128.0 / (VolumeLeftMax - VolumeLeftMin)));
}

} // namespace TrimEditing
