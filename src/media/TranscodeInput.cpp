// Input and decode of a transcode: opening the inputs, reading packets in time order, decoding them
// and the head stage (deinterlace, turning upright, frame hook) ahead of the filter graphs.
#include "media/internal/TranscodeStages.h"

#include "media/FFLogger.h"
#include "media/internal/LayerSources.h"
#include "media/internal/ScreenCapture.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <limits>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/avstring.h>
#include <libavutil/mathematics.h>
#include <libavutil/parseutils.h>
}

namespace media {

namespace {

// The length a stream declares: its own duration, else its "DURATION" tag; kNoTime when none.
int64_t declaredStreamEnd(const AVStream *st) {
  // The result is a position on the stream's clock, so the start is added: a stream starting at
  // 0.5 s and lasting 10 s ends at 10.5 s.
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    return av_rescale_q(start + st->duration, st->time_base, kMicro);
  }
  const AVDictionaryEntry *tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
  int64_t us = 0;
  // The last argument makes the text parse as a length instead of a date, so 00:01:30.5 gives
  // 90500000. Text that does not parse, or gives zero, counts as no length.
  if (tag && av_parse_time(&us, tag->value, 1) >= 0 && us > 0) return us;
  return AV_NOPTS_VALUE;
}

// The length a WAV file's data chunk states (microseconds), for a single-stream file whose demuxer
// only guessed its length from the bitrate; kNoTime when the header tells none (a stream written
// to a pipe states 0 or the largest size).
int64_t wavStatedLength(const QString &fileName, const AVFormatContext *ctx) {
  if (qstrcmp(ctx->iformat->name, "wav") != 0 || ctx->nb_streams != 1) return AV_NOPTS_VALUE;
  const AVCodecParameters *par = ctx->streams[0]->codecpar;
  // Codecs with a fixed sample size give an exact byte rate: 16 bits, 2 channels and 44100 Hz make
  // 176400 bytes a second. For others the stated bitrate has to do.
  const int bits = av_get_exact_bits_per_sample(par->codec_id);
  const int64_t bytesPerSecond = bits > 0 && par->sample_rate > 0 && par->ch_layout.nb_channels > 0
                                     ? int64_t(bits) * par->ch_layout.nb_channels * par->sample_rate / 8
                                     : par->bit_rate / 8;
  QFile file(fileName);
  if (bytesPerSecond <= 0 || !file.open(QIODevice::ReadOnly)) return AV_NOPTS_VALUE;
  // The file opens with a 12-byte header whose last four bytes name the form. The chunks follow
  // directly, so the read position is now at the first of them.
  if (file.read(12).mid(8) != "WAVE") return AV_NOPTS_VALUE;
  for (;;) {
    const QByteArray chunk = file.read(8);
    // The end of the file came before a data chunk, which also stops the loop after a seek past
    // the end.
    if (chunk.size() < 8) return AV_NOPTS_VALUE;
    const uint32_t size = qFromLittleEndian<uint32_t>(chunk.constData() + 4);
    if (chunk.startsWith("data")) {
      if (size == 0 || size == 0xFFFFFFFFu) return AV_NOPTS_VALUE;
      // At 176400 bytes a second, a size of 1764000 gives 10 seconds.
      return av_rescale(size, AV_TIME_BASE, bytesPerSecond);
    }
    // Chunks are padded to an even length, so one of 5 bytes is followed by a filler byte that its
    // size does not count. Missing it would put each later chunk header one byte off.
    if (!file.seek(file.pos() + size + (size & 1))) return AV_NOPTS_VALUE;
  }
}

// How long a video packet lasts (microseconds): its own duration, else one frame at the
// decoder's rate; 0 when neither is known.
int64_t videoPacketStep(const InStream &is, const AVPacket *pkt) {
  // A null packet is allowed and leads straight to the frame rate, as decodePacket needs for
  // frames that come out at the end.
  if (pkt && pkt->duration > 0) return av_rescale_q(pkt->duration, is.st->time_base, kMicro);
  const AVRational fr = is.dec->framerate;
  // At 25 frames a second this gives 40000, at 30000/1001 it gives 33367.
  if (fr.num > 0 && fr.den > 0) return av_rescale(AV_TIME_BASE, fr.den, fr.num);
  return 0;
}

} // namespace

