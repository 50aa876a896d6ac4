// The FTP upload dialog against a real FTP server on 127.0.0.1, driven through its own handlers.
#include "ui/upload/FtpUploadDialog.h"

#include "FreshHome.h"
#include "FtpTestServer.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "core/SetupOptions.h"
#include "platform/IniFile.h"
#include "platform/ProtectedStore.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using testsupport::FtpTestServer;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Each test fills in an account, starts an action on the dialog, waits for it to end and then
// compares three things: the files in the server's folder, the dialog's per-file state bytes and
// the prompts that were asked. The fixture supplies a fresh home folder, a temporary folder for
// local files and a shared prompt object that answers from a queue of codes. Codes must be queued
// before the action that raises the questions, in the order the questions come. Browsing and
// uploading go on after the click returns, so a result may be read only once browsing() or
// UploadRunning has fallen.
bool waitFor(const std::function<bool()> &done, int ms = 60000) { return testsupport::waitFor(done, ms); }

// A scripted prompt that also lets the test act when a question comes.
class HookedPrompt : public testsupport::ScriptedPrompt {
public:
  // Runs ahead of the scripted answer, so a test can change the disk while the dialog still waits
  // for its reply. When empty it is skipped.
  std::function<void(const Prompt::Request &)> before;
  Prompt::Answer answer(const Prompt::Request &r) override {
    if (before) before(r);
    return ScriptedPrompt::answer(r);
  }
};

// The bytes depend on position and seed: pattern(n, 1) starts 7, 38, 69. The first term repeats
// after 256 bytes; i / 501 shifts it slowly, so that byte 501 is 179 instead of 178, and misplaced
// or repeated blocks show up in a comparison. Seeds 1, 2 and 3 differ at every position.
QByteArray pattern(int size, int seed) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i)
    bytes[i] = char((i * 31 + seed * 7 + i / 501) & 0xff);
  return bytes;
}

// Members are built in the order they are declared: the prompt must exist before the guard that
// takes it. A test's own dialog and server are locals, so they are destroyed before these members.
class FtpUploadDialogTest : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  // Shared with the guard; the test keeps this pointer to queue codes and to read back what was
  // asked.
  std::shared_ptr<HookedPrompt> prompt = std::make_shared<HookedPrompt>();
  testsupport::PromptGuard guard{prompt};
  QTemporaryDir local;

  // Makes the folder first, so the file can be written on a fresh home. The name is appended
  // directly, so dataFolder() has to end in a separator for the file to land inside it.
  QString settingsFile() const {
    QDir().mkpath(home.dataFolder());
    return home.dataFolder() + QStringLiteral("Se001.ini");
  }
  // Every dialog of one test opens the same settings file, so a second one shows what the first
  // one stored.
  std::unique_ptr<TForm_Network> makeDialog() { return std::make_unique<TForm_Network>(settingsFile()); }
  static void fillAccount(TForm_Network &d, const FtpTestServer &s) {
    d.LabeledEdit1->setText(s.host());
    d.LabeledEdit2->setText(QString::number(s.port()));
    d.LabeledEdit3->setText(s.user());
    d.LabeledEdit4->setText(s.password());
  }
  // Adds `files` through the add button, the file dialog answering with them.
  static void addThroughButton(TForm_Network &d, const QStringList &files) {
    // The hook belongs to the class, not to this dialog. It holds its own copy of the list.
    TForm_Network::setDialogHook([files](QFileDialog &dialog) {
      EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
      return files;
    });
    d.KroButton1->click();
    // Cleared again, or the next file dialog of any instance would get this list.
    TForm_Network::setDialogHook({});
  }
  // True means only that browsing ended, not that the connection worked; a refused login also
  // returns true. The caller checks the listing.
  static bool connectAndWait(TForm_Network &d) {
    d.Button3->click();
    return waitFor([&] { return !d.browsing(); });
  }
  // True for failed uploads too: the states and prompts tell how it went. Questions come up during
  // this wait, so their codes must already be queued.
  static bool uploadAndWait(TForm_Network &d) {
    d.KroButton4->click();
    return waitFor([&] { return !d.UploadRunning; }, 120000);
  }
  // One byte for each queued file, in queue order.
  static QByteArray states(const TForm_Network &d) { return d.UploadStatus; }
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value.
  QString localFile(const QString &name, const QByteArray &bytes) {
    const QString path = local.filePath(name);
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
  }
  QStringList promptTexts() const { return prompt->texts(); }
};

