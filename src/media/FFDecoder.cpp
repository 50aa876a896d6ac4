/*
 * Opens a local media file with libavformat, describes it and its streams, and decodes one stream
 * at a time into pictures. The public methods work through Impl, which owns the FFmpeg objects and
 * the reading place that Decode and Seek share. LoadFile comes first, Seek moves the reading
 * place, Decode fetches the next frame, and the picture methods convert the video frame Impl holds
 * as often as asked. Seek and pictureTime count microseconds from the file's start time. The
 * stream facts need LoadFile but no Decode.
 */
#include "media/FFDecoder.h"

#include "media/internal/MediaUtil.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace media {

// Holds the open file, at most one decoder and the last video frame. A null `fmt` means that no
// file is open, and `decStream` is -1 until a decoder has opened fully.
struct FFDecoder::Impl {
  AVFormatContext *fmt = nullptr;
  QString path;
  QString error;
  QStringList refusedFormats; // demuxers LoadFile refuses besides the layer's own list
  AVCodecContext *dec = nullptr;
  int decStream = -1;
  // Set once no more packets can be read and the decoder has been told to hand out what it still
  // holds.
  bool flushing = false;
  // Makes decode() return false at once, until Seek or close() clears it.
  bool eof = false;
  int64_t seekTarget = AV_NOPTS_VALUE; // microseconds of the file's clock; earlier frames are skipped
  AVFrame *frame = nullptr;            // the last decoded video frame
  AVFrame *scratch = nullptr;          // frames of other kinds
  AVPacket *packet = nullptr;
  int bits = 32;
  // Mutable because the const picture methods refill it and the padded buffer. No lock guards
  // them, so picture calls on one decoder must not overlap.
  mutable SwsContext *sws = nullptr;
  // The scaler's padded output, kept from picture to picture while its size and format stay.
  mutable uint8_t *padData[4] = {nullptr, nullptr, nullptr, nullptr};
  mutable int padLines[4] = {0, 0, 0, 0};
  mutable int padW = 0, padH = 0;
  mutable AVPixelFormat padFormat = AV_PIX_FMT_NONE;

  // The width is rounded up to a multiple of 64 pixels: 854 becomes 896, so a 32-bit line takes
  // 3584 bytes where the picture needs 3416. A buffer of the same size and format is handed back
  // with its old contents.
  uint8_t *paddedBuffer(int w, int h, AVPixelFormat format) const {
    if (padData[0] && padW == w && padH == h && padFormat == format) return padData[0];
    freePadded();
    if (av_image_alloc(padData, padLines, FFALIGN(w, 64), h, format, 64) < 0) return nullptr;
    padW = w, padH = h, padFormat = format;
    return padData[0];
  }
  void freePadded() const {
    // av_image_alloc makes one block starting at padData[0], so freeing that pointer frees the
    // whole buffer. av_freep also nulls it, which paddedBuffer reads as having no buffer.
    av_freep(&padData[0]);
    padW = padH = 0;
    padFormat = AV_PIX_FMT_NONE;
  }

  Impl() {
    frame = av_frame_alloc();
    scratch = av_frame_alloc();
    packet = av_packet_alloc();
  }
  ~Impl() {
    // close() still unreferences `frame`, so it runs before the frames are freed.
    close();
    av_frame_free(&frame);
    av_frame_free(&scratch);
    av_packet_free(&packet);
  }

  void closeDecoder() {
    avcodec_free_context(&dec);
    decStream = -1;
    flushing = false;
  }

  // Releases the file, the decoder, the held picture and the scaler's memory. `error`, `bits` and
  // `refusedFormats` stay, so the caller's settings carry over to the next file.
  void close() {
    closeDecoder();
    if (fmt) avformat_close_input(&fmt);
    av_frame_unref(frame);
    sws_freeContext(sws);
    sws = nullptr;
    freePadded();
    eof = false;
    path.clear();
  }

  // A closed file or an index out of range, negative ones included, gives null, so callers test
  // the pointer instead of the index.
  AVStream *stream(int i) const {
    return fmt && i >= 0 && i < int(fmt->nb_streams) ? fmt->streams[i] : nullptr;
  }

  // Cover art counts as video here, since FFmpeg gives it the video type;
  // StreamFacts::attachedPicture tells it apart.
  int firstOf(AVMediaType type) const {
    if (!fmt) return -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (fmt->streams[i]->codecpar->codec_type == type) return int(i);
    return -1;
  }

