#pragma once
// Base of every borderless window: picture background, optional rounded outline
// (11 x 11 corner ellipse), dragged by its background, centred over the main window.
#include <QImage>
#include <QWidget>

class FramelessWindow : public QWidget {
  Q_OBJECT
public:
  explicit FramelessWindow(QWidget *parent = nullptr, bool stayOnTop = true);

  // Background picture; the client area takes its size when `fitToPicture`.
  void setBackground(const QImage &picture, bool fitToPicture = true);
  const QImage &background() const { return m_background; }
  // Clip the window to a rounded rectangle (corner ellipse 11 x 11).
  void setRoundedOutline(bool on);
  bool roundedOutline() const { return m_rounded; }
  // Only presses within the top `pixels` rows drag the window (0 = the whole background).
  void setDragBand(int pixels) { m_dragBand = pixels; }
  // Centre over `over` (left = its left + its width div 2 - own width div 2; top likewise).
  void centreOver(const QWidget *over);

  // The main window that dialogs centre over; set once at start-up.
  static void setMainWindow(QWidget *w);
  static QWidget *mainWindow();

  // Modal show; returns the modal result set by setModalResult (0 when closed otherwise).
  int showModal();
  void setModalResult(int result);
  int modalResult() const { return m_modalResult; }

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void mousePressEvent(QMouseEvent *) override;
  void mouseMoveEvent(QMouseEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;
  void closeEvent(QCloseEvent *) override;

private:
  void applyMask();
  QImage m_background;
  bool m_rounded = false;
  int m_dragBand = 0;
  bool m_manualDrag = false;
  QPoint m_dragOffset;
  int m_modalResult = 0;
  class QEventLoop *m_loop = nullptr;
};
