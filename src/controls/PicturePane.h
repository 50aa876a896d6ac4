#pragma once
// `PicturePane`: a black pane showing one picture fitted into it keeping its shape, centred, drawn
// nearest-pixel; it can carry a rubber band, which takes the pane's mouse.
#include "controls/RubberBand.h"

#include <QImage>
#include <QWidget>

#include <memory>

class PicturePane : public QWidget {
  Q_OBJECT
public:
  explicit PicturePane(QWidget *parent = nullptr);
  ~PicturePane() override;

  // The picture shown; a null picture leaves the pane black.
  void setBitmap(const QImage &picture);
  const QImage &bitmap() const { return m_bitmap; }
  // Where the picture lies in the pane, pane pixels (right and bottom exclusive as width and height
  // say); empty without a picture.
  QRect bitmapRect() const { return fitRect(m_bitmap.size(), size()); }
  // A picture of `picture` size fitted into `pane` keeping its shape and centred; sizes round halves
  // to even.
  static QRect fitRect(QSize picture, QSize pane);

  // The band over the pane, made on first use; kept inside the pane.
  RubberBand &rubberBand();
  bool hasRubberBand() const { return m_band != nullptr; }

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

private:
  QImage m_bitmap;
  // The picture at its shown size, made once per picture: a large picture is not scaled again on
  // every paint (the band's drag repaints often, playback at the frame rate).
  QImage m_shown;
  std::unique_ptr<RubberBand> m_band;
};
