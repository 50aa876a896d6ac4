// The options dialog: reading [Setup] at creation, writing each option the moment it changes,
// OK, Cancel and Default, the pages and the completion menu.
#include "ui/settings/OptionsDialog.h"
#include "DialogTestUtil.h"
#include "TestSupport.h"
#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "controls/ToggleButton.h"
#include "core/SetupOptions.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using testsupport::readFile;
using testsupport::writeFile;

namespace {
// The floor of 1 keeps processors() - 1, used below as the last core index, from going negative
// when the thread count cannot be determined.
int processors() { return std::max(1, QThread::idealThreadCount()); }
// The file name is appended with no separator, so this relies on the program folder path ending in
// a slash.
QString defaultSound() { return ProgramFolder::path() + QStringLiteral("Complete.wav"); }

// The main window's completion menu: six exclusive radio items.
struct CompletionMenu {
  // Owns the actions created below as its children; `items` only borrows them. The tests declare
  // the menu before the form that receives these pointers, so the form is destroyed first.
  QActionGroup group{nullptr};
  QList<QAction *> items;
  CompletionMenu() {
    // The order is the contract: a position here is the index of the same action in ComboBox1, so
    // index 2 is OpenDestinationFolder1 and matches the third entry of the list, "フォルダ開き".
    for (const char *name : {"NoAction1", "Exit1", "OpenDestinationFolder1", "ExitandOpenDestinaltionFolder1",
                             "RestartComputer1", "ShutDown1"}) {
      auto *a = new QAction(QString::fromLatin1(name), &group);
      a->setObjectName(QString::fromLatin1(name));
      a->setCheckable(true);
      items << a;
    }
    group.setExclusive(true);
  }
  // The group is exclusive, so the first checked item found is the only one. Gives -1 as long as
  // nothing has been checked, which is the state before a form is attached.
  int checked() const {
    for (int i = 0; i < items.size(); ++i)
      if (items[i]->isChecked()) return i;
    return -1;
  }
};

// Each test gets its own empty folder, so the ini file does not exist until the test or the form
// writes it. Calling make() again over the same file stands for a restart of the program.
struct OptionsDialogTest : ::testing::Test {
  QTemporaryDir dir;
  QString ini() const { return dir.filePath(QStringLiteral("Se001.ini")); }
  std::unique_ptr<TForm_option> make() { return std::make_unique<TForm_option>(ini()); }
  // The [Setup] keys as written, in file order, with their values.
  QStringList setup() const {
    // Opened anew on each call, so the result is what the dialog has put into the file and not
    // what its controls hold. The tests compare the whole list, so an extra key or a changed order
    // fails too.
    const IniFile f(ini());
    QStringList out;
    for (const QString &k : f.keys(SetupKey::Section))
      out << k + "=" + f.readString(SetupKey::Section, k);
    return out;
  }
  // An absent key gives a fallback text that no test expects, so it cannot be mistaken for a
  // stored value.
  QString value(const QString &key) const {
    return IniFile(ini()).readString(SetupKey::Section, key, "<none>");
  }
};

// The hook is set through static functions and would otherwise stay in place after the test, along
// with its references to the test's locals. Clearing it in the destructor also covers a test that
// returns early.
struct HookGuard {
  explicit HookGuard(TForm_option::OpenDialogHook h) { TForm_option::setOpenDialogHook(std::move(h)); }
  ~HookGuard() { TForm_option::setOpenDialogHook({}); }
};
} // namespace

