#pragma once
// `SkinRadioButton`: a radio button drawn from a four-frame strip (free, free under the mouse, chosen,
// disabled) with its caption beside the mark in the widget's text colour; a chosen disabled button keeps a
// dimmed dot.
#include "controls/StripIndicator.h"

#include <QImage>
#include <QRadioButton>

class SkinRadioButton : public QRadioButton {
  Q_OBJECT
public:
  explicit SkinRadioButton(const QString &text, QWidget *parent = nullptr);

  // Four equal frames side by side; an empty picture draws no mark.
  void setPicture(const QImage &strip);
  const QImage &picture() const { return m_indicator.picture(); }
  // The strip frame the current state shows (0..3).
  int shownFrame() const { return StripIndicator::shownFrame(*this); }
  QSize sizeHint() const override { return m_indicator.sizeHint(*this); }
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *) override;
  bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
  StripIndicator m_indicator;
};
