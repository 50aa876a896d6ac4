// The screen-capture input: black YUV 4:2:0 frames fed to the raw video demuxer by our own reader.
#include "media/internal/ScreenCapture.h"

#include "media/internal/MediaUtil.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/parseutils.h>
}

namespace media {

namespace {

// Shared by the allocation and avio_alloc_context, which must be told the block's true size.
constexpr int kReadBufferSize = 64 * 1024;
// Bounds width and height alike. At 8192x8192 a 4:2:0 frame takes 100663296 bytes, so frame sizes
// still fit the int they are computed in.
constexpr int kMaxSide = 8192;

// The reader's state; an av_malloc'd block owned by the reader (see closeInput).
struct BlackFrames {
  // All three planes of one frame. A 640x480 picture has 307200 luma bytes and 460800 bytes in
  // total.
  int64_t frameBytes;
  int64_t lumaBytes;
  int64_t position; // within the current frame
};

// Fills the whole request and reports no end of file, so the input runs until the caller stops
// reading. Requests need not line up with planes or frames: at position 300000 of a 640x480 frame,
// a 65536-byte request gets 7200 bytes of 16 up to the end of luma, then 58336 bytes of 128, and
// leaves position at 365536.
int readBlack(void *opaque, uint8_t *buf, int size) {
  auto *s = static_cast<BlackFrames *>(opaque);
  int done = 0;
  while (done < size) {
    const bool luma = s->position < s->lumaBytes;
    const int64_t left = (luma ? s->lumaBytes : s->frameBytes) - s->position;
    const int n = int(std::min<int64_t>(left, size - done));
    std::memset(buf + done, luma ? 16 : 128, size_t(n));
    done += n;
    // n is at most what is left of the plane, so the sum reaches frameBytes at the furthest and
    // wraps to 0, the luma of the next frame.
    s->position = (s->position + n) % s->frameBytes;
  }
  return done;
}

QString captureError(const QString &name, const QString &why) {
  return QStringLiteral("Error opening input file '%1': %2").arg(name, why);
}

} // namespace

bool isScreenCaptureFormat(const QString &formatName) { return formatName == QLatin1String("gdigrab"); }

QString screenCaptureInputName() { return QStringLiteral("desktop"); }

AVFormatContext *openScreenCapture(const QString &inputName, AVDictionary **options, QString *error) {
  if (inputName != screenCaptureInputName()) {
    *error = captureError(inputName, QStringLiteral("the screen capture reads only \"desktop\""));
    return nullptr;
  }

  int width = 640, height = 480;
  AVRational rate{30000, 1001};
  if (const AVDictionaryEntry *e = options ? av_dict_get(*options, "video_size", nullptr, 0) : nullptr) {
    if (av_parse_video_size(&width, &height, e->value) < 0) {
      *error = captureError(inputName, QStringLiteral("invalid frame size '%1'").arg(e->value));
      return nullptr;
    }
  }
  if (const AVDictionaryEntry *e = options ? av_dict_get(*options, "framerate", nullptr, 0) : nullptr) {
    // The sign checks come before av_q2d so that no zero denominator is divided by.
    if (av_parse_video_rate(&rate, e->value) < 0 || rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000) {
      *error = captureError(inputName, QStringLiteral("invalid frame rate '%1'").arg(e->value));
      return nullptr;
    }
  }
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0) {
    *error = captureError(inputName, QStringLiteral("invalid frame size %1x%2").arg(width).arg(height));
    return nullptr;
  }
  // Both entries were used here, so they are taken out of the caller's dictionary. The failures
  // above return before this and leave it untouched.
  if (options) {
    av_dict_set(options, "video_size", nullptr, 0);
    av_dict_set(options, "framerate", nullptr, 0);
  }

  const AVInputFormat *raw = av_find_input_format("rawvideo");
  // Alignment 1 means rows without padding, the layout readBlack produces. Odd sizes round chroma
  // up, so width * height * 3 / 2 would not do: 5x5 needs 25 + 9 + 9 = 43 bytes.
  const int frameBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
  if (!raw || frameBytes <= 0) {
    *error = captureError(inputName, QStringLiteral("the raw video reader is missing"));
    return nullptr;
  }

  auto *state = static_cast<BlackFrames *>(av_mallocz(sizeof(BlackFrames)));
  auto *buffer = static_cast<uint8_t *>(av_malloc(kReadBufferSize));
  AVIOContext *pb = state && buffer
                        ? avio_alloc_context(buffer, kReadBufferSize, 0, state, readBlack, nullptr, nullptr)
                        : nullptr;
  AVFormatContext *ctx = pb ? avformat_alloc_context() : nullptr;
  // Each allocation above is tried only if the earlier ones worked, so this one test covers them
  // all. Once pb exists the buffer is reached through it, and avio_context_free does not free that
  // buffer.
  if (!ctx) {
    if (pb) {
      av_freep(&pb->buffer);
      avio_context_free(&pb);
    } else {
      av_free(buffer);
    }
    av_free(state);
    *error = captureError(inputName, QStringLiteral("out of memory"));
    return nullptr;
  }
  // Must be set before avformat_open_input makes the first read: with frameBytes still 0,
  // readBlack would take a remainder by zero.
  state->frameBytes = frameBytes;
  state->lumaBytes = int64_t(width) * height;
  pb->seekable = 0;
  ctx->pb = pb;
  // Tells libavformat that pb belongs to the caller, so closing the context leaves the reader and
  // its state to be freed separately.
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO;

  AVDictionary *rawOptions = nullptr;
  av_dict_set(&rawOptions, "video_size", QStringLiteral("%1x%2").arg(width).arg(height).toUtf8().constData(),
              0);
  av_dict_set(&rawOptions, "framerate",
              QStringLiteral("%1/%2").arg(rate.num).arg(rate.den).toUtf8().constData(), 0);
  av_dict_set(&rawOptions, "pixel_format", "yuv420p", 0);
  const QByteArray url = inputName.toUtf8();
  int ret = avformat_open_input(&ctx, url.constData(), raw, &rawOptions);
  av_dict_free(&rawOptions);
  if (ret < 0) {
    // A failed open frees the context but not a reader of our own.
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    av_free(state);
    *error = captureError(inputName, avErrorText(ret));
    return nullptr;
  }
  ret = avformat_find_stream_info(ctx, nullptr);
  if (ret < 0) {
    // The context is open now, so it is released together with its reader instead of by the
    // separate frees used above.
    closeInput(&ctx);
    *error = captureError(inputName, QStringLiteral("could not find stream parameters: ") + avErrorText(ret));
    return nullptr;
  }
  return ctx;
}

} // namespace media
