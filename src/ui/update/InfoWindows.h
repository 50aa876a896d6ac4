#pragma once
// `TForm_about`, `TForm_help`: the two small information windows: borderless 500 x 330, on top,
// rounded, dragged by their background, closed by the cross at the top right. The about window
// shows the program's version; the help window opens the online guide.
#include "controls/FramelessWindow.h"

#include <QString>

class QLabel;
class TKroButton;

// The frame both windows share: background picture, rounded outline, the close cross `KroButton1`.
class InfoWindowFrame : public FramelessWindow {
  Q_OBJECT
public:
  InfoWindowFrame(const char *background, QWidget *parent);
  void KroButton1Click(); // closes

  TKroButton *KroButton1 = nullptr; // 24 x 24 at (470, 1)
};

class TForm_about : public InfoWindowFrame {
  Q_OBJECT
public:
  explicit TForm_about(QWidget *parent = nullptr);
  QLabel *ver = nullptr; // the program's version: green, bold, 20 pixels at (334, 93)
};

class TForm_help : public InfoWindowFrame {
  Q_OBJECT
public:
  // `settingsFile` names the web site the guide is on.
  explicit TForm_help(const QString &settingsFile, QWidget *parent = nullptr);
  void KroButton2Click(); // opens the online guide in the browser

  TKroButton *KroButton2 = nullptr; // 239 x 50 at (204, 218)

private:
  QString m_settingsFile;
};

extern TForm_about *Form_about;
extern TForm_help *Form_help;