  int countOf(AVMediaType type) const {
    int n = 0;
    if (fmt)
      for (unsigned i = 0; i < fmt->nb_streams; ++i)
        n += fmt->streams[i]->codecpar->codec_type == type;
    return n;
  }

  // The file's clock need not begin at 0. Seek adds this offset and pictureTime takes it away; an
  // unknown start counts as 0.
  int64_t startTime() const { return fmt && fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0; }

  bool openDecoder(int index) {
    // The decoder is kept from call to call because it holds reference and delayed frames. Asking
    // for another stream closes it and loses them.
    if (decStream == index && dec) return true;
    closeDecoder();
    AVStream *st = stream(index);
    const AVCodec *codec = st ? avcodec_find_decoder(st->codecpar->codec_id) : nullptr;
    if (!codec) {
      error = QStringLiteral("Error: no decoder for stream #%1").arg(index);
      return false;
    }
    dec = avcodec_alloc_context3(codec);
    if (!dec || avcodec_parameters_to_context(dec, st->codecpar) < 0) {
      closeDecoder();
      return false;
    }
    dec->pkt_timebase = st->time_base;
    // 0 lets FFmpeg choose the number of threads.
    dec->thread_count = 0;
    // A header promising a huge frame is not believed: the decoder refuses it before allocating.
    dec->max_pixels = kMaxFramePixels;
    const int ret = avcodec_open2(dec, codec, nullptr);
    if (ret < 0) {
      error = QStringLiteral("Error opening decoder: ") + avErrorText(ret);
      closeDecoder();
      return false;
    }
    decStream = index;
    return true;
  }

  // Runs until one wanted frame is out, the stream ends or decoding fails. Each turn asks the
  // decoder for a frame first and feeds it a packet only after EAGAIN, because one packet may give
  // no frame or several.
  bool decode(int index) {
    if (!fmt || eof) return false;
    if (!openDecoder(index)) return false;
    const bool video = dec->codec_type == AVMEDIA_TYPE_VIDEO;
    const AVRational tb = fmt->streams[decStream]->time_base;
    bool skipped = false; // a frame before the seek target is held in `frame`
    for (;;) {
      int ret = avcodec_receive_frame(dec, scratch);
      if (ret >= 0) {
        // Frames of other kinds are not kept: the call only reports that one was decoded. They
        // also end a pending seek without a look at their time.
        if (!video) {
          av_frame_unref(scratch);
          seekTarget = AV_NOPTS_VALUE;
          return true;
        }
        // The move comes before the time test, so `frame` holds the newest picture even while
        // skipping. The end-of-stream branches below count on that.
        av_frame_unref(frame);
        av_frame_move_ref(frame, scratch);
        const int64_t ts = frame->best_effort_timestamp;
        // Both sides are in microseconds. With a target of 2000000 and a time base of 1/90000,
        // timestamp 176400 is 1960000 and is skipped, while 180000 is 2000000 and is returned. A
        // frame without a timestamp cannot be compared and is accepted.
        if (seekTarget != AV_NOPTS_VALUE && ts != AV_NOPTS_VALUE &&
            av_rescale_q(ts, tb, AV_TIME_BASE_Q) < seekTarget) {
          skipped = true;
          continue;
        }
        seekTarget = AV_NOPTS_VALUE;
        return true;
      }
      if (ret == AVERROR_EOF) {
        eof = true;
        // A target past the last frame gives the last frame.
        seekTarget = AV_NOPTS_VALUE;
        // After a seek to 10 s in a file whose last frame is at 9.96 s, that frame is already
        // held, so this call returns true and the next one false.
        return skipped;
      }
      if (ret != AVERROR(EAGAIN)) {
        error = QStringLiteral("Error while decoding: ") + avErrorText(ret);
        return false;
      }
      // A decoder that was told to finish but still asks for input would keep the loop turning, so
      // this counts as the end too.
      if (flushing) {
        eof = true;
        seekTarget = AV_NOPTS_VALUE;
        return skipped;
      }
      ret = av_read_frame(fmt, packet);
      if (ret < 0) {
        // A read error is treated like the end of the file. The null packet starts draining, so
        // frames held back for reordering or threading still come out on the next turns.
        flushing = true;
        avcodec_send_packet(dec, nullptr);
        continue;
      }
      if (packet->stream_index == decStream) {
        // Damaged packets are skipped, as FFmpeg's tools do.
        avcodec_send_packet(dec, packet);
      }
      // av_read_frame hands over a reference with each packet; it is released whether or not the
      // packet was for this stream.
      av_packet_unref(packet);
    }
  }

