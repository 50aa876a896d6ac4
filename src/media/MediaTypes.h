#pragma once
// `MediaKind`, `Rational` and `kNoTime`: the plain value types the media layer's interface shares.
#include <cstdint>
#include <limits>

namespace media {

// The kind of a stream in a file.
enum class MediaKind { Video, Audio, Subtitle, Data, Attachment, Unknown };

// An exact fraction such as a frame rate (30000/1001) or an aspect (16/9); den 0 never escapes.
struct Rational {
  int num = 0;
  int den = 1;
  double toDouble() const { return den != 0 ? double(num) / den : 0; }
  friend bool operator==(const Rational &, const Rational &) = default;
};

// The mark for a missing time stamp; the same value as the media libraries' own mark.
inline constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

// The largest frame (in pixels) decoded: 8192 x 8192. Beyond it a frame takes hundreds of megabytes
// before any copy, and the encoders refuse it anyway; a small file can promise far more.
inline constexpr int64_t kMaxFramePixels = int64_t(8192) * 8192;

} // namespace media
