// Small helpers shared by the media units.
#include "media/internal/MediaUtil.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media {

// Collects every problem instead of stopping at the first, so one message names all wrong
// versions, filters and encoders, joined by semicolons. Only major versions are compared, since
// FFmpeg keeps its binary interface within one.
bool checkLibraries(QString *error) {
  struct Library {
    const char *name;
    unsigned runtime;
    unsigned built;
  } const libraries[] = {
      {"libavutil", avutil_version(), LIBAVUTIL_VERSION_INT},
      {"libavcodec", avcodec_version(), LIBAVCODEC_VERSION_INT},
      {"libavformat", avformat_version(), LIBAVFORMAT_VERSION_INT},
      {"libavfilter", avfilter_version(), LIBAVFILTER_VERSION_INT},
      {"libswscale", swscale_version(), LIBSWSCALE_VERSION_INT},
      {"libswresample", swresample_version(), LIBSWRESAMPLE_VERSION_INT},
  };
  QStringList problems;
  for (const Library &l : libraries)
    if (AV_VERSION_MAJOR(l.runtime) != AV_VERSION_MAJOR(l.built))
      problems << QStringLiteral("%1 is version %2, built for %3")
                      .arg(QString::fromLatin1(l.name))
                      .arg(AV_VERSION_MAJOR(l.runtime))
                      .arg(AV_VERSION_MAJOR(l.built));
  for (const char *name :
       {"buffer", "buffersink", "abuffer", "abuffersink", "scale", "format", "aformat", "trim", "atrim",
        "overlay", "yadif", "transpose", "hflip", "vflip", "volume", "crop"})
    if (!avfilter_get_by_name(name))
      problems << QStringLiteral("the filter %1 is missing").arg(QString::fromLatin1(name));
  for (const char *name : {"libx264", "aac", "libmp3lame", "mpeg4", "mpeg2video", "ac3"})
    if (!avcodec_find_encoder_by_name(name))
      problems << QStringLiteral("the encoder %1 is missing").arg(QString::fromLatin1(name));
  if (problems.isEmpty()) return true;
  if (error)
    *error =
        QStringLiteral("Error: the media libraries cannot be used: ") + problems.join(QStringLiteral("; "));
  return false;
}

QString avErrorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

// Drops control characters, tabs and line breaks among them, and the two Unicode separators, so
// text taken from a file stays on one line.
QString cleanOutsideText(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (c.category() != QChar::Other_Control && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
      out += c;
  return out;
}

QString cleanOutsideText(const char *utf8) { return cleanOutsideText(QString::fromUtf8(utf8 ? utf8 : "")); }

// Keeps letters, digits, hyphen and underscore only. A null pointer gives an empty tag.
QString cleanLanguageTag(const char *utf8) {
  const QString tag = QString::fromUtf8(utf8 ? utf8 : "");
  QString out;
  for (QChar c : tag)
    if (c.isLetterOrNumber() || c == u'-' || c == u'_') out += c;
  return out;
}

// Compares each name of the comma-separated list whole, so one refused name is enough to refuse
// the demuxer. A null name is not refused, so the caller has to have found a format first.
bool isRefusedInputFormat(const char *formatName, const QStringList &alsoRefused) {
  if (!formatName) return false;
  static const char *const refused[] = {"hls", "applehttp", "dash", "concat", "imf", "webm_dash_manifest",
                                        "sdp", "rtsp",      "rtp"};
  // A demuxer name may list several names ("mov,mp4,m4a").
  const QByteArray names(formatName);
  for (const QByteArray &name : names.split(',')) {
    for (const char *r : refused)
      if (name == r) return true;
    if (alsoRefused.contains(QString::fromLatin1(name))) return true;
  }
  return false;
}

namespace {
QString openError(const QString &path, const QString &why) {
  return QStringLiteral("Error opening input file '%1': %2").arg(path, why);
}
} // namespace

// Opens a local file in three steps: the format is named or probed, checked against the refused
// ones, and only then opened and its streams read. Failures return null with error set, so error
// must not be null. Options may be null; failures before the open leave them untouched, and later
// the caller has to free what is left in them.
AVFormatContext *openLocalInput(const QString &path, const QString &formatName, AVDictionary **options,
                                QString *error, const QStringList &alsoRefused) {
  const QFileInfo info(path);
  if (!info.exists()) {
    *error = openError(path, QStringLiteral("No such file or directory"));
    return nullptr;
  }
  if (!info.isFile()) {
    *error = openError(path, QStringLiteral("Not a regular file"));
    return nullptr;
  }
  // The explicit file: prefix keeps a name with a colon in it from being read as a protocol.
  const QByteArray url = "file:" + info.absoluteFilePath().toUtf8();

  const AVInputFormat *format = nullptr;
  if (!formatName.isEmpty()) {
    format = av_find_input_format(formatName.toUtf8().constData());
    if (!format) {
      *error = openError(path, QStringLiteral("Unknown input format '%1'").arg(formatName));
      return nullptr;
    }
  } else {
    // Probe first so that playlist formats are refused before they open anything.
    AVDictionary *ioOptions = nullptr;
    av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
    AVIOContext *pb = nullptr;
    int ret = avio_open2(&pb, url.constData(), AVIO_FLAG_READ, nullptr, &ioOptions);
    av_dict_free(&ioOptions);
    if (ret < 0) {
      *error = openError(path, avErrorText(ret));
      return nullptr;
    }
    ret = av_probe_input_buffer2(pb, &format, url.constData(), nullptr, 0, 0);
    avio_closep(&pb);
    if (ret < 0 || !format) {
      *error = openError(path, avErrorText(ret < 0 ? ret : AVERROR_INVALIDDATA));
      return nullptr;
    }
  }
  // A format given by name passes the same test as a probed one, and does so before
  // avformat_open_input lets the demuxer open further files.
  if (isRefusedInputFormat(format->name, alsoRefused)) {
    *error = openError(path,
                       QStringLiteral("The format '%1' is not allowed").arg(QString::fromUtf8(format->name)));
    return nullptr;
  }

  AVDictionary *opts = nullptr;
  // The caller's dictionary is copied and freed here, because it is replaced below by the entries
  // left over.
  if (options) {
    av_dict_copy(&opts, *options, 0);
    av_dict_free(options);
  }
  // Set after the copy, so it overrides a whitelist among the caller's options.
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  AVFormatContext *ctx = nullptr;
  int ret = avformat_open_input(&ctx, url.constData(), format, &opts);
  if (options)
    *options = opts; // what the demuxer did not take
  else
    av_dict_free(&opts);
  if (ret < 0) {
    *error = openError(path, avErrorText(ret));
    return nullptr;
  }
  // The frames it decodes to learn the streams are held to the same size limit as any other. A
  // frame size beyond it is kept as the file states it, so that the stream is refused for its size.
  std::vector<AVDictionary *> streamOptions(ctx->nb_streams, nullptr);
  // Noted before avformat_find_stream_info, which may reset a size it refuses under max_pixels.
  std::vector<std::pair<int, int>> stated(ctx->nb_streams);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    av_dict_set_int(&streamOptions[i], "max_pixels", kMaxFramePixels, 0);
    stated[i] = {ctx->streams[i]->codecpar->width, ctx->streams[i]->codecpar->height};
  }
  ret = avformat_find_stream_info(ctx, streamOptions.data());
  for (AVDictionary *&o : streamOptions)
    av_dict_free(&o);
  // Streams can be added during the call, hence both bounds. A width of 0 means the size was lost:
  // a stated 16384 x 16384 is 268435456 pixels, above the limit of 67108864, and is put back,
  // while a smaller stated size is left at 0.
  for (size_t i = 0; i < stated.size() && i < ctx->nb_streams; ++i) {
    AVCodecParameters *par = ctx->streams[i]->codecpar;
    if (par->width == 0 && int64_t(stated[i].first) * stated[i].second > kMaxFramePixels)
      std::tie(par->width, par->height) = stated[i];
  }
  if (ret < 0) {
    avformat_close_input(&ctx);
    *error = openError(path, QStringLiteral("could not find stream parameters: ") + avErrorText(ret));
    return nullptr;
  }
  if (ctx->nb_streams == 0) {
    avformat_close_input(&ctx);
    *error = openError(path, QStringLiteral("no streams"));
    return nullptr;
  }
  return ctx;
}

