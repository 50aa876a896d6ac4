// The joiner and its input. The files are decoded one after the other (one open at a time), every
// picture scaled to the joiner's size and every sound resampled to one format, their times running
// on from file to file; the frames are written as raw video and float samples into a NUT stream in
// memory, which the NUT demuxer reads back as the encoder input.
#include "media/FFJoiner.h"

#include "media/FFDecoder.h"
#include "media/FFLogger.h"
#include "media/internal/LayerSources.h"
#include "media/internal/MediaUtil.h"
#include "media/internal/TranscodeStages.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

// A file of the list with what its probe found.
struct JoinMember {
  QString path;
  // 0 when the file gives no usable length.
  int64_t duration = 0; // microseconds
  bool video = false;
  bool audio = false;
  // 0/1 when unknown; such a file has no say in the joined frame rate.
  AVRational rate{0, 1};
  // 0 when unknown, like the channels, so that the maximum over the files passes it by.
  int sampleRate = 0;
  int channels = 0;
};

constexpr int kBufferSize = 64 * 1024;
// Upper limit of the joined sound: files with more channels are mixed down to it.
constexpr int kMaxChannels = 8;
constexpr int kSilenceChunk = 1024;                    // sample frames per silent packet
constexpr int kSoundChunk = 4096;                      // sample frames per sound packet at most
constexpr int64_t kMaxHeld = 10 * AV_TIME_BASE;        // sound held back behind the picture, microseconds
constexpr int64_t kMaxSoundOverrun = AV_TIME_BASE / 2; // sound past the picture that is padding

} // namespace

// The mutex guards all the other fields. openJoinerInput copies them out under it, so later
// changes of the joiner do not reach an input that is already open.
struct FFJoiner::Shared {
  std::mutex mutex;
  std::vector<JoinMember> members;
  int width = 720, height = 480;
  QColor pad{Qt::black};
  bool keepAspect = true;
};

namespace {

// A function's static object: built at the first call, in a way that is safe when several threads
// make it, and shared by all joiners.
SourceRegistry<FFJoiner::Shared> &registry() {
  static SourceRegistry<FFJoiner::Shared> r;
  return r;
}

QString joinError(const QString &what) { return QStringLiteral("Error joining files: ") + what; }

// The joined stream of one input: reads the files, writes the NUT stream, hands its bytes over.
class JoinReader : public LayerSource {
public:
  // The public fields are filled by openJoinerInput before start() and stay as they are from then
  // on.
  std::vector<JoinMember> members;
  int width = 0, height = 0;
  QColor pad;
  bool keepAspect = false;
  bool hasVideo = false, hasAudio = false;
  // Used when no file gives a frame rate, as 44100 below is when none gives a sample rate.
  AVRational rate{25, 1};
  int sampleRate = 44100;
  AVChannelLayout layout{};
  int64_t total = 0;

  ~JoinReader() override {
    closeMember();
    if (m_mux) {
      if (m_mux->pb) {
        // The buffer is freed through the context's own pointer, since the library may have put
        // another in place of the one it was given. Freeing the AVIOContext does not free the
        // buffer, and freeing the format context does not free a custom AVIOContext.
        av_freep(&m_mux->pb->buffer);
        avio_context_free(&m_mux->pb);
      }
      avformat_free_context(m_mux);
    }
    av_channel_layout_uninit(&layout);
  }

