#pragma once
// `PlayerScreen`: the widget the player shows its pictures in (the screen handed to FFPlayer::Open).
#include "media/FFPlayer.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

class PlayerScreen : public QWidget, public media::VideoOutput {
  Q_OBJECT
public:
  explicit PlayerScreen(QWidget *parent = nullptr);

  // The player's side: the size to fit into and the latest picture, from the player's thread.
  QSize outputSize() const override;
  void present(const QImage &picture) override;
  void clear() override;

  // The picture shown last (null when none), as it came from the player.
  QImage shownPicture() const;
  // Pictures the player has handed over since the screen was made.
  int presentedCount() const { return m_presented.load(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  mutable std::mutex m_mutex;
  QImage m_picture; // shares its pixels with the player's picture: no copy is made
  std::atomic<bool> m_updatePending{false};
  std::atomic<int> m_width{0};
  std::atomic<int> m_height{0};
  std::atomic<int> m_presented{0};
};