// The middle file vanishes after it was queued, which shows that one failure neither stops the
// files behind it nor passes for success.
TEST_F(FtpUploadDialogTest, ThreeFilesOneMissingFailsAndTheRetryUploadsIt) {
  FtpTestServer server;
  ASSERT_TRUE(server.running());
  ASSERT_TRUE(QDir(server.root()).mkpath("incoming"));
  auto d = makeDialog();
  d->show();
  fillAccount(*d, server);
  // The odd 3 bytes make the first file 1536003 bytes long, no multiple of 1024, so its end is not
  // on a round block boundary.
  const QByteArray a = pattern(1500 * 1024 + 3, 1), b = pattern(700 * 1024, 2),
                   c = pattern(2 * 1024 * 1024, 3);
  const QString pa = localFile("a.mp4", a), pb = localFile("b.mp4", b), pc = localFile("c 3.mp4", c);
  // The same file twice keeps one row.
  addThroughButton(*d, {pa, pb, pa});
  // pb is already queued from the call before: duplicates are dropped across separate adds, not
  // just within one.
  addThroughButton(*d, {pc, pb});
  ASSERT_EQ(d->ListBox2->count(), 3);
  EXPECT_EQ(d->queuedPaths(), (QStringList{pa, pb, pc}));
  // The row shows the bare name, while queuedPaths() keeps the full path.
  EXPECT_EQ(d->ListBox2->item(2)->text(), QStringLiteral("c 3.mp4"));
  EXPECT_EQ(states(*d), QByteArray(3, TForm_Network::Idle));

  // Connect and enter the target folder by a double-click on its line.
  ASSERT_TRUE(connectAndWait(*d));
  EXPECT_EQ(d->Edit1->text(), QStringLiteral("/"));
  ASSERT_EQ(d->ListBox1->count(), 1);
  EXPECT_EQ(d->ListBox1->item(0)->text(), QStringLiteral("<incoming>"));
  EXPECT_TRUE(d->Button4->isEnabled());
  d->ListBox1DblClick(0);
  ASSERT_TRUE(waitFor([&] { return !d->browsing(); }));
  EXPECT_EQ(d->Edit1->text(), QStringLiteral("/incoming"));

  // Removed only after queueing, so the failure comes when the upload opens the file and not when
  // it is added.
  ASSERT_TRUE(QFile::remove(pb));
  // No to the retry question first, then Yes once the file is back.
  prompt->queueCode(1); // the open failure's box
  prompt->queueCode(1); // retry? No
  ASSERT_TRUE(uploadAndWait(*d));
  // 3 for the two files that arrived, 4 for the missing one between them. The length is given
  // because these are raw bytes, not text.
  EXPECT_EQ(states(*d), QByteArray("\x03\x04\x03", 3));
  EXPECT_EQ(readFile(server.remoteFile("incoming/a.mp4")), a);
  EXPECT_EQ(readFile(server.remoteFile("incoming/c 3.mp4")), c);
  EXPECT_FALSE(QFile::exists(server.remoteFile("incoming/b.mp4")));
  // The open failure and the retry question; after No there is no success notice.
  ASSERT_EQ(prompt->count(), 2);
  EXPECT_EQ(prompt->requests()[0].kind, Prompt::Kind::System);
  EXPECT_EQ(prompt->requests()[0].tag, 0); // OK only
  EXPECT_EQ(prompt->requests()[0].title, QStringLiteral("ヒント"));
  EXPECT_EQ(prompt->requests()[0].text, pb + QStringLiteral("\rファイルオープン失敗しました。"));
  EXPECT_EQ(prompt->requests()[1].kind, Prompt::Kind::System);
  EXPECT_EQ(prompt->requests()[1].tag, 2); // Yes / No
  EXPECT_EQ(prompt->requests()[1].text, TForm_Network::retryQuestion());
  // The listing shows what arrived.
  QStringList listed;
  for (int i = 0; i < d->ListBox1->count(); ++i)
    listed << d->ListBox1->item(i)->text();
  // The listing was refreshed without another connect: "a.mp4 size: 1536003" and "c 3.mp4 size:
  // 2097152".
  EXPECT_EQ(listed, (QStringList{"a.mp4 size: " + QString::number(a.size()),
                                 "c 3.mp4 size: " + QString::number(c.size())}));

  // The retry: the user answers Yes once the file is back; only that entry goes up again.
  prompt->clearRequests();
  prompt->queueCode(1); // the open failure's box
  prompt->queueCode(2); // retry? Yes
  prompt->queueCode(1); // the success notice
  // The file returns while the retry question is being asked, so the first pass still fails and
  // the second finds it. The lambda refers to locals of this test, so it is cleared once the
  // upload is over.
  prompt->before = [&](const Prompt::Request &r) {
    if (r.text == TForm_Network::retryQuestion()) writeFile(pb, b);
  };
  // The upload button sends every entry again; the remote copies go first so that no overwrite
  // question comes.
  ASSERT_TRUE(QFile::remove(server.remoteFile("incoming/a.mp4")));
  ASSERT_TRUE(QFile::remove(server.remoteFile("incoming/c 3.mp4")));
  ASSERT_TRUE(uploadAndWait(*d));
  // The third prompt is the success notice; waiting for it as well makes sure that the retry pass
  // is over, not just the first one.
  ASSERT_TRUE(waitFor([&] { return prompt->count() == 3 && !d->UploadRunning; }));
  prompt->before = nullptr;
  EXPECT_EQ(prompt->texts().last(), TForm_Network::successText());
  EXPECT_EQ(states(*d), QByteArray(3, TForm_Network::Done));
  EXPECT_EQ(readFile(server.remoteFile("incoming/b.mp4")), b);
  EXPECT_EQ(readFile(server.remoteFile("incoming/a.mp4")), a);
  EXPECT_EQ(readFile(server.remoteFile("incoming/c 3.mp4")), c);

  // Adding or removing a file makes every state idle again.
  d->ListBox2->setCurrentRow(0);
  // Removes the selected row, here pa, and leaves the other two in order.
  d->KroButton3->click();
  EXPECT_EQ(d->queuedPaths(), (QStringList{pb, pc}));
  EXPECT_EQ(states(*d), QByteArray(2, TForm_Network::Idle));
}

