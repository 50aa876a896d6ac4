#pragma once
// `openLocalInput`, `avErrorText` and kin: helpers shared by the media units: error texts, opening
// local inputs, stream facts.
#include "media/MediaTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

static_assert(kNoTime == AV_NOPTS_VALUE, "kNoTime must be the libraries' own mark");

// Checks that the linked FFmpeg libraries are the major versions this program was built for and that
// the encoders and filters it relies on exist; false with a text naming what is missing.
bool checkLibraries(QString *error);

// FFmpeg's text for an error code.
QString avErrorText(int code);

// Text from a file (metadata keys and values, titles, codec texts) as one clean line: every control
// character and every line or paragraph separator is removed, so it cannot start a line of its own.
QString cleanOutsideText(const QString &text);
QString cleanOutsideText(const char *utf8);

// A stream's language tag reduced to letters, digits, '-' and '_'.
QString cleanLanguageTag(const char *utf8);

// Playlist-type and network formats that could reach other files or hosts; refused for users' files,
// as are the demuxers named in `alsoRefused`.
bool isRefusedInputFormat(const char *formatName, const QStringList &alsoRefused = {});

// Opens a local regular file with the "file" protocol only and reads its stream facts.
// `formatName` forces a demuxer (empty: probe); `options` are demuxer options (consumed).
// On failure returns null and sets `error` to a text containing "Error". The demuxers named in
// `alsoRefused` are refused besides the playlist and network formats.
AVFormatContext *openLocalInput(const QString &path, const QString &formatName, AVDictionary **options,
                                QString *error, const QStringList &alsoRefused = {});

// The state of an input the layer makes itself, held at the context's `opaque` and at its reader's
// `opaque`; deleted with the input. `failure` (a text containing "Error") says why it stopped early.
struct LayerSource {
  virtual ~LayerSource() = default;
  QString failure;
};

// Closes an input of this layer. A context with a reader of our own (AVFMT_FLAG_CUSTOM_IO) has its
// reader freed too; the reader's state is a LayerSource at the context's `opaque`, else an
// av_malloc'd block at the reader's `opaque`.
void closeInput(AVFormatContext **ctx);

// Why an input of the layer's own stopped early; empty when it did not (or is no such input).
QString layerSourceFailure(const AVFormatContext *ctx);

// Clockwise display rotation in degrees, normalised to [-0.9, 359.1) as FFmpeg's tools do; 0 when none.
double streamRotation(const AVStream *stream);

// The kind of a library media type.
MediaKind mediaKindOf(AVMediaType type);

// Kind letter of a stream for specifiers: 'v', 'a', 's', 'd', 't' or 0.
char streamKindLetter(const AVStream *stream);

} // namespace media
