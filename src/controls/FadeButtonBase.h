#pragma once
// `KroFadeButton`: the shared base of the picture-strip buttons (the four-frame strip, the shown
// picture and the hover fade), with `FadeTable`, the blend table its fade steps through.
#include <QAbstractButton>
#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>

class QPainter;
class QTimer;

namespace FadeTable {
// Blend products: entry [a][d] (a 0..255, d -255..255) holds the low byte of floor(a * d / 256).
// One immutable table shared by every button; the values never change.
uint8_t entry(int a, int d);
// Moves every byte of `work` toward the byte of `target` at the same place: s += entry[a][r - s].
// Both images must be 32-bit and of the same size; alpha goes the same way as the colours (on
// premultiplied pictures this cross-fades what is seen, transparent parts included).
void blend(QImage &work, const QImage &target, int a);
} // namespace FadeTable

class KroFadeButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(bool Ani READ Ani WRITE setAni)

public:
  explicit KroFadeButton(QWidget *parent = nullptr);
  ~KroFadeButton() override;

  // The strip: four frames side by side (normal, hover, pressed/down, disabled).
  const QImage &Picture() const { return FPicture; }
  // Assigns the strip; a picture with width and height sizes the control to one frame and turns the fade on.
  void setPicture(const QImage &picture);
  // Direct access to the strip's pixels (an empty strip first becomes a white Width x Height picture).
  QImage &Canvas();

  bool Ani() const { return FAni; }
  void setAni(bool on) { FAni = on; }

  // What the control shows: the last frame or fade blend with its caption on top (a pending
  // repaint of the resting frame is done first).
  QImage shownImage();

  // Fade state, readable for owners and tests.
  int fadeCount() const { return FCount; }
  bool fadingIn() const { return Fenter; }
  bool fadingOut() const { return Fleave; }
  bool fadeTimerActive() const;
  // One tick of the fade timer.
  void fadeStep();

  // Draws the resting frame with its caption (done at once, not through invalidation).
  virtual void Paint() = 0;

  QSize sizeHint() const override;

signals:
  void OnMouseEnter();
  void OnMouseLeave();
  void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void OnMouseMove(Qt::KeyboardModifiers shift, int x, int y);

protected:
  // Which caption colour a path uses (only the two-state button tells them apart).
  enum class Tone { Rest, Hot };

  // Subclass hooks: the caption itself and what the button does when the mouse enters, leaves,
  // presses the left button and releases it (over the control or not).
  virtual void drawCaptionText(QPainter &p, Tone tone) const = 0;
  virtual void handleMouseEnter() = 0;
  virtual void handleMouseLeave() = 0;
  virtual void handleLeftDown() = 0;
  virtual void handleLeftUp(bool releasedOver) = 0;

  // Drawing primitives in the control's own terms.
  void drawFrame(int n);        // frame n of the strip at (0, 0), frame size taken from the picture
  void drawCaption(Tone tone);  // the caption on top of what is shown
  void startFade(bool in);      // begin or reverse a fade from the current level
  void stopFade();              // timer off, both flags cleared
  void refreshAccessibleName(); // caption, else tooltip
  virtual QString captionText() const = 0;
  bool visibleFlag() const; // the control's own Visible flag (not its window's)

  void paintEvent(QPaintEvent *e) override;
  void enterEvent(QEnterEvent *e) override;
  void leaveEvent(QEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void changeEvent(QEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  bool event(QEvent *e) override;

  QImage FPicture;          // the strip (ARGB32)
  QImage Fbmp1;             // normal frame, blended in place during a fade
  QImage Fbmp2;             // hover frame during a fade
  QTimer *MYTIME = nullptr; // fade timer, 10 ms, owned as a child
  bool FDrawing = false;    // set while painting
  bool FAni = false;        // the hover fade is on
  int FCount = 0;           // fade level, 0 (normal) .. 255 (hover) between fades
  bool Fenter = false;      // fading toward the hover frame
  bool Fleave = false;      // fading back toward the normal frame

private:
  void ensureSurface();
  void surfaceChanged();
  QImage frameAtControlWidth(int n) const;

  QImage m_surface;            // frame or blend currently shown, control size
  bool m_captionShown = false; // a caption was drawn over the surface
  Tone m_captionTone = Tone::Rest;
  bool m_stale = true; // the resting picture must be drawn before the next paint
  QString m_autoName;  // accessible name we set ourselves
};