// With no file to read, creating the form is enough to write the defaults: no control is touched
// before the keys are compared. ThreadMode and Download_Thread are not among the keys written.
TEST_F(OptionsDialogTest, FirstStartShowsTheDefaultsAndWritesExactlyTheirKeys) {
  // Guards the premise: a file already there would make this a test of stored values.
  ASSERT_FALSE(QFile::exists(ini()));
  auto form = make();
  const int n = processors();
  // What the dialog shows.
  EXPECT_EQ(form->ComboBox2->currentIndex(), 0);
  EXPECT_EQ(form->ComboBox2->currentText(), QStringLiteral("オート"));
  // The group counts from 0 and the button names from 1, so index 3 is RadioButton4.
  EXPECT_EQ(form->grpPriority->ItemIndex(), 3);
  EXPECT_TRUE(form->RadioButton4->isChecked());
  // The list shows core counts but the key stores the index, which is one less. With 8 processors
  // there are 8 entries, index 7 is selected, the text is "8" and the file gets CpuCore=7.
  EXPECT_EQ(form->ComboBox4->count(), n);
  EXPECT_EQ(form->ComboBox4->currentIndex(), n - 1);
  EXPECT_EQ(form->ComboBox4->currentText(), QString::number(n));
  EXPECT_TRUE(form->bsSkinCheckRadioBox2->isChecked());
  EXPECT_TRUE(form->Sound_complete->isChecked());
  EXPECT_EQ(form->Edit3->text(), defaultSound());
  EXPECT_TRUE(form->Edit3->isEnabled());
  EXPECT_TRUE(form->openfolderbutton->isEnabled());
  // The completion action has no key in the list expected below; index 2 comes from the form
  // itself at each creation.
  EXPECT_EQ(form->ComboBox1->currentIndex(), 2);
  EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("フォルダ開き"));
  EXPECT_TRUE(form->update_check->isChecked());
  EXPECT_TRUE(form->ComboBox3->isEnabled());
  EXPECT_EQ(form->ComboBox3->currentIndex(), 0);
  EXPECT_TRUE(form->DVDloadtip_check->isChecked());
  EXPECT_EQ(form->ComboBox5->currentText(), QStringLiteral("99"));
  // What the file holds: these keys and no others, in the order the handlers stored them.
  EXPECT_EQ(setup(),
            QStringList({"SoundFile=" + defaultSound(), "BatchCount=0", "Sound=1", "Updata=1", "Autoupdata=0",
                         "LoadDVDTip=1", "GPU=1", "CpuCore=" + QString::number(n - 1)}));
  EXPECT_EQ(IniFile(ini()).sections(), QStringList({"Setup"}));
}

// Except for Download_Thread, and CpuCore on small machines, the stored values differ from those
// of a first start, so a control that ignored its key would be noticed.
TEST_F(OptionsDialogTest, StoredValuesReachTheControlsAndAreStoredBack) {
  // Index 1 exists only with two or more processors; on a single one the sole valid index is 0.
  const int core = processors() > 1 ? 1 : 0;
  // The [ProFiles] section comes first and holds a value the dialog has no control for, so the
  // last check can tell whether storing [Setup] disturbed its neighbour.
  ASSERT_TRUE(writeFile(ini(), QStringLiteral("[ProFiles]\nDefault=9\n[Setup]\nSoundFile=/snd/ベル.wav\n"
                                              "BatchCount=7\nThreadMode=5\nSound=0\nUpdata=0\nAutoupdata=2\n"
                                              "LoadDVDTip=0\nGPU=0\nCpuCore=%1\nDownload_Thread=0\n")
                                   .arg(core)
                                   .toUtf8()));
  auto form = make();
  EXPECT_EQ(form->Edit3->text(), QStringLiteral("/snd/ベル.wav"));
  EXPECT_EQ(form->ComboBox2->currentIndex(), 7);
  EXPECT_EQ(form->grpPriority->ItemIndex(), 5);
  EXPECT_TRUE(form->RadioButton6->isChecked());
  EXPECT_FALSE(form->RadioButton4->isChecked());
  EXPECT_FALSE(form->Sound_complete->isChecked());
  // Sound=0 disables the path box and its browse button, yet the stored path is still loaded and
  // shown.
  EXPECT_FALSE(form->Edit3->isEnabled());
  EXPECT_FALSE(form->openfolderbutton->isEnabled());
  EXPECT_FALSE(form->update_check->isChecked());
  EXPECT_FALSE(form->ComboBox3->isEnabled());
  // The interval is read even though Updata=0 leaves its list disabled.
  EXPECT_EQ(form->ComboBox3->currentIndex(), 2);
  EXPECT_FALSE(form->DVDloadtip_check->isChecked());
  EXPECT_FALSE(form->bsSkinCheckRadioBox2->isChecked());
  EXPECT_EQ(form->ComboBox4->currentIndex(), core);
  EXPECT_EQ(form->ComboBox5->currentIndex(), 0);
  // Values stored back are the same; the other sections are untouched.
  EXPECT_EQ(value("ThreadMode"), "5");
  EXPECT_EQ(value("Sound"), "0");
  EXPECT_EQ(value("GPU"), "0");
  // Creating the form has already written to [Setup] by now, so this shows that the write kept the
  // other section.
  EXPECT_EQ(IniFile(ini()).readInteger("ProFiles", "Default"), 9);
}

