// The player's calls and events; the playing itself is the session's (PlayerSession.cpp).
#include "media/FFPlayer.h"

#include "media/internal/PlayerSession.h"

#include <QMetaObject>

#include <algorithm>

namespace media {

namespace {
// Drives one playing session at a time and turns its callbacks into signals on the player's
// thread. Opening stops the old session, builds a new one on the shared settings and starts a
// timer that reports the position. Settings outlive sessions, so volume, hooks and screen size
// carry over from file to file. A generation number, raised on each open and on stopping an open
// file, separates the current file's events from stale ones.
constexpr int kPositionIntervalMs = 50;
}

FFPlayer::FFPlayer(QObject *parent) : QObject(parent), m_settings(std::make_shared<PlayerSettings>()) {
  qRegisterMetaType<media::PlayState>();
  m_positionTimer.setInterval(kPositionIntervalMs);
  // The timer keeps running through a pause and after the end, so both are tested on each tick.
  connect(&m_positionTimer, &QTimer::timeout, this, [this] {
    if (m_session && !m_session->paused() && !m_session->ended()) emit position(m_session->position());
  });
}

// The sessions must go while the player is still whole, because their event callbacks capture it.
FFPlayer::~FFPlayer() {
  if (m_session) m_session->requestStop();
  m_session.reset();
  reapStopped(true);
}

void FFPlayer::reapStopped(bool wait) {
  if (wait) m_stopped.clear(); // each session joins its threads as it goes
}

// The previous file is stopped and its session destroyed before the new one is tried, so a failed
// open leaves nothing open.
bool FFPlayer::Open(const QString &fileName, VideoOutput *screen, bool paused) {
  Stop(true);
  // Each event carries the number current at its open. If a file has 5, stopping it makes 6 and
  // the next open 7, so a late event stamped 5 is dropped.
  const quint64 generation = ++m_generation;
  // Events come from the session's threads; they reach this thread queued and only while the
  // file they belong to is still the open one.
  PlayerSession::Events events;
  events.position = [this, generation](int64_t pts) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, pts] {
          if (generation == m_generation && m_session) emit position(pts);
        },
        Qt::QueuedConnection);
  };
  events.state = [this, generation](PlayState state) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, state] {
          if (generation == m_generation && m_session) emit stateChanged(state);
        },
        Qt::QueuedConnection);
  };
  auto session = std::make_unique<PlayerSession>(m_settings, std::move(events));
  QString error;
  if (!session->open(fileName, screen, paused, -2, &error)) {
    m_lastError = error;
    return false;
  }
  m_session = std::move(session);
  m_fileName = fileName;
  m_lastError.clear();
  const qint64 duration = m_session->duration();
  // Queued, so that a caller on the player's thread has its return value before fileOpened
  // arrives, followed by the starting state.
  QMetaObject::invokeMethod(
      this,
      [this, generation, duration, paused] {
        if (generation != m_generation || !m_session) return;
        emit fileOpened(duration);
        emit stateChanged(paused ? PlayState::Pause : PlayState::Play);
      },
      Qt::QueuedConnection);
  m_positionTimer.start();
  return true;
}

bool FFPlayer::isOpen() const { return bool(m_session); }
QString FFPlayer::fileName() const { return m_session ? m_fileName : QString(); }
qint64 FFPlayer::Duration() const { return m_session ? m_session->duration() : 0; }

void FFPlayer::Pause() {
  if (!m_session || m_session->paused()) return;
  m_session->pause();
  emit stateChanged(PlayState::Pause);
}

// Reports Resume rather than Play, which is emitted for a file opened unpaused. Does nothing
// unless the session is paused.
void FFPlayer::Resume() {
  if (!m_session || !m_session->paused()) return;
  m_session->resume();
  emit stateChanged(PlayState::Resume);
}

// Without wait, the session is only asked to stop and is kept in m_stopped until a later waiting
// Stop, an Open or the destructor joins its threads. The waiting form clears such leftovers even
// when no file is open.
void FFPlayer::Stop(bool wait) {
  if (m_session) {
    m_session->requestStop();
    ++m_generation; // drops the queued events of the stopped file
    m_stopped.push_back(std::move(m_session));
    m_positionTimer.stop();
    // The session has been moved out by now, so slots run from here already find the player
    // closed.
    emit stateChanged(PlayState::Stop);
  }
  reapStopped(wait);
}

