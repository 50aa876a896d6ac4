// One played file: a reading thread feeds the video and sound decoding threads; the sound goes out
// through SDL2, whose clock the pictures follow.
#include "media/internal/PlayerSession.h"

#include "media/internal/MediaUtil.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

// What the reading thread keeps queued ahead of the decoders.
constexpr int64_t kMaxQueuedBytes = 16 * 1024 * 1024;
// Counted per active queue: reading rests once both hold more than this, or earlier when their
// bytes pass the limit above.
constexpr int kEnoughPackets = 32;
// Sound decoded ahead of the output, in microseconds.
constexpr int64_t kSoundAhead = 300000;
// Sound decoded before a seek target, in microseconds, for the decoder to settle.
constexpr int64_t kSoundPreRoll = 200000;
// Pictures kept per pool for reuse; giveBack() lets the oldest go once a fifth is added.
constexpr int kPoolSize = 4;
// Length of the ring the waves are drawn from, in sample frames (one sample per channel): at 48000
// Hz about 43 ms of sound.
constexpr int kHistoryFrames = 2048;
// The most the sound output moves the clock back without a seek, in microseconds.
constexpr int64_t kClockSlack = 250000;
// Frame threads of the video decoder. Each one more delays every picture by a frame (a paused seek
// decodes as many frames past its target before it shows it) and on a busy machine they only
// compete; a few already decode 1080p many times faster than it plays.
constexpr unsigned kMaxVideoThreads = 4;

// The static is initialised once, by whichever thread comes first, and its result is kept: a
// failure is neither retried nor logged a second time.
bool initSdlAudio() {
  static const bool ok = [] {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      qWarning("FFPlayer: no sound output: %s", SDL_GetError());
      return false;
    }
    return true;
  }();
  return ok;
}

// `threads` 0 takes as many as the machine has.
AVCodecContext *openDecoder(AVStream *stream, int threads = 0) {
  const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext *ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  // Lets the decoder read packet timestamps in the stream's unit; without it
  // avcodec_decode_subtitle2 could not fill in sub.pts, which readSubtitles() looks at first.
  ctx->pkt_timebase = stream->time_base;
  ctx->thread_count = threads;
  // avcodec_free_context also nulls ctx, so a failed open returns null like the early exits. On
  // success the caller owns the context.
  if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  return ctx;
}

// ASS event text ("ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text") as plain lines.
QString assPlainText(const char *ass) {
  QString line = QString::fromUtf8(ass);
  // The text is the ninth field and may hold commas itself, so counting stops at the eighth:
  // "0,0,Default,,0,0,0,,Hi, you" leaves "Hi, you". With fewer than eight commas the result is
  // empty.
  int commas = 0, at = 0;
  for (; at < line.size() && commas < 8; ++at)
    if (line[at] == u',') ++commas;
  QString text = line.mid(at);
  // Style overrides stand in braces and are cut out whole: "{\i1}Hi{\i0}" becomes "Hi". The line
  // break and space codes are replaced after that.
  static const QRegularExpression tags(QStringLiteral("\\{[^}]*\\}"));
  text.remove(tags);
  text.replace(QLatin1String("\\N"), QLatin1String("\n"))
      .replace(QLatin1String("\\n"), QLatin1String("\n"))
      .replace(QLatin1String("\\h"), QLatin1String(" "));
  return text.trimmed();
}

} // namespace

// --- PacketQueue -------------------------------------------------------------------------------

PacketQueue::~PacketQueue() { flush(); }

// Takes over the packet whatever happens: after abort() it is freed here, so the caller must not
// touch it again. A null packet is queued like any other and tells the decoding thread that the
// stream has ended.
void PacketQueue::put(AVPacket *packet, int serial, int stream) {
  {
    std::lock_guard lock(m_mutex);
    if (m_aborted) {
      av_packet_free(&packet);
      return;
    }
    m_items.push_back({packet, serial, stream});
    // A null end mark counts as an item but adds no bytes; get() takes off the same amount, so
    // m_bytes stays the sum of the waiting packets.
    if (packet) m_bytes += packet->size;
  }
  m_cv.notify_one();
}

// False after the timeout or once aborted, with the item left untouched. On success the packet
// belongs to the caller, who has to free it. A timeout of 0 takes what is already there without
// waiting.
bool PacketQueue::get(Item *item, int timeoutMs) {
  std::unique_lock lock(m_mutex);
  if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [this] { return m_aborted || !m_items.empty(); }))
    return false;
  // An abort wins over packets still waiting; those are freed by the flush in the destructor.
  if (m_aborted) return false;
  *item = m_items.front();
  m_items.pop_front();
  if (item->packet) m_bytes -= item->packet->size;
  return true;
}

// Frees what waits but leaves the abort flag alone, so a queue that was aborted stays unusable.
void PacketQueue::flush() {
  std::lock_guard lock(m_mutex);
  for (Item &item : m_items)
    av_packet_free(&item.packet);
  m_items.clear();
  m_bytes = 0;
}

void PacketQueue::abort() {
  {
    std::lock_guard lock(m_mutex);
    m_aborted = true;
  }
  m_cv.notify_all();
}

int PacketQueue::count() const {
  std::lock_guard lock(m_mutex);
  return int(m_items.size());
}

int64_t PacketQueue::bytes() const {
  std::lock_guard lock(m_mutex);
  return m_bytes;
}

// --- PlayClock ---------------------------------------------------------------------------------

int64_t PlayClock::wall() { return av_gettime_relative(); }

// Works while paused too: now() then returns exactly this time until resume() sets it running from
// there.
void PlayClock::set(int64_t pts) {
  std::lock_guard lock(m_mutex);
  m_pts = pts;
  m_wall = wall();
}

// The time is the last one set plus the wall time since. Set to 5000000 and asked 40 ms later it
// gives 5040000; paused, it stands still at m_pts.
int64_t PlayClock::now() const {
  std::lock_guard lock(m_mutex);
  return m_paused ? m_pts : m_pts + (wall() - m_wall);
}

void PlayClock::pause() {
  std::lock_guard lock(m_mutex);
  if (m_paused) return;
  // The time run so far is folded into m_pts before the clock stands still. The early return above
  // matters: a second pause would add the paused time as well.
  m_pts += wall() - m_wall;
  m_paused = true;
}

void PlayClock::resume() {
  std::lock_guard lock(m_mutex);
  if (!m_paused) return;
  // Wall time is counted afresh from here, so the length of the pause never enters the clock.
  m_wall = wall();
  m_paused = false;
}

// --- PlayerSession -----------------------------------------------------------------------------

