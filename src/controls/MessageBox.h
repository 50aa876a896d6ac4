#pragma once
// `TForm_Tips`: the program's message and confirmation box, also a one-line rename prompt.
#include "controls/FramelessWindow.h"

#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class SkinCheckBox;
class TKroButton;

class TForm_Tips : public FramelessWindow {
  Q_OBJECT
public:
  explicit TForm_Tips(QWidget *parent = nullptr);

  // Layout: 0 OK alone; 1 OK and Cancel; 2 OK, Cancel and the delete-source box; any other
  // value keeps the layout of the previous showing.
  int Tag = 0;
  // The message; a carriage return separates memo lines.
  void setCaption(const QString &text);
  QString caption() const { return FCaption; }

  // Shows the box modally: 2 when OK was pressed, 1 for every other way out.
  int ShowModal();
  // Rename mode: the edit instead of the memo, `name` in it with all of it selected, OK and
  // Cancel. Returns as ShowModal; the edited name is Rename's text.
  int ShowRename(const QString &name);

  // The memo's lines as shown.
  QStringList memoLines() const;
  // The layout applied last (0, 1 or 2).
  int layoutTag() const { return m_layoutTag; }

  void OK_BUTTONClick();
  void CANCEL_BUTTONClick();
  void kwosys_maxClick();

  TKroButton *kwosys_max = nullptr; // the close button at the top right
  TKroButton *OK_BUTTON = nullptr;
  TKroButton *CANCEL_BUTTON = nullptr;
  QLabel *Label1 = nullptr;          // holds the caption, hidden
  QPlainTextEdit *Memo1 = nullptr;   // the message, one line per caption line
  SkinCheckBox *CheckBox1 = nullptr; // "delete the source file too" (layout 2)
  QLineEdit *Rename = nullptr;
  QLabel *RenameLabel = nullptr; // the edit's label, on its left

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void changeEvent(QEvent *e) override;

private:
  void fillMemo();
  void applyLayout();
  QString FCaption;
  int m_layoutTag = 0; // the layout applied last, kept for a Tag outside 0..2
};

extern TForm_Tips *Form_Tips;
