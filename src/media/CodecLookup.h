#pragma once
// Look-ups in the linked FFmpeg by name: the muxer of an output file name and its default
// encoders, and whether an encoder exists. The rest of the program asks here instead of FFmpeg.
#include <QString>

namespace media {

enum class StreamKind { Video, Audio };

// The muxer FFmpeg picks for an output file name or extension (".mp4", "a.mkv").
struct MuxerFacts {
  bool found = false;
  QString name;     // short name ("mp4")
  QString longName; // description, the short name when there is none
};
MuxerFacts muxerFor(const QString &fileName);

// The muxer's default encoder of one kind for an output file name.
struct DefaultEncoder {
  enum class Result { Found, NoMuxer, NoStream, NoEncoder };
  Result result = Result::NoMuxer;
  QString name;     // the encoder's short name ("libx264")
  QString longName; // its description, the short name when there is none
};
DefaultEncoder defaultEncoderFor(const QString &fileName, StreamKind kind);

// Whether an encoder of this name, or an encoder for a codec of this name ("h264"), exists and
// makes streams of `kind`.
bool hasEncoder(const QString &name, StreamKind kind);
// Whether an encoder of exactly this name exists, of any kind.
bool hasEncoderNamed(const QString &name);

} // namespace media