// One dialog and one queue entry serve all four cases, so each click also shows that an entry
// already done is sent again.
TEST_F(FtpUploadDialogTest, SameNamedRemoteFileAsksOnlyWhenAtLeastAsLarge) {
  FtpTestServer server;
  ASSERT_TRUE(server.running());
  const QByteArray mine = pattern(400 * 1024, 5);
  const struct {
    int remoteSize;
    int answer;          // 2 Yes, 1 No, 0 no question expected
    bool remoteReplaced; // the remote file is ours afterwards
  } cases[] = {
      {800 * 1024, 1, false}, // larger, No: kept
      {800 * 1024, 2, true},  // larger, Yes: replaced from its first byte
      {400 * 1024, 2, true},  // as large, Yes
      {100 * 1024, 0, true},  // smaller: no question, replaced whole
  };
  auto d = makeDialog();
  d->show();
  fillAccount(*d, server);
  const QString path = localFile("clip.mp4", mine);
  d->QueueUploadFile(path);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.remoteSize);
    // Another seed than the local file's, so a replacement is visible even when both are 400 KiB.
    const QByteArray remote = pattern(c.remoteSize, 9);
    ASSERT_TRUE(writeFile(server.remoteFile("clip.mp4"), remote));
    prompt->clearRequests();
    // Queued ahead of the notice's code, since the question is asked first.
    if (c.answer) prompt->queueCode(c.answer);
    prompt->queueCode(1); // the closing notice
    ASSERT_TRUE(uploadAndWait(*d));
    const auto requests = prompt->requests();
    ASSERT_EQ(requests.size(), c.answer ? 2u : 1u);
    if (c.answer) {
      EXPECT_EQ(requests[0].kind, Prompt::Kind::System);
      EXPECT_EQ(requests[0].tag, 2); // Yes / No
      EXPECT_EQ(requests[0].text, TForm_Network::overwriteQuestion(path));
    }
    EXPECT_EQ(requests.back().text, TForm_Network::successText());
    EXPECT_EQ(states(*d), QByteArray(1, TForm_Network::Done)); // skipped counts as done
    // Comparing whole contents catches partial replacement: 400 KiB written over 800 KiB without
    // truncation would leave the old second half, and resuming after the remote 100 KiB would keep
    // a foreign beginning.
    EXPECT_EQ(readFile(server.remoteFile("clip.mp4")), c.remoteReplaced ? mine : remote);
    // Nothing else may stay beside the target, such as a temporary file.
    EXPECT_EQ(QDir(server.root()).entryList(QDir::Files), QStringList{"clip.mp4"});
  }
}