  QString streamLine(unsigned i) const;
};

namespace {

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, which makes av_dict_get an
// iterator. The language is left out because streamLine prints it beside the stream number. The
// heading waits for the first other entry, so a stream with only a language gets no empty block.
QString metadataBlock(const AVDictionary *m, const char *indent) {
  QString out;
  const AVDictionaryEntry *e = nullptr;
  bool any = false;
  while ((e = av_dict_get(m, "", e, AV_DICT_IGNORE_SUFFIX))) {
    if (!strcmp(e->key, "language")) continue;
    if (!any) {
      out += QString::fromLatin1(indent) + QStringLiteral("Metadata:\r\n");
      any = true;
    }
    out += QString::fromLatin1(indent) +
           QStringLiteral("  %1: %2\r\n").arg(cleanOutsideText(e->key), -16).arg(cleanOutsideText(e->value));
  }
  return out;
}

// The value times 100 decides the form: 29.97 gives 2997 and prints as "29.97", 25 gives 2500 and
// prints as "25", and 90000 is a whole number of thousands and prints as "90k". A rate that rounds
// to 0 keeps four significant digits instead.
QString rateText(double d) {
  const uint64_t v = uint64_t(std::llround(d * 100));
  if (!v) return QString::number(d, 'g', 4);
  if (v % 100) return QString::number(d, 'f', 2);
  if (v % (100 * 1000)) return QString::number(d, 'f', 0);
  return QString::number(d / 1000, 'f', 0) + u'k';
}

// Units are powers of 1024, so 1610612736 bytes are 1536 MB and print as 1.50 GB. The decimal mark
// follows the default locale.
QString sizeText(qint64 bytes) {
  const double mb = double(bytes) / (1024.0 * 1024.0);
  if (mb >= 1024.0) return QLocale().toString(mb / 1024.0, 'f', 2) + QStringLiteral(" GB");
  return QLocale().toString(mb, 'f', 2) + QStringLiteral(" MB");
}

} // namespace

QString FFDecoder::Impl::streamLine(unsigned i) const {
  AVStream *st = fmt->streams[i];
  QString line = QStringLiteral("  Stream #%1").arg(i);
  const AVDictionaryEntry *lang = av_dict_get(st->metadata, "language", nullptr, 0);
  const QString language = lang ? cleanLanguageTag(lang->value) : QString();
  if (!language.isEmpty()) line += QStringLiteral("(%1)").arg(language);
  line += QStringLiteral(": ");

  char buf[512] = {0};
  // Created without a codec and not opened: it only carries the stream's parameters to
  // avcodec_string.
  AVCodecContext *ctx = avcodec_alloc_context3(nullptr);
  if (ctx && avcodec_parameters_to_context(ctx, st->codecpar) >= 0) {
    ctx->pkt_timebase = st->time_base;
    avcodec_string(buf, sizeof buf, ctx, 0);
  } else {
    // Without a filled context the line still names the media type and the codec.
    snprintf(buf, sizeof buf, "%s: %s", av_get_media_type_string(st->codecpar->codec_type) ?: "Unknown",
             avcodec_get_name(st->codecpar->codec_id));
  }
  avcodec_free_context(&ctx);
  line += cleanOutsideText(buf); // may carry the file's codec tag

  if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (st->avg_frame_rate.num && st->avg_frame_rate.den)
      line += QStringLiteral(", %1 fps").arg(rateText(av_q2d(st->avg_frame_rate)));
    if (st->r_frame_rate.num && st->r_frame_rate.den)
      line += QStringLiteral(", %1 tbr").arg(rateText(av_q2d(st->r_frame_rate)));
    // The time base is turned over, so 1/90000 prints as "90k tbn". The zero tests here and above
    // keep undefined ratios out of the text.
    if (st->time_base.num && st->time_base.den)
      line += QStringLiteral(", %1 tbn").arg(rateText(1 / av_q2d(st->time_base)));
  }
  if (st->disposition & AV_DISPOSITION_DEFAULT) line += QStringLiteral(" (default)");
  if (st->disposition & AV_DISPOSITION_FORCED) line += QStringLiteral(" (forced)");
  if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) line += QStringLiteral(" (attached pic)");
  line += QStringLiteral("\r\n");
  line += metadataBlock(st->metadata, "    ");
  const double rotation = streamRotation(st);
  // The text shows the opposite sign to streamRotation: 90 prints as -90.00.
  if (rotation != 0)
    line += QStringLiteral("    Side data:\r\n      displaymatrix: rotation of %1 degrees\r\n")
                .arg(QString::number(-rotation, 'f', 2));
  return line;
}

