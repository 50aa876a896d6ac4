#pragma once
// What the trim editor computes without a widget: its hundredths time texts, the handles' places
// and times on the timeline, the section taken on OK, a step's target and the volume thumb.
#include <QString>

#include <cstdint>

struct TDVDItem;

namespace TrimEditing {

// The timeline spans 866 pixels: the start handle's left runs from 7, the end handle's from 17, so
// both point at the same time when the end handle is 10 pixels right of the start handle.
constexpr int Span = 866;
constexpr int StartZero = 7;
constexpr int EndZero = 17;
// The end handle sits at 883 for the whole duration; a drag stops one pixel short of it.
constexpr int EndFull = EndZero + Span;
constexpr int EndDragMax = EndFull - 1;
// The handles never come closer than 11 pixels.
constexpr int HandleGap = 11;
// A step moves a handle by a second.
constexpr int64_t StepMicroseconds = 1'000'000;
// Texts that read as more than this are no time (about 115 days).
constexpr int64_t LongestTime = 10'000'000'000'000LL;

// Microseconds to "hh:mm:ss.cc" (hundredths; hours as many digits as they need; negative as zero).
QString DurationToHMSC(int64_t microseconds);
// "h:m:s" (blanks around it ignored) with any non-digit as the separator (the first one found), each part a
// decimal number with "." as its point, to microseconds. -1 without a separator, with other than three parts,
// with a part that does not read, or when the time is negative, beyond LongestTime or not finite.
int64_t TimeTextToDuration(const QString &text);

// The handles' times from their lefts and their lefts from a time (kept on the timeline; 0 and
// the start place when the duration is unknown).
int64_t startTimeFor(int startLeft, int64_t duration);
int64_t endTimeFor(int endLeft, int64_t duration);
int startLeftFor(int64_t time, int64_t duration);
int endLeftFor(int64_t time, int64_t duration);

// Where a dragged handle goes when the cursor moved by `delta`: the start stays within 7 and the
// end handle's left - 11, the end within the start handle's left + 11 and 882.
int dragStartLeft(int startLeft, int delta, int endLeft);
int dragEndLeft(int endLeft, int delta, int startLeft);

// The section OK keeps: the two texts when both read, the end cut to the duration, and the start
// before the end; otherwise the handles' times. A text that still shows its handle's time gives
// the handle's exact time.
struct Section {
  int64_t start = 0, end = 0;
  bool fromTexts = false; // the texts were taken
};
Section sectionOnOk(const QString &startText, const QString &endText, int64_t duration, int64_t handleStart,
                    int64_t handleEnd);

// Writes the section into the task: its times, whether it is trimmed at all (not when it is the
// whole source), the size estimate for its length and the "Ready" state.
void applySection(TDVDItem &task, const Section &section);

// The target of a step of the handle at `time` (forward or back a second), kept inside the source;
// -1 when the step would not move it or would bring the start to or past the end (or the end to
// or before the start).
enum class Handle { Start, End };
int64_t stepTarget(Handle handle, bool forward, int64_t time, int64_t otherTime, int64_t duration);
// Whether a step that landed on `landed` keeps the section the right way round.
bool stepKeepsOrder(Handle handle, int64_t landed, int64_t otherTime);

// The volume thumb: its left runs over 180..238, the fill is left - 180 wide, the volume is the
// fill's share of 128.
constexpr int VolumeLeftMin = 180;
constexpr int VolumeLeftMax = 238;
int volumeForThumb(int thumbLeft);

} // namespace TrimEditing