  // Sets up the NUT writer with at most one picture and one sound stream and writes the header
  // into m_bytes. It has to succeed before readBytes is first called; on false the reason is in
  // `failure`.
  bool start() {
    if (avformat_alloc_output_context2(&m_mux, nullptr, "nut", nullptr) < 0 || !m_mux)
      return fail(joinError(QStringLiteral("the NUT writer is missing")));
    auto *buffer = static_cast<uint8_t *>(av_malloc(kBufferSize));
    // A write callback without a seek callback: the stream is written front to back, and what is
    // out cannot be changed.
    m_mux->pb =
        buffer ? avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, writeBytes, nullptr) : nullptr;
    // Without a context the buffer still belongs to this code. av_free accepts null, so one branch
    // serves both failed allocations.
    if (!m_mux->pb) {
      av_free(buffer);
      return fail(joinError(QStringLiteral("out of memory")));
    }
    if (hasVideo) {
      AVStream *st = avformat_new_stream(m_mux, nullptr);
      if (!st) return fail(joinError(QStringLiteral("out of memory")));
      st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
      st->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
      st->codecpar->codec_tag = avcodec_pix_fmt_to_codec_tag(AV_PIX_FMT_YUV420P);
      st->codecpar->format = AV_PIX_FMT_YUV420P;
      st->codecpar->width = width;
      st->codecpar->height = height;
      // A wish more than a fact: writing the header may choose another time base, so writeVideo
      // converts to the stream's current one.
      st->time_base = kMicro;
      st->avg_frame_rate = rate;
      m_videoOut = st->index;
    }
    if (hasAudio) {
      AVStream *st = avformat_new_stream(m_mux, nullptr);
      if (!st) return fail(joinError(QStringLiteral("out of memory")));
      st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
      st->codecpar->codec_id = AV_CODEC_ID_PCM_F32LE;
      st->codecpar->format = AV_SAMPLE_FMT_FLT;
      st->codecpar->sample_rate = sampleRate;
      av_channel_layout_copy(&st->codecpar->ch_layout, &layout);
      st->codecpar->bits_per_coded_sample = 32;
      // Four bytes per float sample: stereo takes 8 bytes per sample frame.
      st->codecpar->block_align = layout.nb_channels * 4;
      // One tick per sample frame, the unit in which writeAudio counts its times.
      st->time_base = AVRational{1, sampleRate};
      m_audioOut = st->index;
    }
    const int ret = avformat_write_header(m_mux, nullptr);
    if (ret < 0)
      return fail(joinError(QStringLiteral("cannot start the joined stream: ") + avErrorText(ret)));
    avio_flush(m_mux->pb);
    // Rows are packed without padding: 720 x 480 gives 720 * 480 * 3 / 2 = 518400 bytes. Every
    // picture packet has this size.
    m_frameBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    return m_frameBytes > 0 || !hasVideo ? true : fail(joinError(QStringLiteral("invalid frame size")));
  }

  // The NUT demuxer's read callback, which drives all the work: files are read and converted when
  // it asks for bytes and none are left. One step of produce() may yield nothing, for example a
  // packet that completes no frame, hence the loop.
  static int readBytes(void *opaque, uint8_t *buf, int size) {
    auto *r = static_cast<JoinReader *>(opaque);
    while (r->m_readPos >= r->m_bytes.size() && !r->m_done && r->failure.isEmpty())
      if (!r->produce()) break;
    // A failure comes before bytes that are still waiting, so a broken stream does not pass for a
    // short one.
    if (!r->failure.isEmpty()) return AVERROR_EXTERNAL;
    const size_t left = r->m_bytes.size() - r->m_readPos;
    if (left == 0) return AVERROR_EOF;
    // Fewer bytes than asked for are a valid answer; the demuxer calls again for the rest.
    const int n = int(std::min<size_t>(left, size_t(size)));
    std::memcpy(buf, r->m_bytes.data() + r->m_readPos, size_t(n));
    r->m_readPos += size_t(n);
    // Emptied once read to the end, so the buffer holds about what one step made and does not grow
    // with the whole stream.
    if (r->m_readPos == r->m_bytes.size()) {
      r->m_bytes.clear();
      r->m_readPos = 0;
    }
    return n;
  }

private:
  static int writeBytes(void *opaque, uint8_t *buf, int size) {
    auto *r = static_cast<JoinReader *>(opaque);
    r->m_bytes.insert(r->m_bytes.end(), buf, buf + size);
    return size;
  }

  // Keeps the first reason, as later failures tend to follow from it. The false it returns lets
  // callers leave with one statement.
  bool fail(const QString &what) {
    if (failure.isEmpty()) failure = what;
    return false;
  }

  // One step: opens the next file, or reads and converts one packet, or ends a file or the stream.
  bool produce() {
    if (!m_in) {
      // m_member starts at -1, so the first step opens file 0; past the last file the stream is
      // ended.
      if (m_member + 1 >= int(members.size())) return finish();
      return openMember(m_member + 1);
    }
    PacketPtr pkt(av_packet_alloc());
    const int ret = av_read_frame(m_in, pkt.get());
    if (ret == AVERROR(EAGAIN)) return true;
    if (ret < 0) {
      // A read error is not a failure of the join: the file ends here and the next one follows.
      if (ret != AVERROR_EOF)
        FFLogger::post(AV_LOG_WARNING, QStringLiteral("%1: read error, the rest is left out: %2")
                                           .arg(members[m_member].path, avErrorText(ret)));
      return endMember();
    }
    if (pkt->stream_index == m_videoIn) return decode(m_vdec, pkt.get());
    if (pkt->stream_index == m_audioIn) return decode(m_adec, pkt.get());
    return true;
  }