// Closes both kinds of input: those of openLocalInput, where FFmpeg closes the reader, and those
// with a reader of our own, which is freed here. Pb and the source are taken out first because the
// context is gone after avformat_close_input. The source is deleted last, at the end of the
// function.
void closeInput(AVFormatContext **ctx) {
  if (!ctx || !*ctx) return;
  AVIOContext *pb = ((*ctx)->flags & AVFMT_FLAG_CUSTOM_IO) ? (*ctx)->pb : nullptr;
  std::unique_ptr<LayerSource> source(pb ? static_cast<LayerSource *>((*ctx)->opaque) : nullptr);
  avformat_close_input(ctx);
  if (pb) {
    // For a LayerSource, pb->opaque is the same object that unique_ptr deletes, so it must not
    // reach av_freep. Without one, pb->opaque is freed here and has to be null or memory from
    // av_malloc.
    if (source) pb->opaque = nullptr;
    av_freep(&pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
  }
}

// Opaque is read as a LayerSource only under the custom reader flag, the same rule closeInput
// follows. Other contexts give an empty text.
QString layerSourceFailure(const AVFormatContext *ctx) {
  if (!ctx || !(ctx->flags & AVFMT_FLAG_CUSTOM_IO) || !ctx->opaque) return QString();
  return static_cast<const LayerSource *>(ctx->opaque)->failure;
}

double streamRotation(const AVStream *stream) {
  if (!stream) return 0;
  const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (!matrix) return 0;
  // FFmpeg gives the angle counterclockwise; the minus sign turns it clockwise. A matrix without a
  // usable rotation gives NaN, which counts as 0 below.
  double theta = -av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
  if (std::isnan(theta)) return 0;
  // Brings the angle into the range from -0.9 up to 359.1, so that a value just under a full turn
  // lands near 0. For -90 the floor is -1 and the result 270; for 359.5 the floor is 1 and the
  // result -0.5.
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  return theta;
}

MediaKind mediaKindOf(AVMediaType type) {
  switch (type) {
  case AVMEDIA_TYPE_VIDEO:
    return MediaKind::Video;
  case AVMEDIA_TYPE_AUDIO:
    return MediaKind::Audio;
  case AVMEDIA_TYPE_SUBTITLE:
    return MediaKind::Subtitle;
  case AVMEDIA_TYPE_DATA:
    return MediaKind::Data;
  case AVMEDIA_TYPE_ATTACHMENT:
    return MediaKind::Attachment;
  default:
    return MediaKind::Unknown;
  }
}

// Gives the letters StreamSpecifier uses for kinds, and 0 for a kind without a letter. The stream
// must not be null.
char streamKindLetter(const AVStream *stream) {
  switch (stream->codecpar->codec_type) {
  case AVMEDIA_TYPE_VIDEO:
    return 'v';
  case AVMEDIA_TYPE_AUDIO:
    return 'a';
  case AVMEDIA_TYPE_SUBTITLE:
    return 's';
  case AVMEDIA_TYPE_DATA:
    return 'd';
  case AVMEDIA_TYPE_ATTACHMENT:
    return 't';
  default:
    return 0;
  }
}

} // namespace media
