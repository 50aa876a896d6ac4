#pragma once
// `TKroButton_trun`: a two-state picture button (toggle, check box or radio member) with a Down
// state and the shared hover fade.
#include "controls/FadeButtonBase.h"

#include <QFont>
#include <QString>

class TKroButton_trun : public KroFadeButton {
  Q_OBJECT
  Q_PROPERTY(bool isDownType READ isDownType WRITE setIsDownType)
  Q_PROPERTY(QString MYText READ MYText WRITE setMYText)
  Q_PROPERTY(bool Down READ Down WRITE setDown)

public:
  explicit TKroButton_trun(QWidget *parent = nullptr);

  // Owner-driven button: presses and hovering never change the frame or Down.
  bool isDownType() const { return FisDownType; }
  void setIsDownType(bool on) { FisDownType = on; }

  QString MYText() const { return FMYText; }
  void setMYText(const QString &text);

  // The toggle state (not QAbstractButton's pressed state, which isDown() keeps reporting).
  bool Down() const { return FDown; }
  void setDown(bool down);

  // Frame shown at rest: 0, 1 or 2 (2 whenever Down).
  int index() const { return Findex; }

  void Paint() override;

  // Caption font: "MS Sans Serif" through the font substitution, bold, 18 pixels high.
  static QFont captionFont();

protected:
  void drawCaptionText(QPainter &p, Tone tone) const override;
  QString captionText() const override { return FMYText; }
  void handleMouseEnter() override;
  void handleMouseLeave() override;
  void handleLeftDown() override;
  void handleLeftUp(bool releasedOver) override;
  void nextCheckState() override;

private:
  void syncChecked();

  bool FisDownType = false;
  QString FMYText;
  bool FDown = false;
  int Findex = 0;
  bool m_pressToggled = false;    // Down was toggled by the mouse press now in progress
  bool m_downBeforePress = false; // Down as it was when that press began
};
