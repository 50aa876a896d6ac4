/*
 * Builds a small box with a waiting notice and a percent bar, and shows it without blocking the
 * caller. The widgets are made once in the constructor; each showOver() rewinds the bar, and
 * nothing here advances it or hides the box.
 */
#include "ui/notices/SubtitleWaitBox.h"

#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QLabel>
#include <QProgressBar>

TForm_sub_wait *Form_sub_wait = nullptr;

TForm_sub_wait::TForm_sub_wait(QWidget *parent) : FramelessWindow(parent, true) {
  setObjectName(QStringLiteral("Form_sub_wait"));
  setWindowTitle(QStringLiteral("Vantiro"));
  // The busy box's body: the same size, with the trough the bar sits in.
  setBackground(Art::image(QStringLiteral("wait_back")));
  setFixedSize(358, 85);
  setRoundedOutline(true);

  Label2 = new QLabel(QStringLiteral("字幕ローディングやく15秒かかります."), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setTextFormat(Qt::PlainText);
  Label2->setFont(Fonts::font(QStringLiteral("MS UI Gothic"), 12));
  QPalette pal = Label2->palette();
  pal.setColor(QPalette::WindowText, palette::text);
  Label2->setPalette(pal);
  Label2->move(63, 32);
  // Sizes the label to its text, so it has to follow the font setting.
  Label2->adjustSize();
  // Presses on the label drag the box like the background around it.
  Label2->setAttribute(Qt::WA_TransparentForMouseEvents);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(11, 54, 331, 10);
  // Values are percentages: 50 fills about half of the 331 pixel bar.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setStyleSheet(
      QStringLiteral("QProgressBar { border: none; background: %1; border-radius: 3px; }"
                     "QProgressBar::chunk { background: %2; border-radius: 3px; }")
          .arg(palette::ink.name(), palette::accent.name()));
}

void TForm_sub_wait::showOver(const QWidget *over) {
  ProgressBar1->setValue(0);
  // With a null `over` the box is shown without being centred.
  if (over) centreOver(over);
  // Set before show(), because Qt applies a modality change to a visible window only after it is
  // hidden and shown again.
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
}
