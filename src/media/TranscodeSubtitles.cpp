// Subtitles in a transcode: bitmap subtitles drawn as a video input of a filter graph (overlay), and
// subtitle streams decoded and encoded again.
#include "media/internal/TranscodeStages.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavfilter/buffersrc.h>
}

namespace media {

// Decoded subtitles take two routes from decodeSubtitle: bitmap rectangles are painted on a canvas
// that a filter graph reads as video, and subtitle outputs encode the subtitle again.
// subPictureUpdate repaints the canvas, subPictureHeartbeat repeats or blanks it as time moves on,
// and both send it through subPicturePush, which keeps lastPts strictly rising. A pushed frame
// shares the canvas's pixels, so the canvas must be made writable before it is painted again.
// initSubtitleEncoder has to run before encodeSubtitle.
bool Runner::subPicturePush(GraphInput &gi, int64_t pts) {
  if (!gi.src || !gi.sub.canvas) return true;
  if (pts <= gi.sub.lastPts) pts = gi.sub.lastPts + 1;
  FramePtr f(av_frame_clone(gi.sub.canvas.get()));
  if (!f) return fail(planError(QStringLiteral("out of memory")));
  f->pts = pts;
  f->time_base = kMicro;
  const int ret = av_buffersrc_add_frame_flags(gi.src, f.get(), AV_BUFFERSRC_FLAG_PUSH);
  if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
  gi.sub.lastPts = pts;
  return true;
}

// One subtitle can stand for seconds, so its canvas is sent again at `pts`; otherwise the graph
// could wait for this input before it lets video through.
bool Runner::subPictureHeartbeat(FilterGraph &fg, int64_t pts) {
  for (const auto &gi : fg.inputs) {
    if (!gi->subPicture || !gi->src || gi->eof) continue;
    SubPicture &s = gi->sub;
    if (s.endPts <= pts) {
      if (!s.blank) {
        if (av_frame_make_writable(s.canvas.get()) < 0)
          return fail(planError(QStringLiteral("out of memory")));
        for (int y = 0; y < s.height; ++y)
          memset(s.canvas->data[0] + y * s.canvas->linesize[0], 0, size_t(s.width) * 4);
        s.blank = true;
      }
      const int64_t end = s.endPts;
      // Clearing the end stops later heartbeats from blanking again. With an end of 5000000, a
      // last push at 4960000 and `pts` 5020000, the blank goes out at 5000000 and is repeated at
      // 5020000.
      s.endPts = std::numeric_limits<int64_t>::max();
      if (!subPicturePush(*gi, std::max(end, s.lastPts + 1))) return false;
    }
    if (s.lastPts < pts && !subPicturePush(*gi, pts)) return false;
  }
  return true;
}

// A new subtitle replaces the whole picture, so one without usable bitmaps simply clears it.
bool Runner::subPictureUpdate(GraphInput &gi, const AVSubtitle *sub) {
  SubPicture &s = gi.sub;
  if (!s.canvas) return true;
  if (av_frame_make_writable(s.canvas.get()) < 0) return fail(planError(QStringLiteral("out of memory")));
  for (int y = 0; y < s.height; ++y)
    memset(s.canvas->data[0] + y * s.canvas->linesize[0], 0, size_t(s.width) * 4);
  s.blank = true;
  for (unsigned r = 0; r < sub->num_rects; ++r) {
    const AVSubtitleRect *rect = sub->rects[r];
    if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1]) continue;
    const auto *palette = reinterpret_cast<const uint32_t *>(rect->data[1]);
    for (int y = 0; y < rect->h; ++y) {
      const int cy = rect->y + y;
      if (cy < 0 || cy >= s.height) continue;
      auto *dst = reinterpret_cast<uint32_t *>(s.canvas->data[0] + cy * s.canvas->linesize[0]);
      const uint8_t *src = rect->data[0] + y * rect->linesize[0];
      for (int x = 0; x < rect->w; ++x) {
        const int cx = rect->x + x;
        if (cx < 0 || cx >= s.width) continue;
        const uint8_t index = src[x];
        // Pixels are overwritten, not blended: a later rectangle's transparent pixels also hide an
        // earlier one. An index past the palette gives 0, fully transparent.
        dst[cx] = index < rect->nb_colors ? palette[index] : 0;
      }
    }
    s.blank = false;
  }
  const int64_t base = sub->pts != AV_NOPTS_VALUE ? sub->pts : 0;
  const int64_t start = base + int64_t(sub->start_display_time) * 1000;
  // Display times are milliseconds after `base`: pts 2000000 with 500 and 3000 shows from 2500000
  // to 5000000. An end of 0 or UINT32_MAX means unknown, so the picture stays until the next
  // subtitle.
  s.endPts = (sub->end_display_time && sub->end_display_time != UINT32_MAX)
                 ? base + int64_t(sub->end_display_time) * 1000
                 : std::numeric_limits<int64_t>::max();
  // Before the graph is built the picture waits; the first video frame takes it along.
  return gi.src ? subPicturePush(gi, start) : true;
}

