#pragma once
// What the crop and effects editors share without a widget: their time texts, the timeline's thumb
// and seek arithmetic, the too-short rule, and a decode step that cannot spin on a stuck source.
#include <QString>

#include <cstdint>
#include <functional>

namespace EditorPlayback {

// The timeline: the thumb's left edge runs over 19..866, the played part is left - 19 (0..847) wide.
constexpr int ThumbMin = 19;
constexpr int ThumbMax = 866;
constexpr int Span = ThumbMax - ThumbMin;

// Microseconds to "hh:mm:ss" (hours as many digits as they need; negative shows as zero).
QString DurationToHMS(int64_t microseconds);
// "h:m:s" (longer than 7 characters, exactly three parts, each a decimal number) to microseconds;
// -1 when malformed.
int64_t HMSToDuration(const QString &text);

// A clip whose duration in whole seconds, halves to even, is 0 or less cannot be edited or played.
bool tooShortToEdit(int64_t durationMicroseconds);

// The thumb's left edge for a picture time (kept on the timeline).
int thumbLeftFor(int64_t pictureTime, int64_t duration);
// The seek target for a played width (the thumb's left - 19).
int64_t seekTimeFor(int playedWidth, int64_t duration);

// The playable length a player button reads: the information text's "Duration:" field in whole
// seconds, else the first video stream's duration in whole seconds (halves to even).
int64_t playableSeconds(const QString &infoText, int64_t videoStreamDuration);

// One decode of the playback timer: tries up to `attempts` decodes for a picture.
enum class DecodeOutcome { Picture, EndOfFile, Stalled };
DecodeOutcome decodeBounded(const std::function<bool()> &decode, const std::function<bool()> &atEnd,
                            int attempts);

} // namespace EditorPlayback