// A stored index outside its list falls back to the key's default.
TEST_F(OptionsDialogTest, IndexesOutsideTheirListsShowTheDefaults) {
  // BatchCount=11 is the first index past a list of 11 entries (0 to 10), Autoupdata=-1 lies below
  // the range, and CpuCore is processors() + 3 where the last index is processors() - 1. Sound and
  // GPU hold text that is not a number, one of them empty.
  ASSERT_TRUE(writeFile(ini(), QStringLiteral("[Setup]\nBatchCount=11\nThreadMode=9\nAutoupdata=-1\n"
                                              "CpuCore=%1\nDownload_Thread=10\nSound=x\nGPU=\n")
                                   .arg(processors() + 3)
                                   .toUtf8()));
  auto form = make();
  EXPECT_EQ(form->ComboBox2->currentIndex(), 0);
  // ThreadMode=9 is past the last priority index, 5, so the display falls back to 3 while the file
  // keeps the 9.
  EXPECT_EQ(form->grpPriority->ItemIndex(), 3);
  EXPECT_TRUE(form->RadioButton4->isChecked());
  EXPECT_EQ(form->ComboBox3->currentIndex(), 0);
  EXPECT_EQ(form->ComboBox4->currentIndex(), processors() - 1);
  EXPECT_EQ(form->ComboBox5->currentIndex(), 0);
  EXPECT_TRUE(form->Sound_complete->isChecked()); // unparsable: default
  EXPECT_TRUE(form->bsSkinCheckRadioBox2->isChecked());
  // The lists store the index they show; the priority keeps Normal, which is not stored.
  EXPECT_EQ(value("BatchCount"), "0");
  EXPECT_EQ(value("Autoupdata"), "0");
  EXPECT_EQ(value("CpuCore"), QString::number(processors() - 1));
  EXPECT_EQ(value("Sound"), "1");
  EXPECT_EQ(value("GPU"), "1");
  EXPECT_EQ(value("ThreadMode"), "9");
  // ComboBox5 writes no key, so its out-of-range value also stays in the file.
  EXPECT_EQ(value("Download_Thread"), "10");
}

