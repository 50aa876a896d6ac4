/*
 * Tests the FTP client against a small local server whose root is an ordinary folder, so the
 * effect of a command can be checked as a plain file. The checks of addresses, names and listings
 * need no server. The others connect first and then list, change folder, upload or delete through
 * one session, which remembers its current folder and last error. upload() blocks until it is
 * done, so stopping it takes a second thread.
 */
#include "platform/FtpSession.h"

#include "FtpTestServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using testsupport::FtpTestServer;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

FtpAccount accountOf(const FtpTestServer &server) {
  FtpAccount a;
  a.host = server.host();
  a.port = QString::number(server.port());
  a.user = server.user();
  a.password = server.password();
  return a;
}

// Sorted, because a server may list its entries in any order.
QStringList namesOf(const std::vector<FtpEntry> &entries, bool folders) {
  QStringList names;
  for (const FtpEntry &e : entries)
    if (e.folder == folders) names << e.name;
  names.sort();
  return names;
}

// i * 131 alone would repeat every 256 bytes, and a block sent twice or misplaced could compare
// equal. Adding i / 977 shifts the run by one every 977 bytes and moves the repeat out to 977 * 64
// = 62,528 bytes; byte 977 becomes (127987 + 1) & 0xff = 244 instead of 243.
QByteArray pattern(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i)
    bytes[i] = char((i * 131 + i / 977) & 0xff);
  return bytes;
}

