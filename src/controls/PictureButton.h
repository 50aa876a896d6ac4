#pragma once
// `TKroButton`: a picture button drawn from a four-frame strip (normal, hover, pressed, disabled),
// with a hover fade and a caption drawn on top.
#include "controls/FadeButtonBase.h"

#include <QColor>
#include <QFont>
#include <QString>

class TKroButton : public KroFadeButton {
  Q_OBJECT
  Q_PROPERTY(QString MYText READ MYText WRITE setMYText)
  Q_PROPERTY(QColor MYTextColor READ MYTextColor WRITE setMYTextColor)
  Q_PROPERTY(int MYTextSize READ MYTextSize WRITE setMYTextSize)
  Q_PROPERTY(int MYTextLeft_Space READ MYTextLeft_Space WRITE setMYTextLeft_Space)
  Q_PROPERTY(int MYTextTop_Space READ MYTextTop_Space WRITE setMYTextTop_Space)

public:
  explicit TKroButton(QWidget *parent = nullptr);
  // A button named `name` showing the strip `picture`, `accessible` as its accessible name, at `at`.
  static TKroButton *create(QWidget *parent, const char *name, const char *picture, const QString &accessible,
                            QPoint at);

  // Caption properties; each write draws the control at once.
  QString MYText() const { return FMYText; }
  void setMYText(const QString &text);
  QColor MYTextColor() const { return FMYTextColor; }
  void setMYTextColor(const QColor &color);
  int MYTextSize() const { return FMYTextSize; }
  void setMYTextSize(int pixels);
  int MYTextLeft_Space() const { return FMYTextLeft_Space; }
  void setMYTextLeft_Space(int offset);
  int MYTextTop_Space() const { return FMYTextTop_Space; }
  void setMYTextTop_Space(int offset);

  // Resting picture: frame 0, or frame 3 when disabled, with the caption.
  void Paint() override;

  // The caption's font ("Arial" through the font substitution, bold, MYTextSize pixels high).
  QFont captionFont() const;

protected:
  void drawCaptionText(QPainter &p, Tone tone) const override;
  QString captionText() const override { return FMYText; }
  void handleMouseEnter() override;
  void handleMouseLeave() override;
  void handleLeftDown() override;
  void handleLeftUp(bool releasedOver) override;

private:
  QString FMYText;
  QColor FMYTextColor = QColor(0, 0, 0);
  int FMYTextSize = 18;
  int FMYTextLeft_Space = 0; // caption shift from the centred place, pixels right
  int FMYTextTop_Space = 0;  // and pixels down
};