  bool openMember(int index) {
    m_member = index;
    const JoinMember &m = members[index];
    QString err;
    m_in = openLocalInput(m.path, QString(), nullptr, &err);
    if (!m_in) return fail(err);
    m_videoIn = m_audioIn = -1;
    for (unsigned s = 0; s < m_in->nb_streams; ++s) {
      AVStream *st = m_in->streams[s];
      // Everything is discarded at first. openDecoder switches the chosen streams back on, and the
      // demuxer can skip the rest.
      st->discard = AVDISCARD_ALL;
      const AVMediaType type = st->codecpar->codec_type;
      // The first video stream that is no cover picture and the first audio stream, the same
      // choice as in AddFile.
      if (type == AVMEDIA_TYPE_VIDEO && m_videoIn < 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
        m_videoIn = int(s);
      if (type == AVMEDIA_TYPE_AUDIO && m_audioIn < 0) m_audioIn = int(s);
    }
    // A kind of stream that the joined stream lacks is not decoded at all.
    if (!hasVideo) m_videoIn = -1;
    if (!hasAudio) m_audioIn = -1;
    if (m_videoIn >= 0 && !openDecoder(m_videoIn, &m_vdec)) return false;
    if (m_audioIn >= 0 && !openDecoder(m_audioIn, &m_adec)) return false;
    if (m_videoIn < 0 && m_audioIn < 0)
      return fail(joinError(QStringLiteral("'%1' holds no picture or sound").arg(m.path)));
    // Subtracted from the picture times so that a file's pictures count from its start: with a
    // start time of 1400000, a frame at 1440000 comes out at 40000.
    m_fileZero = m_in->start_time != AV_NOPTS_VALUE ? m_in->start_time : 0;
    m_videoEnd = 0;
    m_lastVideo = AV_NOPTS_VALUE;
    m_memberSamples = 0;
    m_pending.clear();
    m_step = 0;
    if (m_videoIn >= 0) {
      const AVRational fr = av_guess_frame_rate(m_in, m_in->streams[m_videoIn], nullptr);
      // The length of one frame in microseconds: 25 frames per second give 1000000 * 1 / 25 =
      // 40000.
      if (fr.num > 0 && fr.den > 0) m_step = av_rescale(AV_TIME_BASE, fr.den, fr.num);
    }
    // Files without a picture or without a known rate use the joined rate; endMember needs a step
    // above 0 to fill up time with pictures.
    if (m_step <= 0) m_step = av_rescale(AV_TIME_BASE, rate.den, rate.num);
    return true;
  }

  bool openDecoder(int stream, AVCodecContext **dec) {
    AVStream *st = m_in->streams[stream];
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    *dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    // No decoder and no memory both end up here as an error and share one message. A half-opened
    // context stays in *dec, and closeMember frees it.
    int ret = *dec ? avcodec_parameters_to_context(*dec, st->codecpar) : AVERROR(ENOMEM);
    if (ret >= 0) {
      (*dec)->pkt_timebase = st->time_base;
      AVDictionary *opts = nullptr;
      av_dict_set(&opts, "threads", "auto", 0);
      ret = avcodec_open2(*dec, codec, &opts);
      av_dict_free(&opts);
    }
    if (!codec || ret < 0)
      return fail(joinError(
          QStringLiteral("cannot decode stream #%1 of '%2'").arg(stream).arg(members[m_member].path)));
    st->discard = AVDISCARD_DEFAULT;
    return true;
  }

  // A null packet drains the decoder at the end of a file. False means that the join itself
  // failed; data that does not decode is left out and returns true.
  bool decode(AVCodecContext *dec, const AVPacket *pkt) {
    if (avcodec_send_packet(dec, pkt) < 0 && pkt) {
      FFLogger::post(AV_LOG_WARNING,
                     QStringLiteral("%1: a damaged packet is left out").arg(members[m_member].path));
      return true;
    }
    FramePtr frame = newFrame();
    for (;;) {
      const int ret = avcodec_receive_frame(dec, frame.get());
      // Either the decoder wants another packet or it is drained; both are the normal way out of
      // the loop.
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
      if (ret < 0) return true; // a frame that does not decode is left out
      if (!(dec == m_vdec ? videoFrame(frame.get()) : audioFrame(frame.get()))) return false;
      av_frame_unref(frame.get());
    }
  }

  bool videoFrame(AVFrame *frame) {
    const AVRational tb = m_in->streams[m_videoIn]->time_base;
    // A frame without a timestamp follows the last one by a step: 80000 + 40000 = 120000.
    int64_t t = frame->best_effort_timestamp != AV_NOPTS_VALUE
                    ? av_rescale_q(frame->best_effort_timestamp, tb, kMicro) - m_fileZero
                    : (m_lastVideo == AV_NOPTS_VALUE ? 0 : m_lastVideo + m_step);
    // Times only go forward: a frame at or before the last one is left out.
    if (m_lastVideo != AV_NOPTS_VALUE && t <= m_lastVideo) return true;
    // Raised to 0 after the order check: a first frame at -40000 is placed at 0, and a following
    // one at 0 is then left out as not later.
    t = std::max<int64_t>(t, 0);
    const int64_t length = frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, tb, kMicro) : m_step;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || av_new_packet(pkt.get(), m_frameBytes) < 0)
      return fail(joinError(QStringLiteral("out of memory")));
    if (!picture(frame, pkt->data)) return false;
    // The clone shares the pixel data and copies no picture. endMember repeats it when the sound
    // outlasts the picture.
    m_lastPicture.reset(av_packet_clone(pkt.get()));
    m_lastVideo = t;
    // The maximum keeps the end from moving back when a frame gives a short duration.
    m_videoEnd = std::max(m_videoEnd, t + length);
    // The picture is written first; its new end then sets how much held sound may follow.
    return writeVideo(std::move(pkt), t) && (!hasAudio || passSound());
  }

  // The frame at the joiner's size, as YUV 4:2:0 bytes.
  bool picture(const AVFrame *frame, uint8_t *out) {
    uint8_t *data[4];
    int lines[4];
    av_image_fill_arrays(data, lines, out, AV_PIX_FMT_YUV420P, width, height, 1);
    int w = width, h = height, x = 0, y = 0;
    if (keepAspect) {
      // Non-square pixels count: 720 x 576 at 16:15 is shown as 4:3, while a missing ratio counts
      // as square.
      const AVRational sar =
          frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
      const double aspect = double(frame->width) * sar.num / (double(frame->height) * sar.den);
      // The tighter side decides. For 1920 x 1080 in 720 x 480 the full height would need a width
      // of 853, so the height becomes 405, made even as 404, with y = 38. Sizes and offsets are
      // even because the chroma planes have half the resolution.
      if (aspect * height > width)
        h = std::clamp(int(std::lround(width / aspect)) & ~1, 2, height);
      else
        w = std::clamp(int(std::lround(height * aspect)) & ~1, 2, width);
      x = ((width - w) / 2) & ~1;
      y = ((height - h) / 2) & ~1;
      // The margins are painted before the picture is scaled into the middle; a picture that fills
      // the frame needs none.
      if (w != width || h != height) fillPad(out);
    }
    // A frame that already has the right format and size is copied, without the scaler.
    if (frame->format == AV_PIX_FMT_YUV420P && frame->width == w && frame->height == h && x == 0 && y == 0) {
      av_image_copy(data, lines, const_cast<const uint8_t **>(frame->data), frame->linesize,
                    AV_PIX_FMT_YUV420P, w, h);
      return true;
    }
    // The scaler is kept while the frames stay alike and is replaced when their size or format
    // changes within a file.
    m_sws = sws_getCachedContext(m_sws, frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                 AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_sws)
      return fail(joinError(QStringLiteral("cannot scale the pictures of '%1'").arg(members[m_member].path)));
    // The start of each plane moves to the picture's corner while the row length stays that of the
    // full frame, so the margins remain untouched. With y = 38 the luma starts at row 38 and the
    // chroma at row 19.
    uint8_t *dst[4] = {data[0] + y * lines[0] + x, data[1] + y / 2 * lines[1] + x / 2,
                       data[2] + y / 2 * lines[2] + x / 2, nullptr};
    sws_scale(m_sws, frame->data, frame->linesize, 0, frame->height, dst, lines);
    return true;
  }

  // The whole picture in the pad colour (BT.601, limited range).
  void fillPad(uint8_t *out) const {
    const double r = pad.redF(), g = pad.greenF(), b = pad.blueF();
    const auto clip = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    // Black gives 16, 128, 128 and white gives 235, 128, 128, the ends of the limited range.
    const uint8_t yv = clip(16 + 65.481 * r + 128.553 * g + 24.966 * b);
    const uint8_t uv = clip(128 - 37.797 * r - 74.203 * g + 112.0 * b);
    const uint8_t vv = clip(128 + 112.0 * r - 93.786 * g - 18.214 * b);
    const size_t luma = size_t(width) * height;
    // The chroma sides are rounded up for odd sizes: a width of 721 has 361 chroma columns.
    const size_t chroma = size_t((width + 1) / 2) * ((height + 1) / 2);
    std::memset(out, yv, luma);
    std::memset(out + luma, uv, chroma);
    std::memset(out + luma + chroma, vv, chroma);
  }

  bool writeVideo(PacketPtr pkt, int64_t t) {
    AVStream *st = m_mux->streams[m_videoOut];
    pkt->stream_index = m_videoOut;
    // `t` counts from the start of the file; m_partStart moves it to the file's place in the
    // joined stream. Raw pictures are not reordered, so both times are equal.
    pkt->pts = pkt->dts = av_rescale_q(m_partStart + t, kMicro, st->time_base);
    // A raw picture depends on no other, so each one is a key frame.
    pkt->flags |= AV_PKT_FLAG_KEY;
    return write(pkt.get());
  }

  bool audioFrame(AVFrame *frame) {
    // Some files give a channel count without an order. The default layout for that count is put
    // in, as the resampler has to know which channel is which.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      const int channels = frame->ch_layout.nb_channels;
      av_channel_layout_uninit(&frame->ch_layout);
      av_channel_layout_default(&frame->ch_layout, channels);
    }
    if (!m_swr || frame->format != m_swrFormat || frame->sample_rate != m_swrRate ||
        av_channel_layout_compare(&frame->ch_layout, &m_swrLayout) != 0) {
      // The sound may change its format within a file. The old resampler gives out what it still
      // holds before it goes, so no samples are lost or swapped.
      if (m_swr && !flushResampler()) return false;
      swr_free(&m_swr);
      if (swr_alloc_set_opts2(&m_swr, &layout, AV_SAMPLE_FMT_FLT, sampleRate, &frame->ch_layout,
                              AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(m_swr) < 0)
        return fail(
            joinError(QStringLiteral("cannot convert the sound of '%1'").arg(members[m_member].path)));
      m_swrFormat = frame->format;
      m_swrRate = frame->sample_rate;
      // The layout the resampler was built for is kept for the comparison with the next frame.
      av_channel_layout_uninit(&m_swrLayout);
      av_channel_layout_copy(&m_swrLayout, &frame->ch_layout);
    }
    return resample(const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
  }

  // Without input the resampler gives out the samples it held back for its filter.
  bool flushResampler() { return resample(nullptr, 0); }

  bool resample(const uint8_t **in, int count) {
    // An upper bound for the output. The held sound grows by that much and is cut to the true
    // count afterwards: in stereo, 1000 floats held and a bound of 1024 make 3048, and 1000
    // converted sample frames leave 3000.
    const int capacity = swr_get_out_samples(m_swr, count);
    if (capacity <= 0) return true;
    const int channels = layout.nb_channels;
    const size_t held = m_pending.size();
    m_pending.resize(held + size_t(capacity) * channels);
    // Taken after the resize, which may have moved the memory.
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(m_pending.data() + held)};
    const int n = swr_convert(m_swr, out, capacity, in, count);
    m_pending.resize(held + size_t(std::max(n, 0)) * channels);
    if (n < 0)
      return fail(joinError(QStringLiteral("cannot convert the sound of '%1'").arg(members[m_member].path)));
    return passSound();
  }

  // The sound of a file with a picture is held back to the picture's end, so that the file's end
  // can cut what runs past its picture (the codecs' padding); more than kMaxHeld goes on anyway.
  bool passSound() {
    const int64_t held = int64_t(m_pending.size()) / layout.nb_channels;
    // A file without a used picture has nothing to wait for. Ten seconds at 44100 Hz are 441000
    // sample frames; above that everything held is written.
    if (m_videoIn < 0 || held > av_rescale(kMaxHeld, sampleRate, AV_TIME_BASE)) return writeSound(held);
    // With the picture's end at 2000000 and 44100 Hz, 88200 sample frames are due; if 80000 are
    // written, 8200 more go out. A negative result becomes 0 in writeSound.
    return writeSound(av_rescale(m_videoEnd, sampleRate, AV_TIME_BASE) - m_memberSamples);
  }

  // Writes up to `count` held sample frames.
  bool writeSound(int64_t count) {
    const int channels = layout.nb_channels;
    count = std::clamp<int64_t>(count, 0, int64_t(m_pending.size()) / channels);
    size_t offset = 0;
    while (count > 0) {
      // 10000 sample frames go out as packets of 4096, 4096 and 1808.
      const int n = int(std::min<int64_t>(count, kSoundChunk));
      PacketPtr pkt(av_packet_alloc());
      if (!pkt || av_new_packet(pkt.get(), n * channels * 4) < 0)
        return fail(joinError(QStringLiteral("out of memory")));
      std::memcpy(pkt->data, m_pending.data() + offset, size_t(pkt->size));
      if (!writeAudio(std::move(pkt), n)) return false;
      offset += size_t(n) * channels;
      count -= n;
    }
    // Removed in one go after the loop, so the rest of the held sound is moved once and not for
    // every packet.
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(offset));
    return true;
  }

  bool writeAudio(PacketPtr pkt, int samples) {
    pkt->stream_index = m_audioOut;
    // m_samples runs through all the files and gives the time; m_memberSamples starts again with
    // each file and is compared with its picture.
    pkt->pts = pkt->dts = m_samples;
    pkt->duration = samples;
    m_samples += samples;
    m_memberSamples += samples;
    return write(pkt.get());
  }

  bool write(AVPacket *pkt) {
    // Packets go out in the order they are made, without the library's interleaving queue, and
    // stay the caller's.
    const int ret = av_write_frame(m_mux, pkt);
    if (ret < 0)
      return fail(joinError(QStringLiteral("cannot write the joined stream: ") + avErrorText(ret)));
    // Pushes the packet through to m_bytes, where the loop in readBytes looks for it.
    avio_flush(m_mux->pb);
    return true;
  }

  // The file is read: the decoders give what they hold, the picture and the sound are made as long
  // as each other, and the next file starts where this one ends.
  bool endMember() {
    // The order matters: drained audio frames still pass through the resampler, so it is flushed
    // after both decoders.
    if (m_vdec && !decode(m_vdec, nullptr)) return false;
    if (m_adec && !decode(m_adec, nullptr)) return false;
    if (m_swr && !flushResampler()) return false;
    // What is written plus what is held, in sample frames: the full length of the file's sound.
    const int64_t sound = m_memberSamples + int64_t(m_pending.size()) / layout.nb_channels;
    const int64_t soundLength = hasAudio ? av_rescale(sound, AV_TIME_BASE, sampleRate) : 0;
    // A file with a picture lasts as long as its picture; sound that runs clearly longer keeps
    // its length (the last picture stays on), a little more is the codec's padding and is cut.
    int64_t length =
        m_videoIn >= 0 && soundLength <= m_videoEnd + kMaxSoundOverrun ? m_videoEnd : soundLength;
    // With the picture ending at 10.0 s, sound of 10.3 s is cut to 10.0 s, while sound of 12.0 s
    // is within its rights and is written in full. If more has already gone out the count is
    // negative and nothing is added.
    if (hasAudio && !writeSound(av_rescale(length, sampleRate, AV_TIME_BASE) - m_memberSamples)) return false;
    // Drops the part that was cut, so it cannot slip into the next file.
    m_pending.clear();
    // Neither picture nor sound came out of the file. The join fails here, as a part of no length
    // would hide a missing file.
    if (length <= 0)
      return fail(joinError(QStringLiteral("nothing could be read from '%1'").arg(members[m_member].path)));
    if (hasVideo) {
      // Longer sound (or a file without picture) keeps the last picture (or the pad colour) on.
      if (!m_lastPicture) {
        m_lastPicture.reset(av_packet_alloc());
        if (!m_lastPicture || av_new_packet(m_lastPicture.get(), m_frameBytes) < 0)
          return fail(joinError(QStringLiteral("out of memory")));
        fillPad(m_lastPicture->data);
        // The pad picture is written at 0 and ends one step later; the loop below repeats it up to
        // the length of the sound.
        m_videoEnd = 0;
        PacketPtr first(av_packet_clone(m_lastPicture.get()));
        if (!writeVideo(std::move(first), 0)) return false;
        m_videoEnd = m_step;
      }
      // Another picture is added while at least half a frame is missing: from 10.0 s to 12.0 s at
      // 40000 microseconds that makes 50 repeats.
      while (length - m_videoEnd >= m_step / 2) {
        PacketPtr repeat(av_packet_clone(m_lastPicture.get()));
        if (!repeat || !writeVideo(std::move(repeat), m_videoEnd)) return false;
        m_videoEnd += m_step;
      }
      // The last repeat may run past the sound: a length of 1030000 with pictures to 1000000 gets
      // one more and ends at 1040000. The next file must not start before that.
      length = std::max(length, m_videoEnd);
    }
    if (hasAudio) {
      // Silence up to the end of the part, counted from the stream's start so that no rounding adds up.
      const int64_t end = av_rescale(m_partStart + length, sampleRate, AV_TIME_BASE);
      // Covers short sound as well as files without any, whose whole length is filled here.
      while (m_samples < end) {
        const int n = int(std::min<int64_t>(end - m_samples, kSilenceChunk));
        PacketPtr pkt(av_packet_alloc());
        if (!pkt || av_new_packet(pkt.get(), n * layout.nb_channels * 4) < 0)
          return fail(joinError(QStringLiteral("out of memory")));
        // Zero bytes are the float value 0.0, which is silence.
        std::memset(pkt->data, 0, size_t(pkt->size));
        if (!writeAudio(std::move(pkt), n)) return false;
      }
    }
    m_partStart += length;
    // Clears m_in, which makes the next produce() open the following file.
    closeMember();
    return true;
  }

  // Also run by the destructor, so it has to cope with a file that openMember left half opened.
  // Without a resampler the next file's first audio frame builds a new one.
  void closeMember() {
    avcodec_free_context(&m_vdec);
    avcodec_free_context(&m_adec);
    swr_free(&m_swr);
    av_channel_layout_uninit(&m_swrLayout);
    sws_freeContext(m_sws);
    // sws_freeContext does not reset the pointer; left as it was, the next file would pass freed
    // memory to sws_getCachedContext.
    m_sws = nullptr;
    m_lastPicture.reset();
    closeInput(&m_in);
  }

  bool finish() {
    const int ret = av_write_trailer(m_mux);
    if (ret < 0) return fail(joinError(QStringLiteral("cannot end the joined stream: ") + avErrorText(ret)));
    avio_flush(m_mux->pb);
    // Set after the trailer is in m_bytes: readBytes hands out the rest and then reports the end.
    m_done = true;
    return true;
  }

  AVFormatContext *m_mux = nullptr;
  int m_videoOut = -1, m_audioOut = -1;
  int m_frameBytes = 0;
  std::vector<uint8_t> m_bytes; // written and not yet read
  size_t m_readPos = 0;
  bool m_done = false;

  int m_member = -1;
  AVFormatContext *m_in = nullptr;
  // -1 when the file lacks the stream or the joined stream does not carry its kind.
  int m_videoIn = -1, m_audioIn = -1;
  AVCodecContext *m_vdec = nullptr, *m_adec = nullptr;
  SwsContext *m_sws = nullptr;
  SwrContext *m_swr = nullptr;
  // The input format m_swr was built for; it means nothing while m_swr is null.
  int m_swrFormat = -1, m_swrRate = 0;
  AVChannelLayout m_swrLayout{};
  // Null until the file's first picture is converted.
  PacketPtr m_lastPicture;
  int64_t m_fileZero = 0;
  int64_t m_step = 0;                   // one frame of the file, microseconds
  int64_t m_videoEnd = 0;               // end of the file's pictures, microseconds from its start
  int64_t m_lastVideo = AV_NOPTS_VALUE; // time of the file's last picture
  int64_t m_partStart = 0;              // where the file starts in the joined stream
  int64_t m_samples = 0;                // sample frames written in all
  std::vector<float> m_pending;         // converted sound held back, interleaved
  int64_t m_memberSamples = 0;          // of them, from this file
};

} // namespace