// Ports run from 1 to 65535 and are digits alone, and a bare IPv6 address comes back in brackets.
// Characters such as @, / or # would change what an address means, and a line break would begin
// another FTP command, so such hosts give an empty result.
TEST(FtpSessionAddress, HostAndPortChecks) {
  const struct {
    const char *host;
    const char *port;
    const char *address; // "" = refused
  } cases[] = {
      {"ftp.example.org", "21", "ftp.example.org"},
      {"127.0.0.1", "2121", "127.0.0.1"},
      {"::1", "21", "[::1]"},
      {"[fe80::1]", "65535", "[fe80::1]"},
      {"host", "0", ""},
      {"host", "65536", ""},
      {"host", "-21", ""},
      {"host", "2x", ""},
      {"", "21", ""},
      {"user@host", "21", ""},
      {"host/path", "21", ""},
      {"host?x", "21", ""},
      {"host#x", "21", ""},
      {"my host", "21", ""},
      {"host\r\nPASS x", "21", ""},
      {"host:2121", "21", ""},
      {"[not-an-address]", "21", ""},
      {"[::1", "21", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FtpSession::addressHost(QString::fromUtf8(c.host), QString::fromUtf8(c.port)),
              QString::fromUtf8(c.address))
        << c.host << " " << c.port;
}

// A name is one path component: a slash or dots would lead to another folder, and CR or LF would
// end the command it is sent in. Blanks, #, % and ? are ordinary in file names and pass.
TEST(FtpSessionAddress, RemoteNameChecks) {
  for (const QString &bad :
       {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
        QStringLiteral("a\rDELE x"), QStringLiteral("a\nb"), QStringLiteral("a") + QChar(u'\0')})
    EXPECT_FALSE(FtpSession::isSafeName(bad)) << bad.toStdString();
  for (const QString &good :
       {QStringLiteral("clip.mp4"), QStringLiteral("a b #1 %20 ?.mp4"), QStringLiteral("映像.mkv")})
    EXPECT_TRUE(FtpSession::isSafeName(good)) << good.toStdString();
}

// Members are destroyed in reverse order, so the session goes before the server it talks to.
struct FtpSessionTest : ::testing::Test {
  FtpTestServer server;
  QTemporaryDir local;
  FtpSession session;
  void SetUp() override { ASSERT_TRUE(server.running()); }
};

// Listings as servers send them: entries without a name are left out and a size never reads
// negative (a negative size would pass for "no such file"). The first line is a fuzzer's input.
TEST(FtpSessionListing, NamelessEntriesAndNegativeSizes) {
  const QByteArray facts("type=ca; \n.\r3ype=p=1234;modify=94387\xd0\xce\xcf\xce"
                         "000000; ge\r\n"
                         "type=file;size=-7; minus.mp4\r\n"
                         "type=dir; Music\r\n"
                         "type=file;size=12; \r\n");
  // The name starts after the blank that follows the facts. The first and last of the five lines
  // have nothing there, so three entries remain.
  const std::vector<FtpEntry> fromFacts = FtpSession::parseListing(facts, true);
  ASSERT_EQ(fromFacts.size(), 3u);
  EXPECT_EQ(fromFacts[0].name, "ge");
  EXPECT_EQ(fromFacts[1].name, "minus.mp4");
  EXPECT_EQ(fromFacts[1].size, 0);
  EXPECT_EQ(fromFacts[2].name, "Music");
  EXPECT_TRUE(fromFacts[2].folder);

  const QByteArray unixStyle("-rw-r--r-- 1 owner group -5 Jan 01 00:00 minus.mp4\n"
                             "-rw-r--r-- 1 owner group 99 Jan 01 00:00  two  blanks.mp4\n"
                             "drwxr-xr-x 2 owner group 4096 Jan 01 00:00 ..\n");
  // Blanks before the name are dropped, those inside it are kept, and the .. entry is left out.
  const std::vector<FtpEntry> fromUnix = FtpSession::parseListing(unixStyle, false);
  ASSERT_EQ(fromUnix.size(), 2u);
  EXPECT_EQ(fromUnix[0].size, 0);
  EXPECT_EQ(fromUnix[1].name, "two  blanks.mp4");
  EXPECT_EQ(fromUnix[1].size, 99);
}

TEST_F(FtpSessionTest, LoginListFoldersAndUploadAndDelete) {
  ASSERT_TRUE(QDir(server.root()).mkpath("videos/old"));
  ASSERT_TRUE(writeFile(server.remoteFile("readme.txt"), "12345"));
  ASSERT_TRUE(session.connect(accountOf(server))) << session.lastError().toStdString();
  EXPECT_EQ(session.currentDir(), QStringLiteral("/"));
  std::vector<FtpEntry> entries;
  ASSERT_TRUE(session.list(entries));
  EXPECT_EQ(namesOf(entries, true), QStringList{"videos"});
  EXPECT_EQ(namesOf(entries, false), QStringList{"readme.txt"});
  EXPECT_EQ(session.remoteSize("readme.txt"), 5);
  EXPECT_EQ(session.remoteSize("missing.txt"), -1);

  ASSERT_TRUE(session.changeDir("videos"));
  EXPECT_EQ(session.currentDir(), QStringLiteral("/videos"));
  // A failed change leaves the current folder as it was, so relative names still refer to /videos.
  EXPECT_FALSE(session.changeDir("nowhere"));
  EXPECT_EQ(session.currentDir(), QStringLiteral("/videos"));
  ASSERT_TRUE(session.changeDir("/videos/old"));
  ASSERT_TRUE(session.changeDirUp());
  EXPECT_EQ(session.currentDir(), QStringLiteral("/videos"));

  // Names with characters that mean something in an address arrive as they are.
  const QByteArray bytes = pattern(3 * 1024 * 1024 + 17);
  const QString name = QStringLiteral("a b #1 %41 ?映像.mp4");
  ASSERT_TRUE(writeFile(local.filePath("src.mp4"), bytes));
  ASSERT_TRUE(session.upload(local.filePath("src.mp4"), name)) << session.lastError().toStdString();
  EXPECT_EQ(session.sent(), bytes.size());
  EXPECT_EQ(readFile(server.remoteFile("videos/" + name)), bytes);
  ASSERT_TRUE(session.list(entries));
  EXPECT_EQ(namesOf(entries, false), QStringList{name}); // no temporary name left behind
  EXPECT_EQ(session.remoteSize(name), bytes.size());

  // An existing larger file is replaced whole, from the first byte.
  ASSERT_TRUE(writeFile(server.remoteFile("videos/small.bin"), QByteArray(10 * 1024 * 1024, 'z')));
  ASSERT_TRUE(writeFile(local.filePath("small.bin"), "new content"));
  ASSERT_TRUE(session.upload(local.filePath("small.bin"), "small.bin"));
  // Anything left of the old 10 MiB would show after these 11 bytes.
  EXPECT_EQ(readFile(server.remoteFile("videos/small.bin")), QByteArray("new content"));

  ASSERT_TRUE(session.deleteFile(name));
  EXPECT_FALSE(QFile::exists(server.remoteFile("videos/" + name)));
  EXPECT_FALSE(session.deleteFile("a\r\nRMD /videos"));
  EXPECT_FALSE(session.upload(local.filePath("small.bin"), "x\r\nDELE small.bin"));
  // Had the upload name above gone out unchecked, its second line would have deleted this file.
  EXPECT_TRUE(QFile::exists(server.remoteFile("videos/small.bin")));
}

TEST_F(FtpSessionTest, WrongPasswordAndRequiredTlsRefuseTheLogin) {
  FtpAccount wrong = accountOf(server);
  wrong.password = "not-it";
  EXPECT_FALSE(session.connect(wrong));
  EXPECT_FALSE(session.connected());
  EXPECT_FALSE(session.lastError().contains("not-it"));
  // The test server speaks no TLS: an account that requires it is refused, not sent in the clear.
  FtpAccount tls = accountOf(server);
  tls.requireTls = true;
  EXPECT_FALSE(session.connect(tls));
  FtpAccount badHost = accountOf(server);
  badHost.host = "127.0.0.1/evil";
  EXPECT_FALSE(session.connect(badHost));
  // Three refused logins leave the same session usable.
  EXPECT_TRUE(session.connect(accountOf(server)));
}

TEST(FtpSessionStop, StopMidTransferLeavesTheRemoteFileAlone) {
  // 8 MiB at this rate take about 32 seconds, so a stop after 300 KiB lands well inside the
  // transfer.
  FtpTestServer slow(256 * 1024); // a quarter MiB a second
  ASSERT_TRUE(slow.running());
  QTemporaryDir local;
  const QByteArray old = "the remote file that was there before";
  ASSERT_TRUE(writeFile(slow.remoteFile("clip.mp4"), old));
  ASSERT_TRUE(writeFile(local.filePath("clip.mp4"), pattern(8 * 1024 * 1024)));
  FtpSession session;
  ASSERT_TRUE(session.connect(accountOf(slow)));
  std::atomic<bool> ended{false};
  std::thread stopper([&] {
    // The ended flag lets this loop finish if upload() returns early; otherwise join() could wait
    // for ever.
    while (session.sent() < 300 * 1024 && !ended.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    session.stop();
  });
  EXPECT_FALSE(session.upload(local.filePath("clip.mp4"), "clip.mp4"));
  ended.store(true);
  stopper.join();
  EXPECT_TRUE(session.stopped());
  EXPECT_EQ(readFile(slow.remoteFile("clip.mp4")), old);
  // The listing also shows that no partly sent file stays behind under another name.
  EXPECT_EQ(QDir(slow.root()).entryList(QDir::Files), QStringList{"clip.mp4"});
}

} // namespace
