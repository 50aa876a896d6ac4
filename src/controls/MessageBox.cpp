/*
 * Builds one fixed-size box and reuses it for messages, confirmations and renaming by showing and
 * hiding its child widgets. A caller sets the caption and Tag and then runs it modally; the memo
 * text, position, layout and focus are brought up to date in showEvent, so a change made while the
 * box is open waits for the next showing. The buttons, Esc and a close all end in setModalResult
 * with 2 or 1, which hides the box and lets the modal call return.
 */
#include "controls/MessageBox.h"

#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "platform/Art.h"
#include "platform/Fonts.h"

#include "platform/Palette.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

TForm_Tips *Form_Tips = nullptr;

namespace {
// Side by side, the 80-wide OK button spans 206 to 286 and Cancel starts at 306, leaving 20 pixels
// between them; alone, OK moves right to 270.
constexpr int okSingleLeft = 270, okPairLeft = 206, cancelLeft = 306, buttonTop = 177;

TKroButton *pictureButton(QWidget *parent, const char *name, const char *picture, const QString &accessible,
                          QRect place) {
  auto *b = new TKroButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setPicture(Art::image(QLatin1String(picture)));
  b->setAccessibleName(accessible);
  b->setGeometry(place);
  return b;
}
} // namespace

TForm_Tips::TForm_Tips(QWidget *parent) : FramelessWindow(parent, true) {
  setObjectName(QStringLiteral("Form_Tips"));
  setWindowTitle(QStringLiteral("Vantiro"));
  setBackground(Art::image(QStringLiteral("tips_back")));
  // Comes after setBackground, which resizes to the picture, so this size holds whatever the
  // picture measures.
  setFixedSize(400, 210);
  setRoundedOutline(true);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, palette::text);
  pal.setColor(QPalette::Text, palette::text);
  pal.setColor(QPalette::Base, palette::ink);
  pal.setColor(QPalette::Highlight, palette::accent);
  pal.setColor(QPalette::HighlightedText, palette::text);
  setPalette(pal);

  kwosys_max = pictureButton(this, "kwosys_max", "btn_close", QStringLiteral("閉じる"), {370, 1, 24, 24});
  OK_BUTTON =
      pictureButton(this, "OK_BUTTON", "btn_ok", QStringLiteral("OK"), {okSingleLeft, buttonTop, 80, 23});
  CANCEL_BUTTON = pictureButton(this, "CANCEL_BUTTON", "btn_cancel", QStringLiteral("キャンセル"),
                                {cancelLeft, buttonTop, 80, 23});
  connect(kwosys_max, &QAbstractButton::clicked, this, &TForm_Tips::kwosys_maxClick);
  connect(OK_BUTTON, &QAbstractButton::clicked, this, &TForm_Tips::OK_BUTTONClick);
  connect(CANCEL_BUTTON, &QAbstractButton::clicked, this, &TForm_Tips::CANCEL_BUTTONClick);

  // Texts from elsewhere (file names, messages) are shown as they are, never as markup.
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);
  Label1->move(40, 36);
  Label1->hide();

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setFont(Fonts::font(QStringLiteral("MS Sans Serif"), 14));
  Memo1->setGeometry(40, 60, 329, 65);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QPalette memoPal = pal;
  // The memo's base and viewport both have to stay unpainted for the background picture to show
  // behind the text.
  memoPal.setColor(QPalette::Base, Qt::transparent);
  Memo1->setPalette(memoPal);
  Memo1->viewport()->setAutoFillBackground(false);
  Memo1->setAutoFillBackground(false);

  CheckBox1 = new SkinCheckBox(QStringLiteral("ソースビデオファイルを削除したい."), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setFont(Fonts::font(QStringLiteral("MS UI Gothic"), 12));
  CheckBox1->setGeometry(16, 132, 353, 25);
  CheckBox1->setChecked(true);

  Rename = new QLineEdit(this);
  Rename->setObjectName(QStringLiteral("Rename"));
  Rename->setGeometry(144, 71, 225, 21);
  RenameLabel = new QLabel(QStringLiteral("新しい名前を入力してください:"), this);
  RenameLabel->setObjectName(QStringLiteral("RenameLabel"));
  RenameLabel->setTextFormat(Qt::PlainText);
  RenameLabel->setFont(Fonts::font(QStringLiteral("MS UI Gothic"), 12));
  RenameLabel->setBuddy(Rename);
  // On the edit's left, three pixels apart; wrapped to two lines where the text is longer
  // than the room beside the edit.
  RenameLabel->setWordWrap(true);
  RenameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The top is 71 + 10 - 17 = 64, so the 34-high label is centred on the edit's middle at 81; its
  // width of 125 ends it at 141.
  RenameLabel->setGeometry(16, 71 + 21 / 2 - 17, 144 - 3 - 16, 34);
  Rename->hide();
  RenameLabel->hide();

  applyLayout();
}

