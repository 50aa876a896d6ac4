// Encode and mux of a transcode: the output file and its streams, the encoders opened on the first
// frame, frame-rate sync, and packets written in order once the header is out.
#include "media/internal/TranscodeStages.h"

#include "media/FFLogger.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/mathematics.h>
}

namespace media {

// Sets up the container before any packet moves: the exclusive part file, the streams, then tags
// and chapters, and last the I/O. Copied and subtitle streams are initialized here; video and
// audio encoders wait for initEncoder, so the header cannot be written yet unless every stream is
// already initialized.
bool Runner::openOutput() {
  // Written under a hidden name of our own, made exclusively: a file that holds the name is never
  // taken over, and a half-written file never carries the output's name.
  if (!m_part.create(m_output.fileName)) {
    // errno is saved at once, because building the message makes further calls that could
    // overwrite it.
    const int err = errno;
    return failWith(writeFailureOfErrno(err),
                    planError(QStringLiteral("Error opening output file '%1': %2")
                                  .arg(m_output.fileName, QString::fromLocal8Bit(strerror(err)))));
  }
  // The "file:" prefix keeps FFmpeg from reading a path that contains a colon as a protocol name.
  const QByteArray url = "file:" + m_part.path().toUtf8();
  int ret = avformat_alloc_output_context2(&m_oc, m_plan.format, nullptr, url.constData());
  if (ret < 0 || !m_oc)
    return fail(planError(QStringLiteral("cannot set up the output: ") + avErrorText(ret)));
  m_oc->max_delay = int(0.7 * AV_TIME_BASE);

  // Streams are created in the order of m_outs. maybeWriteHeader indexes m_outs by a packet's
  // stream_index, so that order and OutStream::index must stay in step.
  for (const auto &o : m_outs) {
    o->st = avformat_new_stream(m_oc, nullptr);
    if (!o->st) return fail(planError(QStringLiteral("cannot add an output stream")));
    o->st->id = o->index;
    if (o->source) {
      av_dict_copy(&o->st->metadata, o->source->st->metadata, 0);
      o->st->disposition = o->source->st->disposition;
    }
    // A simple graph has one source to inherit tags and disposition from; a complex one may mix
    // several, so its output starts without any.
    if (o->filter && o->filter->graph->simple) {
      InStream *src = o->filter->graph->inputs[0]->source;
      av_dict_copy(&o->st->metadata, src->st->metadata, 0);
      o->st->disposition = src->st->disposition;
    }
    // The inherited tag names whatever encoded the source. It is dropped for re-encoded streams,
    // and initEncoder writes the new one.
    if (!o->plan->copy) av_dict_set(&o->st->metadata, "encoder", nullptr, 0);
    if (o->plan->copy) {
      if (!initCopyStream(*o)) return false;
    } else if (o->kind == MediaKind::Subtitle) {
      if (!initSubtitleEncoder(*o)) return false;
    }
  }

  // Global metadata and chapters from the chosen input.
  if (m_plan.metadataFile >= 0 && m_plan.metadataFile < int(m_files.size())) {
    const InFile &mf = *m_files[m_plan.metadataFile];
    av_dict_copy(&m_oc->metadata, mf.ctx->metadata, 0);
    // With a duration limit, the source's own duration tag would no longer fit the output.
    if (m_plan.options.duration) av_dict_set(&m_oc->metadata, "duration", nullptr, 0);
    for (const char *key : {"creation_time", "company_name", "product_name", "product_version"})
      av_dict_set(&m_oc->metadata, key, nullptr, 0);
    const InFile &cf = *m_files[0];
    for (unsigned i = 0; i < cf.ctx->nb_chapters; ++i) {
      const AVChapter *in = cf.ctx->chapters[i];
      // Chapter times move to the output's clock and are clipped to it. With a start of 10 s, no
      // tsOffset and a 1/1000 time base, off is 10000, so a chapter from 8000 to 15000 becomes 0
      // to 5000 if the output is long enough. An open end stays at the int64 maximum instead of
      // being rescaled.
      const int64_t off = av_rescale_q(m_outStart - cf.tsOffset, kMicro, in->time_base);
      const int64_t rt = m_outEnd == std::numeric_limits<int64_t>::max()
                             ? std::numeric_limits<int64_t>::max()
                             : av_rescale_q(m_outEnd - m_outStart, kMicro, in->time_base);
      if (in->end < off) continue;
      // Stopping here rather than skipping relies on chapters being sorted by start time.
      if (rt != std::numeric_limits<int64_t>::max() && in->start > rt + off) break;
      AVChapter **chapters = static_cast<AVChapter **>(
          av_realloc_array(m_oc->chapters, m_oc->nb_chapters + 1, sizeof(*m_oc->chapters)));
      if (!chapters) break;
      // The array may have moved, so the context gets the new pointer before anything else can
      // leave the loop. nb_chapters grows only once the entry is filled in, so the context never
      // counts an empty slot.
      m_oc->chapters = chapters;
      auto *out = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
      if (!out) break;
      out->id = in->id;
      out->time_base = in->time_base;
      out->start = std::max<int64_t>(0, in->start - off);
      out->end = std::min(rt, in->end - off);
      av_dict_copy(&out->metadata, in->metadata, 0);
      m_oc->chapters[m_oc->nb_chapters++] = out;
    }
  }
  // Set after the copied tags, so a value given by the user replaces the source's.
  for (const auto &[key, value] : m_plan.options.metadata)
    av_dict_set(&m_oc->metadata, key.constData(), value.constData(), 0);

  // Formats with AVFMT_NOFILE do their own I/O, and pb must stay unset for them.
  if (!(m_plan.format->flags & AVFMT_NOFILE)) {
    AVDictionary *io = nullptr;
    av_dict_set(&io, "protocol_whitelist", "file", 0);
    ret = avio_open2(&m_oc->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, &io);
    av_dict_free(&io);
    if (ret < 0)
      return failWith(
          outputFailure(ret),
          planError(
              QStringLiteral("Error opening output file '%1': %2").arg(m_output.fileName, avErrorText(ret))));
  }
  return true;
}

// Looks at the I/O context's stored error first and falls back to `ret` when that is absent or
// maps to Unknown. A non-negative `ret` with no stored error gives Unknown.
TaskFailure Runner::outputFailure(int ret) const {
  // The libraries' errors of the system's calls are negated errno values; the output's own error
  // state holds the first one even where a muxer reports another.
  if (m_oc && m_oc->pb && m_oc->pb->error < 0) {
    const TaskFailure f = writeFailureOfErrno(-m_oc->pb->error);
    if (f != TaskFailure::Unknown) return f;
  }
  return ret < 0 ? writeFailureOfErrno(-ret) : TaskFailure::Unknown;
}

// Fills the stream from the source's parameters without opening a codec. Setting `initialized`
// only marks the stream as ready; writing the header is left to maybeWriteHeader.
bool Runner::initCopyStream(OutStream &o) {
  const AVStream *ist = o.source->st;
  AVCodecParameters *par = o.st->codecpar;
  if (avcodec_parameters_copy(par, ist->codecpar) < 0)
    return fail(planError(QStringLiteral("cannot copy stream parameters")));
  // Keep the source's codec tag only where the muxer accepts it.
  uint32_t tag = o.plan->tag;
  // A tag from the plan wins. Otherwise the source's tag is kept if the muxer has no tag table, if
  // its table maps the tag to this same codec, or if it knows no tag for the codec. In the
  // remaining case the tag stays 0 and the muxer chooses.
  if (!tag) {
    unsigned int tmp = 0;
    if (!m_plan.format->codec_tag ||
        av_codec_get_id(m_plan.format->codec_tag, par->codec_tag) == par->codec_id ||
        !av_codec_get_tag2(m_plan.format->codec_tag, par->codec_id, &tmp))
      tag = par->codec_tag;
  }
  par->codec_tag = tag;
  o.st->time_base = ist->time_base;
  o.st->avg_frame_rate = ist->avg_frame_rate;
  o.st->r_frame_rate = ist->r_frame_rate;
  if (o.kind == MediaKind::Video && o.plan->aspect.num && par->width && par->height) {
    // The plan gives the display aspect, while streams store the shape of a pixel: 16:9 at 720x576
    // gives 16/9 * 576/720 = 64/45.
    const AVRational sar = av_mul_q(o.plan->aspect, AVRational{par->height, par->width});
    par->sample_aspect_ratio = sar;
    o.st->sample_aspect_ratio = sar;
  } else {
    o.st->sample_aspect_ratio = ist->sample_aspect_ratio;
  }
  // Side data such as a rotation matrix belongs to the stream, not its packets, so it is copied
  // into buffers the new stream owns.
  for (int i = 0; i < ist->nb_side_data; ++i) {
    const AVPacketSideData &sd = ist->side_data[i];
    uint8_t *dst = av_stream_new_side_data(o.st, sd.type, sd.size);
    if (!dst) return fail(planError(QStringLiteral("out of memory")));
    memcpy(dst, sd.data, sd.size);
  }
  if (o.kind == MediaKind::Audio && par->block_align == 1 && par->codec_id == AV_CODEC_ID_MP3)
    par->block_align = 0;
  o.initialized = true;
  return true;
}

// Called whenever a stream may have become ready. It returns true both when the header is out and
// when some stream is still waiting; false means a real failure.
bool Runner::maybeWriteHeader() {
  if (m_headerWritten) return true;
  // The header describes every stream, so a single uninitialized one holds it back, and muxPacket
  // queues packets meanwhile.
  for (const auto &o : m_outs)
    if (!o->initialized) return true;
  AVDictionary *opts = nullptr;
  for (const AvOption &a : m_plan.options.formatOptions)
    av_dict_set(&opts, a.name.constData(), a.value.constData(), 0);
  // The option is in microseconds, so 0.5 s becomes 500000.
  if (m_plan.options.hasMuxPreload)
    av_dict_set_int(&opts, "preload", int64_t(m_plan.options.muxPreload * AV_TIME_BASE), 0);
  const int ret = avformat_write_header(m_oc, &opts);
  av_dict_free(&opts);
  if (ret < 0)
    return failWith(
        outputFailure(ret),
        planError(QStringLiteral("Could not write header for output file (incorrect codec parameters ?): ") +
                  avErrorText(ret)));
  // Must be set before the queue is drained: muxPacket would otherwise push each packet back and
  // this loop would not end.
  m_headerWritten = true;
  m_queueBytes = 0;
  while (!m_queue.empty()) {
    QueuedPacket q = std::move(m_queue.front());
    m_queue.pop_front();
    OutStream &o = *m_outs[q.packet->stream_index];
    if (!muxPacket(o, std::move(q.packet), q.timeBase)) return false;
  }
  return true;
}

// Takes ownership of the packet, whose times are in `tb`. Before the header it queues the packet
// with that time base, because the muxer may still change the stream's own while writing the
// header; afterwards it rescales, repairs and writes.
bool Runner::muxPacket(OutStream &o, PacketPtr pkt, AVRational tb) {
  pkt->stream_index = o.index;
  if (!m_headerWritten) {
    // The size is added before the move, which leaves pkt empty.
    m_queueBytes += pkt->size;
    m_queue.push_back({std::move(pkt), tb});
    if (m_queueBytes > kHeaderQueueBytes)
      return failWith(TaskFailure::OutOfMemory,
                      planError(QStringLiteral("too much data waiting for the output header")));
    // Tiny packets barely move the byte total, so their number is bounded as well.
    if (m_queue.size() > 20000)
      return fail(planError(QStringLiteral("too many packets waiting for the output header")));
    return true;
  }
  const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  if (ts != AV_NOPTS_VALUE) {
    // The packet's end is recorded in microseconds while its times are still in `tb`. The maximum
    // is kept because packets with B-frames do not arrive in display order.
    const int64_t end = av_rescale_q(ts + std::max<int64_t>(0, pkt->duration), tb, kMicro);
    o.lastMuxEnd = std::max(o.lastMuxEnd, end);
  }
  av_packet_rescale_ts(pkt.get(), tb, o.st->time_base);
  // Has to follow the rescale, since lastMuxDts is kept in the stream's time base and rounding can
  // make two decode times equal.
  fixMuxTimes(o, pkt.get());
  // The call takes over the packet's data even when it fails, so pkt afterwards frees only an
  // empty shell.
  const int ret = av_interleaved_write_frame(m_oc, pkt.get());
  if (ret < 0)
    return failWith(outputFailure(ret),
                    planError(QStringLiteral("Error writing to the output file: ") + avErrorText(ret)));
  reportProgress(false);
  return true;
}

// Works in two steps: a decode time later than its presentation time is replaced, then a decode
// time that does not advance is moved up. Both compare with lastMuxDts, so packets must pass
// through in writing order.
void Runner::fixMuxTimes(OutStream &o, AVPacket *pkt) {
  // The muxers refuse decode times that go back (an input whose timestamps step backwards gives
  // such packets): as FFmpeg's tool does, they are moved up to the last one, with a warning.
  if (m_plan.format->flags & AVFMT_NOTIMESTAMPS) return;
  if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
    FFLogger::post(AV_LOG_WARNING,
                   QStringLiteral("Invalid DTS: %1 PTS: %2 in output stream 0:%3, replacing by guess")
                       .arg(pkt->dts)
                       .arg(pkt->pts)
                       .arg(o.index));
    // With pts 10, dts 14 and a last dts of 11, the candidates are 10, 14 and 12, and both times
    // become 12. On the first packet `next` is the smallest int64, so the lower of pts and dts
    // wins.
    const int64_t next =
        o.lastMuxDts != AV_NOPTS_VALUE ? o.lastMuxDts + 1 : std::numeric_limits<int64_t>::min();
    // The middle one of the three.
    pkt->pts = pkt->dts =
        std::max(std::min(pkt->pts, pkt->dts), std::min(std::max(pkt->pts, pkt->dts), next));
  }
  const bool timed =
      o.kind == MediaKind::Audio || o.kind == MediaKind::Video || o.kind == MediaKind::Subtitle;
  // Strict formats need each dts to exceed the last; AVFMT_TS_NONSTRICT allows equal ones. After
  // 100, a strict format raises dts 98 and pts 99 to 101.
  const int64_t least = o.lastMuxDts + ((m_plan.format->flags & AVFMT_TS_NONSTRICT) ? 0 : 1);
  if (timed && pkt->dts != AV_NOPTS_VALUE && o.lastMuxDts != AV_NOPTS_VALUE && pkt->dts < least) {
    // Steps of one or two ticks outside video are usually rounding and are corrected without a
    // warning.
    if (least - pkt->dts > 2 || o.kind == MediaKind::Video)
      FFLogger::post(AV_LOG_WARNING, QStringLiteral("Non-monotonous DTS in output stream 0:%1; previous: %2, "
                                                    "current: %3; changing to %4. This may result in "
                                                    "incorrect timestamps in the output file.")
                                         .arg(o.index)
                                         .arg(o.lastMuxDts)
                                         .arg(pkt->dts)
                                         .arg(least));
    // An unset pts is the smallest int64, so it fails this test and stays unset.
    if (pkt->pts >= pkt->dts) pkt->pts = std::max(pkt->pts, least);
    pkt->dts = least;
  }
  o.lastMuxDts = pkt->dts;
}