FFJoiner::FFJoiner(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {
  m_id = registry().add(m_shared);
}

// From here on the identity is not found any more. Inputs already open work on their own copies of
// the list and the settings.
FFJoiner::~FFJoiner() { registry().remove(m_id); }

bool FFJoiner::AddFile(const QString &fileName) {
  // Opened for its facts alone; the file is opened anew when its turn comes in the joined stream.
  FFDecoder probe;
  if (!probe.LoadFile(fileName)) {
    m_lastError = probe.LastErrMsg();
    return false;
  }
  JoinMember m;
  m.path = fileName;
  for (const StreamFacts &s : probe.allStreamFacts()) {
    if (s.kind == MediaKind::Video && !s.attachedPicture && !m.video) {
      m.video = true;
      if (s.frameRate.num > 0 && s.frameRate.den > 0) m.rate = AVRational{s.frameRate.num, s.frameRate.den};
    }
    if (s.kind == MediaKind::Audio && !m.audio) {
      m.audio = true;
      // An unknown value of -1 becomes 0 and so drops out of the maximum in openJoinerInput.
      m.sampleRate = std::max(s.sampleRate, 0);
      m.channels = std::max(s.channels, 0);
    }
  }
  if (!m.video && !m.audio) {
    m_lastError = joinError(QStringLiteral("'%1' holds no picture or sound").arg(fileName));
    return false;
  }
  const int64_t d = probe.FileStreamInfo();
  m.duration = d != kNoTime && d > 0 ? d : 0;
  // Locked after the probe, which can take a while, so that other users of the joiner do not wait
  // for the disk.
  std::lock_guard lock(m_shared->mutex);
  m_shared->members.push_back(m);
  return true;
}

void FFJoiner::Clear() {
  std::lock_guard lock(m_shared->mutex);
  m_shared->members.clear();
}

QStringList FFJoiner::Files() const {
  std::lock_guard lock(m_shared->mutex);
  QStringList files;
  for (const JoinMember &m : m_shared->members)
    files << m.path;
  return files;
}

int FFJoiner::FileCount() const {
  std::lock_guard lock(m_shared->mutex);
  return int(m_shared->members.size());
}

// Files of unknown length count as 0, so the joined stream can be longer than this.
int64_t FFJoiner::Duration() const {
  std::lock_guard lock(m_shared->mutex);
  int64_t total = 0;
  for (const JoinMember &m : m_shared->members)
    total += m.duration;
  return total;
}

// Any value is taken here; openJoinerInput refuses a size it cannot use.
void FFJoiner::setDesireVideoWidth(int width) {
  std::lock_guard lock(m_shared->mutex);
  m_shared->width = width;
}

void FFJoiner::setDesireVideoHeight(int height) {
  std::lock_guard lock(m_shared->mutex);
  m_shared->height = height;
}

int FFJoiner::DesireVideoWidth() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->width;
}

