#include "platform/CompletionSound.h"

#include "platform/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtDebug>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

QThreadPool &soundPool() {
  // Its own single thread: a sound never waits behind other work, nor holds it up, and the
  // sounds (and SDL's audio set-up) never overlap.
  static QThreadPool pool;
  static const bool single = (pool.setMaxThreadCount(1), true);
  Q_UNUSED(single);
  return pool;
}

// Sounds queued but not yet begun, by file: a second request for the same file joins the waiting
// one, so many tasks ending together give one chime, not a long row of them.
QMutex &waitingMutex() {
  static QMutex m;
  return m;
}
QHash<QString, std::shared_future<bool>> &waiting() {
  static QHash<QString, std::shared_future<bool>> w;
  return w;
}

bool playNow(const QString &file) {
  if (!QFileInfo(file).isFile()) {
    qWarning("CompletionSound: no such file: %s", qPrintable(file));
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    qWarning("CompletionSound: no audio: %s", SDL_GetError());
    return false;
  }
  bool played = false;
  SDL_AudioSpec spec{};
  Uint8 *buffer = nullptr;
  Uint32 length = 0;
  const QByteArray path = QFile::encodeName(file);
  if (!SDL_LoadWAV(path.constData(), &spec, &buffer, &length)) {
    qWarning("CompletionSound: cannot read %s: %s", qPrintable(file), SDL_GetError());
  } else {
    spec.callback = nullptr; // queued playback
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    if (device == 0) {
      qWarning("CompletionSound: no audio device: %s", SDL_GetError());
    } else if (SDL_QueueAudio(device, buffer, length) != 0) {
      qWarning("CompletionSound: cannot queue %s: %s", qPrintable(file), SDL_GetError());
      SDL_CloseAudioDevice(device);
    } else {
      SDL_PauseAudioDevice(device, 0);
      // Until the queue has drained, bounded by the sound's own length plus a margin.
      const int frameBytes =
          std::max(1, int(SDL_AUDIO_BITSIZE(spec.format) / 8) * std::max<int>(1, spec.channels));
      const qint64 soundMs = qint64(length) / frameBytes * 1000 / std::max(1, spec.freq);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(soundMs + 2000);
      while (SDL_GetQueuedAudioSize(device) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // What the device still holds in its own buffer.
      std::this_thread::sleep_for(std::chrono::milliseconds(
          std::min<qint64>(200, qint64(spec.samples) * 1000 / std::max(1, spec.freq) + 10)));
      SDL_CloseAudioDevice(device);
      played = true;
    }
    SDL_FreeWAV(buffer);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return played;
}

} // namespace

namespace CompletionSound {

QString defaultFile() { return ProgramFolder::path() + QStringLiteral("Complete.wav"); }

std::shared_future<bool> play(const QString &file) {
  const QString chosen = file.trimmed().isEmpty() ? defaultFile() : file;
  QMutexLocker lock(&waitingMutex());
  if (const auto it = waiting().constFind(chosen); it != waiting().constEnd()) return *it;
  auto promise = std::make_shared<std::promise<bool>>();
  std::shared_future<bool> done = promise->get_future().share();
  waiting().insert(chosen, done);
  soundPool().start([promise, chosen] {
    {
      QMutexLocker begun(&waitingMutex());
      waiting().remove(chosen);
    }
    promise->set_value(playNow(chosen));
  });
  return done;
}

bool waitForIdle(int msecs) { return soundPool().waitForDone(msecs); }

} // namespace CompletionSound