TEST_F(FtpUploadDialogTest, StopDuringTheTransferIsNoSuccessAndOffersNoRetry) {
  FtpTestServer server(256 * 1024);
  ASSERT_TRUE(server.running());
  auto d = makeDialog();
  d->show();
  fillAccount(*d, server);
  // Large enough that bytes are still going when the dialog is closed.
  d->QueueUploadFile(localFile("big.mp4", pattern(8 * 1024 * 1024, 4)));
  prompt->queueCode(2); // the close question: Yes
  // Clicked directly, as uploadAndWait would return only after the transfer.
  d->KroButton4->click();
  // The progress shows while the bytes go.
  ASSERT_TRUE(waitFor([&] { return d->Label1->isVisible() && d->Image3->width() > 0; }));
  EXPECT_TRUE(d->Label1->text().startsWith(QStringLiteral("アップロード... ")));
  EXPECT_TRUE(d->Label1->text().endsWith(QStringLiteral(" % 完成しました。")));
  EXPECT_EQ(d->ftp_timer->interval(), 200);
  d->KroButton2->click();
  // The dialog hides at once, while the upload may still be winding down; the next wait covers
  // that.
  EXPECT_FALSE(d->isVisible());
  ASSERT_TRUE(waitFor([&] { return !d->UploadRunning; }));
  // The condition is never met, so the call runs out its 300 ms and its result means nothing.
  waitFor([] { return false; }, 300); // time for anything that would still come
  // Just the close question: a retry question or a success notice would raise the count.
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_EQ(prompt->requests()[0].text, TForm_Network::closeQuestion());
  EXPECT_NE(states(*d)[0], TForm_Network::Done);
  EXPECT_TRUE(QDir(server.root()).entryList(QDir::Files).isEmpty()); // no half file left
}

