#pragma once
// `PlayerSession`: one file opened by the player, with its reading, video and sound threads.
#include "media/FFPlayer.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct SwsContext;
struct SwrContext;

namespace media {

// The player's switches, kept across files and read by the threads of the file that plays.
struct PlayerSettings {
  std::atomic<int> volume{128};
  std::atomic<bool> mute{false};
  std::atomic<bool> videoEnabled{true};
  std::atomic<bool> displayEnabled{true};
  std::atomic<int> showMode{int(ShowMode::Video)};
  std::atomic<int> screenWidth{0};
  std::atomic<int> screenHeight{0};
  std::atomic<bool> videoHookOn{false};
  std::atomic<bool> audioHookOn{false};
  std::mutex videoHookMutex; // held around each video hook call and while the hook is replaced
  FFPlayer::VideoHook videoHook;
  std::mutex audioHookMutex; // likewise for the sound hook
  FFPlayer::AudioHook audioHook;
};

// Packets from the reading thread to one decoding thread. Each carries the seek generation it was
// read in, so that a decoder drops what a later seek made stale; a null packet ends the stream.
class PacketQueue {
public:
  struct Item {
    AVPacket *packet = nullptr; // owned; null marks the end of the file
    int serial = 0;
    int stream = -1;
  };
  ~PacketQueue();
  void put(AVPacket *packet, int serial, int stream);
  // Waits up to `timeoutMs` for a packet; false on timeout or abort.
  bool get(Item *item, int timeoutMs);
  void flush();
  void abort();
  int count() const;
  int64_t bytes() const;

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Item> m_items;
  int64_t m_bytes = 0;
  bool m_aborted = false;
};

// The play time: set by the sound output (or by seeks and the first picture) and running on with
// the wall clock in between; frozen while paused.
class PlayClock {
public:
  void set(int64_t pts);
  int64_t now() const;
  void pause();
  void resume();

private:
  static int64_t wall();
  mutable std::mutex m_mutex;
  int64_t m_pts = 0;
  int64_t m_wall = 0;
  bool m_paused = false;
};

class PlayerSession {
public:
  struct Events {
    std::function<void(int64_t pts)> position; // called on the session's threads
    std::function<void(PlayState state)> state;
  };

  PlayerSession(std::shared_ptr<PlayerSettings> settings, Events events);
  ~PlayerSession();
  PlayerSession(const PlayerSession &) = delete;
  PlayerSession &operator=(const PlayerSession &) = delete;

  // Opens the file and starts the threads; `audioStream` -2 takes the file's default.
  bool open(const QString &path, VideoOutput *output, bool paused, int audioStream, QString *error);
  // After it returns no picture, hook call or event of this session follows; the threads end soon.
  void requestStop();
  void join();

  void pause();
  void resume();
  bool paused() const { return m_paused.load(); }
  void seek(int64_t target);
  // Applies changed switches (video on, show mode, streams) from the current time.
  void restart();
  // Plays stream `index` (-1: none) as the sound or the subtitles; false when it is no such stream.
  bool chooseStream(int index, AVMediaType type);
  int audioStream() const { return m_audioStream.load(); }
  int subtitleStream() const { return m_subtitleStream.load(); }
  int64_t position() const;
  int64_t duration() const { return m_duration; }
  bool ended() const { return m_eofReported.load(); }
  int dropped() const { return m_dropped.load(); }

private:
  struct AudioChunk {
    int serial;
    int64_t pts; // microseconds of the first sample
    std::vector<int16_t> samples;
  };
  struct Subtitle;

  void demuxLoop();
  void videoLoop();
  void audioLoop();
  void fillAudio(uint8_t *stream, int len);
  static void audioCallback(void *self, uint8_t *stream, int len);