void TForm_Tips::setCaption(const QString &text) {
  FCaption = text;
  // The window title carries the message for assistive tools; line breaks become blanks.
  QString title = text;
  // simplified also folds runs of blanks, so a carriage return and line feed pair between two
  // words leaves a single blank.
  title.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  setWindowTitle(title.simplified());
}

QStringList TForm_Tips::memoLines() const {
  QStringList lines;
  for (QTextBlock b = Memo1->document()->firstBlock(); b.isValid(); b = b.next())
    lines << b.text();
  return lines;
}

// Cuts the caption at each carriage return and keeps what follows the last one, even when empty:
// "a\rb\r" gives "a", "b" and an empty line, and an empty caption gives one empty line.
void TForm_Tips::fillMemo() {
  Memo1->clear();
  Label1->setText(FCaption);
  QString rest = FCaption;
  QStringList lines;
  for (qsizetype cr = rest.indexOf(QLatin1Char('\r')); cr >= 0; cr = rest.indexOf(QLatin1Char('\r'))) {
    lines << rest.left(cr);
    rest.remove(0, cr + 1);
  }
  lines << rest;
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TForm_Tips::applyLayout() {
  // Only 0 to 2 is remembered; with Tag at 7 after a showing with 2, the switch still sees 2.
  if (Tag >= 0 && Tag <= 2) m_layoutTag = Tag;
  switch (m_layoutTag) {
  case 0:
    OK_BUTTON->move(okSingleLeft, buttonTop);
    CANCEL_BUTTON->hide();
    CheckBox1->hide();
    break;
  default:
    OK_BUTTON->move(okPairLeft, buttonTop);
    CANCEL_BUTTON->move(cancelLeft, buttonTop);
    CANCEL_BUTTON->show();
    CheckBox1->setVisible(m_layoutTag == 2);
    break;
  }
  OK_BUTTON->show();
}

int TForm_Tips::ShowModal() {
  const int result = showModal();
  // A box hidden without a result returns 0 from showModal, which counts as 1 here.
  return result == 2 ? 2 : 1;
}

// The edit must be visible before the modal run, since showEvent looks at it to choose the focus.
// The memo and edit are swapped back afterwards, but Tag stays 1, so the next message needs its
// own Tag.
int TForm_Tips::ShowRename(const QString &name) {
  Rename->show();
  RenameLabel->show();
  Memo1->hide();
  Rename->setText(name);
  Rename->selectAll();
  Tag = 1;
  const int result = ShowModal();
  Memo1->show();
  Rename->hide();
  RenameLabel->hide();
  return result;
}

void TForm_Tips::showEvent(QShowEvent *e) {
  // Spontaneous shows come from the window system, such as a restore after minimising; refilling
  // and refocusing then would disturb a rename in progress.
  if (!e->spontaneous()) {
    fillMemo();
    centreOver(mainWindow());
    applyLayout();
    if (Rename->isVisibleTo(this)) {
      Rename->setFocus();
      Rename->selectAll();
    } else {
      OK_BUTTON->setFocus();
    }
  }
  FramelessWindow::showEvent(e);
}

void TForm_Tips::changeEvent(QEvent *e) {
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) raise();
  FramelessWindow::changeEvent(e);
}

void TForm_Tips::closeEvent(QCloseEvent *e) {
  // Closed by the window manager or the keyboard: a refusal, never consent.
  if (modalResult() != 2) setModalResult(1);
  FramelessWindow::closeEvent(e);
}

void TForm_Tips::keyPressEvent(QKeyEvent *e) {
  // Handled without passing the key on, so Esc takes the same path as the Cancel button even in
  // layout 0, where that button is hidden.
  if (e->key() == Qt::Key_Escape) {
    CANCEL_BUTTONClick();
    return;
  }
  FramelessWindow::keyPressEvent(e);
}

void TForm_Tips::OK_BUTTONClick() { setModalResult(2); }
void TForm_Tips::CANCEL_BUTTONClick() { setModalResult(1); }
void TForm_Tips::kwosys_maxClick() { CANCEL_BUTTONClick(); }
