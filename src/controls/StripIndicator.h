#pragma once
// `StripIndicator`: the drawing shared by the skinned check box and radio button: a four-frame strip (off,
// hover, on, disabled) at the left, vertically centred, and the caption beside it.
#include <QImage>
#include <QRect>
#include <QSize>

class QAbstractButton;
class QPainter;

class StripIndicator {
public:
  // Four equal frames side by side; an empty picture draws no mark.
  void setPicture(const QImage &strip) { m_strip = strip; }
  const QImage &picture() const { return m_strip; }
  // The frame the button's state shows (0..3).
  static int shownFrame(const QAbstractButton &b);
  // Draws mark, caption and focus frame; returns where the mark went (empty without a picture).
  QRect paint(QPainter &p, const QAbstractButton &b) const;
  QSize sizeHint(const QAbstractButton &b) const;

private:
  int frameWidth() const { return m_strip.width() / 4; }
  QImage m_strip;
};