// A null `pkt` is passed on as an empty packet, which drains the decoder. A decoding error is
// counted and the run goes on.
bool Runner::decodeSubtitle(InStream &is, const AVPacket *pkt) {
  AVSubtitle sub{};
  int got = 0;
  AVPacket empty{};
  const int ret = avcodec_decode_subtitle2(is.dec, &sub, &got, pkt ? const_cast<AVPacket *>(pkt) : &empty);
  if (ret < 0) {
    ++is.errors;
    return true;
  }
  if (!got) return true;
  ++is.frames;
  bool ok = true;
  // After a failure the remaining consumers are skipped, but control still reaches
  // avsubtitle_free.
  for (GraphInput *gi : is.consumers)
    if (ok && gi->subPicture) ok = subPictureUpdate(*gi, &sub);
  for (OutStream *o : is.subtitleOutputs)
    if (ok) ok = encodeSubtitle(*o, &sub);
  avsubtitle_free(&sub);
  return ok;
}

bool Runner::initSubtitleEncoder(OutStream &o) {
  const AVCodec *codec = o.plan->encoder;
  o.enc = avcodec_alloc_context3(codec);
  if (!o.enc) return fail(planError(QStringLiteral("out of memory")));
  o.enc->time_base = kMicro;
  AVCodecContext *dec = o.source->dec;
  if (dec) {
    o.enc->width = dec->width;
    o.enc->height = dec->height;
    if (dec->subtitle_header && dec->subtitle_header_size > 0) {
      // The context frees this header itself, hence a copy from the library's allocator; the extra
      // zeroed byte terminates the text.
      o.enc->subtitle_header = static_cast<uint8_t *>(av_mallocz(dec->subtitle_header_size + 1));
      if (!o.enc->subtitle_header) return fail(planError(QStringLiteral("out of memory")));
      memcpy(o.enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
      o.enc->subtitle_header_size = dec->subtitle_header_size;
    }
  }
  if (m_plan.format->flags & AVFMT_GLOBALHEADER) o.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary *opts = nullptr;
  for (const auto &[k, v] : o.plan->encoderOptions)
    av_dict_set(&opts, k.constData(), v.constData(), 0);
  const int ret = avcodec_open2(o.enc, codec, &opts);
  av_dict_free(&opts);
  if (ret < 0)
    return fail(planError(QStringLiteral("Error while opening encoder for output stream #0:%1: %2")
                              .arg(o.index)
                              .arg(avErrorText(ret))));
  // Copied after opening, because the encoder may fill in its extradata only then.
  avcodec_parameters_from_context(o.st->codecpar, o.enc);
  o.st->time_base = kMicro;
  o.initialized = true;
  return true;
}

bool Runner::encodeSubtitle(OutStream &o, const AVSubtitle *in) {
  if (o.finished || in->pts == AV_NOPTS_VALUE) return true;
  // A shallow copy: the timing edits below stay out of the other outputs, while the rectangles
  // still belong to the caller.
  AVSubtitle sub = *in;
  int64_t pts = sub.pts + int64_t(sub.start_display_time) * 1000;
  // The start alone decides: a subtitle that begins before the output's range is dropped even if
  // it would reach into it.
  if (pts < m_outStart) return true;
  if (pts >= m_outEnd) return finishOutput(o);
  sub.pts = pts;
  // The start has moved into `pts`, so the end becomes a duration: 500 to 3000 turns into 0 to
  // 2500.
  sub.end_display_time -= sub.start_display_time;
  sub.start_display_time = 0;
  pts -= m_outStart;
  std::vector<uint8_t> buf(1 << 20);
  const int size = avcodec_encode_subtitle(o.enc, buf.data(), int(buf.size()), &sub);
  if (size < 0) return fail(planError(QStringLiteral("Subtitle encoding failed")));
  if (size == 0) return true;
  PacketPtr pkt(av_packet_alloc());
  if (!pkt || av_new_packet(pkt.get(), size) < 0) return fail(planError(QStringLiteral("out of memory")));
  memcpy(pkt->data, buf.data(), size_t(size));
  pkt->pts = pkt->dts = pts;
  pkt->duration = int64_t(sub.end_display_time) * 1000;
  ++o.framesOut;
  return muxPacket(o, std::move(pkt), kMicro);
}

} // namespace media
