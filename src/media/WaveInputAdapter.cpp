// The wave-input adapter and its input: the raw PCM demuxer reads what the callback writes.
#include "media/WaveInputAdapter.h"

#include "media/internal/LayerSources.h"
#include "media/internal/MediaUtil.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace media {

// Sound from a user's callback is served to FFmpeg's raw PCM demuxer as if it were a file. An
// adapter registers its Shared state under a number; openWaveInput finds it by that number, copies
// the callback into a WaveReader and opens the demuxer over it. From then on readWave refills the
// reader's block through the callback and hands out its bytes. Since the callback is copied under
// the mutex at opening, it must be set before that.
struct TWaveInputAdapter::Shared {
  std::mutex mutex;
  ReadWaveData read;
};

namespace {

SourceRegistry<TWaveInputAdapter::Shared> &registry() {
  static SourceRegistry<TWaveInputAdapter::Shared> r;
  return r;
}

// Sample frames asked for in one read.
constexpr int kFramesPerRead = 1024;

// State of one open input; `block` keeps what a demuxer read left over, with `position` and
// `filled` as byte offsets into it.
struct WaveReader : LayerSource {
  TWaveInputAdapter::ReadWaveData read;
  TWaveInfo info;
  std::vector<uint8_t> block;
  int filled = 0, position = 0;
  bool ended = false;
};

// Fills `buf` across as many callback reads as it takes. With blocks of 4096 bytes and a `size` of
// 3000, the second call takes the remaining 1096 bytes and 1904 of the next block.
int readWave(void *opaque, uint8_t *buf, int size) {
  auto *r = static_cast<WaveReader *>(opaque);
  int done = 0;
  while (done < size) {
    if (r->position >= r->filled) {
      if (r->ended) break;
      // A missing callback counts as the end of the sound.
      const int n = r->read ? r->read(r->block.data(), r->info) : -1;
      ++r->info.FrameNumber;
      if (n < 0) {
        // Remembered so that the callback is not asked again after its end; bytes already copied
        // are returned first, and the next call reports the end.
        r->ended = true;
        break;
      }
      // More than asked for is cut; a partial sample frame at the end is kept whole or dropped.
      const int frameBytes = r->info.Channels * r->info.BytesPerSample;
      // For 16-bit stereo a sample frame has 4 bytes, so 1023 bytes become 1020 and 5000 are cut
      // to 4096.
      r->filled = std::min(n, r->info.FrameSize) / frameBytes * frameBytes;
      r->position = 0;
      // Nothing usable is not the end: the callback is asked again at once.
      if (r->filled == 0) continue;
    }
    const int n = std::min(size - done, r->filled - r->position);
    std::memcpy(buf + done, r->block.data() + r->position, size_t(n));
    r->position += n;
    done += n;
  }
  return done > 0 ? done : AVERROR_EOF;
}

// The raw demuxer of a sample format, empty for one it cannot read.
const char *rawDemuxer(AVSampleFormat format) {
  // Planar formats map to their packed form, as the callback delivers interleaved samples. An
  // unknown format name ends in the default case.
  switch (av_get_packed_sample_fmt(format)) {
  case AV_SAMPLE_FMT_U8:
    return "u8";
  case AV_SAMPLE_FMT_S16:
    return "s16le";
  case AV_SAMPLE_FMT_S32:
    return "s32le";
  case AV_SAMPLE_FMT_FLT:
    return "f32le";
  case AV_SAMPLE_FMT_DBL:
    return "f64le";
  default:
    return nullptr;
  }
}

} // namespace

TWaveInputAdapter::TWaveInputAdapter(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()) {
  m_id = registry().add(m_shared);
}

// Later lookups of this identity fail, while an input already open goes on with its own copy of
// the callback.
TWaveInputAdapter::~TWaveInputAdapter() { registry().remove(m_id); }

void TWaveInputAdapter::setOnReadWaveData(ReadWaveData read) {
  std::lock_guard lock(m_shared->mutex);
  m_shared->read = std::move(read);
}

quint64 TWaveInputAdapter::identity() const { return m_id; }

QString TWaveInputAdapter::identityText() const { return QString::number(m_id); }

AVFormatContext *openWaveInput(const QString &identity, const InputOptions &options, QString *error) {
  const std::shared_ptr<TWaveInputAdapter::Shared> shared = registry().find(identity);
  if (!shared) {
    *error = QStringLiteral("Error opening input file '%1': no wave-input adapter has this identity")
                 .arg(identity);
    return nullptr;
  }
  const int *rate = options.sampleRates.find(MediaKind::Audio, 0, 0);
  const int *channels = options.channels.find(MediaKind::Audio, 0, 0);
  const QString *formatName = options.sampleFormats.find(MediaKind::Audio, 0, 0);
  const AVSampleFormat format =
      formatName ? av_get_sample_fmt(formatName->toUtf8().constData()) : AV_SAMPLE_FMT_S16;
  const char *demuxer = rawDemuxer(format);
  const int sampleRate = rate ? *rate : 44100;
  const int channelCount = channels ? *channels : 2;
  // The channel limit also bounds the block: 1024 frames of 16 channels at 8 bytes are 131072
  // bytes.
  if (!demuxer || sampleRate <= 0 || channelCount <= 0 || channelCount > 16) {
    *error = QStringLiteral("Error opening input file '%1': the wave input takes no such sample format, rate "
                            "or channel count")
                 .arg(identity);
    return nullptr;
  }
  auto reader = std::make_unique<WaveReader>();
  {
    std::lock_guard lock(shared->mutex);
    reader->read = shared->read;
  }
  reader->info.Channels = channelCount;
  reader->info.SampleRate = sampleRate;
  reader->info.BytesPerSample = av_get_bytes_per_sample(format);
  reader->info.FrameSize = kFramesPerRead * channelCount * reader->info.BytesPerSample;
  // The callback writes straight into this block, so it must be exactly the FrameSize it is told.
  reader->block.resize(size_t(reader->info.FrameSize));

  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channelCount);
  char layoutName[64] = {0};
  av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
  av_channel_layout_uninit(&layout);
  AVDictionary *opts = nullptr;
  av_dict_set_int(&opts, "sample_rate", sampleRate, 0);
  av_dict_set(&opts, "ch_layout", layoutName, 0);
  // The reader now belongs to the input, even if opening fails.
  AVFormatContext *ctx = openSourceInput(identity, std::move(reader), readWave, demuxer, &opts, error);
  av_dict_free(&opts);
  return ctx;
}

} // namespace media
