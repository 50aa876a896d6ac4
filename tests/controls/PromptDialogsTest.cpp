/*
 * Sends requests through Prompt::ask and its convenience calls to a DialogResponder, which answers
 * them with the two forms, a QMessageBox or the folder picker. The forms are reached through the
 * globals Form_Tips and Form_saveof, which RealDialogs fills for one test and then sets to null.
 * The forms are worked by an act passed to runModal, while the message boxes and the folder dialog
 * are reached through static hooks. Those hooks capture locals of the test, so they are reset
 * before the test ends.
 */
#include "controls/PromptDialogs.h"
#include "DialogTestUtil.h"
#include "controls/FolderPicker.h"
#include "controls/MessageBox.h"
#include "controls/PictureButton.h"
#include "controls/ProfileNamePrompt.h"
#include "controls/SkinCheckBox.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace {
// The real responder over test instances of the forms, restored afterwards.
struct RealDialogs {
  std::unique_ptr<TForm_Tips> tips = std::make_unique<TForm_Tips>();
  std::unique_ptr<TForm_saveof> saveof = std::make_unique<TForm_saveof>();
  std::shared_ptr<Prompt::Responder> previous;
  // The globals are set before the responder is installed, so it does not answer a request while
  // they are still null.
  RealDialogs() {
    Form_Tips = tips.get();
    Form_saveof = saveof.get();
    previous = Prompt::install(std::make_shared<DialogResponder>());
  }
  // The body runs before the unique_ptr members are destroyed: the previous responder is back and
  // the globals are null by the time the forms are freed.
  ~RealDialogs() {
    Prompt::install(previous);
    Form_Tips = nullptr;
    Form_saveof = nullptr;
  }
};

// Runs `ask` while `act` works on the shown window.
Prompt::Answer answered(QWidget &window, const Prompt::Request &r, const std::function<void()> &act) {
  // runModal works with an int code, so the whole answer is kept here by reference and runModal's
  // own return value is not used.
  Prompt::Answer a;
  dialogtest::runModal(
      window,
      [&] {
        a = Prompt::ask(r);
        return a.code;
      },
      act);
  return a;
}
} // namespace

TEST(PromptDialogs, TipsGoToTheMessageBoxWithTagTextAndCheckBox) {
  RealDialogs d;
  Prompt::Request r;
  r.kind = Prompt::Kind::Tips;
  r.tag = 2;
  // The carriage return separates memo lines, so this text must arrive as two; the tag must stay
  // literal text.
  r.text = QStringLiteral("Delete the task?\r<i>a.mp4</i>");
  QStringList lines;
  bool checkShown = false;
  const Prompt::Answer a = answered(*d.tips, r, [&] {
    // Text and visibility are read inside the act, because isVisible() is false once the box has
    // closed.
    lines = d.tips->memoLines();
    checkShown = d.tips->CheckBox1->isVisible();
    d.tips->CheckBox1->setChecked(false);
    d.tips->OK_BUTTON->click();
  });
  // For the tips form 2 is acceptance and 1 is refusal, unlike the name prompt, where OK gives 1.
  EXPECT_EQ(a.code, 2);
  EXPECT_FALSE(a.checked);
  EXPECT_TRUE(checkShown);
  EXPECT_EQ(lines, QStringList({"Delete the task?", "<i>a.mp4</i>"}));
  // The convenience call refuses when the box is closed.
  int code = 0;
  dialogtest::runModal(
      *d.tips, [&] { return code = Prompt::tips(1, QStringLiteral("Sure?")); }, [&] { d.tips->close(); });
  EXPECT_EQ(code, 1);
}

TEST(PromptDialogs, RenameAndSaveNameGiveBackTheText) {
  RealDialogs d;
  Prompt::Request rename;
  rename.kind = Prompt::Kind::Rename;
  rename.text = QStringLiteral("old");
  const Prompt::Answer a = answered(*d.tips, rename, [&] {
    d.tips->Rename->setText(QStringLiteral("new"));
    d.tips->OK_BUTTON->click();
  });
  EXPECT_EQ(a.code, 2);
  EXPECT_EQ(a.text, QStringLiteral("new"));
  // The box is closed by now, so isVisible() would be false anyway. isVisibleTo asks whether the
  // memo would appear if the form were shown, which proves that renaming does not leave it hidden.
  EXPECT_TRUE(d.tips->Memo1->isVisibleTo(d.tips.get()));

  Prompt::Request name;
  name.kind = Prompt::Kind::SaveName;
  name.text = QStringLiteral("User 1");
  QString proposed;
  const Prompt::Answer b = answered(*d.saveof, name, [&] {
    proposed = d.saveof->Edit1->text();
    d.saveof->Edit1->setText(QStringLiteral("User 2"));
    d.saveof->cancel_button->click();
  });
  EXPECT_EQ(proposed, QStringLiteral("User 1"));
  // Here 2 means Cancel. The edited text comes back all the same, so a caller must look at the
  // code before using the text.
  EXPECT_EQ(b.code, 2);
  EXPECT_EQ(b.text, QStringLiteral("User 2"));
}

