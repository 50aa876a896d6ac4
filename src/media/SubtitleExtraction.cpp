/*
 * Turns one text subtitle stream into an ASS script by decoding each of its packets and encoding
 * the result again. The source is checked and both codecs are opened before the target is touched.
 * The decoder's script header, with the comment added, is given to the encoder and reaches the
 * muxer through the stream parameters. Muxed bytes pass through an AVIOContext into a QSaveFile,
 * and its commit comes last, after the trailer, the flush and the cue count have been checked.
 * Every earlier return lets the owning objects clean up and drops the unfinished script.
 */
#include "media/SubtitleExtraction.h"

#include "media/internal/MediaUtil.h"

#include <QSaveFile>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace media {
namespace {

using Result = SubtitleExtraction::Result;

// The free functions used by these deleters take the address of a pointer and clear it. Passing
// the address of the parameter clears just that copy, which is enough since unique_ptr drops its
// own.
struct InputCloser {
  void operator()(AVFormatContext *c) const { closeInput(&c); }
};
struct CodecFreer {
  void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket *p) const { av_packet_free(&p); }
};
// An output whose bytes go to a QSaveFile through our own writer.
struct Output {
  AVFormatContext *ctx = nullptr;
  AVIOContext *io = nullptr;
  // The I/O buffer goes first because avio_context_free leaves it alone, and avformat_free_context
  // does not close a custom pb. Members still null are fine here, so an Output can be abandoned at
  // any stage of its setup.
  ~Output() {
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    avformat_free_context(ctx);
  }
};

// A short write counts as a failure. The error code is kept by the AVIOContext, where the check
// after the final flush finds it.
int writeToSaveFile(void *opaque, uint8_t *buf, int size) {
  auto *file = static_cast<QSaveFile *>(opaque);
  return file->write(reinterpret_cast<const char *>(buf), size) == size ? size : AVERROR(EIO);
}

// Keeps the promise that a failed result's text contains "Error": "out of memory" becomes "Error:
// out of memory", while "Error writing ..." stays as it is.
SubtitleExtraction failure(Result r, const QString &why) {
  return {r, why.contains(QLatin1String("Error")) ? why : QStringLiteral("Error: ") + why, 0};
}

// The decoder's script header with the comment line after its first line ("[Script Info]").
QByteArray headerWithComment(const AVCodecContext *dec, const QByteArray &comment) {
  QByteArray header(reinterpret_cast<const char *>(dec->subtitle_header), dec->subtitle_header_size);
  QByteArray line = comment;
  // A line break inside the comment would end the script's comment line and turn the rest into
  // script content. "a\nb" is written as "; a b".
  line.replace('\r', ' ').replace('\n', ' ');
  if (line.isEmpty()) return header;
  // With "[Script Info]\r\n" at the start, the line feed is at index 14 and the comment goes in at
  // 15. A header without any line feed gets one added before the comment.
  const qsizetype eol = header.indexOf('\n');
  const QByteArray insert = "; " + line + "\r\n";
  if (eol < 0) return header + "\r\n" + insert;
  return header.insert(eol + 1, insert);
}

} // namespace