// Zero, negative values and anything above 1000000000 become -1, the mark for an unknown rate;
// 1000000000 itself passes. The file's rate and the streams' rates go through the same test.
int64_t KnownBitRate(int64_t bitsPerSecond) {
  constexpr int64_t kMostBitsPerSecond = 1000000000;
  return bitsPerSecond > 0 && bitsPerSecond <= kMostBitsPerSecond ? bitsPerSecond : -1;
}

FFDecoder::FFDecoder() : d(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
FFDecoder::~FFDecoder() = default;

bool FFDecoder::LoadFile(const QString &path) {
  // The old file goes first, so a failed load leaves no file open and only the error text behind.
  d->close();
  d->error.clear();
  QString error;
  AVFormatContext *fmt = openLocalInput(path, QString(), nullptr, &error, d->refusedFormats);
  if (!fmt) {
    d->error = error;
    return false;
  }
  d->fmt = fmt;
  d->path = path;
  return true;
}

// Takes effect at the next LoadFile; a file already open is not checked again.
void FFDecoder::setRefusedFormats(const QStringList &names) { d->refusedFormats = names; }

void FFDecoder::CloseFile() { d->close(); }
bool FFDecoder::isOpen() const { return d->fmt; }
QString FFDecoder::fileName() const { return d->path; }
QString FFDecoder::LastErrMsg() const { return d->error; }

QString FFDecoder::FileInfoText() const {
  if (!d->fmt) return QString();
  const AVFormatContext *fmt = d->fmt;
  QString t;
  t += QStringLiteral("File Name: %1\r\n").arg(cleanOutsideText(d->path));
  t += QStringLiteral("File Size: %1\r\n").arg(sizeText(QFileInfo(d->path).size()));
  t += QStringLiteral("Format: %1 (%2)\r\n")
           .arg(QString::fromUtf8(fmt->iformat->name),
                QString::fromUtf8(fmt->iformat->long_name ? fmt->iformat->long_name : ""));
  t += metadataBlock(fmt->metadata, "  ");
  t += QStringLiteral("  Duration: ");
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration >= 0) {
    // Adding 500 rounds microseconds to the nearest millisecond: 3723004600 becomes 3723005 ms and
    // prints as 01:02:03.005.
    const int64_t ms = (fmt->duration + 500) / 1000;
    const int64_t s = ms / 1000;
    t += QStringLiteral("%1:%2:%3.%4")
             .arg(s / 3600, 2, 10, QChar(u'0'))
             .arg((s / 60) % 60, 2, 10, QChar(u'0'))
             .arg(s % 60, 2, 10, QChar(u'0'))
             .arg(ms % 1000, 3, 10, QChar(u'0'));
  } else {
    t += QStringLiteral("N/A");
  }
  if (fmt->start_time != AV_NOPTS_VALUE) {
    const int64_t st = fmt->start_time;
    // The sign is printed apart from the digits, because the whole seconds of a start such as
    // -500000 are 0 and would lose it: the text is "-0.500000".
    t += QStringLiteral(", start: %1%2.%3")
             .arg(st < 0 ? QStringLiteral("-") : QString())
             .arg(std::llabs(st) / AV_TIME_BASE)
             .arg(std::llabs(st) % AV_TIME_BASE, 6, 10, QChar(u'0'));
  }
  t += QStringLiteral(", bitrate: ");
  const int64_t bitRate = KnownBitRate(fmt->bit_rate);
  t += bitRate > 0 ? QStringLiteral("%1 kb/s").arg(bitRate / 1000) : QStringLiteral("N/A");
  t += QStringLiteral("\r\n");
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    t += d->streamLine(i);
  return t;
}

// Returns the file's duration in microseconds, or kNoTime when no file is open or the duration is
// unknown.
int64_t FFDecoder::FileStreamInfo() const {
  return d->fmt && d->fmt->duration != AV_NOPTS_VALUE ? d->fmt->duration : kNoTime;
}

