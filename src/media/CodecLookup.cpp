/*
 * Answers questions about muxers, encoders and codecs from the tables of the linked FFmpeg, by
 * name alone: no media file is opened and nothing is kept between calls. File names go to
 * av_guess_format, which matches their extension, so the file need not exist. A look-up that fails
 * comes back as an empty result or as Unknown, not as an error text.
 */
#include "media/CodecLookup.h"

#include "media/internal/MediaUtil.h"
#include "media/internal/OptionValues.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace media {

namespace {
QString textOr(const char *text, const char *fallback) { return QString::fromUtf8(text ? text : fallback); }
} // namespace

MuxerFacts muxerFor(const QString &fileName) {
  const QByteArray file = fileName.toUtf8();
  const AVOutputFormat *fmt = av_guess_format(nullptr, file.constData(), nullptr);
  if (!fmt) return {};
  return {true, QString::fromUtf8(fmt->name), textOr(fmt->long_name, fmt->name)};
}

DefaultEncoder defaultEncoderFor(const QString &fileName, MediaKind kind) {
  DefaultEncoder out;
  const QByteArray file = fileName.toUtf8();
  const AVOutputFormat *fmt = av_guess_format(nullptr, file.constData(), nullptr);
  if (!fmt) return out;
  const AVCodecID id = av_guess_codec(fmt, nullptr, file.constData(), nullptr,
                                      kind == MediaKind::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO);
  // Before each step the result is set to the failure that step can meet, so an early return
  // already carries the right reason. Without a muxer it is still the NoMuxer it was built with.
  out.result = DefaultEncoder::Result::NoStream;
  if (id == AV_CODEC_ID_NONE) return out;
  const AVCodec *enc = avcodec_find_encoder(id);
  out.result = DefaultEncoder::Result::NoEncoder;
  if (!enc) return out;
  out.result = DefaultEncoder::Result::Found;
  out.name = QString::fromUtf8(enc->name);
  out.longName = textOr(enc->long_name, enc->name);
  return out;
}

bool hasEncoder(const QString &name, MediaKind kind) {
  // This look-up also takes a codec's name, which encoderFacts does not, so a name may pass here
  // and not be found there.
  const AVCodec *enc = findEncoderByName(name);
  return enc && mediaKindOf(enc->type) == kind;
}

EncoderFacts encoderFacts(const QString &name) {
  const QByteArray n = name.toUtf8();
  const AVCodec *enc = avcodec_find_encoder_by_name(n.constData());
  if (!enc) return {};
  return {true, mediaKindOf(enc->type), QString::fromLatin1(avcodec_get_name(enc->id))};
}

QString codecNamed(const QString &name) {
  const QByteArray n = name.toUtf8();
  const AVCodecDescriptor *d = avcodec_descriptor_get_by_name(n.constData());
  return d ? QString::fromLatin1(d->name) : QString();
}

Storable muxerCanStore(const QString &fileName, const QString &encoderName) {
  const QByteArray file = fileName.toUtf8(), n = encoderName.toUtf8();
  const AVOutputFormat *fmt = av_guess_format(nullptr, file.constData(), nullptr);
  const AVCodec *enc = avcodec_find_encoder_by_name(n.constData());
  if (!fmt || !enc) return Storable::Unknown;
  // 0 means the muxer knows it cannot store the codec; a negative answer means it does not say.
  const int answer = avformat_query_codec(fmt, enc->id, FF_COMPLIANCE_NORMAL);
  return answer > 0 ? Storable::Yes : answer == 0 ? Storable::No : Storable::Unknown;
}

} // namespace media