TEST_F(FtpUploadDialogTest, WrongPasswordOrUnreachableFolderGivesTheConnectFailure) {
  FtpTestServer server;
  ASSERT_TRUE(server.running());
  auto d = makeDialog();
  d->show();
  d->QueueUploadFile(localFile("x.mp4", "x"));
  const struct {
    // Null keeps the right password from fillAccount and skips the separate connect step.
    const char *password;
    const char *folder;
  } cases[] = {{"wrong", ""}, {nullptr, "/not-there"}};
  for (const auto &c : cases) {
    // Filled in again each round, because the first one leaves a wrong password behind.
    fillAccount(*d, server);
    if (c.password) d->LabeledEdit4->setText(QString::fromUtf8(c.password));
    d->Edit1->setText(QString::fromUtf8(c.folder));
    prompt->clearRequests();
    if (c.password) {
      ASSERT_TRUE(connectAndWait(*d));
      // A refused login leaves an empty list and no way up, but the connect button is ready for
      // another try.
      EXPECT_EQ(d->ListBox1->count(), 0);
      EXPECT_FALSE(d->Button4->isEnabled());
      EXPECT_TRUE(d->Button3->isEnabled());
    }
    ASSERT_TRUE(uploadAndWait(*d));
    for (const Prompt::Request &r : prompt->requests()) {
      EXPECT_EQ(r.kind, Prompt::Kind::System);
      EXPECT_EQ(r.title, QStringLiteral("ヒント"));
      EXPECT_EQ(r.text, TForm_Network::connectFailedText());
    }
    // The loop above would pass with no prompts at all, so the count matters. The wrong password
    // fails twice, at the connect and at the upload; the missing folder fails at the upload alone.
    EXPECT_EQ(prompt->count(), c.password ? 2 : 1);
    EXPECT_TRUE(d->KroButton4->isEnabled());
    EXPECT_TRUE(QDir(server.root()).entryList(QDir::Files).isEmpty());
  }
}

TEST_F(FtpUploadDialogTest, DeleteTakesTheListedNameAndTheParentButtonClimbs) {
  FtpTestServer server;
  ASSERT_TRUE(server.running());
  ASSERT_TRUE(QDir(server.root()).mkpath("clips"));
  // A name that holds the line's own " size: " text: only the listed name finds the file.
  const QString odd = QStringLiteral("odd size: 7 name.mp4");
  ASSERT_TRUE(writeFile(server.remoteFile("clips/" + odd), "1234567"));
  ASSERT_TRUE(writeFile(server.remoteFile("clips/keep.mp4"), "12"));
  auto d = makeDialog();
  d->show();
  fillAccount(*d, server);
  ASSERT_TRUE(connectAndWait(*d));
  d->ListBox1DblClick(0);
  ASSERT_TRUE(waitFor([&] { return !d->browsing(); }));
  ASSERT_EQ(d->Edit1->text(), QStringLiteral("/clips"));
  ASSERT_EQ(d->ListBox1->count(), 2);
  // The full line is "odd size: 7 name.mp4 size: 7". Cutting it at the first " size: " would give
  // "odd", which names no file.
  EXPECT_EQ(d->ListBox1->item(1)->text(), odd + QStringLiteral(" size: 7"));
  d->ListBox1->setCurrentRow(1);
  d->DeleteFile1->trigger();
  // Browsing lasts until the folder has been listed again, so the rows below are the new ones.
  ASSERT_TRUE(waitFor([&] { return !d->browsing(); }));
  EXPECT_FALSE(QFile::exists(server.remoteFile("clips/" + odd)));
  EXPECT_TRUE(QFile::exists(server.remoteFile("clips/keep.mp4")));
  ASSERT_EQ(d->ListBox1->count(), 1);
  EXPECT_EQ(d->ListBox1->item(0)->text(), QStringLiteral("keep.mp4 size: 2"));
  // A folder line is never deleted.
  d->Button4->click();
  ASSERT_TRUE(waitFor([&] { return !d->browsing(); }));
  EXPECT_EQ(d->Edit1->text(), QStringLiteral("/"));
  d->ListBox1->setCurrentRow(0);
  d->DeleteFile1->trigger();
  // Checked without a wait: the trigger must not even start a server action.
  EXPECT_FALSE(d->browsing());
  EXPECT_TRUE(QDir(server.remoteFile("clips")).exists());
}