int FFDecoder::StreamCount() const { return d->fmt ? int(d->fmt->nb_streams) : 0; }
int FFDecoder::VideoStreamCount() const { return d->countOf(AVMEDIA_TYPE_VIDEO); }
int FFDecoder::AudioStreamCount() const { return d->countOf(AVMEDIA_TYPE_AUDIO); }
int FFDecoder::SubtitleStreamCount() const { return d->countOf(AVMEDIA_TYPE_SUBTITLE); }
int FFDecoder::FirstVideoStreamIndex() const { return d->firstOf(AVMEDIA_TYPE_VIDEO); }
int FFDecoder::FirstAudioStreamIndex() const { return d->firstOf(AVMEDIA_TYPE_AUDIO); }

bool FFDecoder::IsVideoStream(int index) const {
  const AVStream *st = d->stream(index);
  return st && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}
bool FFDecoder::IsAudioStream(int index) const {
  const AVStream *st = d->stream(index);
  return st && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}
bool FFDecoder::IsSubtitleStream(int index) const {
  const AVStream *st = d->stream(index);
  return st && st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
}

QString FFDecoder::streamLanguage(int index) const {
  const AVStream *st = d->stream(index);
  const AVDictionaryEntry *e = st ? av_dict_get(st->metadata, "language", nullptr, 0) : nullptr;
  return e ? cleanLanguageTag(e->value) : QString();
}

QString FFDecoder::streamTitle(int index) const {
  const AVStream *st = d->stream(index);
  const AVDictionaryEntry *e = st ? av_dict_get(st->metadata, "title", nullptr, 0) : nullptr;
  return e ? cleanOutsideText(e->value) : QString();
}

namespace {
// Converts from the stream's own unit: 450000 at 1/90000 is 5000000 microseconds.
int64_t streamDuration(const AVStream *st) {
  if (st->duration == AV_NOPTS_VALUE) return kNoTime;
  return av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
}
} // namespace

StreamFacts FFDecoder::streamFacts(int index) const {
  StreamFacts s;
  AVStream *st = d->stream(index);
  if (!st) return s;
  const AVCodecParameters *par = st->codecpar;
  s.kind = mediaKindOf(par->codec_type);
  s.codecName = QString::fromUtf8(avcodec_get_name(par->codec_id));
  // Tells only that the linked FFmpeg has a decoder for this codec; opening it for this stream can
  // still fail.
  s.hasDecoder = par->codec_id != AV_CODEC_ID_NONE && avcodec_find_decoder(par->codec_id) != nullptr;
  if (s.kind == MediaKind::Video) {
    s.width = par->width;
    s.height = par->height;
    const AVRational rate = av_guess_frame_rate(d->fmt, st, nullptr);
    if (rate.den != 0) s.frameRate = Rational{rate.num, rate.den};
  } else if (s.kind == MediaKind::Audio) {
    // A missing sample rate or channel count is reported as -1, not as 0.
    s.sampleRate = par->sample_rate > 0 ? par->sample_rate : -1;
    s.channels = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : -1;
  }
  s.bitRate = KnownBitRate(par->bit_rate);
  s.language = streamLanguage(index);
  s.title = streamTitle(index);
  s.isDefault = st->disposition & AV_DISPOSITION_DEFAULT;
  s.attachedPicture = st->disposition & AV_DISPOSITION_ATTACHED_PIC;
  s.duration = streamDuration(st);
  return s;
}

std::vector<StreamFacts> FFDecoder::allStreamFacts() const {
  std::vector<StreamFacts> out;
  for (int i = 0; i < StreamCount(); ++i)
    out.push_back(streamFacts(i));
  return out;
}

FileFacts FFDecoder::fileFacts() const {
  FileFacts f;
  if (!d->fmt) return f;
  f.duration = FileStreamInfo();
  f.bitRate = KnownBitRate(d->fmt->bit_rate);
  f.size = QFileInfo(d->path).size();
  return f;
}

