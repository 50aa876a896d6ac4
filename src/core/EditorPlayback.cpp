/*
 * Converts between microseconds, clock texts and pixels on a fixed-width timeline, and limits how
 * often a decode is retried. The functions keep no state; the caller supplies durations and decode
 * callbacks. Playable length is read through the same clock parser, with the stream's duration as
 * fallback.
 */
#include "core/EditorPlayback.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace EditorPlayback {

QString DurationToHMS(int64_t microseconds) {
  const int64_t us = std::max<int64_t>(0, microseconds);
  return QStringLiteral("%1:%2:%3")
      .arg(us / 1000000 / 3600, 2, 10, QChar(u'0'))
      .arg((us / 60000000) % 60, 2, 10, QChar(u'0'))
      .arg((us / 1000000) % 60, 2, 10, QChar(u'0'));
}

int64_t HMSToDuration(const QString &text) {
  if (text.size() <= 7) return -1;
  const QStringList parts = text.split(u':');
  if (parts.size() != 3) return -1;
  double v[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    v[i] = parts[i].trimmed().toDouble(&ok);
    if (!ok) return -1;
  }
  return std::llround(v[0] * 3600 * 1e6) + std::llround(v[1] * 60 * 1e6) + std::llround(v[2] * 1e6);
}

bool tooShortToEdit(int64_t durationMicroseconds) {
  return std::nearbyint(double(durationMicroseconds) / 1e6) <= 0;
}

int thumbLeftFor(int64_t pictureTime, int64_t duration) {
  if (duration <= 0 || pictureTime <= 0) return ThumbMin;
  // With a 70 s clip, a picture at 10 s gives 121 + 19 = 140; seekTimeFor(121) leads back to 10 s.
  const double left = std::nearbyint(double(pictureTime) / (double(duration) / Span)) + ThumbMin;
  return int(std::clamp(left, double(ThumbMin), double(ThumbMax)));
}

int64_t seekTimeFor(int playedWidth, int64_t duration) {
  return int64_t(std::nearbyint(double(std::clamp(playedWidth, 0, Span)) * double(duration) / Span));
}

int64_t playableSeconds(const QString &infoText, int64_t videoStreamDuration) {
  const qsizetype at = infoText.indexOf(QLatin1String("Duration:"));
  if (at >= 0) {
    // Nine characters cover the space and hh:mm:ss. An unreadable or zero field falls through to
    // the stream's duration.
    const int64_t d = HMSToDuration(infoText.mid(at + 9, 9));
    if (d > 0) return d / 1000000;
  }
  if (videoStreamDuration > 0) return int64_t(std::nearbyint(double(videoStreamDuration) / 1e6));
  return 0;
}

DecodeOutcome decodeBounded(const std::function<bool()> &decode, const std::function<bool()> &atEnd,
                            int attempts) {
  // Decodes at least once, even for zero attempts; the end is asked about only after a failed
  // decode.
  for (int i = 0; i < std::max(1, attempts); ++i) {
    if (decode()) return DecodeOutcome::Picture;
    if (atEnd()) return DecodeOutcome::EndOfFile;
  }
  return DecodeOutcome::Stalled;
}

} // namespace EditorPlayback