SubtitleExtraction extractSubtitleStream(const QString &source, int stream, const QString &target,
                                         const QByteArray &comment, const ExtractionProgress &progress) {
  QString error;
  std::unique_ptr<AVFormatContext, InputCloser> in(openLocalInput(source, QString(), nullptr, &error));
  if (!in) return failure(Result::Failed, error);
  // The negative test must come before the cast, which would turn -1 into a huge index. The codec
  // type is read only once the index is known to be in range.
  if (stream < 0 || unsigned(stream) >= in->nb_streams ||
      in->streams[stream]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
    return failure(Result::NotText, QStringLiteral("Error: stream %1 is not a subtitle stream").arg(stream));
  AVStream *st = in->streams[stream];
  const AVCodecDescriptor *desc = avcodec_descriptor_get(st->codecpar->codec_id);
  if (!desc || !(desc->props & AV_CODEC_PROP_TEXT_SUB))
    return failure(Result::Bitmap, QStringLiteral("Error: subtitle stream %1 (%2) holds pictures, not text")
                                       .arg(stream)
                                       .arg(QString::fromUtf8(desc ? desc->name : "unknown")));
  // Lets the demuxer drop the packets of other streams early. The read loop still compares
  // stream_index before using a packet.
  for (unsigned i = 0; i < in->nb_streams; ++i)
    in->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

  const AVCodec *decoder = avcodec_find_decoder(st->codecpar->codec_id);
  if (!decoder) return failure(Result::Failed, QStringLiteral("Error: no decoder for ") + desc->name);
  std::unique_ptr<AVCodecContext, CodecFreer> dec(avcodec_alloc_context3(decoder));
  if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
    return failure(Result::Failed, QStringLiteral("out of memory"));
  // The decoder needs this to turn packet times into sub.pts in microseconds. Without it sub.pts
  // would stay unset and the loop would skip every cue.
  dec->pkt_timebase = st->time_base;
  int ret = avcodec_open2(dec.get(), decoder, nullptr);
  if (ret < 0)
    return failure(Result::Failed, QStringLiteral("Error opening the decoder: ") + avErrorText(ret));
  if (!dec->subtitle_header || dec->subtitle_header_size <= 0)
    return failure(Result::Failed, QStringLiteral("Error: the subtitle stream has no script header"));

  const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_ASS);
  if (!encoder) return failure(Result::Failed, QStringLiteral("Error: no ASS encoder"));
  std::unique_ptr<AVCodecContext, CodecFreer> enc(avcodec_alloc_context3(encoder));
  if (!enc) return failure(Result::Failed, QStringLiteral("out of memory"));
  enc->time_base = AV_TIME_BASE_Q;
  enc->width = dec->width;
  enc->height = dec->height;
  const QByteArray header = headerWithComment(dec.get(), comment);
  // Allocated with av_mallocz because the encoder context owns the block and frees it with
  // libavutil. The extra byte leaves a terminating zero after the text.
  enc->subtitle_header = static_cast<uint8_t *>(av_mallocz(size_t(header.size()) + 1));
  if (!enc->subtitle_header) return failure(Result::Failed, QStringLiteral("out of memory"));
  memcpy(enc->subtitle_header, header.constData(), size_t(header.size()));
  enc->subtitle_header_size = int(header.size());
  ret = avcodec_open2(enc.get(), encoder, nullptr);
  if (ret < 0)
    return failure(Result::Failed, QStringLiteral("Error opening the ASS encoder: ") + avErrorText(ret));

  // Declared before out so that out, whose writer points at this file, is destroyed first.
  // Returning without commit discards what was written.
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly))
    return failure(Result::Failed, QStringLiteral("Error writing '%1': %2").arg(target, file.errorString()));
  Output out;
  if (avformat_alloc_output_context2(&out.ctx, nullptr, "ass", nullptr) < 0 || !out.ctx)
    return failure(Result::Failed, QStringLiteral("Error: no ASS muxer"));
  AVStream *ost = avformat_new_stream(out.ctx, nullptr);
  auto *buffer = static_cast<unsigned char *>(av_malloc(64 * 1024));
  if (!buffer) return failure(Result::Failed, QStringLiteral("out of memory"));
  out.io = avio_alloc_context(buffer, 64 * 1024, 1, &file, nullptr, writeToSaveFile, nullptr);
  if (!ost || !out.io) {
    // Once the AVIOContext exists, the buffer is freed by Output; only without it must the buffer
    // be freed here.
    if (!out.io) av_free(buffer);
    return failure(Result::Failed, QStringLiteral("out of memory"));
  }
  out.ctx->pb = out.io;
  out.ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  ost->time_base = enc->time_base;
  // Has to follow the opening of the encoder, so that the script header it produced is copied
  // along with the other parameters.
  if (avcodec_parameters_from_context(ost->codecpar, enc.get()) < 0)
    return failure(Result::Failed, QStringLiteral("out of memory"));
  ret = avformat_write_header(out.ctx, nullptr);
  if (ret < 0)
    return failure(Result::Failed, QStringLiteral("Error writing the script: ") + avErrorText(ret));

  const int64_t duration = in->duration > 0 ? in->duration : 0;
  std::unique_ptr<AVPacket, PacketFreer> pkt(av_packet_alloc());
  if (!pkt) return failure(Result::Failed, QStringLiteral("out of memory"));
  std::vector<uint8_t> encoded(1024 * 1024);
  int cues = 0;
  for (;;) {
    ret = av_read_frame(in.get(), pkt.get());
    if (ret == AVERROR_EOF) break;
    if (ret < 0)
      return failure(Result::Failed, QStringLiteral("Error reading the source: ") + avErrorText(ret));
    // Unreferences the packet at the end of each pass, including the continue and return paths, so
    // pkt can be reused for the next read.
    std::unique_ptr<AVPacket, decltype(&av_packet_unref)> held(pkt.get(), av_packet_unref);
    if (pkt->stream_index != stream) continue;
    if (progress && pkt->pts != AV_NOPTS_VALUE &&
        !progress(av_rescale_q(pkt->pts, st->time_base, AV_TIME_BASE_Q), duration))
      return failure(Result::Stopped, QStringLiteral("Error: stopped"));
    AVSubtitle sub{};
    int got = 0;
    // A packet that cannot be decoded, or that yields no subtitle, is passed over and does not end
    // the extraction.
    if (avcodec_decode_subtitle2(dec.get(), &sub, &got, pkt.get()) < 0 || !got) continue;
    std::unique_ptr<AVSubtitle, decltype(&avsubtitle_free)> subHeld(&sub, avsubtitle_free);
    if (sub.pts == AV_NOPTS_VALUE || sub.num_rects == 0) continue;
    // The encoder takes a cue that starts at its own time stamp.
    const int64_t start = sub.pts + av_rescale_q(sub.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
    // The display offset moves into the time stamp and the length is kept. With sub.pts 10000000,
    // start 500 and end 2500, the cue starts at 10500000 microseconds and is shown for 2000
    // milliseconds.
    const uint32_t shown = sub.end_display_time - sub.start_display_time;
    sub.start_display_time = 0;
    sub.end_display_time = shown;
    const int size = avcodec_encode_subtitle(enc.get(), encoded.data(), int(encoded.size()), &sub);
    if (size < 0)
      return failure(Result::Failed, QStringLiteral("Error encoding a cue: ") + avErrorText(size));
    if (size == 0) continue;
    std::unique_ptr<AVPacket, PacketFreer> opkt(av_packet_alloc());
    if (!opkt || av_new_packet(opkt.get(), size) < 0)
      return failure(Result::Failed, QStringLiteral("out of memory"));
    memcpy(opkt->data, encoded.data(), size_t(size));
    opkt->stream_index = 0;
    // Writing the header may have replaced ost->time_base, so it is read here and not assumed to
    // be microseconds. In a time base of 1/100, a start of 10500000 becomes 1050.
    opkt->pts = opkt->dts = av_rescale_q(start, AV_TIME_BASE_Q, ost->time_base);
    opkt->duration = av_rescale_q(shown, AVRational{1, 1000}, ost->time_base);
    ret = av_interleaved_write_frame(out.ctx, opkt.get());
    if (ret < 0) return failure(Result::Failed, QStringLiteral("Error writing a cue: ") + avErrorText(ret));
    ++cues;
  }
  ret = av_write_trailer(out.ctx);
  // Pushes the bytes still buffered into the save file. Without this a late write error would be
  // missed and the committed script could lack its end.
  avio_flush(out.io);
  if (ret < 0 || out.io->error < 0)
    return failure(Result::Failed,
                   QStringLiteral("Error writing the script: ") + avErrorText(ret < 0 ? ret : out.io->error));
  // Tested before commit, so a script holding just a header does not replace an existing target.
  if (cues == 0)
    return failure(Result::NoCues, QStringLiteral("Error: subtitle stream %1 has no cues").arg(stream));
  if (!file.commit())
    return failure(Result::Failed, QStringLiteral("Error writing '%1': %2").arg(target, file.errorString()));
  return {Result::Written, QString(), cues};
}

} // namespace media
