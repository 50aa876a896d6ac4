// Opening the inputs the layer makes itself over a demuxer fed by their own reader.
#include "media/internal/LayerSources.h"

#include "media/internal/MediaUtil.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace media {

namespace {
constexpr int kReadBufferSize = 64 * 1024;
} // namespace

bool isJoinerFormat(const QString &formatName) { return formatName == QLatin1String("ffjoin"); }

bool isWaveInputFormat(const QString &formatName) { return formatName == QLatin1String("waveinput"); }

// The source stays owned here until the open has succeeded, so an earlier return deletes it. The
// entries of options the demuxer did not take are left there for the caller.
AVFormatContext *openSourceInput(const QString &name, std::unique_ptr<LayerSource> source,
                                 int (*read)(void *, uint8_t *, int), const char *format,
                                 AVDictionary **options, QString *error) {
  auto openError = [&](const QString &why) {
    *error = QStringLiteral("Error opening input file '%1': %2").arg(name, why);
    return nullptr;
  };
  const AVInputFormat *demuxer = av_find_input_format(format);
  if (!demuxer) return openError(QStringLiteral("the %1 reader is missing").arg(QLatin1String(format)));
  auto *buffer = static_cast<uint8_t *>(av_malloc(kReadBufferSize));
  AVIOContext *pb =
      buffer ? avio_alloc_context(buffer, kReadBufferSize, 0, source.get(), read, nullptr, nullptr) : nullptr;
  AVFormatContext *ctx = pb ? avformat_alloc_context() : nullptr;
  // Probing may replace the buffer, so once pb exists the buffer is freed through pb->buffer and
  // not through the local pointer.
  auto freeReader = [&] {
    if (pb) {
      av_freep(&pb->buffer);
      avio_context_free(&pb);
    } else {
      av_free(buffer);
    }
  };
  if (!ctx) {
    freeReader();
    return openError(QStringLiteral("out of memory"));
  }
  // No seek callback is given above, so demuxers are told to read forward only.
  pb->seekable = 0;
  ctx->pb = pb;
  // The flag keeps avformat_close_input from closing pb, and closeInput goes by it to free the
  // reader.
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  const QByteArray url = name.toUtf8();
  const int ret = avformat_open_input(&ctx, url.constData(), demuxer, options);
  if (ret < 0) {
    // A failed open frees the context but not a reader of our own.
    freeReader();
    // The reader's own reason is preferred to the error code, and has to be copied before source
    // is deleted at the return.
    const QString why = source->failure.isEmpty() ? avErrorText(ret) : source->failure;
    return openError(why);
  }
  ctx->opaque = source.release(); // closeInput deletes it
  return ctx;
}

} // namespace media