// The cases run in order on one form and are not undone in between, so the checks after the loop
// start from the state the whole table leaves behind.
TEST_F(OptionsDialogTest, EachControlWritesItsKeyTheMomentItChanges) {
  auto form = make();
  TForm_option &f = *form;
  // One row: `act` operates a control, after which `key` must read `expected` in the file. `what`
  // only labels a failure.
  struct Case {
    const char *what;
    std::function<void()> act;
    QString key;
    QString expected;
  };
  // With one processor index 0 is already selected, and choosing it again would change nothing.
  // The cores case then clears the selection with -1 and expects the file to hold "0" still; with
  // more processors it moves from the last index to 0.
  const int lastCore = processors() - 1;
  // Two rows write ThreadMode, one through a button and one through the group, to cover both
  // directions. The interval row follows the one that turns updates off, so it also shows that a
  // disabled list still stores its index.
  const Case cases[] = {
      {"batch size", [&] { f.ComboBox2->setCurrentIndex(4); }, "BatchCount", "4"},
      {"priority button", [&] { f.RadioButton2->click(); }, "ThreadMode", "1"},
      {"priority group", [&] { f.grpPriority->setItemIndex(4); }, "ThreadMode", "4"},
      {"cores", [&] { f.ComboBox4->setCurrentIndex(lastCore > 0 ? 0 : -1); }, "CpuCore",
       lastCore > 0 ? "0" : QString::number(lastCore)},
      {"GPU", [&] { f.bsSkinCheckRadioBox2->click(); }, "GPU", "0"},
      {"sound", [&] { f.Sound_complete->click(); }, "Sound", "0"},
      {"sound file", [&] { f.Edit3->setText("/x/y.wav"); }, "SoundFile", "/x/y.wav"},
      {"update", [&] { f.update_check->setChecked(false); }, "Updata", "0"},
      {"interval", [&] { f.ComboBox3->setCurrentIndex(2); }, "Autoupdata", "2"},
      {"SD to HD", [&] { f.DVDloadtip_check->click(); }, "LoadDVDTip", "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    // Read straight after the action, with no OK and no event loop in between, so a write that was
    // put off would fail here.
    EXPECT_EQ(value(c.key), c.expected);
  }
  // The group checks the button of its index; the button sets the group's index.
  EXPECT_TRUE(f.RadioButton5->isChecked());
  // The table left the group at index 4; this click has to bring both the group and the key to 0.
  f.RadioButton1->click();
  EXPECT_EQ(f.grpPriority->ItemIndex(), 0);
  EXPECT_EQ(value("ThreadMode"), "0");
  // The switches enable what depends on them at once.
  EXPECT_FALSE(f.Edit3->isEnabled());
  EXPECT_FALSE(f.openfolderbutton->isEnabled());
  EXPECT_FALSE(f.ComboBox3->isEnabled());
  f.Sound_complete->click();
  EXPECT_EQ(value("Sound"), "1");
  EXPECT_TRUE(f.Edit3->isEnabled());
  EXPECT_TRUE(f.openfolderbutton->isEnabled());
  f.update_check->setChecked(true);
  EXPECT_TRUE(f.ComboBox3->isEnabled());
  // An assignment of the same state still runs the handler and stores it.
  ASSERT_TRUE(IniFile(ini()).deleteKey(SetupKey::Section, "LoadDVDTip"));
  // The box is already unchecked from the last row of the table, and setChecked() with an
  // unchanged state emits no signal. The key was deleted just before, so its return proves that
  // assignChecked ran the handler anyway.
  f.assignChecked(f.DVDloadtip_check, false);
  EXPECT_EQ(value("LoadDVDTip"), "0");
}

TEST_F(OptionsDialogTest, ControlsThatStoreNothingLeaveTheFileAlone) {
  CompletionMenu menu;
  auto form = make();
  form->setCompletionMenu(menu.items);
  // Attaching the menu checks the item of the list's current index, so 2 is set before any user
  // action.
  EXPECT_EQ(menu.checked(), 2);
  // Taken after the form was created, because creation itself writes the defaults; an earlier copy
  // would differ for that reason alone.
  const QByteArray before = readFile(ini());

  form->ComboBox1->setCurrentIndex(5);
  EXPECT_EQ(menu.checked(), 5);
  // The action already shown: nothing happens to the menu.
  menu.items[1]->setChecked(true);
  // The list is already at 5, so no change is signalled and the menu keeps item 1, which was
  // checked behind the list's back. The list drives the menu and does not follow it.
  form->ComboBox1->setCurrentIndex(5);
  EXPECT_EQ(menu.checked(), 1);

  // The list has a single entry, so 0 is the only index there is to choose.
  form->ComboBox5->setCurrentIndex(0);
  EXPECT_EQ(form->ComboBox5->currentText(), QStringLiteral("99"));

  // The picture enhancement switch only enables its two modes.
  EXPECT_FALSE(form->bsSkinCheckRadioBox3->isEnabled());
  form->bsSkinCheckRadioBox1->click();
  EXPECT_TRUE(form->bsSkinCheckRadioBox3->isEnabled());
  EXPECT_TRUE(form->bsSkinCheckRadioBox4->isEnabled());
  // Once the switch is on, the normal mode is the selected one of the two.
  EXPECT_TRUE(form->bsSkinCheckRadioBox3->isChecked());
  // The second mode is chosen before switching off, so a change of mode is also covered by the
  // file comparison below.
  form->bsSkinCheckRadioBox4->click();
  form->bsSkinCheckRadioBox1->click();
  EXPECT_FALSE(form->bsSkinCheckRadioBox3->isEnabled());
  EXPECT_FALSE(form->bsSkinCheckRadioBox4->isEnabled());

  // The whole file is compared byte by byte, so even a rewrite with the same values in another
  // order would fail.
  EXPECT_EQ(readFile(ini()), before);
  // After a restart the completion action is "フォルダ開き" again.
  form.reset();
  // The list was left at 5 when the first form was destroyed. A second form on the same file shows
  // 2, since the choice was never stored.
  EXPECT_EQ(make()->ComboBox1->currentIndex(), 2);
}

// Cancel and the close button put back the values of activation; batch size and GPU stay.
TEST_F(OptionsDialogTest, CancelAndCloseRestoreTheActivationValues) {
  // With one processor the core list has only index 0, so the change below would do nothing and
  // the restore could not be seen.
  if (processors() < 2) GTEST_SKIP() << "needs two processors to change the core count";
  // Cancel, the close button, the Escape key and a close by the window manager.
  for (const char *way : {"KroButton3", "KroButton1", "Escape", "close"}) {
    SCOPED_TRACE(way);
    // Every pass starts from a first start; otherwise BatchCount=6 and GPU=0, which survive a
    // cancel, would carry over into the next one.
    QFile::remove(ini());
    CompletionMenu menu;
    auto form = make();
    form->setCompletionMenu(menu.items);
    // Showing the form is what records the values to go back to, so it has to come before the
    // changes.
    form->show();
    ASSERT_TRUE(form->isVisible());

    // From here each option is moved off its first-start value, so every check after closing tells
    // a restored value from one left alone.
    form->ComboBox1->setCurrentIndex(4);
    form->RadioButton1->click();
    form->Edit3->setText("/other.wav");
    form->Sound_complete->click();
    form->update_check->setChecked(false);
    form->ComboBox3->setCurrentIndex(2);
    form->ComboBox4->setCurrentIndex(0);
    form->DVDloadtip_check->click();
    form->ComboBox2->setCurrentIndex(6);
    form->bsSkinCheckRadioBox2->click();
    EXPECT_EQ(menu.checked(), 4);
    // The change is already in the file at this point. Cancelling therefore has to write the old
    // values back, not just refrain from saving.
    EXPECT_EQ(value("ThreadMode"), "0");

    const QString how = QString::fromLatin1(way);
    if (how == "Escape")
      dialogtest::typeKey(*form, Qt::Key_Escape);
    else if (how == "close")
      form->close();
    else
      form->findChild<TKroButton *>(how)->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->ComboBox1->currentIndex(), 2);
    // Restoring the list also moves the menu back, from item 4 to item 2.
    EXPECT_EQ(menu.checked(), 2);
    EXPECT_EQ(form->grpPriority->ItemIndex(), 3);
    EXPECT_TRUE(form->RadioButton4->isChecked());
    EXPECT_EQ(form->Edit3->text(), defaultSound());
    EXPECT_TRUE(form->Sound_complete->isChecked());
    EXPECT_TRUE(form->Edit3->isEnabled());
    EXPECT_TRUE(form->update_check->isChecked());
    EXPECT_EQ(form->ComboBox3->currentIndex(), 0);
    EXPECT_EQ(form->ComboBox4->currentIndex(), processors() - 1);
    EXPECT_TRUE(form->DVDloadtip_check->isChecked());
    EXPECT_EQ(form->ComboBox2->currentIndex(), 6);
    EXPECT_FALSE(form->bsSkinCheckRadioBox2->isChecked());
    // ThreadMode comes last because a first start does not write it: clicking RadioButton1 added
    // it at the end as 0, and the restore then set it to 3. The other keys keep their places.
    EXPECT_EQ(setup(), QStringList({"SoundFile=" + defaultSound(), "BatchCount=6", "Sound=1", "Updata=1",
                                    "Autoupdata=0", "LoadDVDTip=1", "GPU=0",
                                    "CpuCore=" + QString::number(processors() - 1), "ThreadMode=3"}));
  }
}

