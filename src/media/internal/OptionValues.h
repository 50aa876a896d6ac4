#pragma once
// `parseRateValue`, `parseAspectValue`, `findEncoderByName`: option values read into the media
// libraries' own types, for the layer's inside only.
#include <QString>

extern "C" {
#include <libavutil/rational.h>
}
struct AVCodec;

namespace media {

// Value readers with FFmpeg's command-line meaning; false on a bad value.
bool parseRateValue(const QString &text, AVRational *rate);     // "29.97", "15000/1001", "ntsc"
bool parseAspectValue(const QString &text, AVRational *aspect); // "16:9", "1.7777"

// The encoder for a -c name: an encoder of that name, else the default encoder of a codec of that name
// ("theora" gives libtheora). Null when none.
const AVCodec *findEncoderByName(const QString &name);

} // namespace media