VideoStreamInfo FFDecoder::GetVideoStreamInfos(int index) const {
  VideoStreamInfo v;
  // A negative index asks for the first video stream. If there is none it stays -1, fails the next
  // test and gives the default-built result.
  if (index < 0) index = FirstVideoStreamIndex();
  if (!IsVideoStream(index)) return v;
  const StreamFacts s = streamFacts(index);
  AVStream *st = d->stream(index);
  const AVCodecParameters *par = st->codecpar;
  v.codecName = s.codecName;
  v.bitRate = s.bitRate;
  v.width = s.width;
  v.height = s.height;
  const AVRational sar = av_guess_sample_aspect_ratio(d->fmt, st, nullptr);
  // The display ratio is the picture's shape once its pixels are stretched: 720x576 with 16:15
  // pixels gives 11520 / 8640, about 1.33. Both ratios are 0 when the pixel shape is unknown, so
  // test for 0 before dividing by them.
  if (sar.num > 0 && sar.den > 0 && par->height > 0) {
    v.sampleAspectRatio = av_q2d(sar);
    v.displayAspectRatio = double(par->width) * sar.num / (double(par->height) * sar.den);
  } else {
    v.sampleAspectRatio = 0;
    v.displayAspectRatio = 0;
  }
  v.frameRate = s.frameRate;
  v.duration = s.duration;
  v.rotation = streamRotation(st);
  return v;
}

AudioStreamInfo FFDecoder::GetAudioStreamInfos(int index) const {
  AudioStreamInfo a;
  if (index < 0) index = FirstAudioStreamIndex();
  if (!IsAudioStream(index)) return a;
  const StreamFacts s = streamFacts(index);
  a.codecName = s.codecName;
  a.bitRate = s.bitRate;
  a.channels = s.channels;
  a.sampleRate = s.sampleRate;
  a.duration = s.duration;
  return a;
}

// A negative index picks the first video stream, or the first audio stream when there is no video.
// True for an audio stream means a frame was decoded, but it leaves the held picture as it was.
bool FFDecoder::Decode(int streamIndex) {
  if (!d->fmt) return false;
  if (streamIndex < 0) {
    streamIndex = FirstVideoStreamIndex();
    if (streamIndex < 0) streamIndex = FirstAudioStreamIndex();
  }
  if (!d->stream(streamIndex)) return false;
  return d->decode(streamIndex);
}

bool FFDecoder::Eof() const { return d->eof; }

// Moves the reading place only: the held picture stays until the next Decode. Times before the
// start are taken as 0.
bool FFDecoder::Seek(int64_t microseconds) {
  if (!d->fmt) return false;
  const int64_t ts = std::max<int64_t>(0, microseconds) + d->startTime();
  // With stream -1 the time is in microseconds. The upper limit equals the target, so reading
  // restarts at or before it, where decoding can begin, and not after it. The older call is tried
  // when this one fails.
  int ret = avformat_seek_file(d->fmt, -1, INT64_MIN, ts, ts, 0);
  if (ret < 0) ret = av_seek_frame(d->fmt, -1, ts, AVSEEK_FLAG_BACKWARD);
  // Drops frames from the old place and ends draining; without this a decoder that had reached the
  // end would take no more packets.
  if (d->dec) avcodec_flush_buffers(d->dec);
  d->flushing = false;
  d->eof = false;
  // Landing on a key frame at 10 s for a target of 12 s makes the next Decode of a video stream
  // pass over the frames between and return the one at 12 s.
  d->seekTarget = ret >= 0 ? ts : AV_NOPTS_VALUE;
  if (ret < 0) {
    d->error = QStringLiteral("Error seeking: ") + avErrorText(ret);
    return false;
  }
  return true;
}

// data[0] is null until a video frame has been decoded and again after the file is closed, so the
// size is then 0.
int FFDecoder::pictureWidth() const { return d->frame->data[0] ? d->frame->width : 0; }
int FFDecoder::pictureHeight() const { return d->frame->data[0] ? d->frame->height : 0; }

int64_t FFDecoder::pictureTime() const {
  if (!d->frame->data[0] || d->frame->best_effort_timestamp == AV_NOPTS_VALUE || d->decStream < 0)
    return kNoTime;
  const AVStream *st = d->stream(d->decStream);
  // Taking away the start time gives the same scale as Seek's argument: a frame at 3.4 s in a file
  // starting at 1.4 s is at 2000000.
  return av_rescale_q(d->frame->best_effort_timestamp, st->time_base, AV_TIME_BASE_Q) - d->startTime();
}

// CopyToBitmap makes RGB888 for 24 and RGB32 for any other value.
void FFDecoder::setBitmapBitsPixel(int bits) { d->bits = bits; }
int FFDecoder::bitmapBitsPixel() const { return d->bits; }

