#pragma once
// `SkinCheckBox`: a check box drawn from a four-frame strip (unchecked, hover, checked, disabled)
// with its caption beside the box in the widget's text colour.
#include "controls/StripIndicator.h"

#include <QCheckBox>
#include <QImage>

class SkinCheckBox : public QCheckBox {
  Q_OBJECT
public:
  explicit SkinCheckBox(QWidget *parent = nullptr);
  explicit SkinCheckBox(const QString &text, QWidget *parent = nullptr);

  // Four equal frames side by side; an empty picture draws no box.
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