  bool openAudioDevice();
  void applySeek(int64_t target);
  void checkEnd();
  bool handleVideoFrame(AVFrame *frame, int serial, bool *landed);
  bool showPicture(AVFrame *frame, int64_t pts, int serial, bool landing);
  bool waitWhilePaused(int serial);
  bool waitUntilDue(int64_t pts, int serial);
  void wake();
  void present(const QImage &picture);
  void renderWaves();
  void readSubtitles(int64_t upTo, int serial);
  void drawSubtitles(QImage &picture, int64_t pts);
  QSize pictureSize(int width, int height, AVRational sar) const;
  int64_t toMicros(int64_t ts, AVRational tb) const;
  QImage pooled(std::vector<QImage> &pool, QSize size);
  static void giveBack(std::vector<QImage> &pool, const QImage &picture);

  std::shared_ptr<PlayerSettings> m_settings;
  Events m_events;
  AVFormatContext *m_fmt = nullptr;
  int64_t m_startTime = 0; // microseconds of the file's first time stamp
  int64_t m_duration = 0;
  int m_videoStream = -1;
  int64_t m_frameDuration = 40000;
  std::atomic<int> m_audioStream{-1};
  std::atomic<int> m_subtitleStream{-1};

  std::atomic<bool> m_abort{false};
  std::atomic<bool> m_paused{false};
  std::mutex m_waitMutex; // for the waits on m_wake (pause, seeks, abort); see wake()
  std::condition_variable m_wake;

  std::mutex m_seekMutex;
  bool m_seekPending = false;
  int64_t m_seekTarget = 0;

  // Set by the reading thread at each seek for its new generation.
  std::atomic<int> m_serial{0};
  std::atomic<int64_t> m_landing{0};
  std::atomic<bool> m_videoActive{false};
  std::atomic<bool> m_wavesActive{false};
  std::atomic<bool> m_audioActive{false};
  std::atomic<bool> m_subtitleActive{false};
  std::atomic<bool> m_demuxEof{false};
  std::atomic<int> m_videoDone{-1}; // the generation whose video has been shown to its end
  std::atomic<int> m_audioDecoded{-1};
  std::atomic<int> m_audioDone{-1};
  std::atomic<bool> m_eofReported{false};
  std::atomic<int> m_dropped{0};
  mutable std::atomic<int64_t> m_shownPosition{0}; // the last time reported, see position()

  PacketQueue m_videoQueue;
  PacketQueue m_audioQueue;
  PacketQueue m_subtitleQueue;
  PlayClock m_clock;

  mutable std::mutex m_outputMutex; // held while presenting; m_output is cleared by requestStop
  VideoOutput *m_output = nullptr;

  // Sound output.
  uint32_t m_device = 0;
  int m_deviceRate = 0;
  int m_deviceChannels = 0;
  int64_t m_deviceLatency = 0; // microseconds between filling a buffer and hearing it
  std::mutex m_audioMutex;
  std::condition_variable m_audioCv;
  std::deque<AudioChunk> m_chunks;
  size_t m_chunkOffset = 0; // samples of the front chunk already played
  size_t m_queuedSamples = 0;
  std::vector<int16_t> m_mixBuffer; // the sound thread's copy of the samples it plays
  std::mutex m_wavesMutex;
  std::vector<int16_t> m_history; // the latest samples played, for the waves
  size_t m_historyPos = 0;

  // Video thread state.
  SwsContext *m_toPicture = nullptr;
  SwsContext *m_toScreen = nullptr;
  std::vector<QImage> m_picturePool;
  std::vector<QImage> m_screenPool;
  std::vector<std::unique_ptr<Subtitle>> m_subtitles;
  std::deque<PacketQueue::Item> m_heldSubtitles; // read after a newer seek, kept for its pictures
  AVCodecContext *m_subtitleDecoder = nullptr;
  int m_subtitleDecoderStream = -1;
  int m_subtitleSerial = -1;

  std::thread m_demuxThread;
  std::thread m_videoThread;
  std::thread m_audioThread;
};

} // namespace media
