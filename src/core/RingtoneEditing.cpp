/*
 * Works out where the editor's handles may sit, which times they stand for, how wide the played
 * bar is and which volumes a fade or ramp passes through. No state is kept: the caller passes in
 * the current positions and gets numbers back, so a drag goes through the handle function first
 * and its result then goes to the matching time function.
 */
#include "core/RingtoneEditing.h"

#include "core/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace RingtoneEditing {

namespace {
// Floating-point microseconds to the nearest whole one, halves to the even neighbour.
int64_t roundMicroseconds(double v) { return int64_t(std::nearbyint(v)); }

int64_t handleTime(int offset, int64_t totalDuration) {
  if (totalDuration <= 0) return 0;
  // With a duration of 10000000, an offset of 329 pixels is half the track and gives 5000000.
  return roundMicroseconds(double(offset) * (double(totalDuration) / TrackSpan));
}
} // namespace

int64_t startHandleTime(int left, int64_t totalDuration) {
  return handleTime(left - StartHandleMin, totalDuration);
}

int64_t endHandleTime(int left, int64_t totalDuration) { return handleTime(left - TrackLeft, totalDuration); }

int dragStartHandle(int oldLeft, int wantedLeft, int endLeft) {
  int left = oldLeft;
  // The cursor counts only if the old position already kept the gap. The next check then enforces
  // it: with `endLeft` 200, a wanted 190 lands on 179.
  if (oldLeft < endLeft - (HandleGap - 1)) left = std::max(wantedLeft, StartHandleMin);
  if (left >= endLeft - (HandleGap - 1)) left = endLeft - HandleGap;
  return left;
}

int dragEndHandle(int oldLeft, int wantedLeft, int startLeft) {
  int left = oldLeft;
  if (startLeft + (HandleGap - 1) < oldLeft) left = std::min(wantedLeft, EndHandleMax);
  if (startLeft + (HandleGap - 1) >= left) left = startLeft + HandleGap;
  return left;
}

int playedWidth(int64_t position, int64_t totalDuration) {
  if (totalDuration <= 0) return 0;
  const double part = std::clamp(double(position) / double(totalDuration), 0.0, 1.0);
  return int(std::nearbyint(part * TrackSpan));
}

QString sectionText(int64_t length) { return QStringLiteral("Section : ") + FormatPlayTime(length, true); }

SectionColour sectionColour(bool iPhoneMode, bool ringtoneKind, int64_t length) {
  if (!iPhoneMode) return SectionColour::Unchanged;
  const int64_t limit = ringtoneKind ? RingtoneLimit : MessageToneLimit;
  return length <= limit ? SectionColour::Black : SectionColour::Red;
}

std::vector<int> pauseFadeSteps(int volume) {
  std::vector<int> steps;
  // A volume of 25 gives 15, then 10.
  for (int v = volume; v > 10;) {
    v = std::max(v - 10, 10);
    steps.push_back(v);
  }
  return steps;
}

std::vector<int> playRampSteps(int savedVolume) {
  std::vector<int> steps;
  // A saved volume of 12 gives 5, 10, 12; zero or less gives an empty list.
  for (int v = 0; v < savedVolume;) {
    v = std::min(v + 5, savedVolume);
    steps.push_back(v);
  }
  return steps;
}

} // namespace RingtoneEditing
