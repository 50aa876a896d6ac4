#pragma once
// `RingtoneEditing`: the ringtone editor's arithmetic: its two section handles on the track and the
// times they stand for, the played bar, the section loop, the section text and its colour, and the
// volume steps of the pause fade and the play ramp.
#include <QString>
#include <cstdint>
#include <vector>

namespace RingtoneEditing {

// The track runs over 658 pixels, window x 71 to 729. The start handle's left edge runs from 51
// (its right edge then at 71), the end handle's up to 729; their left edges stay 21 pixels apart.
constexpr int TrackLeft = 71;
constexpr int TrackSpan = 658;
constexpr int StartHandleMin = 51;
constexpr int EndHandleMax = 729;
constexpr int HandleGap = 21;

// The longest sections a phone takes: a ringtone and a message tone, microseconds.
constexpr int64_t RingtoneLimit = 40000000;
constexpr int64_t MessageToneLimit = 25000000;

// The section start for the start handle's left edge, and the section end for the end handle's:
// the offset times duration / 658, in floating point, rounded to the microsecond (halves to even).
int64_t startHandleTime(int left, int64_t totalDuration);
int64_t endHandleTime(int left, int64_t totalDuration);

// Where a dragged handle lands: `wantedLeft` is its old left plus the cursor's move. A handle never
// comes closer to the other than 21 pixels; a move past the track's end stops at the end (the
// handle would otherwise stay short of it when the mouse moves fast).
int dragStartHandle(int oldLeft, int wantedLeft, int endLeft);
int dragEndHandle(int oldLeft, int wantedLeft, int startLeft);

// The played bar's width for a position: position / duration of the 658 pixels, rounded; 0 when
// the duration is not above 0.
int playedWidth(int64_t position, int64_t totalDuration);

// Playback at or past the section's end goes back to its start, so the section loops.
inline bool loopsBack(int64_t position, int64_t sectionEnd) { return position >= sectionEnd; }

// "Section : " and the length with its milliseconds.
QString sectionText(int64_t length);

// The section text's colour: only an iPhone's limits colour it (red above the kind's limit);
// other modes leave the colour as it is.
enum class SectionColour { Unchanged, Black, Red };
SectionColour sectionColour(bool iPhoneMode, bool ringtoneKind, int64_t length);

// The volumes the pause fade sets one after another, 20 ms apart: down by 10 while above 10, never
// below 10. Empty when the volume is 10 or less.
std::vector<int> pauseFadeSteps(int volume);
// The volumes the play ramp sets one after another, 10 ms apart, after starting at 0: up by 5, the
// last one exactly `savedVolume`.
std::vector<int> playRampSteps(int savedVolume);
constexpr int PauseFadeIntervalMs = 20;
constexpr int PlayRampIntervalMs = 10;

} // namespace RingtoneEditing
