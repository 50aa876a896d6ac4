#pragma once
// `TForm_end_tip_reg`: the end-of-batch notice: tells that the batch has finished and offers to open
// the output folder.
#include "controls/FramelessWindow.h"
#include "core/ProgramState.h"

#include <QString>

class QLabel;
class QTimer;
class TKroButton;

class TForm_end_tip_reg : public FramelessWindow {
  Q_OBJECT
public:
  // `state`: where the data folder and the last finished file are read.
  explicit TForm_end_tip_reg(const ProgramState &state, QWidget *parent = nullptr);

  // The caller puts the message into the caption (windowTitle) and sets Tag before the modal show.
  int Tag = 0;

  // The folder the open button opens: [Setup] OutputDIR of the settings file, with its default.
  static QString outputFolder(const ProgramState &state);

  void FormShow();
  void KroButton1Click(); // open the output
  void kwosys_maxClick(); // close
  void KroButton3Click(); // do not show again

  // The count line of a finished batch: "タスクはマージしました!" for a merge, else the number
  // of finished tasks ("1タスクが終了しました。", "n タスクが終了しました。"; empty for none).
  static QString countLine(int finished, bool merged);
  // The notice's message, and the question asked instead once the notice is turned off.
  static QString noticeText(const QString &countLine);
  static QString questionText(const QString &countLine);

  // The question asked before KroButton3 turns the notice off.
  static QString neverAgainQuestion();

  // Gets the message's fonts ready for the first showing, a piece at a time from the event loop
  // (one piece per pass): the label's font needs fallback faces for the Japanese scripts, whose
  // search and loading would otherwise all fall into the notice's first paint at a run's end.
  // Last, the window's picture memory is made. Nothing shown changes; a second call does nothing.
  void prepareText();
  // The pieces prepareText lays out in turn: the characters of each script, then each whole line.
  static QStringList preparedPieces();
  // True while prepareText still has pieces to lay out.
  bool preparingText() const;

  QLabel *Label1 = nullptr;         // the message
  TKroButton *KroButton1 = nullptr; // open the output
  TKroButton *kwosys_max = nullptr; // close
  TKroButton *KroButton3 = nullptr; // do not show again

protected:
  void showEvent(QShowEvent *e) override;

private:
  void prepareWindowMemory();
  const ProgramState &m_state;
  QTimer *m_prepare = nullptr;
  int m_preparedPieces = 0;
};

extern TForm_end_tip_reg *Form_end_tip_reg;