QImage FFDecoder::picture(QImage::Format format) const {
  switch (format) {
  case QImage::Format_RGB32:
  case QImage::Format_ARGB32:
  case QImage::Format_RGB888:
  case QImage::Format_BGR888:
    break;
  default:
    // The scaler writes only the four formats above. Others are converted from RGB32, which is
    // opaque, so a format with alpha asked for this way does not get the source's transparency.
    return picture(QImage::Format_RGB32).convertToFormat(format);
  }
  QImage image;
  if (!pictureInto(image, format)) return QImage();
  return image;
}

bool FFDecoder::pictureInto(QImage &image, QImage::Format format) const {
  const AVFrame *f = d->frame;
  return f->data[0] && pictureInto(image, format, QSize(f->width, f->height));
}

QImage FFDecoder::fittedPicture(QSize box, QImage::Format format) const {
  const AVFrame *f = d->frame;
  if (!f->data[0] || f->width <= 0 || f->height <= 0 || box.isEmpty()) return QImage();
  const QSize own(f->width, f->height);
  QImage image;
  // Pictures are shrunk to fit but not enlarged: 1920x1080 in a 640x480 box becomes 640x360, while
  // 320x240 keeps its size.
  if (!pictureInto(image, format, own.boundedTo(box) == own ? own : own.scaled(box, Qt::KeepAspectRatio)))
    return QImage();
  return image;
}

// Scales the held frame to exactly `size`, without keeping its proportions; fittedPicture works
// those out first. Only the formats in the switch are accepted.
bool FFDecoder::pictureInto(QImage &image, QImage::Format format, QSize size) const {
  const AVFrame *f = d->frame;
  if (!f->data[0] || f->width <= 0 || f->height <= 0 || size.isEmpty()) return false;
  const int w = size.width(), h = size.height();
  AVPixelFormat dst = AV_PIX_FMT_NONE;
  switch (format) {
  case QImage::Format_RGB32:
  case QImage::Format_ARGB32:
    dst = AV_PIX_FMT_RGB32; // native 0xAARRGGBB
    break;
  case QImage::Format_RGB888:
    dst = AV_PIX_FMT_RGB24;
    break;
  case QImage::Format_BGR888:
    dst = AV_PIX_FMT_BGR24;
    break;
  default:
    return false;
  }
  // A matching image is reused to save an allocation for each frame. One that shares its data is
  // replaced, since scanLine would first copy the old pixels only to have them overwritten.
  if (image.width() != w || image.height() != h || image.format() != format || !image.isDetached())
    image = QImage(w, h, format);
  if (image.isNull()) return false;
  // Returns the same context while sizes and formats stay, and otherwise frees the old one and
  // makes another, so the result must replace the stored pointer.
  d->sws = sws_getCachedContext(d->sws, f->width, f->height, AVPixelFormat(f->format), w, h, dst, SWS_BICUBIC,
                                nullptr, nullptr, nullptr);
  if (!d->sws) return false;
  // The scaler writes in blocks of pixels and may run past the end of a line, and so past the
  // picture's last line: it writes into a buffer padded to whole blocks, copied line by line.
  if (!d->paddedBuffer(w, h, dst)) return false;
  sws_scale(d->sws, f->data, f->linesize, 0, f->height, d->padData, d->padLines);
  // Only the visible pixels are copied, 3416 bytes for 854 pixels of 4 bytes. The image and the
  // buffer have different line lengths, so one copy of the whole block would shift the lines.
  const size_t lineBytes = size_t(w) * (dst == AV_PIX_FMT_RGB32 ? 4 : 3);
  for (int y = 0; y < h; ++y)
    memcpy(image.scanLine(y), d->padData[0] + size_t(y) * d->padLines[0], lineBytes);
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(f->format));
  // Applies to RGB32 only; ARGB32 keeps the alpha that the scaler wrote.
  if (format == QImage::Format_RGB32 && desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
    // Opaque whatever the source said about alpha.
    for (int y = 0; y < image.height(); ++y) {
      auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        line[x] |= 0xff000000u;
    }
  }
  return true;
}

bool FFDecoder::CopyToBitmap(QImage *image) const {
  if (!image) return false;
  QImage p = picture(d->bits == 24 ? QImage::Format_RGB888 : QImage::Format_RGB32);
  // On failure the caller's image is left untouched.
  if (p.isNull()) return false;
  *image = std::move(p);
  return true;
}

} // namespace media
