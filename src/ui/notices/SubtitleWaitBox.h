#pragma once
// `TForm_sub_wait`: the subtitle wait box, shown while the chosen subtitle streams of the tasks are
// extracted, with the share of the current stream read.
#include "controls/FramelessWindow.h"

class QLabel;
class QProgressBar;

class TForm_sub_wait : public FramelessWindow {
  Q_OBJECT
public:
  explicit TForm_sub_wait(QWidget *parent = nullptr);

  // Shown over `over` application-modal, without a loop of its own: the caller goes on, and hides
  // the box when the extraction ends.
  void showOver(const QWidget *over);

  QLabel *Label2 = nullptr;             // the waiting notice
  QProgressBar *ProgressBar1 = nullptr; // percent of the current stream read
};

extern TForm_sub_wait *Form_sub_wait;