// Trims by time and count, then moves the packet to the output's clock. Times are compared in
// microseconds but shifted in `tb`.
bool Runner::copyPacket(OutStream &o, const AVPacket *pkt, AVRational tb) {
  if (o.finished) return true;
  const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  const int64_t t = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, tb, kMicro) : AV_NOPTS_VALUE;
  // Until the first accepted packet, video waits for a key frame, as decoding cannot start
  // elsewhere, and packets before the start are dropped. Once sawKey is set the start is no longer
  // checked, so reordered frames with slightly earlier times are kept.
  if (!o.sawKey) {
    if (o.kind == MediaKind::Video && !(pkt->flags & AV_PKT_FLAG_KEY)) return true;
    if (m_outStart > 0 && t != AV_NOPTS_VALUE && t < m_outStart) return true;
    o.sawKey = true;
  }
  if (t != AV_NOPTS_VALUE && t >= m_outEnd) {
    return finishOutput(o);
  }
  // A negative maxFrames means no limit; 0 finishes the stream at its first accepted packet.
  if (o.plan->maxFrames >= 0 && o.framesOut >= o.plan->maxFrames) return finishOutput(o);
  // The clone shares the data but has its own times, so the caller's packet is not altered by the
  // shift.
  PacketPtr copy(av_packet_clone(pkt));
  if (!copy) return fail(planError(QStringLiteral("out of memory")));
  const int64_t shift = av_rescale_q(m_outStart, kMicro, tb);
  if (copy->pts != AV_NOPTS_VALUE) copy->pts -= shift;
  if (copy->dts != AV_NOPTS_VALUE) copy->dts -= shift;
  // The byte position refers to the source file and means nothing in the output.
  copy->pos = -1;
  ++o.framesOut;
  return muxPacket(o, std::move(copy), tb);
}

