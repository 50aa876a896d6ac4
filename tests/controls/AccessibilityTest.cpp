// Every picture control of the shared windows is reachable by assistive technology:
// a button or check-box role, a name, and a press action.
#include "controls/PictureButton.h"
#include "controls/MessageBox.h"
#include "controls/BusyBox.h"
#include "controls/ProfileNamePrompt.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Checks the window itself, then its buttons at any depth. A failed ASSERT leaves only this
// function, so the caller's loop still reaches the next window.
void expectReachable(QWidget *window) {
  SCOPED_TRACE(window->objectName().toStdString());
  QAccessibleInterface *wi = QAccessible::queryAccessibleInterface(window);
  ASSERT_NE(wi, nullptr);
  EXPECT_FALSE(wi->text(QAccessible::Name).isEmpty()) << "window without a name";
  const auto buttons = window->findChildren<QAbstractButton *>();
  // Without this, a window with no buttons would pass with nothing checked.
  ASSERT_FALSE(buttons.isEmpty());
  for (QAbstractButton *b : buttons) {
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_FALSE(b->objectName().isEmpty());
    QAccessibleInterface *bi = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(bi, nullptr);
    const QAccessible::Role role = bi->role();
    EXPECT_TRUE(role == QAccessible::Button || role == QAccessible::CheckBox) << int(role);
    EXPECT_FALSE(bi->text(QAccessible::Name).isEmpty());
    QAccessibleActionInterface *actions = bi->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QStringList names = actions->actionNames();
    // Either action will do, since a check box may offer toggling instead of pressing.
    EXPECT_TRUE(names.contains(QAccessibleActionInterface::pressAction()) ||
                names.contains(QAccessibleActionInterface::toggleAction()));
  }
}
} // namespace

TEST(Accessibility, SharedWindowsExposeNamedButtons) {
  TForm_Tips tips;
  TForm_saveof saveof;
  for (QWidget *w : {static_cast<QWidget *>(&tips), static_cast<QWidget *>(&saveof)})
    expectReachable(w);
  // Only the name is checked here, because expectReachable would also insist on at least one
  // button.
  TForm_wait wait;
  QAccessibleInterface *wi = QAccessible::queryAccessibleInterface(&wait);
  ASSERT_NE(wi, nullptr);
  EXPECT_FALSE(wi->text(QAccessible::Name).isEmpty());
}

TEST(Accessibility, PressActionClicksAPictureButton) {
  TKroButton b;
  // The tool tip is the only text given to the button, so the accessible name expected below has
  // to come from it.
  b.setToolTip(QStringLiteral("閉じる"));
  int clicks = 0;
  QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
  QAccessibleInterface *bi = QAccessible::queryAccessibleInterface(&b);
  ASSERT_NE(bi, nullptr);
  EXPECT_EQ(bi->text(QAccessible::Name), QStringLiteral("閉じる"));
  bi->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // The press is an animated click: it lands after a short delay.
  QElapsedTimer t;
  t.start();
  // The click arrives through the event loop, so events are processed until it lands or two
  // seconds pass. On a timeout clicks is still 0 and the check below fails; a second click
  // delivered in the same round would fail it too.
  while (clicks == 0 && t.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(clicks, 1);
}