TEST_F(OptionsDialogTest, OkClosesKeepingEveryChange) {
  auto form = make();
  // The first lambda opens the dialog and the second acts while it is open. The second has to end
  // with a button that closes the dialog, or showModal() would not return.
  const int result = dialogtest::runModal(
      *form, [&] { return form->showModal(); },
      [&] {
        form->RadioButton5->click();
        form->Edit3->setText("/kept.wav");
        form->KroButton2->click();
      });
  // 1 is the value of QDialog::Accepted.
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->grpPriority->ItemIndex(), 4);
  EXPECT_EQ(value("ThreadMode"), "4");
  EXPECT_EQ(value("SoundFile"), "/kept.wav");
  // A later showing takes a new snapshot: Cancel then returns to these values.
  dialogtest::runModal(
      *form, [&] { return form->showModal(); },
      [&] {
        // Stores ThreadMode=1 at once; the cancel that follows has to put back 4, the value kept
        // by the earlier OK, and not the first-start value 3.
        form->RadioButton2->click();
        form->KroButton3->click();
      });
  EXPECT_EQ(form->grpPriority->ItemIndex(), 4);
  EXPECT_EQ(value("ThreadMode"), "4");
}

TEST_F(OptionsDialogTest, DefaultResetsTheListedOptionsAndStaysOpen) {
  CompletionMenu menu;
  auto form = make();
  form->setCompletionMenu(menu.items);
  form->show();
  // Everything the button resets is moved off its default first, and so is the GPU switch, which
  // it has to leave alone.
  form->ComboBox1->setCurrentIndex(5);
  form->Edit3->setText("/somewhere/else.wav");
  form->ComboBox2->setCurrentIndex(9);
  form->RadioButton6->click();
  form->Sound_complete->click();
  form->update_check->setChecked(false);
  form->ComboBox3->setCurrentIndex(2);
  form->DVDloadtip_check->click();
  form->bsSkinCheckRadioBox2->click();
  // Remembered rather than changed: the check below only needs the reset not to move it.
  const int cores = form->ComboBox4->currentIndex();
  EXPECT_EQ(menu.checked(), 5);

  form->KroButton4->click();
  EXPECT_TRUE(form->isVisible());
  // Default is not the same as a first start: it selects the first completion action, index 0,
  // where a new form shows index 2.
  EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("操作なし"));
  EXPECT_EQ(menu.checked(), 0);
  EXPECT_EQ(form->Edit3->text(), defaultSound());
  EXPECT_EQ(form->ComboBox2->currentIndex(), 0);
  EXPECT_EQ(form->grpPriority->ItemIndex(), 3);
  EXPECT_TRUE(form->RadioButton4->isChecked());
  EXPECT_TRUE(form->Sound_complete->isChecked());
  EXPECT_TRUE(form->update_check->isChecked());
  // The second difference from a first start: the interval becomes 1 here, while a form with no
  // stored value shows 0.
  EXPECT_EQ(form->ComboBox3->currentIndex(), 1);
  EXPECT_TRUE(form->DVDloadtip_check->isChecked());
  EXPECT_FALSE(form->bsSkinCheckRadioBox2->isChecked()); // GPU keeps its value
  EXPECT_EQ(form->ComboBox4->currentIndex(), cores);     // so does the core count
  // The reset is written to the file without OK, just like a change made by hand.
  EXPECT_EQ(value("SoundFile"), defaultSound());
  EXPECT_EQ(value("BatchCount"), "0");
  EXPECT_EQ(value("ThreadMode"), "3");
  EXPECT_EQ(value("Sound"), "1");
  EXPECT_EQ(value("Updata"), "1");
  EXPECT_EQ(value("Autoupdata"), "1");
  EXPECT_EQ(value("LoadDVDTip"), "1");
  EXPECT_EQ(value("GPU"), "0");
  form->hide();
}

