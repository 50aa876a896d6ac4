#pragma once
// `TMYPaintBox`: a paint box that never erases its background: the area keeps what was last drawn
// until OnPaint draws again.
#include <QRegion>
#include <QWidget>

#include <functional>

class QPainter;

class TMYPaintBox : public QWidget {
  Q_OBJECT

public:
  explicit TMYPaintBox(QWidget *parent = nullptr);

  // Paint handler; called with a painter on the box (as is the OnPaint signal).
  std::function<void(QPainter &)> onPaint;

  // Mouse handlers, points in box coordinates. A move arrives with or without a button held. A
  // double click calls onDblClick and then onMouseDown for its second press. Events with no handler
  // set go on to the parent.
  std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)> onMouseDown;
  std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)> onMouseUp;
  std::function<void(Qt::KeyboardModifiers shift, int x, int y)> onMouseMove;
  std::function<void()> onDblClick;

  // While painting: the part of the box that this paint puts on the screen (empty when the box is
  // drawn elsewhere, as into a grabbed picture). What is outside keeps what was last drawn there.
  const QRegion &screenRegion() const { return m_screenRegion; }

signals:
  void OnPaint(QPainter *painter);

protected:
  void paintEvent(QPaintEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
  QRegion m_screenRegion;
};