struct PlayerSession::Subtitle {
  // Microseconds counted from the start of the file, as toMicros() gives them, so they compare
  // directly with picture times.
  int64_t start = 0;
  int64_t end = std::numeric_limits<int64_t>::max(); // until the next one when the file gives none
  QString text;
  QSize canvas; // the size the bitmaps are placed in
  std::vector<std::pair<QImage, QRect>> bitmaps;
};

PlayerSession::PlayerSession(std::shared_ptr<PlayerSettings> settings, Events events)
    : m_settings(std::move(settings)), m_events(std::move(events)) {}

PlayerSession::~PlayerSession() {
  // The threads use the format context and the scalers, so they must have ended before anything is
  // freed. The same goes for the device, whose callback works on this object. Held subtitles are
  // freed by hand because they have already left their queue.
  requestStop();
  join();
  if (m_device) SDL_CloseAudioDevice(m_device);
  for (PacketQueue::Item &held : m_heldSubtitles)
    av_packet_free(&held.packet);
  avcodec_free_context(&m_subtitleDecoder);
  sws_freeContext(m_toPicture);
  sws_freeContext(m_toScreen);
  closeInput(&m_fmt);
}

// Stream time to microseconds from the file's start. A stamp of 90000 in units of 1/90000 s is
// 1000000; with a file starting at 500000 the result is 500000. A missing stamp passes through
// unchanged, so callers have to test for it before calculating.
int64_t PlayerSession::toMicros(int64_t ts, AVRational tb) const {
  if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  return av_rescale_q(ts, tb, AV_TIME_BASE_Q) - m_startTime;
}

// For audioStream, -2 takes the file's best sound stream and -1 none. On false no thread has been
// started, and an input already opened is left for the destructor to close.
bool PlayerSession::open(const QString &path, VideoOutput *output, bool paused, int audioStream,
                         QString *error) {
  m_fmt = openLocalInput(path, QString(), nullptr, error);
  if (!m_fmt) return false;
  m_startTime = m_fmt->start_time == AV_NOPTS_VALUE ? 0 : m_fmt->start_time;
  m_duration = m_fmt->duration == AV_NOPTS_VALUE ? 0 : m_fmt->duration;

  m_videoStream = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m_videoStream >= 0 && (m_fmt->streams[m_videoStream]->disposition & AV_DISPOSITION_ATTACHED_PIC))
    m_videoStream = -1; // a cover picture is no video to play
  const int defaultAudio = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (m_videoStream < 0 && defaultAudio < 0) {
    *error = QStringLiteral("Error opening input file '%1': no audio or video stream to play").arg(path);
    return false;
  }
  // av_find_best_stream reports failure as an error code far below zero; max() turns it into the
  // plain -1 that means no sound elsewhere.
  m_audioStream = audioStream == -2 ? std::max(defaultAudio, -1) : audioStream;
  if (m_videoStream >= 0) {
    // The time one picture stands, which landing and dropping are measured by: 25/1 gives 40000
    // microseconds. Without a usable rate the member keeps the value it had.
    const AVRational rate = av_guess_frame_rate(m_fmt, m_fmt->streams[m_videoStream], nullptr);
    if (rate.num > 0 && rate.den > 0) m_frameDuration = av_rescale(AV_TIME_BASE, rate.den, rate.num);
  }
  for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
    if (int(i) != m_videoStream && int(i) != m_audioStream &&
        m_fmt->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
      m_fmt->streams[i]->discard = AVDISCARD_ALL;

  // The device is opened whenever the file has sound, even if none was chosen, so that
  // chooseStream() can switch it on later. Failing to open it is no error: the pictures then
  // follow the clock's wall time alone.
  if (defaultAudio >= 0 && initSdlAudio() && !openAudioDevice())
    qWarning("FFPlayer: sound device not opened: %s", SDL_GetError());

  // All that the threads read has to be set before they start below, the pending seek included, as
  // it is what makes the reading thread set up the first generation.
  m_output = output;
  m_paused = paused;
  m_clock.set(0);
  if (paused) m_clock.pause();
  m_seekPending = true; // the first generation starts at 0 like any seek
  m_seekTarget = 0;
  m_demuxThread = std::thread([this] { demuxLoop(); });
  m_videoThread = std::thread([this] { videoLoop(); });
  m_audioThread = std::thread([this] { audioLoop(); });
  // SDL opens a device paused, so no callback has run up to here; when starting paused, resume()
  // lets it go.
  if (m_device && !paused) SDL_PauseAudioDevice(m_device, 0);
  return true;
}

bool PlayerSession::openAudioDevice() {
  // The device keeps the first stream's rate; other streams are resampled to it. More than two
  // channels are mixed down to two.
  const AVCodecParameters *par =
      m_fmt
          ->streams[m_audioStream >= 0 ? m_audioStream.load()
                                       : av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)]
          ->codecpar;
  // The spec is zeroed first, so fields not set below keep SDL's defaults.
  SDL_AudioSpec want{}, have{};
  want.freq = par->sample_rate > 0 ? par->sample_rate : 44100;
  want.format = AUDIO_S16SYS;
  want.channels = Uint8(std::clamp(par->ch_layout.nb_channels, 1, 2));
  // Keeps the buffer near 20 ms: 1024 frames at 48000 Hz last 21 ms, 512 at 22050 Hz 23 ms.
  want.samples = want.freq > 24000 ? 1024 : 512;
  want.callback = &PlayerSession::audioCallback;
  want.userdata = this;
  // With no changes allowed SDL converts for the hardware itself, so the callback keeps getting
  // 16-bit samples at the rate and channel count asked for.
  m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!m_device) return false;
  m_deviceRate = have.freq;
  m_deviceChannels = have.channels;
  // Two buffers are taken as the delay between filling and hearing: 1024 frames at 48000 Hz give
  // 42666 microseconds. fillAudio() takes this off when it sets the clock.
  m_deviceLatency = int64_t(have.samples) * 2 * AV_TIME_BASE / have.freq;
  // Both buffers get their full size here so that the sound callback need not allocate;
  // fillAudio() limits what it takes to the size of m_mixBuffer.
  m_mixBuffer.resize(size_t(have.samples) * have.channels);
  m_history.assign(size_t(kHistoryFrames) * have.channels, 0);
  return true;
}