// The pointer is null once openInputs has taken the context over, so just a context that no run
// took is closed here.
TaskInput::~TaskInput() { media::closeInput(&ctx); }

// Gathers the demuxer options and opens the input with the opener that fits its format. The
// context returned belongs to the caller; null means failure.
AVFormatContext *openInputContext(const TaskInput &in, QString *error) {
  AVDictionary *opts = nullptr;
  for (const AvOption &a : in.options.formatOptions)
    av_dict_set(&opts, a.name.constData(), a.value.constData(), 0);
  const InputOptions &o = in.options;
  // The dedicated options are set after the general ones, and av_dict_set replaces an entry of the
  // same name, so they win.
  if (const QString *s = o.frameSizes.find(MediaKind::Video, 0, 0))
    av_dict_set(&opts, "video_size", s->toUtf8().constData(), 0);
  if (const QString *r = o.frameRates.find(MediaKind::Video, 0, 0))
    av_dict_set(&opts, "framerate", r->toUtf8().constData(), 0);
  if (const QString *p = o.pixelFormats.find(MediaKind::Video, 0, 0))
    av_dict_set(&opts, "pixel_format", p->toUtf8().constData(), 0);
  if (const int *ar = o.sampleRates.find(MediaKind::Audio, 0, 0))
    av_dict_set_int(&opts, "sample_rate", *ar, 0);
  if (const int *ac = o.channels.find(MediaKind::Audio, 0, 0)) av_dict_set_int(&opts, "channels", *ac, 0);
  // The screen capture, the joiner and the wave input are sources of the layer; their file name
  // names the source, not a file.
  AVFormatContext *ctx = isScreenCaptureFormat(o.format) ? openScreenCapture(in.fileName, &opts, error)
                         : isJoinerFormat(o.format)      ? openJoinerInput(in.fileName, error)
                         : isWaveInputFormat(o.format)   ? openWaveInput(in.fileName, o, error)
                                                       : openLocalInput(in.fileName, o.format, &opts, error);
  // Releases what is left in the dictionary, such as entries the opener did not use.
  av_dict_free(&opts);
  return ctx;
}

// The options are parsed before the opening because they choose the format and the demuxer
// settings. On either failure null is returned and the half-built input is released.
std::unique_ptr<TaskInput> openTaskInput(const QString &fileName, const QStringList &optionTokens,
                                         QString *error) {
  auto in = std::make_unique<TaskInput>();
  in->fileName = fileName;
  in->optionTokens = optionTokens;
  if (!parseInputOptions(optionTokens, &in->options, error)) return nullptr;
  in->ctx = openInputContext(*in, error);
  if (!in->ctx) return nullptr;
  return in;
}

// Turns the task's inputs into the files of the run: takes or opens each context, seeks to the
// start asked for, and works out the offset that moves its timestamps onto a clock where that
// start is zero.
bool Runner::openInputs() {
  for (int i = 0; i < int(m_taskInputs.size()); ++i) {
    TaskInput &ti = *m_taskInputs[i];
    auto f = std::make_unique<InFile>();
    f->index = i;
    f->options = &ti.options;
    if (ti.ctx) {
      f->ctx = ti.ctx; // the run takes the context opened when the task was added
      // Ownership has moved to the run; left in place, the context would be closed twice.
      ti.ctx = nullptr;
    } else {
      QString err;
      f->ctx = openInputContext(ti, &err);
      if (!f->ctx) return fail(err);
    }
    const int64_t start = ti.options.start.value_or(0);
    // Files need not begin at zero, and the start option counts from the file's own beginning.
    const int64_t fileStart = f->ctx->start_time != AV_NOPTS_VALUE ? f->ctx->start_time : 0;
    if (ti.options.start) {
      const int64_t ts = start + fileStart;
      // The upper limit equals the target, so the seek lands at or before it. Landing later would
      // lose frames; the surplus ones in front are dropped in handleFrame. A failed seek is
      // reported and the run goes on.
      if (avformat_seek_file(f->ctx, -1, std::numeric_limits<int64_t>::min(), ts, ts, 0) < 0)
        FFLogger::post(AV_LOG_WARNING, QStringLiteral("%1: could not seek to position %2")
                                           .arg(ti.fileName)
                                           .arg(double(ts) / AV_TIME_BASE));
    }
    // For a file beginning at 1.4 s and a start of 10 s the offset is -11.4 s, so the packet at
    // 11.4 s gets time zero.
    f->tsOffset = -fileStart - start;
    // A duration takes precedence over a stop position. The stop is measured from the file's
    // beginning, so stopping at 30 s after a start at 10 s leaves 20 s.
    if (ti.options.duration)
      f->recordingTime = *ti.options.duration;
    else if (ti.options.stop)
      f->recordingTime = *ti.options.stop - start;
    for (unsigned s = 0; s < f->ctx->nb_streams; ++s) {
      auto is = std::make_unique<InStream>();
      is->file = f.get();
      is->index = int(s);
      is->st = f->ctx->streams[s];
      is->kind = mediaKindOf(is->st->codecpar->codec_type);
      is->st->discard = AVDISCARD_ALL; // until an output uses it
      f->streams.push_back(std::move(is));
    }
    m_files.push_back(std::move(f));
  }
  return true;
}

