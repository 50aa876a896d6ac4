#pragma once
// `muxerFor`, `defaultEncoderFor`, `encoderFacts` and kin: look-ups in the linked FFmpeg by name (muxers,
// their default encoders, encoders and the codecs they make). The rest of the program asks here.
#include "media/MediaTypes.h"

#include <QString>

namespace media {

// The muxer FFmpeg picks for an output file name or extension (".mp4", "a.mkv").
struct MuxerFacts {
  bool found = false;
  QString name;     // short name ("mp4")
  QString longName; // description, the short name when there is none
};
MuxerFacts muxerFor(const QString &fileName);

// The muxer's default encoder of one kind (video or audio) for an output file name.
struct DefaultEncoder {
  enum class Result { Found, NoMuxer, NoStream, NoEncoder };
  Result result = Result::NoMuxer;
  QString name;     // the encoder's short name ("libx264")
  QString longName; // its description, the short name when there is none
};
DefaultEncoder defaultEncoderFor(const QString &fileName, MediaKind kind);

// Whether an encoder of this name, or an encoder for a codec of this name ("h264"), exists and
// makes streams of `kind`.
bool hasEncoder(const QString &name, MediaKind kind);

// An encoder of exactly this name: the kind of stream it makes and the codec it produces ("libx264"
// makes "h264").
struct EncoderFacts {
  bool found = false;
  MediaKind kind = MediaKind::Unknown;
  QString codecName;
};
EncoderFacts encoderFacts(const QString &name);

// The short name of a codec known by this name ("h264"); empty when the libraries know no such codec.
QString codecNamed(const QString &name);

// Whether the muxer FFmpeg picks for an output file name can store what an encoder makes. Unknown when
// the muxer does not say, or there is no such muxer or encoder.
enum class Storable { Yes, No, Unknown };
Storable muxerCanStore(const QString &fileName, const QString &encoderName);

} // namespace media