// Tells everything to end without waiting for the threads; join() does that. The abort flag is
// raised first so that whatever is woken next finds it set. Calling it again is harmless, and the
// destructor does so in any case.
void PlayerSession::requestStop() {
  m_abort = true;
  m_videoQueue.abort();
  m_audioQueue.abort();
  m_subtitleQueue.abort();
  wake();
  m_audioCv.notify_all();
  if (m_device) SDL_PauseAudioDevice(m_device, 1);
  {
    // present() takes the same lock, so once this block is left no picture reaches the output any
    // more and its owner may let it go.
    std::lock_guard lock(m_outputMutex);
    if (m_output) m_output->clear();
    m_output = nullptr;
  }
  // A hook that runs now ends before this returns; later calls see the abort.
  { std::lock_guard lock(m_settings->videoHookMutex); }
  if (m_device) {
    // Taking the device lock waits for a sound callback that is running; one that starts later
    // returns at its abort test.
    SDL_LockAudioDevice(m_device);
    SDL_UnlockAudioDevice(m_device);
  }
}

void PlayerSession::wake() {
  // Taken once so that a thread between testing its condition and waiting cannot miss the call.
  { std::lock_guard lock(m_waitMutex); }
  m_wake.notify_all();
}

void PlayerSession::join() {
  // The joinable test lets this run again after an earlier join, and after an open() that failed
  // before starting threads.
  for (std::thread *t : {&m_demuxThread, &m_videoThread, &m_audioThread})
    if (t->joinable()) t->join();
}

void PlayerSession::pause() {
  // The exchange makes a repeated call do nothing. The device is stopped before the clock because
  // its callback sets the clock; resume() goes the opposite way round.
  if (m_paused.exchange(true)) return;
  if (m_device) SDL_PauseAudioDevice(m_device, 1);
  m_clock.pause();
  wake();
}

void PlayerSession::resume() {
  if (!m_paused.exchange(false)) return;
  m_clock.resume();
  if (m_device) SDL_PauseAudioDevice(m_device, 0);
  wake();
}

// Only notes the wish; the reading thread carries it out in applySeek(). Several calls before it
// looks merge into the last one, so dragging a slider does not queue up seeks.
void PlayerSession::seek(int64_t target) {
  {
    std::lock_guard lock(m_seekMutex);
    m_seekPending = true;
    m_seekTarget = std::clamp<int64_t>(target, 0, std::max<int64_t>(m_duration, 0));
  }
  // The clock and the shown time jump at once, so position() gives the target before any packet is
  // read. The shown time needs its own store: a jump back by less than kClockSlack would otherwise
  // be held off as a mere clock correction.
  m_clock.set(m_seekTarget);
  m_shownPosition = m_seekTarget;
  wake();
}

// A seek to where playing is now. Because applySeek() looks at the settings and chosen streams
// again, this is how a change to them takes effect.
void PlayerSession::restart() { seek(position()); }

bool PlayerSession::chooseStream(int index, AVMediaType type) {
  // -1 switches the kind off; any other index must be an existing stream of that type, or nothing
  // changes and the result is false.
  if (index != -1 && (index < 0 || unsigned(index) >= m_fmt->nb_streams ||
                      m_fmt->streams[index]->codecpar->codec_type != type))
    return false;
  // Only a real change restarts below: choosing the current stream again leaves playing
  // undisturbed.
  std::atomic<int> &chosen = type == AVMEDIA_TYPE_AUDIO ? m_audioStream : m_subtitleStream;
  // The new stream's packets are read again from the current time.
  if (chosen.exchange(index) != index) restart();
  return true;
}

int64_t PlayerSession::position() const {
  int64_t pts = std::clamp<int64_t>(m_clock.now(), 0,
                                    m_duration > 0 ? m_duration : std::numeric_limits<int64_t>::max());
  // The sound output corrects the clock in small steps either way; the time shown never runs back
  // by them (a seek sets it anew). The GUI's timer and the video hook both ask, so the last time is
  // only ever replaced by the one it was compared with: a caller's older reading never wins.
  int64_t shown = m_shownPosition.load();
  for (;;) {
    // With 10000000 shown, a reading of 9980000 still returns 10000000, but one of 9600000 is 400
    // ms back, more than the slack, and is taken. When the exchange fails it loads the newer shown
    // time, and the test runs again against that.
    if (pts < shown && shown - pts < kClockSlack) return shown;
    if (m_shownPosition.compare_exchange_weak(shown, pts)) return pts;
  }
}

// --- reading -----------------------------------------------------------------------------------