TEST_F(FtpUploadDialogTest, OkStoresTheAccountWithTheProtectedPasswordAndARestartShowsIt) {
  {
    // The scope destroys the first dialog before the file is read, so the values can come only
    // from disk.
    auto d = makeDialog();
    EXPECT_EQ(d->LabeledEdit2->text(), QStringLiteral("21"));
    EXPECT_TRUE(d->LabeledEdit1->text().isEmpty());
    EXPECT_FALSE(d->CheckBox1->isChecked());
    d->LabeledEdit1->setText("ftp.example.test");
    d->LabeledEdit2->setText("2121");
    d->LabeledEdit3->setText("uploader");
    d->LabeledEdit4->setText("s3cret-Pass");
    d->Edit1->setText("/videos/new");
    d->CheckBox1->setChecked(true);
    d->OK_button->click();
  }
  const IniFile ini(settingsFile());
  const QString section = SetupKey::Section;
  EXPECT_EQ(ini.readString(section, SetupKey::FtpHostname, {}), QStringLiteral("ftp.example.test"));
  EXPECT_EQ(ini.readString(section, SetupKey::FtpPort, {}), QStringLiteral("2121"));
  EXPECT_EQ(ini.readString(section, SetupKey::Ftpusername, {}), QStringLiteral("uploader"));
  EXPECT_EQ(ini.readString(section, SetupKey::FtpDir, {}), QStringLiteral("/videos/new"));
  EXPECT_TRUE(ini.readBool(section, SetupKey::AutoFtp, false));
  const QString stored = ini.readString(section, SetupKey::Ftppassword, {});
  EXPECT_FALSE(stored.isEmpty());
  EXPECT_FALSE(stored.contains(QStringLiteral("s3cret-Pass")));
  // A leading P marks the earlier scrambled form, which the next test writes by hand.
  EXPECT_FALSE(stored.startsWith(u'P'));
  // Searches the raw file, so the plain password can't hide under another key either.
  EXPECT_FALSE(readFile(settingsFile()).contains("s3cret-Pass"));

  // A restart: a new dialog reads it all back.
  auto again = makeDialog();
  EXPECT_EQ(again->LabeledEdit1->text(), QStringLiteral("ftp.example.test"));
  EXPECT_EQ(again->LabeledEdit2->text(), QStringLiteral("2121"));
  EXPECT_EQ(again->LabeledEdit3->text(), QStringLiteral("uploader"));
  EXPECT_EQ(again->LabeledEdit4->text(), QStringLiteral("s3cret-Pass"));
  EXPECT_EQ(again->LabeledEdit4->echoMode(), QLineEdit::Password);
  EXPECT_EQ(again->Edit1->text(), QStringLiteral("/videos/new"));
  EXPECT_TRUE(again->CheckBox1->isChecked());
}

TEST_F(FtpUploadDialogTest, EarlierScrambledPasswordIsReadAndRewrittenProtected) {
  const QString earlier = u'P' + ProtectedStore::scrambleCombine(QStringLiteral("oldpassword"));
  // Must be written before the dialog is made, since the dialog reads its settings as it is built.
  ASSERT_TRUE(IniFile(settingsFile()).writeString(SetupKey::Section, SetupKey::Ftppassword, earlier));
  auto d = makeDialog();
  EXPECT_EQ(d->LabeledEdit4->text(), QStringLiteral("oldpassword"));
  // Read from disk with no click on OK: opening the dialog was enough to rewrite the entry.
  const QString stored = IniFile(settingsFile()).readString(SetupKey::Section, SetupKey::Ftppassword, {});
  EXPECT_TRUE(stored.startsWith(ProtectedStore::Marker));
  // A failed reveal becomes an empty string, which fails the comparison instead of reading an
  // empty optional.
  EXPECT_EQ(ProtectedStore::reveal(stored).value_or(QString()), QStringLiteral("oldpassword"));
}

TEST_F(FtpUploadDialogTest, ProgressCountsInSixtyFourBits) {
  auto d = makeDialog();
  // Five GiB with three counted as sent: 60 %.
  d->UploadLocalSize = 5LL << 30;
  d->UploadRemoteOffset = 3LL << 30;
  // Called by hand with no upload running, so the text and the bar come from the two fields set
  // above.
  d->ftp_timerTimer();
  EXPECT_EQ(d->Label1->text(), QStringLiteral("アップロード... 60 % 完成しました。"));
  EXPECT_EQ(d->Image3->width(), 530);
}

} // namespace
