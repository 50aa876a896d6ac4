#pragma once
// `TForm_wait`: the busy box, shown without blocking while the caller works, with an animated bar.
#include "controls/FramelessWindow.h"

#include <QImage>
#include <QString>
#include <vector>

class QLabel;
class QTimer;

class TForm_wait : public FramelessWindow {
  Q_OBJECT
public:
  explicit TForm_wait(QWidget *parent = nullptr);

  // Reads every frame of a GIF; false (and no animation) when it cannot be read.
  bool loadAnimation(const QString &path);
  int frameCount() const { return int(m_frames.size()); }
  int currentFrame() const { return m_frame; }
  // Draws the next frame of the animation on image_gif.
  void Timer1Timer();

  QLabel *image_gif = nullptr; // 331 x 10, the animation is drawn here
  QLabel *Label1 = nullptr;    // the waiting notice
  QTimer *Timer1 = nullptr;    // 100 ms while shown

protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;

private:
  void drawFrame();
  std::vector<QImage> m_frames; // the animation, decoded once
  int m_frame = 0;              // the frame shown now
};

extern TForm_wait *Form_wait;