// Opens the encoder with the properties of the first frame or, for want of one, those of the
// graph's sink. Audio reads the sink in either case. It ends by trying the header, since this may
// be the last stream awaited.
bool Runner::initEncoder(OutStream &o, const AVFrame *frame) {
  const StreamPlan &sp = *o.plan;
  const AVCodec *codec = sp.encoder;
  AVFilterContext *sink = o.filter ? o.filter->sink : nullptr;
  if (!sink && !frame) return fail(planError(QStringLiteral("output stream #0:%1 got no data").arg(o.index)));
  o.enc = avcodec_alloc_context3(codec);
  if (!o.enc) return fail(planError(QStringLiteral("out of memory")));
  AVCodecContext *enc = o.enc;
  InStream *src = nullptr;
  // The first graph input of the same kind, leaving out subtitle pictures, stands for the source
  // in the frame-rate guess and sync choice below.
  if (o.filter)
    for (const auto &gi : o.filter->graph->inputs)
      if (gi->kind == o.kind && !gi->subPicture) {
        src = gi->source;
        break;
      }
  if (o.kind == MediaKind::Video) {
    enc->width = frame ? frame->width : av_buffersink_get_w(sink);
    enc->height = frame ? frame->height : av_buffersink_get_h(sink);
    enc->pix_fmt = AVPixelFormat(frame ? frame->format : av_buffersink_get_format(sink));
    const AVRational frameSar =
        frame ? frame->sample_aspect_ratio : av_buffersink_get_sample_aspect_ratio(sink);
    if (sp.aspect.num && enc->width && enc->height)
      enc->sample_aspect_ratio = av_mul_q(sp.aspect, AVRational{enc->height, enc->width});
    else
      enc->sample_aspect_ratio = frameSar;
    // Keeps both terms within 8 bits, the range several video formats have for a pixel aspect.
    av_reduce(&enc->sample_aspect_ratio.num, &enc->sample_aspect_ratio.den, enc->sample_aspect_ratio.num,
              enc->sample_aspect_ratio.den, 255);
    // The rate comes from the plan, then the sink, then a guess from the source, then 25. It is
    // next moved to the nearest one the encoder supports.
    AVRational fr = sp.frameRate;
    if (!fr.num && sink) fr = av_buffersink_get_frame_rate(sink);
    if ((!fr.num || !fr.den) && src) fr = av_guess_frame_rate(src->file->ctx, src->st, nullptr);
    if (!fr.num || !fr.den) {
      fr = AVRational{25, 1};
      FFLogger::post(AV_LOG_WARNING,
                     QStringLiteral("No information about the input framerate is available. "
                                    "Falling back to a default value of 25fps for output stream "
                                    "#0:%1.")
                         .arg(o.index));
    }
    if (codec->supported_framerates)
      fr = codec->supported_framerates[av_find_nearest_q_idx(fr, codec->supported_framerates)];
    // MPEG-4 stores its time resolution in 16 bits.
    if (codec->id == AV_CODEC_ID_MPEG4) av_reduce(&fr.num, &fr.den, fr.num, fr.den, 65535);
    o.frameRate = fr;
    // One tick is one output frame; encodeVideo counts on this when it steps nextPts by one.
    enc->time_base = av_inv_q(fr);
    enc->framerate = fr;
    if (frame) {
      enc->color_range = frame->color_range;
      enc->color_primaries = frame->color_primaries;
      enc->color_trc = frame->color_trc;
      enc->colorspace = frame->colorspace;
      enc->chroma_sample_location = frame->chroma_location;
    }
    if (sp.qscale >= 0) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      // A qscale of 5 becomes 5 * 118 = 590 in lambda units. encodeVideo repeats the value on each
      // frame.
      enc->global_quality = int(FF_QP2LAMBDA * sp.qscale);
    }
    if (sp.tag) enc->codec_tag = sp.tag;
    const AVOutputFormat *fmt = m_plan.format;
    if (!strcmp(fmt->name, "avi"))
      o.vsync = VSync::Vfr;
    else if (fmt->flags & AVFMT_VARIABLE_FPS)
      o.vsync = (fmt->flags & AVFMT_NOTIMESTAMPS) ? VSync::Passthrough : VSync::Vfr;
    else
      o.vsync = VSync::Cfr;
    // A source holding only this stream has nothing to stay in step with, so a late first frame
    // need not be padded with repeats.
    if (o.vsync == VSync::Cfr && src && src->file->ctx->nb_streams == 1) o.vsync = VSync::Vscfr;
    // Packet durations are used only when no filter or deinterlacer could have changed the timing.
    o.durationFromPacket = o.filter && o.filter->graph->simple && o.filter->graph->desc.isEmpty() &&
                           m_plan.complexDesc.isEmpty() && !m_plan.options.deinterlace;
  } else if (o.kind == MediaKind::Audio) {
    enc->sample_fmt = AVSampleFormat(av_buffersink_get_format(sink));
    enc->sample_rate = av_buffersink_get_sample_rate(sink);
    if (av_buffersink_get_ch_layout(sink, &enc->ch_layout) < 0)
      return fail(planError(QStringLiteral("out of memory")));
    enc->time_base = AVRational{1, enc->sample_rate};
    if (sp.qscale >= 0) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = int(FF_QP2LAMBDA * sp.qscale);
    }
    if (sp.tag) enc->codec_tag = sp.tag;
  }
  // Such formats keep codec headers in the file header, so the encoder must not put them only in
  // its packets. The flag has to be set before opening.
  if (m_plan.format->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary *opts = nullptr;
  for (const auto &[k, v] : sp.encoderOptions)
    av_dict_set(&opts, k.constData(), v.constData(), 0);
  if (!av_dict_get(opts, "threads", nullptr, 0)) av_dict_set(&opts, "threads", "auto", 0);
  const int ret = avcodec_open2(enc, codec, &opts);
  // avcodec_open2 leaves the options it did not recognise in the dictionary; they are reported
  // even when opening failed.
  const AVDictionaryEntry *left = nullptr;
  while ((left = av_dict_get(opts, "", left, AV_DICT_IGNORE_SUFFIX)))
    FFLogger::post(AV_LOG_WARNING,
                   QStringLiteral("Encoder option %1 was not used").arg(QString::fromUtf8(left->key)));
  av_dict_free(&opts);
  if (ret < 0)
    return fail(
        planError(QStringLiteral("Error while opening encoder for output stream #0:%1 - maybe incorrect "
                                 "parameters such as bit_rate, rate, width or height (%2)")
                      .arg(o.index)
                      .arg(avErrorText(ret))));
  // Copied only after opening, because the encoder fills in its extradata then.
  if (avcodec_parameters_from_context(o.st->codecpar, enc) < 0)
    return fail(planError(QStringLiteral("cannot set the output stream parameters")));
  // Only a proposal: the muxer may pick another time base in the header, which is why muxPacket
  // rescales.
  o.st->time_base = enc->time_base;
  if (o.kind == MediaKind::Video) {
    o.st->avg_frame_rate = o.frameRate;
    o.st->sample_aspect_ratio = enc->sample_aspect_ratio;
  }
  av_dict_set(&o.st->metadata, "encoder", (QByteArray(LIBAVCODEC_IDENT) + ' ' + codec->name).constData(), 0);
  // Encoders with a fixed frame size need exactly that many samples, so the sink is told to
  // regroup them.
  if (o.kind == MediaKind::Audio && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
      enc->frame_size > 0)
    av_buffersink_set_frame_size(sink, unsigned(enc->frame_size));
  o.initialized = true;
  return maybeWriteHeader();
}