TEST(PromptDialogs, SystemBoxShowsPlainText) {
  RealDialogs d;
  QString title, text;
  // Starts as the opposite of the expected format, so a hook that never ran cannot pass.
  Qt::TextFormat format = Qt::RichText;
  DialogResponder::setSystemBoxHook([&](QMessageBox &box) {
    title = box.windowTitle();
    text = box.text();
    format = box.textFormat();
    // The click is queued with a zero timer, so it comes from an event loop and not from inside
    // the hook. With the box as context, the timer is dropped if the box goes first.
    QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
  });
  Prompt::system(QStringLiteral("Vantiro"), QStringLiteral("<b>bad</b> file"));
  DialogResponder::setSystemBoxHook({});
  EXPECT_EQ(title, QStringLiteral("Vantiro"));
  EXPECT_EQ(text, QStringLiteral("<b>bad</b> file"));
  EXPECT_EQ(format, Qt::PlainText);
}

// The warning box and the Yes/No question: their icons, buttons and what each button answers.
TEST(PromptDialogs, SystemWarningAndQuestionBoxes) {
  RealDialogs d;
  struct Case {
    const char *what;
    // The warning has no answer, so its lambda returns a fixed false to share the table with the
    // questions.
    std::function<bool()> ask;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton press;
    bool answer;
  } cases[] = {
      {"warning",
       [] {
         Prompt::systemWarning("T", "w");
         return false;
       },
       QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, false},
      {"question, Yes", [] { return Prompt::systemYesNo("T", "q"); }, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, true},
      {"question, No", [] { return Prompt::systemYesNo("T", "q"); }, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::No, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, so an icon from the previous box cannot satisfy the check.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    DialogResponder::setSystemBoxHook([&](QMessageBox &box) {
      icon = box.icon();
      buttons = box.standardButtons();
      QTimer::singleShot(0, &box, [&box, &c] { box.button(c.press)->click(); });
    });
    EXPECT_EQ(c.ask(), c.answer);
    DialogResponder::setSystemBoxHook({});
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
  }
}

TEST(PromptDialogs, FolderGoesToThePickerAndCancelGivesEmpty) {
  RealDialogs d;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString title, start;
  BrowseForFolder::setDialogHook([&](QFileDialog &dlg) {
    title = dlg.windowTitle();
    start = dlg.directory().absolutePath();
    // Rejecting the dialog stands for the user's Cancel; it is queued, as the message box clicks
    // are.
    QTimer::singleShot(0, &dlg, &QFileDialog::reject);
  });
  const QString chosen = Prompt::selectFolder(QStringLiteral("パスを選択してください:"), dir.path());
  BrowseForFolder::setDialogHook({});
  // QString compares null and empty as equal, so either passes.
  EXPECT_EQ(chosen, QString());
  EXPECT_EQ(title, QStringLiteral("パスを選択してください:"));
  EXPECT_EQ(start, QDir(dir.path()).absolutePath());
}

TEST(PromptDialogs, WithoutTheFormsEveryQuestionIsRefused) {
  auto previous = Prompt::install(std::make_shared<DialogResponder>());
  // If a form were still set, ask() could open a modal window with nobody to close it, so the test
  // stops here instead.
  ASSERT_EQ(Form_Tips, nullptr);
  ASSERT_EQ(Form_saveof, nullptr);
  struct Case {
    Prompt::Kind kind;
    int code;
  };
  // The refusing code depends on the kind: 1 for Tips and Rename, 2 for SaveName.
  for (const Case &c :
       {Case{Prompt::Kind::Tips, 1}, Case{Prompt::Kind::Rename, 1}, Case{Prompt::Kind::SaveName, 2}}) {
    Prompt::Request r;
    r.kind = c.kind;
    r.tag = 1;
    r.text = QStringLiteral("x");
    EXPECT_EQ(Prompt::ask(r).code, c.code);
  }
  Prompt::install(previous);
}
