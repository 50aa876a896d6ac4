#pragma once
// A paint box that never erases its background: the area keeps what was last drawn until OnPaint draws again.
#include <QWidget>

#include <functional>

class QPainter;

class TMYPaintBox : public QWidget {
  Q_OBJECT

public:
  explicit TMYPaintBox(QWidget *parent = nullptr);

  // Paint handler; called with a painter on the box (as is the OnPaint signal).
  std::function<void(QPainter &)> onPaint;

signals:
  void OnPaint(QPainter *painter);

protected:
  void paintEvent(QPaintEvent *e) override;
};
