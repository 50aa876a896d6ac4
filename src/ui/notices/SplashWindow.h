#pragma once
// `TLOGO_FLASH`: the splash window: the picture "VXN.dll" of the program folder fades in, holds for two
// seconds and fades out; a click skips ahead.
#include "controls/FramelessWindow.h"

#include <QImage>
#include <QString>

class QTimer;

class TLOGO_FLASH : public FramelessWindow {
  Q_OBJECT
public:
  explicit TLOGO_FLASH(QWidget *parent = nullptr);

  // Draws the picture with the constant alpha `nTran` (outside 0..255: fully opaque) and centres
  // the window on the screen by the picture's size.
  void ShowPNGForm(const QString &PNGFile, int nTran);

  void FormCreate();
  void FormShow();
  void Timer1Timer();
  void Timer2Timer();
  void FormMouseDown();
  void FormMouseUp();
  void FormClose();

  QTimer *Timer1 = nullptr; // 30 ms: one fade step
  QTimer *Timer2 = nullptr; // 2000 ms: the hold

  QString PngPath;        // program folder + "VXN.dll"
  int Alpha = 0;          // the level the next fade step draws
  bool FadingOut = false; // the fade runs toward transparent
  // The constant alpha of the last drawing, -1 before the first.
  int drawnAlpha() const { return m_drawn; }
  const QImage &picture() const { return m_picture; }

signals:
  // Emitted by every drawing with its constant alpha.
  void drawn(int alpha);

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void paintEvent(QPaintEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;

private:
  QImage m_picture; // premultiplied, decoded once per path
  QString m_loaded;
  int m_drawn = -1;
};

extern TLOGO_FLASH *LOGO_FLASH;
