// Belvik's start: the phone choice before the editor, and the ways out of the program.
#include "RingtoneDriving.h"
#include "ScriptedPrompt.h"
#include "controls/ToggleButton.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace ringtonetest;

TEST(PhoneChoice, EachAnswerSetsExactlyTheModeItNames) {
  const struct {
    Phone phone;
    bool iPhone, android;
  } cases[] = {
      {Phone::IPhone, true, false},
      {Phone::Android, false, true},
      {Phone::NoChoice, false, false}, // closed by the system: both stay false
  };
  // Each answer gets a new program and editor, so no mode carries over from the case before.
  for (const auto &c : cases) {
    Editor e(c.phone);
    SCOPED_TRACE(int(c.phone));
    EXPECT_EQ(e.program.IPhoneMode, c.iPhone);
    EXPECT_EQ(e.program.AndroidMode, c.android);
    EXPECT_FALSE(e.program.terminated());
    // Closed, not freed: the choice stays, hidden, until the program ends.
    ASSERT_NE(e.window.Form1, nullptr);
    EXPECT_TRUE(e.window.Form1->isHidden());
    EXPECT_TRUE(e.window.isVisible());
    // The editor starts with no file: only opening and quitting are possible.
    EXPECT_TRUE(e.window.ADD_BUTTON->isEnabled());
    EXPECT_TRUE(e.window.EXIT_BUTTON->isEnabled());
    // These controls need an open file. Being disabled does not clear a toggle: phone_check is
    // still down below, as the preselected one of the pair.
    for (QWidget *w : std::initializer_list<QWidget *>{
             e.window.SAVE_BUTTON, e.window.PLAY_BUTTON, e.window.pause_button, e.window.phone_check,
             e.window.sms_check, e.window.KroButton_start, e.window.KroButton_end})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(e.window.phone_check->Down());
    EXPECT_FALSE(e.window.sms_check->Down());
    EXPECT_TRUE(e.window.Label4->text().isEmpty());
  }
}

TEST(PhoneChoice, WindowsCarryTheProgramsTitleAndTheirPlaces) {
  Editor e(Phone::Android);
  EXPECT_EQ(e.window.windowTitle(), QStringLiteral("Quorvane Belvik"));
  EXPECT_EQ(e.window.Form1->windowTitle(), QStringLiteral("Quorvane Belvik"));
  EXPECT_EQ(e.window.size(), QSize(800, 500));
  EXPECT_EQ(e.window.Form1->size(), QSize(800, 500));
  // Places are relative to each widget's parent. Play and pause share one rectangle, so the
  // stacking order checked at the end decides which of them is seen when both are visible.
  const struct {
    QWidget *w;
    QRect place;
  } places[] = {
      {e.window.Form1->IOS_button, {116, 423, 180, 41}},
      {e.window.Form1->android_button, {478, 423, 180, 41}},
      {e.window.Form1->EXIT_BUTTON, {773, 8, 20, 20}},
      {e.window.ADD_BUTTON, {581, 116, 170, 48}},
      {e.window.SAVE_BUTTON, {581, 428, 170, 48}},
      {e.window.EXIT_BUTTON, {773, 8, 20, 20}},
      {e.window.PLAY_BUTTON, {325, 341, 150, 38}},
      {e.window.pause_button, {325, 341, 150, 38}},
      {e.window.phone_check, {54, 443, 131, 22}},
      {e.window.sms_check, {233, 443, 131, 22}},
      {e.window.KroButton_start, {51, 232, 20, 39}},
      {e.window.KroButton_end, {729, 232, 20, 39}},
      {e.window.PaintBox1, {0, 75, 800, 7}},
      {e.window.PaintBox2, {54, 137, 502, 24}},
  };
  for (const auto &p : places)
    EXPECT_EQ(p.w->geometry(), p.place) << p.w->objectName().toStdString();
  // The width starts at 0, so nothing of it shows while no file is open.
  EXPECT_EQ(e.window.Image_process->geometry(), QRect(70, 271, 0, 23));
  // The play button lies above the pause button.
  EXPECT_GT(e.window.children().indexOf(e.window.PLAY_BUTTON),
            e.window.children().indexOf(e.window.pause_button));
}

TEST(PhoneChoice, ExitEndsTheProgramBeforeAnyEditing) {
  // Built by hand rather than through Editor, because here the choice is left by its exit button
  // and not by one of the phone answers.
  RingtoneProgram program;
  TfrmRing window(program);
  // Connected before FormCreate() runs, since the signal is expected while the choice is still
  // open.
  testsupport::Count terminating(&program, &RingtoneProgram::terminating);
  dialogtest::runModal(
      *window.Form1,
      [&] {
        // FormCreate() brings up the choice, so the click has to come from the second function,
        // while this one is still running.
        window.FormCreate();
        return 0;
      },
      [&] { testsupport::click(*window.Form1->EXIT_BUTTON); });
  EXPECT_TRUE(program.terminated());
  // Exactly one signal: leaving through the choice must not end the program a second time when
  // FormCreate() carries on.
  EXPECT_EQ(terminating.count(), 1);
  EXPECT_FALSE(program.IPhoneMode);
  EXPECT_FALSE(program.AndroidMode);
  EXPECT_TRUE(window.Form1->isHidden());
  // The editor window must not appear once the program has been ended from the choice.
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.player().isOpen());
}

TEST(PhoneChoice, EditorExitAndCloseEndTheProgram) {
  // Both ways out start from a fresh editor with a file open, so there is a player to shut down.
  for (bool byButton : {true, false}) {
    Editor e(Phone::IPhone);
    ASSERT_TRUE(e.open(stereoWav(3)));
    EXPECT_TRUE(e.window.player().isOpen());
    if (byButton)
      testsupport::click(*e.window.EXIT_BUTTON);
    else
      e.window.close(); // the window system's close
    EXPECT_TRUE(e.program.terminated()) << byButton;
    EXPECT_FALSE(e.window.isVisible()) << byButton;
    // The closed file is checked for the button only; the sound hook must be off after either way
    // out.
    if (byButton) EXPECT_FALSE(e.window.player().isOpen());
    // Nothing of the player reaches the closed window any more.
    EXPECT_FALSE(e.window.player().audioHookEnabled()) << byButton;
    // The status text serves as the probe: an event of the player still queued at closing would
    // change it while the events are handled below.
    const QString shown = e.window.lblStatus->text();
    QCoreApplication::processEvents();
    // The condition never comes true, so this waits the full 200 ms and gives late events time to
    // arrive.
    testsupport::waitFor([] { return false; }, 200);
    EXPECT_EQ(e.window.lblStatus->text(), shown) << byButton;
  }
}

TEST(PhoneChoice, RaiseShowsTheWindowInFront) {
  Editor e(Phone::Android);
  // Minimised first, so that raising has to restore the window and not merely bring it forward.
  // The call goes through the program object, which must reach the window by itself.
  e.window.showMinimized();
  e.program.raiseWindow();
  EXPECT_FALSE(e.window.isMinimized());
  EXPECT_TRUE(e.window.isVisible());
}
