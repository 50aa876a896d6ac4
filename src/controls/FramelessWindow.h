#pragma once
// `FramelessWindow`: the base of every borderless window: picture background, optional rounded
// outline (11 x 11 corner ellipse), dragged by its background, centred over the main window.
#include <QImage>
#include <QPointer>
#include <QWidget>

class FramelessWindow : public QWidget {
  Q_OBJECT
public:
  explicit FramelessWindow(QWidget *parent = nullptr, bool stayOnTop = true);
  ~FramelessWindow() override;

  // Background picture; the client area takes its size when `fitToPicture`.
  void setBackground(const QImage &picture, bool fitToPicture = true);
  const QImage &background() const { return m_background; }
  // Clip the window to a rounded rectangle (corner ellipse 11 x 11).
  void setRoundedOutline(bool on);
  bool roundedOutline() const { return m_rounded; }
  // Only presses within the top `pixels` rows drag the window (0 = the whole background).
  void setDragBand(int pixels) { m_dragBand = pixels; }
  int dragBand() const { return m_dragBand; }
  // True while the window follows the mouse by the manual fallback move.
  bool isDragging() const { return m_manualDrag; }
  // Centre over `over` (left = its left + its width div 2 - own width div 2; top likewise).
  void centreOver(const QWidget *over);

  // The main window that dialogs centre over; set once at start-up.
  static void setMainWindow(QWidget *w);
  static QWidget *mainWindow();

  // Modal show: resets the result to 0, shows the window application-modal and runs a local
  // event loop until the window hides (or is destroyed); returns the modal result.
  int showModal();
  // Sets the result; a non-zero result hides the window, which ends showModal. Closing by other
  // means (the window manager, close()) leaves the result as it was.
  void setModalResult(int result);
  int modalResult() const { return m_modalResult; }
  bool inModalLoop() const { return m_loop != nullptr; }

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
  bool m_manualDrag = false; // following the mouse ourselves: the system move was refused
  QPoint m_dragOffset;       // the press point from the window's top left corner, screen pixels
  int m_modalResult = 0;
  class QEventLoop *m_loop = nullptr; // showModal's loop while it runs
  class QObject *m_watcher = nullptr; // ends the modal loop when the window hides
  static QPointer<QWidget> s_mainWindow;
};