// Runs after the outputs have registered with their streams, because those lists decide which
// streams are read and which need a decoder.
bool Runner::openDecoders() {
  for (const auto &f : m_files)
    for (const auto &is : f->streams) {
      const bool decode = !is->consumers.empty() || !is->subtitleOutputs.empty();
      // A stream that is just copied needs its packets but no decoder, so its discard mark is
      // lifted and the loop moves on.
      if (decode || !is->copies.empty()) is->st->discard = AVDISCARD_DEFAULT;
      if (!decode) continue;
      const AVCodec *codec = avcodec_find_decoder(is->st->codecpar->codec_id);
      if (!codec)
        return failWith(
            TaskFailure::NoDecoder,
            planError(QStringLiteral("no decoder for stream #%1:%2").arg(f->index).arg(is->index)));
      const AVCodecParameters *par = is->st->codecpar;
      // The product is taken in 64 bits, since two large dimensions could overflow an int.
      if (is->kind == MediaKind::Video && int64_t(par->width) * par->height > kMaxFramePixels)
        return failWith(TaskFailure::FrameTooLarge,
                        planError(QStringLiteral("the frames of stream #%1:%2 (%3x%4) are larger than can be "
                                                 "converted")
                                      .arg(f->index)
                                      .arg(is->index)
                                      .arg(par->width)
                                      .arg(par->height)));
      is->dec = avcodec_alloc_context3(codec);
      // The size in the container may differ from the one in the coded data, so the decoder gets
      // the same limit for what it meets later.
      if (is->dec) is->dec->max_pixels = kMaxFramePixels;
      if (!is->dec || avcodec_parameters_to_context(is->dec, is->st->codecpar) < 0)
        return fail(planError(
            QStringLiteral("cannot set up the decoder for stream #%1:%2").arg(f->index).arg(is->index)));
      is->dec->pkt_timebase = is->st->time_base;
      // videoPacketStep reads this rate when a packet carries no duration.
      is->dec->framerate = is->st->avg_frame_rate;
      if (is->kind == MediaKind::Audio && is->dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC &&
          is->dec->ch_layout.nb_channels > 0) {
        // A file that names no layout (plain WAV, AIFF) gets the usual one for its channel count:
        // the filters cannot convert from an unknown layout.
        const int channels = is->dec->ch_layout.nb_channels;
        av_channel_layout_uninit(&is->dec->ch_layout);
        av_channel_layout_default(&is->dec->ch_layout, channels);
        char name[64] = {0};
        av_channel_layout_describe(&is->dec->ch_layout, name, sizeof name);
        FFLogger::post(AV_LOG_WARNING, QStringLiteral("Guessed Channel Layout for Input Stream #%1.%2 : %3")
                                           .arg(f->index)
                                           .arg(is->index)
                                           .arg(QString::fromUtf8(name)));
      }
      AVDictionary *opts = nullptr;
      // An option applies when its kind letter, if it has one, and its stream specifier both fit.
      // Of several that fit, the last one wins.
      for (const AvOption &a : f->options->codecOptions)
        if (!a.onlyKind || a.onlyKind == streamKindLetter(is->st))
          if (a.spec.matches(is->kind, is->index, kindIndexIn(f->ctx, is->index)))
            av_dict_set(&opts, a.name.constData(), a.value.constData(), 0);
      if (!av_dict_get(opts, "threads", nullptr, 0)) av_dict_set(&opts, "threads", "auto", 0);
      // A null value removes the entry, so a subtitle decoder opens without a thread setting, even
      // one the user gave.
      if (is->kind == MediaKind::Subtitle) av_dict_set(&opts, "threads", nullptr, 0);
      const int ret = avcodec_open2(is->dec, codec, &opts);
      // The decoder takes the entries it knows out of the dictionary; the rest is released here on
      // success and failure alike.
      av_dict_free(&opts);
      if (ret < 0)
        return failWith(TaskFailure::Damaged,
                        planError(QStringLiteral("Error while opening decoder for input stream #%1:%2: %3")
                                      .arg(f->index)
                                      .arg(is->index)
                                      .arg(avErrorText(ret))));
      for (GraphInput *gi : is->consumers)
        if (gi->subPicture) {
          // The canvas takes the subtitle decoder's size if there is one, else the largest width
          // and height among the file's video streams, else 720x576. The two maxima are separate:
          // 1920x800 and 1280x1080 give 1920x1080.
          int w = is->dec->width, h = is->dec->height;
          if (w <= 0 || h <= 0) {
            w = h = 0;
            for (const auto &other : f->streams)
              if (other->kind == MediaKind::Video) {
                w = std::max(w, other->st->codecpar->width);
                h = std::max(h, other->st->codecpar->height);
              }
            if (w <= 0 || h <= 0) {
              w = 720;
              h = 576;
            }
          }
          gi->sub.width = w;
          gi->sub.height = h;
          gi->sub.canvas = newFrame();
          gi->sub.canvas->format = AV_PIX_FMT_RGB32;
          gi->sub.canvas->width = w;
          gi->sub.canvas->height = h;
          if (av_frame_get_buffer(gi->sub.canvas.get(), 0) < 0)
            return fail(planError(QStringLiteral("out of memory")));
          // Zero in all four bytes is fully transparent. The clearing goes row by row because a
          // row in memory may be longer than its width times four.
          for (int y = 0; y < h; ++y)
            memset(gi->sub.canvas->data[0] + y * gi->sub.canvas->linesize[0], 0, size_t(w) * 4);
          // The format is known without any subtitle, so the graph does not have to wait for the
          // first one, which may come late or not at all.
          gi->gotFormat = true;
          gi->width = w;
          gi->height = h;
          gi->format = AV_PIX_FMT_RGB32;
          gi->timeBase = kMicro;
        }
    }
  return true;
}

