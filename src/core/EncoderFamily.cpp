#include "core/EncoderFamily.h"

#include "media/CodecLookup.h"

#include <algorithm>

QString VideoEncoderFamily(const QString &encoder) {
  const QString name = encoder.trimmed().toLower();
  // The catalogue's encoders and the builder's short names, whether or not the libraries have them.
  static const struct {
    const char *name;
    const char *family;
  } known[] = {
      {"libx264", "h264"},  {"x264", "h264"},     {"libx265", "h265"},   {"x265", "h265"},
      {"hevc", "h265"},     {"libvpx", "vp8"},    {"libvpx-vp9", "vp9"}, {"xvid", "mpeg4"},
      {"divx", "mpeg4"},    {"libxvid", "mpeg4"}, {"ogv", "theora"},     {"libtheora", "theora"},
      {"libsvtav1", "av1"},
  };
  for (const auto &row : known)
    if (name == QLatin1String(row.name)) return QString::fromLatin1(row.family);
  const media::EncoderFacts facts = media::encoderFacts(name);
  if (facts.found && facts.kind == media::MediaKind::Video && !facts.codecName.isEmpty())
    return facts.codecName == QLatin1String("hevc") ? QStringLiteral("h265") : facts.codecName;
  return name;
}

VbrOption VbrQualityOption(const QString &encoder, int index) {
  const int item = std::clamp(index, 0, 2);
  const QString family = VideoEncoderFamily(encoder);
  // Theora's quality runs from 0 (lowest) to 10 (best).
  if (family == QLatin1String("theora")) {
    static const char *const q[] = {"10", "5", "0"};
    return {QStringLiteral("-qscale"), QLatin1String(q[item])};
  }
  // The AV1 encoder ignores the qscale; its constant rate factor runs from 0 (best) to 63.
  if (family == QLatin1String("av1")) {
    static const char *const q[] = {"10", "35", "63"};
    return {QStringLiteral("-crf"), QLatin1String(q[item])};
  }
  // The quantiser scale of the MPEG-style encoders: small is best, clamped to the encoder's range.
  static const char *const q[] = {"0.01", "4", "100"};
  return {QStringLiteral("-qscale"), QLatin1String(q[item])};
}