// One frame may yield no packet or several, so the encoder is drained after each. A null frame
// starts the flush, and the loop then runs to AVERROR_EOF.
bool Runner::sendToEncoder(OutStream &o, AVFrame *frame) {
  int ret = avcodec_send_frame(o.enc, frame);
  if (ret < 0 && ret != AVERROR_EOF)
    return fail(planError(QStringLiteral("Error submitting a frame to the encoder: ") + avErrorText(ret)));
  for (;;) {
    PacketPtr pkt(av_packet_alloc());
    ret = avcodec_receive_packet(o.enc, pkt.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) return fail(planError(QStringLiteral("Error encoding: ") + avErrorText(ret)));
    if (!muxPacket(o, std::move(pkt), o.enc->time_base)) return false;
  }
}

// Fits each frame to the output's ticks by dropping it, sending it once or repeating it. A null
// frame marks the end of the stream. nextPts is the next free tick, and lastExtra holds the three
// latest repeat counts, newest first.
bool Runner::encodeVideo(OutStream &o, AVFrame *frame) {
  // The same picture may go out several times, so each one is a clone with its own pts. Past
  // maxFrames it reports success without sending.
  auto emitFrame = [&](AVFrame *f, int64_t pts) {
    if (o.plan->maxFrames >= 0 && o.framesOut >= o.plan->maxFrames) return true;
    FramePtr out(av_frame_clone(f));
    if (!out) return fail(planError(QStringLiteral("out of memory")));
    out->pts = pts;
    // Clears the source's picture type, which could otherwise force the encoder's choice of frame
    // type.
    out->pict_type = AV_PICTURE_TYPE_NONE;
    out->time_base = o.enc->time_base;
    if (o.plan->qscale >= 0) out->quality = o.enc->global_quality;
    ++o.framesOut;
    ++m_videoFrames;
    maybePreview(out.get());
    return sendToEncoder(o, out.get());
  };
  if (!frame) {
    // At the end the last frame is repeated as often as frames were recently repeated.
    int64_t a = o.lastExtra[0], b = o.lastExtra[1], c = o.lastExtra[2];
    // This is the median, so one burst does not count: 3, 0, 0 gives 0, while 1, 0, 2 gives 1.
    const int64_t repeat = std::max(std::min(a, b), std::min(std::max(a, b), c));
    for (int64_t i = 0; i < repeat && o.last; ++i)
      if (!emitFrame(o.last.get(), o.nextPts++)) return false;
    return true;
  }
  // Frame-rate sync in the encoder's time base (one unit per output frame), as FFmpeg's tool does.
  double sync = frame->pts != AV_NOPTS_VALUE
                    ? (double(frame->pts) * av_q2d(frame->time_base) - double(m_outStart) / AV_TIME_BASE) /
                          av_q2d(o.enc->time_base)
                    : double(o.nextPts);
  // Off exact midpoints, as FFmpeg's tool keeps it, so that rounding goes the same way.
  if (frame->pts != AV_NOPTS_VALUE && sync != 0) sync += (sync > 0 ? 1.0 : -1.0) / (1 << 17);
  // Measured in output frames. A packet lasting 1/25 s at 50 fps output gives 2; one that rounds
  // to 0 leaves the default.
  double duration = 1.0;
  if (o.durationFromPacket && frame->pkt_duration > 0) {
    const long d =
        std::lrint(double(frame->pkt_duration) * av_q2d(frame->time_base) / av_q2d(o.enc->time_base));
    if (d > 0) duration = double(d);
  }
  // delta0 is how far the frame starts after the next free tick, and delta is how far it ends
  // after it.
  double delta0 = sync - double(o.nextPts);
  double delta = delta0 + duration;
  int64_t count = 1, extra = 0;
  // A frame that starts early but still reaches past the free tick is cut to begin there. With
  // sync 9.6, nextPts 10 and duration 1, it becomes sync 10, duration 0.6 and delta0 0; delta
  // stays 0.6.
  if (delta0 < 0 && delta > 0 && o.vsync != VSync::Passthrough) {
    sync = double(o.nextPts);
    duration += delta0;
    delta0 = 0;
  }
  switch (o.vsync) {
  case VSync::Vscfr:
    // Before anything is sent, a late start moves nextPts forward instead of being filled. The
    // fall-through then handles the frame as constant rate.
    if (o.framesOut == 0 && delta0 >= 0.5) {
      delta = duration;
      delta0 = 0;
      o.nextPts = std::llrint(sync);
    }
    [[fallthrough]];
  case VSync::Cfr:
    if (delta < -1.1)
      count = 0;
    else if (delta > 1.1) {
      // With sync 13, nextPts 10 and duration 1, delta is 4 and delta0 is 3, so count is 4 and
      // extra is 2: two repeats of the previous frame, then this one twice.
      count = std::llrint(delta);
      if (delta0 > 1.1) extra = std::llrint(delta0 - 0.6);
    }
    break;
  // Gaps stay in the timestamps: sync 15 with nextPts 10 jumps to 15 and sends one frame. A frame
  // that ends well before the free tick is dropped.
  case VSync::Vfr:
    if (delta <= -0.6)
      count = 0;
    else if (delta > 0.6)
      o.nextPts = std::llrint(sync);
    break;
  case VSync::Passthrough:
    // Never moves back, so presentation times keep rising even if the source's do not.
    o.nextPts = std::max(o.nextPts, int64_t(std::llrint(sync)));
    break;
  }
  extra = std::min(extra, count);
  // Shifted from the oldest down, so no count is overwritten before it is copied. Dropped frames
  // record 0.
  o.lastExtra[2] = o.lastExtra[1];
  o.lastExtra[1] = o.lastExtra[0];
  o.lastExtra[0] = extra;
  for (int64_t i = 0; i < count; ++i)
    if (!emitFrame(i < extra && o.last ? o.last.get() : frame, o.nextPts++)) return false;
  // Replaced only after the loop, which still needs the previous frame for the extras. A dropped
  // frame is kept too and may be repeated later.
  o.last.reset(av_frame_clone(frame));
  if (o.plan->maxFrames >= 0 && o.framesOut >= o.plan->maxFrames) return finishOutput(o);
  return true;
}