// False means only that no file is open; the flags have no effect.
bool FFPlayer::Seek(qint64 microseconds, int flags) {
  Q_UNUSED(flags);
  if (!m_session) return false;
  m_session->seek(microseconds);
  return true;
}

// Out-of-range volumes are clamped: 200 becomes 128 and -5 becomes 0.
void FFPlayer::setAudioVolume(int volume) { m_settings->volume = std::clamp(volume, 0, 128); }
int FFPlayer::AudioVolume() const { return m_settings->volume.load(); }
void FFPlayer::setMute(bool mute) { m_settings->mute = mute; }
bool FFPlayer::Mute() const { return m_settings->mute.load(); }

// Fails when no file is open, so a choice cannot be made ahead of Open.
bool FFPlayer::setAudioStreamIndex(int index) {
  return m_session && m_session->chooseStream(index, AVMEDIA_TYPE_AUDIO);
}

int FFPlayer::AudioStreamIndex() const { return m_session ? m_session->audioStream() : -1; }

bool FFPlayer::setSubtitleStreamIndex(int index) {
  return m_session && m_session->chooseStream(index, AVMEDIA_TYPE_SUBTITLE);
}

int FFPlayer::SubtitleStreamIndex() const { return m_session ? m_session->subtitleStream() : -1; }

void FFPlayer::setShowMode(ShowMode mode) {
  // The exchange yields the old mode, so setting the same mode again does not restart the session.
  // With no file open the mode is just stored for the next one.
  if (m_settings->showMode.exchange(int(mode)) != int(mode) && m_session) m_session->restart();
}

ShowMode FFPlayer::showMode() const { return ShowMode(m_settings->showMode.load()); }

void FFPlayer::setScreenSize(QSize size) {
  // An invalid QSize, which is -1 by -1, is stored as 0 by 0.
  m_settings->screenWidth = std::max(size.width(), 0);
  m_settings->screenHeight = std::max(size.height(), 0);
}

QSize FFPlayer::screenSize() const {
  return QSize(m_settings->screenWidth.load(), m_settings->screenHeight.load());
}

void FFPlayer::setVideoEnabled(bool on) {
  if (m_settings->videoEnabled.exchange(on) != on && m_session) m_session->restart();
}

bool FFPlayer::videoEnabled() const { return m_settings->videoEnabled.load(); }
void FFPlayer::setDisplayEnabled(bool on) { m_settings->displayEnabled = on; }
bool FFPlayer::displayEnabled() const { return m_settings->displayEnabled.load(); }

// Setting a hook does not switch it on; that is a separate flag. The mutex keeps the swap apart
// from other code that holds it.
void FFPlayer::setVideoHook(VideoHook hook) {
  std::lock_guard lock(m_settings->videoHookMutex);
  m_settings->videoHook = std::move(hook);
}

void FFPlayer::setVideoHookEnabled(bool on) { m_settings->videoHookOn = on; }
bool FFPlayer::videoHookEnabled() const { return m_settings->videoHookOn.load(); }

void FFPlayer::setAudioHook(AudioHook hook) {
  std::lock_guard lock(m_settings->audioHookMutex);
  m_settings->audioHook = std::move(hook);
}

void FFPlayer::setAudioHookEnabled(bool on) { m_settings->audioHookOn = on; }
bool FFPlayer::audioHookEnabled() const { return m_settings->audioHookOn.load(); }

// With no file open, the queries from here on fall back to 0 or false instead of failing.
qint64 FFPlayer::CurrentPTS() const { return m_session ? m_session->position() : 0; }
bool FFPlayer::isPaused() const { return m_session && m_session->paused(); }
int FFPlayer::droppedFrames() const { return m_session ? m_session->dropped() : 0; }
QString FFPlayer::LastErrMsg() const { return m_lastError; }

} // namespace media
