/*
 * Checks power-off and restart requests without touching the machine. Recording backends take the
 * requests, while the logind backend is checked by comparing pointers and by building its D-Bus
 * message, which is not sent here. The installed backend is shared by the whole process, so a test
 * has to leave logind in place for the next one.
 */
#include "platform/PowerControl.h"
#include "RecordingPower.h"

#include <QVariant>
#include <gtest/gtest.h>

using PowerControl::Action;

TEST(PowerControl, RequestsReachTheInstalledBackend) {
  struct Case {
    bool reboot;
    Action expected;
  };
  const Case cases[] = {{true, Action::Reboot}, {false, Action::PowerOff}};
  for (const Case &c : cases) {
    // A new recorder for each case, so the count of 1 and front() belong to this call alone.
    testsupport::ScopedPower power;
    EXPECT_TRUE(PowerControl::shutDownOrRestart(c.reboot));
    ASSERT_EQ(power->count(), 1);
    EXPECT_EQ(power->requests().front(), c.expected);
  }
  testsupport::ScopedPower power;
  // A backend that reports failure still records the request: both calls return false, yet the
  // list holds PowerOff, then Reboot.
  power->result = false;
  EXPECT_FALSE(PowerControl::powerOff());
  EXPECT_FALSE(PowerControl::restart());
  EXPECT_EQ(power->requests(), (std::vector<Action>{Action::PowerOff, Action::Reboot}));
}

TEST(PowerControl, InstallRestoresTheLogindBackend) {
  const auto before = PowerControl::current();
  EXPECT_EQ(before, PowerControl::logindBackend());
  {
    testsupport::ScopedPower power;
    EXPECT_NE(PowerControl::current(), before);
  }
  EXPECT_EQ(PowerControl::current(), before);
  auto fake = std::make_shared<testsupport::RecordingPower>();
  PowerControl::install(fake);
  // install() hands back the backend it replaces, and null brings logind back, so this line both
  // proves the fake was in place and removes it.
  EXPECT_EQ(PowerControl::install(nullptr), fake);
  EXPECT_EQ(PowerControl::current(), PowerControl::logindBackend());
}

TEST(PowerControl, LogindCallIsInteractiveAndNeverForced) {
  struct Case {
    Action action;
    const char *member;
  };
  const Case cases[] = {{Action::PowerOff, "PowerOff"}, {Action::Reboot, "Reboot"}};
  for (const Case &c : cases) {
    const QDBusMessage m = PowerControl::logindMessage(c.action);
    EXPECT_EQ(m.type(), QDBusMessage::MethodCallMessage);
    EXPECT_EQ(m.service(), "org.freedesktop.login1");
    EXPECT_EQ(m.path(), "/org/freedesktop/login1");
    EXPECT_EQ(m.interface(), "org.freedesktop.login1.Manager");
    EXPECT_EQ(m.member(), c.member);
    // One boolean argument, interactive = true; no "force" variant of the method.
    ASSERT_EQ(m.arguments().size(), 1);
    EXPECT_EQ(m.arguments().front().metaType(), QMetaType::fromType<bool>());
    EXPECT_TRUE(m.arguments().front().toBool());
    EXPECT_TRUE(m.isInteractiveAuthorizationAllowed());
  }
}
