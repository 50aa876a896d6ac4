#pragma once
// `FFPlayer`: plays one media file into a screen, with sound through SDL2, frame and sample hooks and
// events (opened, position, state) queued to the thread that owns the player.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace media {

// Where the player shows its pictures. The windows give a widget that implements it; the media
// layer itself holds no widget. It must outlive the playing of the file it was opened with (stop the
// player before it goes).
class VideoOutput {
public:
  virtual ~VideoOutput() = default;
  // The size in pixels the pictures are fitted into. Read on the player's thread: keep it in a
  // value that can be read there without the widget (an atomic copy of the widget's size).
  virtual QSize outputSize() const = 0;
  // A finished picture to show now, centred on black. Called on the player's thread; it must
  // return at once (keep the picture, which shares its pixels, and paint it on the GUI thread).
  virtual void present(const QImage &picture) = 0;
  // Nothing plays any more: back to black. Called on the thread that stops the player.
  virtual void clear() = 0;
};

// The play states the player reports.
enum class PlayState { Stop, EndOfFile, Play, Pause, Resume };

// What the screen shows: the video, or the waves of the sound (for files without a picture).
enum class ShowMode { Video = 0, Waves = 2 };

// Seek flags as callers pass them. Every seek lands on the frame at the target (the one whose time
// span holds it), so both only say what the caller wants and change nothing.
enum SeekFlag { SeekBackward = 1, SeekAnyFrame = 2 };

struct PlayerSettings;
class PlayerSession;

class FFPlayer : public QObject {
  Q_OBJECT
public:
  // Called on the player's video thread for every picture it shows, before it is shown: a 32-bit
  // picture (Format_RGB32) at the video's own size and its time in microseconds from the start of
  // the file. What the hook draws into the picture is shown. It must not wait for the GUI thread.
  using VideoHook = std::function<void(QImage &picture, qint64 pts)>;
  // Called on the sound output thread with the samples about to be played (before the volume):
  // 16-bit signed, interleaved, `bytes` long, at `sampleRate` with `channels` channels.
  using AudioHook = std::function<void(const int16_t *samples, int bytes, int sampleRate, int channels)>;

  explicit FFPlayer(QObject *parent = nullptr);
  ~FFPlayer() override;

  // Stops what plays and opens a local file into `screen` (which may be null: sound only). The
  // first picture is shown at once; `paused` keeps it there. False with LastErrMsg when the file
  // cannot be played. The file-open event with the duration follows, queued.
  bool Open(const QString &fileName, VideoOutput *screen, bool paused = false);
  bool isOpen() const;
  QString fileName() const;
  // Duration of the open file in microseconds, 0 when unknown or nothing is open.
  qint64 Duration() const;

  void Pause();
  void Resume();
  // Stops playing and closes the file; `wait` waits for the player's threads to end. Either way no
  // picture, hook or event of the stopped file follows.
  void Stop(bool wait = true);
  // Moves to `microseconds` from the start of the file (clamped into the file). While paused the
  // picture at the target is shown and its time reported as the position.
  bool Seek(qint64 microseconds, int flags = 0);

  // 0 (silent) .. 128 (full).
  void setAudioVolume(int volume);
  int AudioVolume() const;
  void setMute(bool mute);
  bool Mute() const;

  // Streams by their number in the file; -1 plays none. False when the number is no stream of that
  // kind (the choice then stays). The choice is kept until the next Open, which takes the file's
  // default audio stream and no subtitle.
  bool setAudioStreamIndex(int index);
  int AudioStreamIndex() const;
  // The player draws the chosen embedded subtitle stream (text or bitmap) onto the pictures, below
  // the video hook, so the hook draws over it.
  bool setSubtitleStreamIndex(int index);
  int SubtitleStreamIndex() const;

  void setShowMode(ShowMode mode);
  ShowMode showMode() const;
  // The size of the shown picture; 0 x 0 fits the picture into the screen with its aspect.
  void setScreenSize(QSize size);
  QSize screenSize() const;
  // Video decoding off plays the sound alone (no picture, no video hook); display off still decodes,
  // times and hooks the pictures but shows none.
  void setVideoEnabled(bool on);
  bool videoEnabled() const;
  void setDisplayEnabled(bool on);
  bool displayEnabled() const;

  void setVideoHook(VideoHook hook);
  void setVideoHookEnabled(bool on);
  bool videoHookEnabled() const;
  void setAudioHook(AudioHook hook);
  void setAudioHookEnabled(bool on);
  bool audioHookEnabled() const;

  // The play time in microseconds from the start of the file; 0 when nothing is open.
  qint64 CurrentPTS() const;
  bool isPaused() const;
  // Pictures left out since the file was opened because they were already late.
  int droppedFrames() const;

  QString LastErrMsg() const;

signals:
  void fileOpened(qint64 duration);
  // About every 50 ms while playing, and once after each seek.
  void position(qint64 pts);
  void stateChanged(media::PlayState state);

private:
  void reapStopped(bool wait);
  std::shared_ptr<PlayerSettings> m_settings;
  std::unique_ptr<PlayerSession> m_session;
  std::vector<std::unique_ptr<PlayerSession>> m_stopped; // asked to stop, threads not yet joined
  QTimer m_positionTimer;
  QString m_fileName;
  QString m_lastError;
  quint64 m_generation = 0; // numbers each Open; events of an older one are dropped
};

} // namespace media

Q_DECLARE_METATYPE(media::PlayState)