// Opens the encoder on the first frame, then passes video to encodeVideo and handles audio here.
// Audio times count samples from the output's start.
bool Runner::encodeFrame(OutStream &o, AVFrame *frame) {
  if (o.finished) return true;
  if (!o.initialized && !initEncoder(o, frame)) return false;
  if (o.kind == MediaKind::Video) return encodeVideo(o, frame);
  // Audio.
  if (frame->pts != AV_NOPTS_VALUE)
    frame->pts = av_rescale_q(frame->pts, frame->time_base, o.enc->time_base) -
                 av_rescale_q(m_outStart, kMicro, o.enc->time_base);
  else
    frame->pts = o.nextPts;
  // Where this frame ends, used as the time of a following frame that has no pts.
  o.nextPts = frame->pts + frame->nb_samples;
  frame->time_base = o.enc->time_base;
  ++o.framesOut;
  if (!sendToEncoder(o, frame)) return false;
  if (o.plan->maxFrames >= 0 && o.framesOut >= o.plan->maxFrames) return finishOutput(o);
  return true;
}

// Can be called repeatedly. Video first gets its closing repeats, then the encoder is flushed, and
// only then is `finished` set. encodeVideo returns early for a null frame, so it does not call
// back into this method.
bool Runner::finishOutput(OutStream &o) {
  if (o.finished) return true;
  if (!o.plan->copy && o.initialized && o.enc && o.kind != MediaKind::Subtitle) {
    if (o.kind == MediaKind::Video && !encodeVideo(o, nullptr)) return false;
    if (!sendToEncoder(o, nullptr)) return false;
  }
  o.finished = true;
  return true;
}

bool Runner::allOutputsFinished() const {
  for (const auto &o : m_outs)
    if (!o->finished) return false;
  return true;
}

} // namespace media