TEST_F(OptionsDialogTest, BrowseButtonPutsTheChosenWaveIntoThePathBox) {
  ASSERT_TRUE(writeFile(dir.filePath("ding.wav"), "RIFF"));
  auto form = make();
  // Filled by the hook while the file dialog is open and read after the click has returned.
  struct Seen {
    QStringList filters;
    QString directory;
  } seen;
  // Builds a hook that notes the dialog's filter and folder, selects the wave file and then
  // accepts or rejects. `accept` is captured by value because it is a parameter that is gone when
  // the hook runs; `seen` is captured by reference so that the test gets the results.
  const auto closing = [&seen, this](bool accept) {
    return [&seen, accept, this](QFileDialog &d) {
      seen.filters = d.nameFilters();
      seen.directory = d.directory().absolutePath();
      d.selectFile(dir.filePath("ding.wav"));
      // QFileDialog declares accept() as protected, while it is public in QDialog; calling it
      // through the base reference compiles and still reaches the override.
      QDialog &dialog = d;
      // Put off to the event loop so that the dialog is closed after the hook has returned and not
      // from inside it. With the dialog as context, the call is dropped if the dialog is destroyed
      // first.
      QTimer::singleShot(0, &d, [&dialog, accept] { accept ? dialog.accept() : dialog.reject(); });
    };
  };
  {
    HookGuard guard(closing(false));
    form->openfolderbutton->click();
  }
  // A rejected dialog leaves the path as it was, although a file had been selected in it.
  EXPECT_EQ(form->Edit3->text(), defaultSound());
  EXPECT_EQ(seen.filters, QStringList({"Wave File *.wav (*.wav)"}));
  {
    HookGuard guard(closing(true));
    form->openfolderbutton->click();
  }
  EXPECT_EQ(form->Edit3->text(), dir.filePath("ding.wav"));
  // Putting the path into the box runs the same storing as typing it, so the key follows without
  // OK.
  EXPECT_EQ(value("SoundFile"), dir.filePath("ding.wav"));
  // The next browse starts in the folder of the current file.
  {
    // Rejected on purpose: only the starting folder is of interest, and the path box still holds
    // the file chosen before.
    HookGuard guard(closing(false));
    form->openfolderbutton->click();
  }
  // Both sides go through absolutePath(), so they are compared in the same form.
  EXPECT_EQ(seen.directory, QDir(dir.path()).absolutePath());
}

TEST_F(OptionsDialogTest, PageButtonsShowTheirPageAndStayDown) {
  auto form = make();
  EXPECT_EQ(form->PageControl1->currentIndex(), 0);
  EXPECT_TRUE(form->KroButton5->Down());
  struct Case {
    TKroButton_trun *button;
    int page;
  };
  // KroButton9 leads to page 4, not 3, so a button's place in the column is not its page index.
  // KroButton7 appears twice because a second click on a button that is down must leave it down
  // instead of releasing it.
  const Case cases[] = {{form->KroButton9, 4},
                        {form->KroButton6, 1},
                        {form->KroButton7, 2},
                        {form->KroButton7, 2},
                        {form->KroButton5, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button->objectName().toStdString());
    c.button->click();
    EXPECT_EQ(form->PageControl1->currentIndex(), c.page);
    // Checks all four buttons after each click: the clicked one is down and the other three are
    // up.
    for (TKroButton_trun *b : {form->KroButton5, form->KroButton6, form->KroButton7, form->KroButton9})
      EXPECT_EQ(b->Down(), b == c.button) << b->objectName().toStdString();
  }
  // The documented controls sit on their pages.
  EXPECT_EQ(form->ComboBox2->parentWidget(), form->PageControl1->widget(0));
  EXPECT_EQ(form->ComboBox4->parentWidget(), form->PageControl1->widget(1));
  EXPECT_EQ(form->ComboBox5->parentWidget(), form->PageControl1->widget(2));
  EXPECT_EQ(form->DVDloadtip_check->parentWidget(), form->PageControl1->widget(4));
}