// Reads one packet and sends it on. True means the run may continue, also when the source had
// nothing ready yet; the end of the file shows in f.eof.
bool Runner::readOne(InFile &f) {
  PacketPtr pkt(av_packet_alloc());
  const int ret = av_read_frame(f.ctx, pkt.get());
  if (ret == AVERROR(EAGAIN)) return true;
  if (ret < 0) {
    // A source of the layer that failed ends its stream early; its own text says why.
    const QString sourceFailure = layerSourceFailure(f.ctx);
    if (!sourceFailure.isEmpty()) return fail(sourceFailure);
    if (ret != AVERROR_EOF)
      return failWith(TaskFailure::Damaged,
                      planError(QStringLiteral("Error reading input file '%1': %2")
                                    .arg(m_taskInputs[f.index]->fileName, avErrorText(ret))));
    f.eof = true;
    return checkTruncated(f);
  }
  return processPacket(f, pkt.get());
}

// Runs once the reader has met the end of the file and compares how far each stream got with the
// stated length. With a limited recording time the stated end is no measure, so the check is
// skipped.
bool Runner::checkTruncated(const InFile &f) {
  // Only a length the container states is held against what was read; a guess from the bitrate
  // or from the last timestamps says nothing about a cut file, which is then converted as it is.
  // A WAV states its length in its data chunk even where the demuxer guesses it.
  if (f.recordingTime != std::numeric_limits<int64_t>::max()) return true;
  // Lengths from the streams are trusted as stated. For a bitrate guess the WAV header is asked
  // instead, and any other estimate leads to no check.
  const bool statedByStreams = f.ctx->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
  const int64_t fileLength = statedByStreams ? f.ctx->duration
                             : f.ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE
                                 ? wavStatedLength(m_taskInputs[f.index]->fileName, f.ctx)
                                 : AV_NOPTS_VALUE;
  if (!statedByStreams && fileLength == AV_NOPTS_VALUE) return true;
  const int64_t fileStart = f.ctx->start_time != AV_NOPTS_VALUE ? f.ctx->start_time : 0;
  // A stream ends early when it stops clearly before its stated end: by more than a tenth of its
  // length and its last two packets (or frames), so that slightly different stream lengths and
  // the codecs' padding pass. An end past the output's end does not count.
  auto endsEarly = [&](const InStream &is, int64_t declaredEnd, int64_t declaredStart) {
    // The declared end is moved by the same offset as the packet times, so it can be compared with
    // lastEnd.
    const int64_t expected = std::min(declaredEnd + f.tsOffset, m_outEnd);
    int64_t grain = is.lastPacketLength;
    if (is.kind == MediaKind::Video) {
      // Packets may state no duration, which leaves the last length at zero; for video the length
      // of one frame then serves instead.
      const AVRational fr = av_guess_frame_rate(f.ctx, is.st, nullptr);
      if (fr.num > 0 && fr.den > 0) grain = std::max(grain, av_rescale(AV_TIME_BASE, fr.den, fr.num));
    }
    // For a stream of 100 s with packets of 40 ms the slack is 10.08 s, so it counts as cut when
    // its last packet ended before 89.92 s.
    const int64_t slack = (declaredEnd - declaredStart) / 10 + 2 * grain;
    return is.lastEnd + slack < expected;
  };
  auto truncated = [&]() {
    return failWith(TaskFailure::Damaged,
                    planError(QStringLiteral("input file '%1' ends early: it is truncated or damaged")
                                  .arg(m_taskInputs[f.index]->fileName)));
  };
  bool allRead = true;
  const InStream *longest = nullptr;
  for (const auto &is : f.streams) {
    // Attached pictures are one picture, not a timeline; streams not converted are not read.
    if ((is->kind != MediaKind::Audio && is->kind != MediaKind::Video) ||
        (is->st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      continue;
    // A stream that is not used, or gave no packet with a time, says nothing about where the file
    // ends. It could have been the longest, so the check of the whole file is given up.
    if ((!is->dec && is->copies.empty()) || is->lastEnd == std::numeric_limits<int64_t>::min()) {
      allRead = false;
      continue;
    }
    if (!longest || is->lastEnd > longest->lastEnd) longest = is.get();
    // In the WAV case the streams declare nothing reliable, and the file's length alone is checked
    // after the loop.
    const int64_t declared = statedByStreams ? declaredStreamEnd(is->st) : AV_NOPTS_VALUE;
    const int64_t start = is->st->start_time != AV_NOPTS_VALUE
                              ? av_rescale_q(is->st->start_time, is->st->time_base, kMicro)
                              : fileStart;
    if (declared != AV_NOPTS_VALUE && endsEarly(*is, declared, start)) return truncated();
  }
  // The file's own length: streams of different lengths are fine as long as the longest one
  // reaches it, which can only be told when every stream was read.
  if (allRead && longest && fileLength != AV_NOPTS_VALUE && fileLength > 0 &&
      endsEarly(*longest, fileStart + fileLength, fileStart))
    return truncated();
  return true;
}

// Moves a packet onto the run's clock, notes how far its stream has come, and then serves the
// copying outputs and the decoder. Packets of unused or finished streams are passed over with
// success.
bool Runner::processPacket(InFile &f, AVPacket *pkt) {
  // Some demuxers add streams while reading. Those have no entry in f.streams, so their packets
  // are ignored.
  if (pkt->stream_index < 0 || pkt->stream_index >= int(f.streams.size())) return true;
  InStream &is = *f.streams[pkt->stream_index];
  if (is.finished || (!is.dec && is.copies.empty())) return true;
  const AVRational tb = is.st->time_base;
  // The offset is converted once into the stream's units and added to both times, which keeps
  // their distance unchanged.
  const int64_t off = av_rescale_q(f.tsOffset, kMicro, tb);
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += off;
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += off;
  // The decode time is preferred because it rises from packet to packet, while presentation times
  // jump back and forth with B-frames.
  const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (ts != AV_NOPTS_VALUE) {
    const int64_t t = av_rescale_q(ts, tb, kMicro);
    const int64_t length = av_rescale_q(std::max<int64_t>(pkt->duration, 0), tb, kMicro);
    const int64_t packetEnd = t + length;
    f.lastTime = std::max(f.lastTime, packetEnd);
    is.lastEnd = std::max(is.lastEnd, packetEnd);
    is.lastPacketLength = length;
    // Past the input's or the output's range: the stream is read no further (a live source ends here).
    if (t >= std::min(f.recordingTime, m_outEnd)) {
      is.finished = true;
      // One stream passing the limit does not end the file: audio may still be short of it when
      // video is done. Reading stops when each stream in use is finished.
      bool all = true;
      for (const auto &s : f.streams)
        if ((s->dec || !s->copies.empty()) && !s->finished) all = false;
      if (all) f.eof = true;
      return true;
    }
  }
  ++is.packets;
  // Copies are made before stampVideoPacket fills in a missing decode time, so that the estimate
  // does not reach them.
  for (OutStream *o : is.copies)
    if (!copyPacket(*o, pkt, tb)) return false;
  if (!is.dec) return true;
  if (is.kind == MediaKind::Subtitle) return decodeSubtitle(is, pkt);
  // The stamp has to precede decoding, since the decoder can use the packet's decode time to
  // derive a frame's best-effort timestamp.
  if (is.kind == MediaKind::Video) stampVideoPacket(is, pkt);
  return decodePacket(is, pkt);
}

void Runner::stampVideoPacket(InStream &is, AVPacket *pkt) {
  // A packet without a decode time gets the one the frame rate gives after the last packet, so
  // that the frames of a file without timestamps keep their times and the frame-rate change drops
  // and repeats frames on the output clock instead of stretching the video.
  const AVRational tb = is.st->time_base;
  // The clock begins early by the number of frames the decoder reorders: 2 frames at 25 a second
  // give -80000, so that the first picture shown falls near zero.
  if (!is.sawVideoPacket) {
    const AVRational fr = av_guess_frame_rate(is.file->ctx, is.st, nullptr);
    is.dts = is.st->avg_frame_rate.num > 0 && fr.num > 0 && fr.den > 0
                 ? -int64_t(is.dec->has_b_frames) * av_rescale(AV_TIME_BASE, fr.den, fr.num)
                 : 0;
    is.sawVideoPacket = true;
  }
  // With no predicted time, the last known one is used again.
  if (is.nextDts == AV_NOPTS_VALUE) is.nextDts = is.dts;
  // A real decode time overrides the prediction and sets the clock right again for the packets
  // after it.
  if (pkt->dts != AV_NOPTS_VALUE) is.nextDts = av_rescale_q(pkt->dts, tb, kMicro);
  is.dts = is.nextDts;
  if (pkt->dts == AV_NOPTS_VALUE && is.dts != AV_NOPTS_VALUE) pkt->dts = av_rescale_q(is.dts, kMicro, tb);
  const int64_t step = videoPacketStep(is, pkt);
  // At 25 frames a second, packets without times get 0, 40000, 80000 and so on. When no step is
  // known there is no prediction.
  is.nextDts = is.dts != AV_NOPTS_VALUE && step > 0 ? is.dts + step : AV_NOPTS_VALUE;
}

// Sends one packet and handles each frame that comes out; a null packet starts the draining at the
// end. Decoding errors are counted and do not end the run, so false comes just from the stages
// behind.
bool Runner::decodePacket(InStream &is, const AVPacket *pkt) {
  int ret = avcodec_send_packet(is.dec, pkt);
  // End of file from sending means the decoder was already told to finish. After a bad packet the
  // loop below still runs, as earlier packets may have frames ready.
  if (ret < 0 && ret != AVERROR_EOF) {
    ++is.errors;
    FFLogger::post(AV_LOG_WARNING, QStringLiteral("Error while decoding stream #%1:%2: %3")
                                       .arg(is.file->index)
                                       .arg(is.index)
                                       .arg(avErrorText(ret)));
    if (!pkt) return true;
  }
  FramePtr frame = newFrame();
  for (;;) {
    ret = avcodec_receive_frame(is.dec, frame.get());
    // Emptying the decoder until it asks for more leaves it able to accept the next packet.
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) {
      ++is.errors;
      return true;
    }
    ++is.frames;
    if (!pkt && is.kind == MediaKind::Video && frame->best_effort_timestamp == AV_NOPTS_VALUE &&
        is.nextDts != AV_NOPTS_VALUE) {
      // Frames the decoder still held at the end follow on from the last packet's time.
      frame->best_effort_timestamp = av_rescale_q(is.nextDts, kMicro, is.st->time_base);
      // No packet belongs to such a frame, so the clock moves on by one frame at the decoder's
      // rate.
      is.nextDts += videoPacketStep(is, nullptr);
    }
    if (!handleFrame(is, frame.get())) return false;
    av_frame_unref(frame.get());
    // A stop takes effect between frames. It is not a failure, hence true.
    if (stopRequested()) return true;
  }
}

// Gives a decoded frame its final timestamp, drops it when it lies outside the wanted range, and
// passes it to the head stage or directly to the filter graphs.
bool Runner::handleFrame(InStream &is, AVFrame *frame) {
  const InFile &f = *is.file;
  const bool accurateSeek = f.options->start.has_value();
  if (is.kind == MediaKind::Video) {
    // The decoder's best estimate also covers frames whose packets had no presentation time. A
    // frame without any time skips the range test and goes on.
    frame->pts = frame->best_effort_timestamp;
    frame->time_base = is.st->time_base;
    if (frame->pts != AV_NOPTS_VALUE) {
      const int64_t t = av_rescale_q(frame->pts, frame->time_base, kMicro);
      // Frames outside the input's and the output's range go no further.
      if ((accurateSeek && t < 0) || t >= f.recordingTime || t >= m_outEnd) return true;
    }
    if (is.needsHead) return runHead(is, frame);
    return deliver(is, frame);
  }
  if (is.kind == MediaKind::Audio) {
    const int rate = frame->sample_rate;
    if (rate <= 0) return true;
    // One tick per sample lets audio times be exact, whatever the container's units.
    const AVRational to{1, rate};
    // The running count in rescaleLast smooths coarse timestamps. With millisecond units at 48000
    // Hz, a second frame of 1024 samples is stamped 21 ms, which alone would mean sample 1008; the
    // count keeps it at 1024. A frame without a time follows directly on the one before.
    if (frame->pts != AV_NOPTS_VALUE)
      frame->pts = av_rescale_delta(is.st->time_base, frame->pts, to, frame->nb_samples, &is.rescaleLast, to);
    else if (is.nextAudioPts != AV_NOPTS_VALUE)
      frame->pts = is.nextAudioPts;
    if (frame->pts != AV_NOPTS_VALUE) is.nextAudioPts = frame->pts + frame->nb_samples;
    frame->time_base = to;
    if (frame->pts != AV_NOPTS_VALUE) {
      const int64_t start = av_rescale_q(frame->pts, to, kMicro);
      const int64_t end = av_rescale_q(frame->pts + frame->nb_samples, to, kMicro);
      // Before the start, just frames that end by zero are dropped. One reaching across zero is
      // kept for the atrim filter in configureGraph to cut.
      if ((accurateSeek && end <= 0) || start >= f.recordingTime || start >= m_outEnd) return true;
    }
    return deliver(is, frame);
  }
  return true;
}

// Sends a video frame through the stream's own small graph and delivers the results. The graph is
// built on the first frame and again when the size or pixel format changes.
bool Runner::runHead(InStream &is, AVFrame *frame) {
  HeadStage &h = is.head;
  if (!h.graph || frame->width != h.width || frame->height != h.height || frame->format != h.format) {
    avfilter_graph_free(&h.graph);
    h.graph = avfilter_graph_alloc();
    if (!h.graph) return fail(planError(QStringLiteral("out of memory")));
    const QByteArray args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
                                .arg(frame->width)
                                .arg(frame->height)
                                .arg(frame->format)
                                .arg(frame->time_base.num)
                                .arg(frame->time_base.den)
                                .arg(std::max(frame->sample_aspect_ratio.num, 0))
                                .arg(std::max(frame->sample_aspect_ratio.den, 1))
                                .toUtf8();
    int ret = avfilter_graph_create_filter(&h.src, avfilter_get_by_name("buffer"), "in", args.constData(),
                                           nullptr, h.graph);
    if (ret >= 0)
      ret = avfilter_graph_create_filter(&h.sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         h.graph);
    if (ret >= 0) {
      // The names are seen from the chain's outside: the source's output feeds the chain's input
      // labelled "in", and the chain's "out" feeds the sink's input. Swapping the two would leave
      // the chain unconnected.
      AVFilterInOut *outputs = avfilter_inout_alloc();
      AVFilterInOut *inputs = avfilter_inout_alloc();
      outputs->name = av_strdup("in");
      outputs->filter_ctx = h.src;
      inputs->name = av_strdup("out");
      inputs->filter_ctx = h.sink;
      ret = avfilter_graph_parse_ptr(h.graph, is.headChain.toUtf8().constData(), &inputs, &outputs, nullptr);
      // Parsing may take entries out of the lists and updates both pointers, so what remains is
      // freed here even when it failed.
      avfilter_inout_free(&inputs);
      avfilter_inout_free(&outputs);
    }
    if (ret >= 0) ret = avfilter_graph_config(h.graph, nullptr);
    if (ret < 0)
      return fail(planError(QStringLiteral("cannot set up the picture turn: ") + avErrorText(ret)));
    // Noted after the graph is complete, so these values describe a graph that can be used.
    h.width = frame->width;
    h.height = frame->height;
    h.format = frame->format;
  }
  // The frame still belongs to decodePacket, which releases it after handleFrame returns, so the
  // graph takes its own reference.
  const int ret = av_buffersrc_add_frame_flags(h.src, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
  if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
  return drainHead(is);
}

// One frame in may give none, one or several out, so the sink is read until it has no more.
bool Runner::drainHead(InStream &is) {
  HeadStage &h = is.head;
  const AVRational tb = av_buffersink_get_time_base(h.sink);
  for (;;) {
    FramePtr out = newFrame();
    const int ret = av_buffersink_get_frame(h.sink, out.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
    out->time_base = tb;
    // The hook may put another frame into out, so the delivery must read the pointer afterwards.
    if (is.hooked && !applyHook(is, out)) return false;
    if (!deliver(is, out.get())) return false;
  }
}

bool Runner::applyHook(InStream &is, FramePtr &frame) {
  Q_UNUSED(is);
  // The hook paints into the picture memory itself, and that memory may be shared with a frame the
  // filters still hold.
  if (av_frame_make_writable(frame.get()) < 0) return fail(planError(QStringLiteral("out of memory")));
  uchar *data = frame->data[0];
  // The image wraps the frame's memory without copying and assumes packed 24-bit BGR, so the head
  // chain has to end in that format.
  QImage image(data, frame->width, frame->height, frame->linesize[0], QImage::Format_BGR888);
  // The hook sees time from the start of the output: a frame at 5 s with an output start of 2 s is
  // reported as 3 s. A frame without a time is reported as 0.
  const int64_t pts =
      frame->pts != AV_NOPTS_VALUE ? av_rescale_q(frame->pts, frame->time_base, kMicro) - m_outStart : 0;
  m_hooks.frameHook(image, pts);
  // An unchanged address and size mean the hook painted in place and the frame already holds the
  // result. constBits is used because bits could detach the image and return another address.
  if (image.constBits() == data && image.width() == frame->width && image.height() == frame->height)
    return true;
  // The hook gave another picture (another size or its own buffer): take it over.
  if (image.isNull()) return true;
  const QImage bgr =
      image.format() == QImage::Format_BGR888 ? image : image.convertToFormat(QImage::Format_BGR888);
  FramePtr replacement = newFrame();
  replacement->format = AV_PIX_FMT_BGR24;
  replacement->width = bgr.width();
  replacement->height = bgr.height();
  if (av_frame_get_buffer(replacement.get(), 0) < 0) return fail(planError(QStringLiteral("out of memory")));
  // Row lengths differ between the two buffers: QImage pads rows to 4 bytes, so 5 pixels take 16
  // bytes, of which 15 are copied.
  for (int y = 0; y < bgr.height(); ++y)
    memcpy(replacement->data[0] + y * replacement->linesize[0], bgr.constScanLine(y),
           size_t(bgr.width()) * 3);
  // Timestamps and the other frame properties carry over, so the new picture takes the old one's
  // place in time.
  av_frame_copy_props(replacement.get(), frame.get());
  replacement->time_base = frame->time_base;
  // This releases the old frame, so it has to follow the copying: the hook's image may still point
  // into its memory.
  frame = std::move(replacement);
  return true;
}

// Each consumer gets the same frame, which works because pushToInput takes its own reference. The
// first failure ends the round.
bool Runner::deliver(InStream &is, AVFrame *frame) {
  for (GraphInput *gi : is.consumers)
    if (!pushToInput(*gi, frame)) return false;
  return true;
}

} // namespace media