int FFJoiner::DesireVideoHeight() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->height;
}

// A text that is no colour leaves the present one in place.
bool FFJoiner::setPadColor(const QString &color) {
  const QColor c = QColor::fromString(color.trimmed());
  if (!c.isValid()) return false;
  std::lock_guard lock(m_shared->mutex);
  m_shared->pad = c;
  return true;
}

QString FFJoiner::PadColor() const {
  std::lock_guard lock(m_shared->mutex);
  // Given as #rrggbb, without an alpha part.
  return m_shared->pad.name();
}

void FFJoiner::setKeepAspect(bool keep) {
  std::lock_guard lock(m_shared->mutex);
  m_shared->keepAspect = keep;
}

bool FFJoiner::KeepAspect() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->keepAspect;
}

quint64 FFJoiner::identity() const { return m_id; }

QString FFJoiner::identityText() const { return QString::number(m_id); }

QString FFJoiner::LastErrMsg() const { return m_lastError; }

// Turns a joiner's identity into an input context: copies its settings, settles one format for all
// files, starts the writer and lets the NUT demuxer read from it. On null, *error holds the
// reason.
AVFormatContext *openJoinerInput(const QString &identity, QString *error) {
  // The shared pointer keeps the settings alive while they are copied, even if the joiner is
  // destroyed meanwhile.
  const std::shared_ptr<FFJoiner::Shared> shared = registry().find(identity);
  if (!shared) {
    *error = QStringLiteral("Error opening input file '%1': no joiner has this identity").arg(identity);
    return nullptr;
  }
  auto reader = std::make_unique<JoinReader>();
  {
    std::lock_guard lock(shared->mutex);
    reader->members = shared->members;
    reader->width = shared->width;
    reader->height = shared->height;
    reader->pad = shared->pad;
    reader->keepAspect = shared->keepAspect;
  }
  // Still used after the reader has been moved away below, once a context has come back.
  JoinReader &r = *reader;
  auto refuse = [&](const QString &why) {
    *error = QStringLiteral("Error opening input file '%1': %2").arg(identity, why);
    return nullptr;
  };
  if (r.members.empty()) return refuse(QStringLiteral("the joiner holds no file"));
  if (r.width <= 0 || r.height <= 0 || r.width > 16384 || r.height > 16384 ||
      av_image_check_size(unsigned(r.width), unsigned(r.height), 0, nullptr) < 0)
    return refuse(QStringLiteral("invalid frame size %1x%2").arg(r.width).arg(r.height));
  // The joined stream carries a picture and a sound when any file does; the fastest frame rate,
  // the highest sample rate and the most channels of the files.
  int channels = 0;
  AVRational fastest{0, 1};
  int rate = 0;
  for (const JoinMember &m : r.members) {
    r.hasVideo |= m.video;
    r.hasAudio |= m.audio;
    // Compared as fractions: of 24000/1001, 25/1 and 30/1 the last wins, and an unknown 0/1 is
    // passed over.
    if (m.video && m.rate.num > 0 && (fastest.num == 0 || av_cmp_q(m.rate, fastest) > 0)) fastest = m.rate;
    // A file of 44100 Hz stereo and one of 48000 Hz mono give 48000 Hz stereo, so neither loses
    // anything.
    rate = std::max(rate, m.sampleRate);
    channels = std::max(channels, m.channels);
    r.total += m.duration;
  }
  if (fastest.num > 0) r.rate = fastest;
  if (rate > 0) r.sampleRate = rate;
  // At least one channel, even when no file gives a count, because the sizes of the held sound are
  // divided by it; 10 channels become 8.
  av_channel_layout_default(&r.layout, std::clamp(channels, 1, kMaxChannels));
  if (!r.start()) return refuse(r.failure);

  AVFormatContext *ctx =
      openSourceInput(identity, std::move(reader), JoinReader::readBytes, "nut", nullptr, error);
  if (!ctx) return nullptr;
  // The NUT header carries no rate and no length: they are the joiner's.
  for (unsigned s = 0; s < ctx->nb_streams; ++s) {
    AVStream *st = ctx->streams[s];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      st->avg_frame_rate = st->r_frame_rate = r.rate;
      st->codecpar->format = AV_PIX_FMT_YUV420P;
    } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      st->codecpar->format = AV_SAMPLE_FMT_FLT;
      av_channel_layout_uninit(&st->codecpar->ch_layout);
      av_channel_layout_copy(&st->codecpar->ch_layout, &r.layout);
    }
  }
  // The context counts in AV_TIME_BASE units, which are microseconds like the sum. A sum of 0
  // means unknown and is not passed on.
  if (r.total > 0) ctx->duration = r.total;
  return ctx;
}

} // namespace media