void PlayerSession::applySeek(int64_t target) {
  // File timestamps include the start time that toMicros() takes off, so it is added back here.
  const int64_t ts = target + m_startTime;
  // The range ends at the target, so that reading starts at or before it. What lies in between is
  // decoded or skipped by the decoding threads, which compare with m_landing.
  if (avformat_seek_file(m_fmt, -1, std::numeric_limits<int64_t>::min(), ts, ts, 0) < 0)
    av_seek_frame(m_fmt, -1, ts, AVSEEK_FLAG_BACKWARD);

  const int audio = m_audioStream.load();
  const int subtitle = m_subtitleStream.load();
  const bool waves = m_settings->showMode.load() == int(ShowMode::Waves);
  for (unsigned i = 0; i < m_fmt->nb_streams; ++i) {
    // Packets of unwanted streams are already dropped inside av_read_frame. The waves take the
    // place of the video, so its packets are not read while they show.
    const bool wanted = (int(i) == m_videoStream && !waves && m_settings->videoEnabled.load()) ||
                        int(i) == audio || int(i) == subtitle;
    m_fmt->streams[i]->discard = wanted ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  // The active flags hold for the whole generation: the settings may change at any time, but
  // reading and decoding follow these until the next seek.
  m_videoActive = m_videoStream >= 0 && !waves && m_settings->videoEnabled.load();
  m_wavesActive = waves;
  m_audioActive = audio >= 0 && m_device;
  m_subtitleActive = subtitle >= 0;
  // Stored before the new serial is, so a decoding thread that sees the new number also finds the
  // target that goes with it.
  m_landing = target;
  m_demuxEof = false;
  m_eofReported = false;
  // The serial numbers the stretch between two seeks, and packets and sound chunks carry it. It is
  // published only after the queues are emptied; anything a thread still holds from before has the
  // older number and is dropped where the two are compared. Only the reading thread raises it, so
  // load and add need no exchange.
  const int serial = m_serial.load() + 1;
  m_videoQueue.flush();
  m_audioQueue.flush();
  m_subtitleQueue.flush();
  {
    std::lock_guard lock(m_audioMutex);
    m_chunks.clear();
    m_chunkOffset = 0;
    m_queuedSamples = 0;
  }
  m_serial = serial;
  m_audioCv.notify_all();
  wake();
  // Without a picture to show, the target itself is the new position.
  if (!m_videoActive && m_paused && m_events.position) m_events.position(target);
}

// Reports the end once per generation, and not before it is seen and heard: reading must have
// ended, and each active decoder must have marked this very serial as done. For sound that mark
// comes from the device callback once nothing is left to play. A seek clears m_eofReported, so the
// end can be reported again.
void PlayerSession::checkEnd() {
  const int serial = m_serial.load();
  if (!m_demuxEof || m_eofReported) return;
  if (m_videoActive && m_videoDone.load() != serial) return;
  if (m_audioActive && m_audioDone.load() != serial) return;
  if (m_eofReported.exchange(true)) return;
  if (m_events.state && !m_abort) m_events.state(PlayState::EndOfFile);
}

void PlayerSession::demuxLoop() {
  AVPacket *packet = av_packet_alloc();
  while (!m_abort) {
    bool seeking = false;
    int64_t target = 0;
    {
      std::lock_guard lock(m_seekMutex);
      if (m_seekPending) {
        seeking = true;
        target = m_seekTarget;
        m_seekPending = false;
      }
    }
    if (seeking) applySeek(target);

    // Both active queues must be well filled before the count stops reading: with 40 video and 10
    // sound packets it goes on, or the sound would run dry, until the byte limit ends it. An
    // inactive stream counts as filled, so with neither active nothing is read.
    const bool full = m_videoQueue.bytes() + m_audioQueue.bytes() > kMaxQueuedBytes ||
                      ((!m_videoActive || m_videoQueue.count() > kEnoughPackets) &&
                       (!m_audioActive || m_audioQueue.count() > kEnoughPackets));
    if (full || m_demuxEof) {
      // Asked on every idle round, since the decoders finish some time after reading has.
      checkEnd();
      std::unique_lock lock(m_waitMutex);
      // The decoders do not signal when they take a packet, hence the short timeout. The predicate
      // locks m_seekMutex while m_waitMutex is held; seek() must therefore let go of the first
      // before wake() takes the second, as it does.
      m_wake.wait_for(lock, std::chrono::milliseconds(10), [this] {
        std::lock_guard seekLock(m_seekMutex);
        return m_abort || m_seekPending;
      });
      continue;
    }
    const int ret = av_read_frame(m_fmt, packet);
    if (ret == AVERROR(EAGAIN)) continue;
    const int serial = m_serial.load();
    if (ret < 0) {
      // Any read error counts as the end, not just the end of the file. The null packets make the
      // decoders give out the frames they still hold and then mark themselves done.
      m_demuxEof = true;
      m_videoQueue.put(nullptr, serial, m_videoStream);
      m_audioQueue.put(nullptr, serial, m_audioStream.load());
      continue;
    }
    const int stream = packet->stream_index;
    PacketQueue *queue = nullptr;
    if (stream == m_videoStream && m_videoActive)
      queue = &m_videoQueue;
    else if (stream == m_audioStream.load() && m_audioActive)
      queue = &m_audioQueue;
    else if (stream == m_subtitleStream.load())
      queue = &m_subtitleQueue;
    if (queue) {
      // The reference moves into a packet of its own that the queue takes over, leaving `packet`
      // blank for the next read without copying data.
      AVPacket *owned = av_packet_alloc();
      av_packet_move_ref(owned, packet);
      queue->put(owned, serial, stream);
    } else {
      av_packet_unref(packet);
    }
  }
  av_packet_free(&packet);
}

// --- video -------------------------------------------------------------------------------------

QSize PlayerSession::pictureSize(int width, int height, AVRational sar) const {
  // A screen size from the settings is taken as it is, without regard to the aspect ratio.
  const QSize fixed(m_settings->screenWidth.load(), m_settings->screenHeight.load());
  if (fixed.width() > 0 && fixed.height() > 0) return fixed;
  QSize out;
  {
    std::lock_guard lock(m_outputMutex);
    out = m_output ? m_output->outputSize() : QSize();
  }
  // The empty QSize is not valid, which showPicture() reads as nothing to show.
  if (out.width() <= 0 || out.height() <= 0 || width <= 0 || height <= 0) return {};
  // The largest size with the right shape that fits the output. 720x576 with 16:15 pixels has an
  // aspect of 1.333; in 1920x1080 (1.778) the height limits, giving 1440x1080. Otherwise the width
  // does.
  const double aspect = width * (sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0) / height;
  if (double(out.width()) / out.height() > aspect)
    return QSize(std::max(1, int(std::lround(out.height() * aspect))), out.height());
  return QSize(out.width(), std::max(1, int(std::lround(out.width() / aspect))));
}

// The picture leaves the pool and still holds old or uninitialised pixels, so the caller has to
// write all of it and hand it back with giveBack().
QImage PlayerSession::pooled(std::vector<QImage> &pool, QSize size) {
  // A picture nobody else holds any more is written again instead of allocating a new one.
  for (size_t i = 0; i < pool.size(); ++i)
    if (pool[i].size() == size && pool[i].isDetached()) {
      QImage picture = std::move(pool[i]);
      pool.erase(pool.begin() + long(i));
      return picture;
    }
  return QImage(size, QImage::Format_RGB32);
}

void PlayerSession::giveBack(std::vector<QImage> &pool, const QImage &picture) {
  // The pool's copy shares its pixels with the one on screen. As long as someone else holds it,
  // isDetached() is false and pooled() passes it over, so a shown picture is not written into.
  pool.push_back(picture);
  if (pool.size() > kPoolSize) pool.erase(pool.begin());
}

void PlayerSession::present(const QImage &picture) {
  // Held during the call, so requestStop() cannot clear the output while it is being used.
  std::lock_guard lock(m_outputMutex);
  if (m_output && !m_abort) m_output->present(picture);
}

bool PlayerSession::waitWhilePaused(int serial) {
  std::unique_lock lock(m_waitMutex);
  // There is no timeout here: whoever changes one of these three must call wake() afterwards, as
  // pause control, seeking and stopping do. False means the frame in hand belongs to a finished
  // generation.
  m_wake.wait(lock, [&] { return m_abort || m_serial.load() != serial || !m_paused; });
  return !m_abort && m_serial.load() == serial;
}

bool PlayerSession::waitUntilDue(int64_t pts, int serial) {
  std::unique_lock lock(m_waitMutex);
  while (!m_abort && m_serial.load() == serial) {
    if (m_paused) {
      m_wake.wait_for(lock, std::chrono::milliseconds(20));
      continue;
    }
    // Sleeps in steps of 20 ms at most, because the sound output may move the clock meanwhile: a
    // picture 65 ms away is checked again about every 20 ms. Less than a millisecond early counts
    // as due.
    const int64_t delay = pts - m_clock.now();
    if (delay <= 1000) return true;
    m_wake.wait_for(lock, std::chrono::microseconds(std::min<int64_t>(delay, 20000)));
  }
  return false;
}

// Makes the picture first and waits for its time afterwards, so that converting it does not delay
// it. `landing` marks the first picture after a seek, which is shown without waiting. False when a
// seek or stop overtook it.
bool PlayerSession::showPicture(AVFrame *frame, int64_t pts, int serial, bool landing) {
  const bool display = m_settings->displayEnabled.load();
  const bool hooked = m_settings->videoHookOn.load();
  const bool subtitles = m_subtitleActive.load();
  // The frame's own pixel shape goes first, the container's is the fallback.
  const AVRational sar = frame->sample_aspect_ratio.num > 0
                             ? frame->sample_aspect_ratio
                             : m_fmt->streams[m_videoStream]->codecpar->sample_aspect_ratio;
  const QSize target = display ? pictureSize(frame->width, frame->height, sar) : QSize();
  const auto format = AVPixelFormat(frame->format);

  QImage shown;
  if (hooked || subtitles) {
    // The hook and the subtitles draw on the picture at the video's own size; it is scaled after.
    QImage picture = pooled(m_picturePool, QSize(frame->width, frame->height));
    // The context is kept between pictures and only built anew when a size or the format changes.
    // BGRA is the byte order of Format_RGB32 on little-endian machines.
    m_toPicture =
        sws_getCachedContext(m_toPicture, frame->width, frame->height, format, frame->width, frame->height,
                             AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t *dst[4] = {picture.bits()};
    int dstStride[4] = {int(picture.bytesPerLine())};
    if (m_toPicture) sws_scale(m_toPicture, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    // Drawn before the hook runs, so the hook gets the picture with its subtitles.
    if (subtitles) {
      readSubtitles(pts, serial);
      drawSubtitles(picture, pts);
    }
    if (hooked) {
      std::lock_guard lock(m_settings->videoHookMutex);
      if (m_settings->videoHook && !m_abort) m_settings->videoHook(picture, pts);
    }
    // Size, format and null are looked at after the hook, not assumed from before, as it works on
    // the picture itself.
    if (target.isValid() && !picture.isNull()) {
      if (target == picture.size()) {
        shown = picture;
      } else {
        const QImage source =
            picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                ? picture
                : picture.convertToFormat(QImage::Format_RGB32);
        shown = pooled(m_screenPool, target);
        m_toScreen =
            sws_getCachedContext(m_toScreen, source.width(), source.height(), AV_PIX_FMT_BGRA, target.width(),
                                 target.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        const uint8_t *src[4] = {source.constBits()};
        int srcStride[4] = {int(source.bytesPerLine())};
        uint8_t *out[4] = {shown.bits()};
        int outStride[4] = {int(shown.bytesPerLine())};
        if (m_toScreen) sws_scale(m_toScreen, src, srcStride, 0, source.height(), out, outStride);
        giveBack(m_screenPool, shown);
      }
    }
    // A picture that no longer has the video's size would never match a later request, so it is
    // not kept.
    if (picture.size() == QSize(frame->width, frame->height)) giveBack(m_picturePool, picture);
  } else if (target.isValid()) {
    // Straight from the decoded planes to the screen's size: one conversion, no copy.
    shown = pooled(m_screenPool, target);
    m_toScreen =
        sws_getCachedContext(m_toScreen, frame->width, frame->height, format, target.width(), target.height(),
                             AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t *out[4] = {shown.bits()};
    int outStride[4] = {int(shown.bytesPerLine())};
    if (m_toScreen) sws_scale(m_toScreen, frame->data, frame->linesize, 0, frame->height, out, outStride);
    giveBack(m_screenPool, shown);
  }

  if (landing && m_paused) {
    // Paused, the time is the shown frame's own. Playing, the seek already set the clock and the
    // sound keeps it: a late first picture must not set it back.
    m_clock.set(pts);
    m_shownPosition = pts;
    if (m_events.position && !m_abort) m_events.position(pts);
  } else if (!landing && !waitUntilDue(pts, serial)) {
    return false;
  }
  // Tested once more because a seek may have come while the picture was converted, and a landing
  // picture has no wait that would have noticed.
  if (m_serial.load() != serial) return false;
  // Null when the display is switched off or there is no size to show it in; the hook has had its
  // call all the same.
  if (!shown.isNull()) present(shown);
  return true;
}

// False means the frame ends before the seek target; videoLoop() then keeps it in case no later
// one follows. In all other cases, shown, dropped or overtaken by a seek, the frame is dealt with
// and the result is true.
bool PlayerSession::handleVideoFrame(AVFrame *frame, int serial, bool *landed) {
  const int64_t pts = toMicros(frame->best_effort_timestamp, m_fmt->streams[m_videoStream]->time_base);
  // For a target of 100000 and frames of 40000, the frame at 40000 ends at 80000 and is passed
  // over; the one at 80000 lasts until 120000, so it holds the target and is shown.
  if (!*landed) {
    // Decoded from the key frame before the target: only the frame whose time span holds the
    // target is shown.
    if (pts != AV_NOPTS_VALUE && pts + m_frameDuration <= m_landing.load()) return false;
    *landed = true;
    showPicture(frame, pts == AV_NOPTS_VALUE ? m_landing.load() : pts, serial, true);
    return true;
  }
  // Paused, the next picture is made only once playing goes on: a seek would throw it away.
  if (m_paused && !waitWhilePaused(serial)) return true;
  // Late by more than one frame's time, so over 40 ms at 25 pictures a second. A smaller delay is
  // still shown, and the landing frame never comes this far.
  if (pts != AV_NOPTS_VALUE && !m_paused && m_clock.now() - pts > m_frameDuration) {
    ++m_dropped; // already late: showing it would only make the next one late too
    return true;
  }
  showPicture(frame, pts, serial, false);
  return true;
}

void PlayerSession::renderWaves() {
  const QSize fixed(m_settings->screenWidth.load(), m_settings->screenHeight.load());
  QSize size = fixed;
  if (size.width() <= 0 || size.height() <= 0) {
    std::lock_guard lock(m_outputMutex);
    size = m_output ? m_output->outputSize() : QSize();
  }
  if (size.width() <= 0 || size.height() <= 0 || m_deviceChannels <= 0) return;
  std::vector<int16_t> samples;
  size_t pos = 0;
  {
    // Copied under the lock and drawn without it, so the sound callback, which writes the ring
    // under the same lock, is not held up by the painting.
    std::lock_guard lock(m_wavesMutex);
    samples = m_history;
    pos = m_historyPos;
  }
  QImage picture = pooled(m_screenPool, size);
  picture.fill(Qt::black);
  {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int channels = m_deviceChannels;
    const int frames = int(samples.size()) / channels;
    // Each channel gets an equal band with its zero line in the middle: two channels in 200 pixels
    // have theirs at 50 and 150.
    const double band = double(size.height()) / channels;
    for (int c = 0; c < channels; ++c) {
      const double mid = band * (c + 0.5);
      p.setPen(QColor(0x40, 0xe0, 0x80));
      QPointF last;
      for (int x = 0; x < size.width(); ++x) {
        // m_historyPos is the next place to be written and thus the oldest sample: starting there
        // puts the oldest sound at the left edge and the newest at the right. The modulo wraps
        // around the ring's end.
        const int i = int((pos + size_t(int64_t(x) * frames / size.width())) % size_t(frames));
        // Full scale reaches half a band from the middle; it is subtracted because y grows
        // downwards.
        const double y = mid - samples[size_t(i) * channels + c] / 32768.0 * band / 2;
        const QPointF point(x, y);
        if (x > 0) p.drawLine(last, point);
        last = point;
      }
    }
  }
  if (m_settings->videoHookOn.load()) {
    std::lock_guard lock(m_settings->videoHookMutex);
    if (m_settings->videoHook && !m_abort) m_settings->videoHook(picture, position());
  }
  if (m_settings->displayEnabled.load()) present(picture);
  giveBack(m_screenPool, picture);
}

void PlayerSession::videoLoop() {
  // hardware_concurrency() may return 0 when it does not know, which the clamp turns into 1.
  const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxVideoThreads));
  AVCodecContext *dec = m_videoStream >= 0 ? openDecoder(m_fmt->streams[m_videoStream], threads) : nullptr;
  AVFrame *frame = av_frame_alloc();
  AVFrame *early = av_frame_alloc(); // the last frame before the target, shown when none follows
  int decSerial = -1;
  bool landed = false;
  while (!m_abort) {
    const int serial = m_serial.load();
    if (!m_videoActive || !dec) {
      // Without video this thread draws the waves instead, about 25 times a second given the 40 ms
      // wait below.
      if (m_wavesActive && !m_paused) renderWaves();
      m_videoDone = serial;
      std::unique_lock lock(m_waitMutex);
      m_wake.wait_for(lock, std::chrono::milliseconds(40));
      continue;
    }
    PacketQueue::Item item;
    // The timeout brings the loop round to look at m_abort and m_videoActive even when no packet
    // comes.
    if (!m_videoQueue.get(&item, 20)) continue;
    if (item.serial != m_serial.load()) {
      av_packet_free(&item.packet);
      continue;
    }
    if (item.serial != decSerial) {
      // Drops frames and references from before the seek. It is needed after the end of the file
      // too: a decoder that was sent the null packet takes new ones only after a flush.
      avcodec_flush_buffers(dec);
      decSerial = item.serial;
      landed = false;
      av_frame_unref(early);
    }
    // Before the seek target nothing is shown: frames no other frame refers to are not decoded.
    const bool preRoll =
        !landed && item.packet && item.packet->pts != AV_NOPTS_VALUE &&
        toMicros(item.packet->pts, m_fmt->streams[m_videoStream]->time_base) + m_frameDuration <=
            m_landing.load();
    dec->skip_frame = preRoll ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    avcodec_send_packet(dec, item.packet);
    // Noted before the packet is freed, as av_packet_free sets the pointer to null and every
    // packet would then look like the end.
    const bool end = !item.packet;
    av_packet_free(&item.packet);
    while (!m_abort && avcodec_receive_frame(dec, frame) >= 0) {
      if (item.serial != m_serial.load()) {
        av_frame_unref(frame);
        break;
      }
      if (!handleVideoFrame(frame, item.serial, &landed)) {
        // Only the latest frame before the target is worth keeping, so each one replaces the last.
        // The reference is moved, which leaves `frame` blank for the unref below.
        av_frame_unref(early);
        av_frame_move_ref(early, frame);
      }
      av_frame_unref(frame);
    }
    if (end) {
      // The target lies behind the last frame, so none landed: the last one decoded is shown
      // rather than nothing. A width of 0 means no frame was kept.
      if (!landed && early->width > 0) {
        landed = true;
        const int64_t pts = toMicros(early->best_effort_timestamp, m_fmt->streams[m_videoStream]->time_base);
        showPicture(early, pts == AV_NOPTS_VALUE ? m_landing.load() : pts, item.serial, true);
      }
      m_videoDone = item.serial;
    }
  }
  av_frame_free(&early);
  av_frame_free(&frame);
  avcodec_free_context(&dec);
}

// --- subtitles ---------------------------------------------------------------------------------

void PlayerSession::readSubtitles(int64_t upTo, int serial) {
  // Cues belong to one generation. After a seek they are read again from the new place, and the
  // decoder must forget what came before. All this runs on the video thread, so the cues need no
  // lock.
  if (m_subtitleSerial != serial) {
    m_subtitles.clear();
    m_subtitleSerial = serial;
    if (m_subtitleDecoder) avcodec_flush_buffers(m_subtitleDecoder);
  }
  // The demuxer may already be reading for a newer seek while this older picture is drawn: its
  // packets are held for the pictures of that seek, not dropped.
  PacketQueue::Item item;
  // A timeout of 0 takes just what has been read so far; the picture does not wait for subtitles.
  while (m_subtitleQueue.get(&item, 0))
    m_heldSubtitles.push_back(item);
  std::deque<PacketQueue::Item> newer;
  while (!m_heldSubtitles.empty()) {
    item = m_heldSubtitles.front();
    m_heldSubtitles.pop_front();
    if (item.serial > serial && item.packet) {
      newer.push_back(item);
      continue;
    }
    if (item.serial != serial || !item.packet) {
      av_packet_free(&item.packet);
      continue;
    }
    // The decoder is kept across seeks and made anew only when another stream was chosen.
    if (item.stream != m_subtitleDecoderStream) {
      avcodec_free_context(&m_subtitleDecoder);
      m_subtitleDecoder = openDecoder(m_fmt->streams[item.stream]);
      m_subtitleDecoderStream = item.stream;
    }
    AVSubtitle sub{};
    int got = 0;
    if (m_subtitleDecoder && avcodec_decode_subtitle2(m_subtitleDecoder, &sub, &got, item.packet) >= 0 &&
        got) {
      const AVRational tb = m_fmt->streams[item.stream]->time_base;
      // sub.pts is already in microseconds and needs only the file's start taken off, while the
      // packet's stamp still has to be converted. With neither, the cue starts at the picture
      // being drawn.
      int64_t start = sub.pts != AV_NOPTS_VALUE ? sub.pts - m_startTime : toMicros(item.packet->pts, tb);
      if (start == AV_NOPTS_VALUE) start = upTo;
      auto cue = std::make_unique<Subtitle>();
      cue->start = start + int64_t(sub.start_display_time) * 1000;
      // Display times are milliseconds after the cue's stamp: an end of 2000 on a cue at 5000000
      // gives 7000000. UINT32_MAX stands for no known end; then the packet's duration serves, and
      // failing that the cue stays open until the next one closes it.
      if (sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX)
        cue->end = start + int64_t(sub.end_display_time) * 1000;
      else if (item.packet->duration > 0)
        cue->end = start + av_rescale_q(item.packet->duration, tb, AV_TIME_BASE_Q);
      cue->canvas = QSize(m_subtitleDecoder->width, m_subtitleDecoder->height);
      for (unsigned r = 0; r < sub.num_rects; ++r) {
        const AVSubtitleRect *rect = sub.rects[r];
        if (rect->type == SUBTITLE_BITMAP && rect->w > 0 && rect->h > 0) {
          QImage bitmap(rect->w, rect->h, QImage::Format_ARGB32);
          // Bitmap subtitles hold one palette index per pixel in data[0] and the 32-bit colours,
          // alpha included, in data[1].
          const auto *palette = reinterpret_cast<const uint32_t *>(rect->data[1]);
          for (int y = 0; y < rect->h; ++y) {
            auto *line = reinterpret_cast<uint32_t *>(bitmap.scanLine(y));
            for (int x = 0; x < rect->w; ++x)
              line[x] = palette[rect->data[0][y * rect->linesize[0] + x]];
          }
          cue->bitmaps.emplace_back(std::move(bitmap), QRect(rect->x, rect->y, rect->w, rect->h));
        } else if (rect->ass) {
          const QString text = assPlainText(rect->ass);
          if (!text.isEmpty()) cue->text += (cue->text.isEmpty() ? QString() : QStringLiteral("\n")) + text;
        } else if (rect->text) {
          cue->text += QString::fromUtf8(rect->text).trimmed();
        }
      }
      // A cue without its own end lasts until the next one; an empty one only ends the last.
      for (auto &earlier : m_subtitles)
        if (earlier->end == std::numeric_limits<int64_t>::max() && earlier->start < cue->start)
          earlier->end = cue->start;
      if (!cue->text.isEmpty() || !cue->bitmaps.empty()) m_subtitles.push_back(std::move(cue));
      avsubtitle_free(&sub);
    }
    av_packet_free(&item.packet);
  }
  m_heldSubtitles.swap(newer);
  // Within a generation pictures only move forward, so a cue that has ended is not needed again; a
  // seek back reads it anew.
  std::erase_if(m_subtitles, [upTo](const std::unique_ptr<Subtitle> &s) { return s->end < upTo; });
}

void PlayerSession::drawSubtitles(QImage &picture, int64_t pts) {
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const auto &cue : m_subtitles) {
    // The end is exclusive, so a cue that starts just where another stops does not share a picture
    // with it.
    if (pts < cue->start || pts >= cue->end) continue;
    if (!cue->bitmaps.empty()) {
      // Bitmap positions refer to the canvas and are stretched to the picture: a 720x576 canvas on
      // a 1440x1152 picture doubles them. A decoder that gives no size is taken to mean the
      // picture's own.
      const QSize canvas = cue->canvas.isValid() && cue->canvas.width() > 0 ? cue->canvas : picture.size();
      const double sx = double(picture.width()) / canvas.width();
      const double sy = double(picture.height()) / canvas.height();
      for (const auto &[bitmap, rect] : cue->bitmaps)
        p.drawImage(QRectF(rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy), bitmap);
    }
    if (!cue->text.isEmpty()) {
      QFont font;
      // A twentieth of the picture's height, 54 pixels at 1080, but never under 8.
      font.setPixelSize(std::max(8, int(std::lround(picture.height() * 0.05))));
      font.setBold(true);
      const QFontMetricsF metrics(font);
      const QStringList lines = cue->text.split(u'\n');
      QPainterPath path;
      // The baseline of the first line, set so that the last line ends 4 % of the height above the
      // bottom edge however many lines there are.
      double y = picture.height() - metrics.descent() - picture.height() * 0.04 -
                 (lines.size() - 1) * metrics.lineSpacing();
      for (const QString &line : lines) {
        path.addText((picture.width() - metrics.horizontalAdvance(line)) / 2, y, font, line);
        y += metrics.lineSpacing();
      }
      // The outline is drawn first and the white filling covers its inner half, so the letters
      // keep their full weight.
      p.strokePath(path, QPen(QColor(48, 48, 48), std::max(2.0, font.pixelSize() / 8.0)));
      p.fillPath(path, Qt::white);
    }
  }
}

// --- sound -------------------------------------------------------------------------------------

void PlayerSession::audioLoop() {
  AVCodecContext *dec = nullptr;
  int decStream = -1;
  int decSerial = -1;
  SwrContext *swr = nullptr;
  AVFrame *frame = av_frame_alloc();
  AVChannelLayout outLayout;
  // The resampler's target is the device's layout for all streams. max() keeps the layout valid
  // when there is no device.
  av_channel_layout_default(&outLayout, std::max(m_deviceChannels, 1));
  while (!m_abort) {
    PacketQueue::Item item;
    if (!m_audioQueue.get(&item, 50)) continue;
    if (item.serial != m_serial.load()) {
      av_packet_free(&item.packet);
      continue;
    }
    if (item.stream != decStream && item.stream >= 0) {
      // The resampler goes along with the decoder because it was set up for the old stream's
      // format; it is built again from the first frame of the new one.
      avcodec_free_context(&dec);
      swr_free(&swr);
      dec = openDecoder(m_fmt->streams[item.stream]);
      decStream = item.stream;
    }
    if (item.serial != decSerial) {
      if (dec) avcodec_flush_buffers(dec);
      decSerial = item.serial;
    }
    // Sound that ends well before the seek target (read from the key frame before it) is not
    // decoded; the last bit before it is, as a decoder makes its first samples from the packets
    // before them.
    if (item.packet && item.packet->pts != AV_NOPTS_VALUE &&
        toMicros(item.packet->pts + item.packet->duration, m_fmt->streams[item.stream]->time_base) <
            m_landing.load() - kSoundPreRoll) {
      av_packet_free(&item.packet);
      continue;
    }
    const bool end = !item.packet;
    if (dec) avcodec_send_packet(dec, item.packet);
    av_packet_free(&item.packet);
    while (dec && !m_abort && avcodec_receive_frame(dec, frame) >= 0) {
      if (!swr) {
        swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, m_deviceRate, &frame->ch_layout,
                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        // swr_free nulls the pointer, so a failed set-up drops this frame and is tried again with
        // the next.
        if (!swr || swr_init(swr) < 0) {
          swr_free(&swr);
          av_frame_unref(frame);
          continue;
        }
      }
      const int64_t pts = toMicros(frame->best_effort_timestamp, m_fmt->streams[decStream]->time_base);
      // An upper bound that includes samples the resampler still holds. The chunk is made this
      // large and cut to the true count after the conversion.
      const int maxOut = swr_get_out_samples(swr, frame->nb_samples);
      AudioChunk chunk{item.serial, pts == AV_NOPTS_VALUE ? m_landing.load() : pts, {}};
      chunk.samples.resize(size_t(std::max(maxOut, 0)) * m_deviceChannels);
      uint8_t *out[1] = {reinterpret_cast<uint8_t *>(chunk.samples.data())};
      const int got = swr_convert(swr, out, maxOut, const_cast<const uint8_t **>(frame->extended_data),
                                  frame->nb_samples);
      av_frame_unref(frame);
      if (got <= 0) continue;
      chunk.samples.resize(size_t(got) * m_deviceChannels);
      // Sound before the seek target is left out.
      const int64_t landing = m_landing.load();
      if (chunk.pts < landing) {
        // Whole frames are counted before multiplying by the channels, so left and right cannot
        // swap. A chunk 10000 microseconds early at 48000 Hz in stereo loses 480 frames, or 960
        // samples.
        const size_t skip = size_t((landing - chunk.pts) * m_deviceRate / AV_TIME_BASE) * m_deviceChannels;
        if (skip >= chunk.samples.size()) continue;
        chunk.samples.erase(chunk.samples.begin(), chunk.samples.begin() + long(skip));
        chunk.pts = landing;
      }
      std::unique_lock lock(m_audioMutex);
      // In samples over all channels, like m_queuedSamples: at 48000 Hz in stereo 14400 frames, or
      // 28800 samples.
      const size_t ahead = size_t(kSoundAhead * m_deviceRate / AV_TIME_BASE) * m_deviceChannels;
      // fillAudio() makes room and wakes this; a seek or stop ends the wait as well. The test
      // comes before the push, so the queue may go over the mark by one chunk.
      m_audioCv.wait(lock,
                     [&] { return m_abort || m_serial.load() != item.serial || m_queuedSamples < ahead; });
      if (m_abort || m_serial.load() != item.serial) break;
      m_queuedSamples += chunk.samples.size();
      m_chunks.push_back(std::move(chunk));
    }
    // Everything is decoded but not yet heard: fillAudio() turns this into m_audioDone when it
    // finds the queue empty.
    if (end) m_audioDecoded = item.serial;
  }
  av_channel_layout_uninit(&outLayout);
  av_frame_free(&frame);
  swr_free(&swr);
  avcodec_free_context(&dec);
}

void PlayerSession::audioCallback(void *self, uint8_t *stream, int len) {
  // SDL calls a plain function on its own thread; `self` is the session given as userdata in
  // openAudioDevice().
  static_cast<PlayerSession *>(self)->fillAudio(stream, len);
}

void PlayerSession::fillAudio(uint8_t *stream, int len) {
  // Silence comes first because SDL mixes into the buffer instead of replacing it, and because the
  // early returns and a short fill leave the rest as it is.
  std::memset(stream, 0, size_t(len));
  if (m_abort) return;
  const size_t wanted = std::min(size_t(len) / sizeof(int16_t), m_mixBuffer.size());
  size_t copied = 0;
  int64_t endPts = AV_NOPTS_VALUE;
  const int serial = m_serial.load();
  {
    std::lock_guard lock(m_audioMutex);
    while (copied < wanted && !m_chunks.empty()) {
      AudioChunk &front = m_chunks.front();
      if (front.serial != serial) {
        // Only the part not yet played is taken off, as the samples before m_chunkOffset were
        // already subtracted when they were copied.
        m_queuedSamples -= front.samples.size() - m_chunkOffset;
        m_chunks.pop_front();
        m_chunkOffset = 0;
        continue;
      }
      const size_t n = std::min(wanted - copied, front.samples.size() - m_chunkOffset);
      std::memcpy(m_mixBuffer.data() + copied, front.samples.data() + m_chunkOffset, n * sizeof(int16_t));
      copied += n;
      m_chunkOffset += n;
      m_queuedSamples -= n;
      // The time at which the copied sound ends: a chunk at 2000000 with 960 stereo samples taken
      // at 48000 Hz has played 480 frames, which gives 2010000.
      endPts = front.pts + int64_t(m_chunkOffset / m_deviceChannels) * AV_TIME_BASE / m_deviceRate;
      if (m_chunkOffset == front.samples.size()) {
        m_chunks.pop_front();
        m_chunkOffset = 0;
      }
    }
  }
  m_audioCv.notify_all();
  if (copied == 0) {
    // Running empty is the end only if the decoder has finished this generation; otherwise it is a
    // gap, and the clock runs on by wall time.
    if (m_audioDecoded.load() == serial) m_audioDone = serial;
    return;
  }
  // What was just copied is heard only after the device's delay, so the clock is set back by it:
  // 2010000 becomes 1967334 with a delay of 42666. The pictures follow this time.
  m_clock.set(endPts - m_deviceLatency);
  const int bytes = int(copied * sizeof(int16_t));
  // The hook gets the samples before volume and mute are applied, so it receives full sound even
  // when nothing is heard.
  if (m_settings->audioHookOn.load()) {
    std::lock_guard lock(m_settings->audioHookMutex);
    if (m_settings->audioHook)
      m_settings->audioHook(m_mixBuffer.data(), bytes, m_deviceRate, m_deviceChannels);
  }
  if (m_wavesActive.load()) {
    std::lock_guard lock(m_wavesMutex);
    for (size_t i = 0; i < copied; ++i) {
      // The ring's position counts frames: it moves on only after the last channel's sample, so
      // all channels of one moment stay together.
      m_history[m_historyPos * m_deviceChannels + i % m_deviceChannels] = m_mixBuffer[i];
      if (i % m_deviceChannels == size_t(m_deviceChannels - 1))
        m_historyPos = (m_historyPos + 1) % kHistoryFrames;
    }
  }
  // Muting mixes at volume 0 instead of skipping the work, so the clock, the hook and the waves go
  // on as usual.
  const int volume =
      m_settings->mute.load() ? 0 : std::clamp(m_settings->volume.load(), 0, SDL_MIX_MAXVOLUME);
  SDL_MixAudioFormat(stream, reinterpret_cast<const uint8_t *>(m_mixBuffer.data()), AUDIO_S16SYS,
                     Uint32(bytes), volume);
}

} // namespace media
