/*
 * Runs the listening and the sending end of CompanionLink in one process to check the socket's
 * path and access rights, the commands, and what happens when two copies compete. Each test
 * creates its RuntimeFolder before it touches a socket, since the socket's path lies in that
 * folder. Heard counts the signals, and sendWhilePumping keeps the listener's events running while
 * a client waits.
 */
#include "platform/CompanionLink.h"

#include "RuntimeFolder.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Sends a command from another thread (the client blocks) while this thread runs the events the
// listening side answers in.
bool sendWhilePumping(const QString &title, const QByteArray &command) {
  // The lambda borrows title and command, which works because get() below does not return before
  // the thread is done with them.
  auto answer = std::async(std::launch::async, [&] { return CompanionLink::send(title, command, 3000); });
  // Waits longer than the limit given to send, so a missing answer comes back as send's own
  // result.
  testsupport::waitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                       5000);
  return answer.get();
}

// A socket file that nobody listens on, as a copy that was killed leaves it behind.
bool leaveStaleSocket(const QString &path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray p = path.toLocal8Bit();
  // A path too long for sun_path is cut here; the file then appears under another name and the
  // exists check at the end fails.
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.constData());
  // bind creates the file and close does not remove it. Without a listen call, connecting to it is
  // refused.
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
  ::close(fd);
  return bound && QFileInfo::exists(path);
}
// Counts how often each command's signal came.
struct Heard {
  int raises = 0, quits = 0;
  explicit Heard(CompanionLink &link) {
    // The lambdas hold this and stay connected as long as the link lives, so the link must not
    // signal after this object is gone.
    QObject::connect(&link, &CompanionLink::raiseRequested, [this] { ++raises; });
    QObject::connect(&link, &CompanionLink::quitRequested, [this] { ++quits; });
  }
};
} // namespace

TEST(CompanionLink, SocketIsTheUsersOwnAndNamedAfterTheTitle) {
  RuntimeFolder rt;
  const QString path = CompanionLink::socketPath(CompanionLink::companionTitle());
  EXPECT_EQ(path, rt.dir.filePath("Quorvane_Belvik.socket"));
  CompanionLink link;
  ASSERT_TRUE(link.listen()) << qPrintable(link.errorString());
  struct stat st {};
  ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode; // no group or other access
}

TEST(CompanionLink, CommandsReachTheListeningCopy) {
  RuntimeFolder rt;
  const QString title = CompanionLink::companionTitle();
  EXPECT_FALSE(CompanionLink::isRunning(title, 300)); // nobody listens yet
  CompanionLink link;
  ASSERT_TRUE(link.listen());
  Heard heard(link);
  struct Case {
    QByteArray command;
    bool answered;
    // Totals since the start, not per command: the three rejected commands at the end must leave
    // both at 1.
    int raises, quits;
  } cases[] = {
      {"ping", true, 0, 0},      {"raise", true, 1, 0}, {"quit", true, 1, 1},
      {"shutdown", false, 1, 1}, {"", false, 1, 1},     {"raise now", false, 1, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(sendWhilePumping(title, c.command), c.answered) << c.command.constData();
    EXPECT_EQ(heard.raises, c.raises) << c.command.constData();
    EXPECT_EQ(heard.quits, c.quits) << c.command.constData();
  }
  // Another title is another program.
  EXPECT_FALSE(sendWhilePumping(QStringLiteral("Quorvane Other"), "ping"));
}

TEST(CompanionLink, SecondCopyLeavesTheSocketToTheFirst) {
  RuntimeFolder rt;
  CompanionLink first;
  ASSERT_TRUE(first.listen());
  Heard heard(first);
  CompanionLink second;
  EXPECT_FALSE(second.listen());
  EXPECT_FALSE(second.isListening());
  EXPECT_TRUE(first.isListening());
  // Goes by title through the socket file, so it also shows that the second copy's failed attempt
  // neither removed nor replaced that file.
  EXPECT_TRUE(sendWhilePumping(CompanionLink::companionTitle(), "quit"));
  EXPECT_EQ(heard.quits, 1);
}

TEST(CompanionLink, SocketLeftByAnEndedCopyIsTakenOver) {
  RuntimeFolder rt;
  const QString path = CompanionLink::socketPath(CompanionLink::companionTitle());
  ASSERT_TRUE(leaveStaleSocket(path));
  EXPECT_FALSE(CompanionLink::isRunning(CompanionLink::companionTitle(), 300));
  CompanionLink link;
  ASSERT_TRUE(link.listen()) << qPrintable(link.errorString());
  Heard heard(link);
  EXPECT_TRUE(sendWhilePumping(CompanionLink::companionTitle(), "raise"));
  EXPECT_EQ(heard.raises, 1);
}

TEST(CompanionLink, OverlongCommandIsCutOff) {
  RuntimeFolder rt;
  CompanionLink link;
  ASSERT_TRUE(link.listen());
  Heard heard(link);
  // The valid word at the very end must not be picked out of the long input as a command.
  EXPECT_FALSE(sendWhilePumping(CompanionLink::companionTitle(), QByteArray(100000, 'x') + "quit"));
  EXPECT_EQ(heard.quits, 0);
  EXPECT_TRUE(sendWhilePumping(CompanionLink::companionTitle(), "ping")); // still answering
}