TEST_F(OptionsDialogTest, ControlsCarryTheirNamesTextsAndPlaces) {
  auto form = make();
  EXPECT_EQ(form->size(), QSize(500, 411));
  EXPECT_TRUE(form->roundedOutline());
  EXPECT_EQ(form->dragBand(), 20);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  struct Place {
    const char *name;
    QRect rect;
  };
  // The four page buttons are 26 high and start at 28, 54, 80 and 106, so they touch without gaps.
  // They end at x = 1 + 114 = 115, where the page area begins.
  const Place places[] = {{"KroButton2", {308, 379, 80, 23}}, {"KroButton3", {397, 379, 80, 23}},
                          {"KroButton4", {19, 379, 80, 23}},  {"KroButton5", {1, 28, 114, 26}},
                          {"KroButton6", {1, 54, 114, 26}},   {"KroButton7", {1, 80, 114, 26}},
                          {"KroButton9", {1, 106, 114, 26}},  {"PageControl1", {115, 28, 384, 339}}};
  for (const Place &p : places) {
    auto *w = form->findChild<QWidget *>(QString::fromLatin1(p.name));
    ASSERT_NE(w, nullptr) << p.name;
    EXPECT_EQ(w->geometry(), p.rect) << p.name;
  }
  EXPECT_EQ(form->KroButton1->size(), QSize(24, 24));
  // Only a lower bound: the 24-wide button must start at 472 or later, which leaves at most 4
  // pixels to the right edge of the 500-wide form.
  EXPECT_GE(form->KroButton1->x(), 500 - 24 - 4);

  struct Text {
    const char *name;
    QString text;
  };
  const Text texts[] = {
      {"Label1", "バッチ処理時の同時変換ファイル数 (1-10) :"},
      {"Label6", "コア数:"},
      {"Label7", "最大タスク数:"},
      {"Sound_complete", "変換完了時に音声を再生."},
      {"RadioButton1", "アイド"},
      {"RadioButton2", "最低"},
      {"RadioButton3", "低"},
      {"RadioButton4", "正常"},
      {"RadioButton5", "高"},
      {"RadioButton6", "最高"},
      {"bsSkinCheckRadioBox2", "GPU加速"},
      {"DVDloadtip_check", "SDビデオをHD ビデオに変換することを許可"},
      {"bsSkinCheckRadioBox1", "画像強化"},
      {"bsSkinCheckRadioBox3", "通常モード"},
      {"bsSkinCheckRadioBox4", "フォースモード"},
  };
  for (const Text &t : texts) {
    QWidget *w = form->findChild<QWidget *>(QString::fromLatin1(t.name));
    ASSERT_NE(w, nullptr) << t.name;
    // Whatever is not a QLabel is cast to QAbstractButton unchecked, so the table may only name
    // labels and buttons. A list or an edit box added to it would make this cast invalid.
    const QString shown = qobject_cast<QLabel *>(w) ? static_cast<QLabel *>(w)->text()
                                                    : static_cast<QAbstractButton *>(w)->text();
    EXPECT_EQ(shown, t.text) << t.name;
  }
  EXPECT_EQ(form->Memo1->toPlainText(),
            QStringLiteral(
                "h264/AVC1場合の同時変換は最大2ファイル（10ファイルを設定しても、ただ2ファイルが変換する）"
                "、他の場合は最大10ファイル."));
  EXPECT_TRUE(form->Memo1->isReadOnly());
  const auto items = [](QComboBox *c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
      out << c->itemText(i);
    return out;
  };
  EXPECT_EQ(items(form->ComboBox1), QStringList({"操作なし", "終了", "フォルダ開き", "終了＆フォルダ開き",
                                                 "リスタート", "シャットダウン"}));
  // The automatic entry takes index 0, so each later index equals the number it shows and
  // BatchCount=7 means 7 files.
  EXPECT_EQ(items(form->ComboBox2),
            QStringList({"オート", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(items(form->ComboBox5), QStringList({"99"}));
  EXPECT_EQ(form->ComboBox3->count(), 3);
  EXPECT_EQ(form->grpPriority->count(), 6);
  EXPECT_EQ(form->grpPriority->objectName(), QStringLiteral("grpPriority"));
  // The Tag property of each priority button has to equal its index in the group.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(form->priorityButton(i)->property("Tag").toInt(), i);
  // The picture buttons carry what their pictures say.
  EXPECT_EQ(form->KroButton4->accessibleName(), QStringLiteral("初期設定"));
  EXPECT_EQ(form->KroButton9->accessibleName(), QStringLiteral("HD設定"));
  EXPECT_FALSE(form->KroButton4->Picture().isNull());
  EXPECT_FALSE(form->openfolderbutton->Picture().isNull());
  EXPECT_FALSE(form->background().isNull());
  // The update holders are never shown.
  form->show();
  // isVisible() is false for every child of a hidden window, so this says something only because
  // the form was shown first.
  EXPECT_FALSE(form->update_check->isVisible());
  EXPECT_FALSE(form->ComboBox3->isVisible());
  form->hide();
}

// Every button, switch and list is reachable by assistive technology with a name.
TEST_F(OptionsDialogTest, ControlsAreNamedForAssistiveTechnology) {
  auto form = make();
  QAccessibleInterface *wi = QAccessible::queryAccessibleInterface(form.get());
  ASSERT_NE(wi, nullptr);
  EXPECT_EQ(wi->text(QAccessible::Name), QStringLiteral("オプション"));
  QList<QAbstractButton *> buttons;
  // findChildren() searches the whole object tree, including dialogs that are children of the
  // form, so buttons of another window are filtered out here.
  for (QAbstractButton *b : form->findChildren<QAbstractButton *>())
    if (b->window() == form.get()) buttons << b; // not the wave-file dialog's own
  // An exact count, so adding or removing a button on the form means changing it here as well.
  ASSERT_EQ(buttons.size(), 23); // with the hidden update check button
  for (QAbstractButton *b : buttons) {
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_FALSE(b->objectName().isEmpty());
    QAccessibleInterface *bi = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(bi, nullptr);
    const QAccessible::Role role = bi->role();
    EXPECT_TRUE(role == QAccessible::Button || role == QAccessible::CheckBox ||
                role == QAccessible::RadioButton)
        << int(role);
    EXPECT_FALSE(bi->text(QAccessible::Name).isEmpty());
    // The action interface has to exist even for a disabled button; only its list of actions may
    // be empty then.
    ASSERT_NE(bi->actionInterface(), nullptr);
    if (b->isEnabled()) { // none while disabled
      EXPECT_FALSE(bi->actionInterface()->actionNames().isEmpty());
    }
  }
  // The casts give the braced list one element type, which the loop needs. ComboBox3 is left out
  // because it is never shown.
  for (QWidget *w : {static_cast<QWidget *>(form->ComboBox1), static_cast<QWidget *>(form->ComboBox2),
                     static_cast<QWidget *>(form->ComboBox4), static_cast<QWidget *>(form->ComboBox5),
                     static_cast<QWidget *>(form->Edit3)}) {
    QAccessibleInterface *ci = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(ci, nullptr);
    EXPECT_FALSE(ci->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
  }
}

TEST(OptionsDialogSound, CompletionSoundShipsAsAWaveFile) {
  const QByteArray wav = readFile(ProgramFolder::path() + QStringLiteral("Complete.wav"));
  // 44 bytes is the length of a plain wave header: 12 for RIFF, 24 for the format chunk and 8 for
  // the data chunk's head. More than that means there are samples, and it keeps the fixed offsets
  // below in range.
  ASSERT_GT(wav.size(), 44);
  EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
  EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
  // Reads a little-endian 32-bit number byte by byte, whatever the byte order of the machine. The
  // uchar casts stop bytes above 127 from being sign-extended into the higher ones. Bytes 10 27 00
  // 00 in hex give 16 + 39 * 256 = 10000.
  const auto u32 = [&wav](int at) {
    return quint32(uchar(wav[at])) | quint32(uchar(wav[at + 1])) << 8 | quint32(uchar(wav[at + 2])) << 16 |
           quint32(uchar(wav[at + 3])) << 24;
  };
  // The RIFF size leaves out its own 8-byte head, so a cut or padded file fails here.
  EXPECT_EQ(u32(4), quint32(wav.size() - 8));
  // Holds only if the data chunk follows the format chunk directly and runs to the end of the
  // file; an extra chunk before or after it would break the match.
  EXPECT_EQ(u32(40), quint32(wav.size() - 44));
  // Not silent: some sample is loud.
  int peak = 0;
  // Takes the data as 16-bit little-endian samples, two bytes at a time; i + 1 in the condition
  // skips a single byte left at the end. Each sample is widened to int before abs(), so -32768
  // gives 32768 and does not overflow.
  for (int i = 44; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(int(qint16(quint16(uchar(wav[i])) | quint16(uchar(wav[i + 1])) << 8))));
  // About a quarter of the 16-bit full scale of 32768.
  EXPECT_GT(peak, 8000);
}
