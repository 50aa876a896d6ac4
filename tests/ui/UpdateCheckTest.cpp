// The update check as the user meets it: the start-up rule at the main window's first show, the
// check button with its replies, the new-version window over the main window's snapshot, against a
// local server that counts requests.
#include "RecordingShell.h"
#include "ScriptedPrompt.h"
#include "ShellWindows.h"
#include "controls/PictureButton.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrlQuery>
#include <clocale>
#include <gtest/gtest.h>

using testsupport::ScriptedHttpServer;
using testsupport::ShellWindows;

namespace {

// The three dates are worked out when the program loads, in the yyyy-MM-dd text form that the rule
// stores under Setup/Date, so a row can seed a date and the result can be compared as plain text.
const QString kToday = QDate::currentDate().toString("yyyy-MM-dd");
const QString kYesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
const QString kTomorrow = QDate::currentDate().addDays(1).toString("yyyy-MM-dd");

// Written as UTF-16 literals, so the Japanese text does not depend on the character set the
// compiler uses for narrow strings.
QString serverNotice() { return QString::fromUtf16(u"サーバーが利用できない、後でもう一度お試しください!"); }
QString newestNotice() { return QString::fromUtf16(u"今は最新版です。"); }

} // namespace

// Each row seeds the settings, shows the main window once and then compares the requests the
// server saw with the count and date left in the settings file. A start on a new day adds one to
// the count; a due check sets it back to 0, while a count not yet due is kept.
TEST(UpdateCheck, StartUpRuleCountsStartDays) {
  struct Row {
    const char *what;
    int interval;       // Autoupdata
    bool on;            // Updata
    QString storedDate; // empty: none stored
    int storedCount;
    bool checks;
    int countAfter;
  };
  // Interval 0 is due on a new day, 1 at a count of 7 and 2 at a count of 30. Weekly with 5 stored
  // gives 6, so nothing is asked and 6 is kept; with 6 stored it gives 7, so the server is asked
  // and 0 is stored. The same date leaves 6 as it is. The largest integer has to count as due
  // although adding one to it would overflow, and -5 is taken as 0, which gives 1.
  const Row rows[] = {
      {"first start, daily", 0, true, {}, 0, true, 0},
      {"weekly, sixth start day", 1, true, kYesterday, 5, false, 6},
      {"weekly, seventh start day", 1, true, kYesterday, 6, true, 0},
      {"weekly, a second start on the same day", 1, true, kToday, 6, false, 6},
      {"monthly, thirtieth start day", 2, true, kYesterday, 29, true, 0},
      {"monthly, twenty-ninth start day", 2, true, kYesterday, 28, false, 29},
      {"date set back counts as a new day", 0, true, kTomorrow, 0, true, 0},
      {"check off: counted and reset, nothing asked", 0, false, kYesterday, 0, false, 0},
      {"a count of the largest integer is due", 1, true, kYesterday, 2147483647, true, 0},
      {"a negative count counts from none", 1, true, kYesterday, -5, false, 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedHttpServer server;
    ASSERT_TRUE(server.listening());
    server.setBody("16.3\nnothing new\n");
    // The settings have to be in the file before the window's first show, because that show
    // applies the rule.
    ShellWindows shell(server.site(), true, [&](const QString &settings) {
      IniFile ini(settings);
      ini.writeInteger("Setup", "Autoupdata", row.interval);
      ini.writeBool("Setup", "Updata", row.on);
      // For the first start the Date key is left out altogether instead of being written as an
      // empty text.
      if (!row.storedDate.isEmpty()) ini.writeString("Setup", "Date", row.storedDate);
      ini.writeInteger("Setup", "Date_count", row.storedCount);
    });
    ASSERT_TRUE(shell.created);
    shell.w().show();
    EXPECT_FALSE(shell.w().state().StartingUp);
    // A due check is finished when the request has arrived and the checker is idle again; the
    // request alone would be too early, as the reply is still to be handled. Where no request is
    // expected there is no event to wait for, so a condition that stays false uses up 300 ms in
    // which an unwanted request could show up.
    if (row.checks)
      EXPECT_TRUE(
          testsupport::waitFor([&] { return server.requestCount() == 1 && shell.checkIdle(); }, 20000));
    else
      testsupport::waitFor([] { return false; }, 300);
    EXPECT_EQ(server.requestCount(), row.checks ? 1 : 0);
    // The settings are read back from the file. The default of -1 tells a missing count from a
    // stored 0.
    const IniFile ini(shell.w().state().settingsFile());
    EXPECT_EQ(ini.readInteger("Setup", "Date_count", -1), row.countAfter);
    EXPECT_EQ(ini.readString("Setup", "Date"), kToday);
    // The start-up check never speaks: no busy box, no message, and "16.3" is not newer.
    EXPECT_EQ(shell.prompt->count(), 0);
    EXPECT_FALSE(shell.options->NewVersionFound);
    shell.w().hide();
  }
}

// Each row is one complete server reply, and a click on the check button has to end in one of two
// ways: the new-version window with its labels filled, or a single message.
TEST(UpdateCheck, CheckButtonReadsTheReply) {
  struct Row {
    const char *what;
    QByteArray raw; // the whole reply
    bool found;
    QString headline, version;
    QString notice; // the message shown; empty when none
  };
  // Takes Content-Length from the body, so the length is right in these rows and differs or is
  // absent just in the rows that spell out their own header.
  auto ok = [](const QByteArray &body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  };
  // The versions are compared with 16.3 part by part: 16.10 is newer because 10 is above 3, though
  // as a decimal it would be smaller, and 16.2.9 is older because 2 is below 3. With a
  // Content-Length of 10 the body ends after "16.4", the line end and "Cut h"; that second line
  // has no line end of its own, and the headline is expected to be empty. The 500 reply carries a
  // newer version, yet its status alone makes it a failure.
  const Row rows[] = {
      {"newer with headline", ok("16.4\nFaster conversion\n"), true, "Faster conversion", "16.4", {}},
      {"equal", ok("16.3\nFaster conversion\n"), false, {}, {}, newestNotice()},
      {"version alone", ok("16.4"), true, "", "16.4", {}},
      {"numbers, not decimals", ok("16.10\nTen\n"), true, "Ten", "16.10", {}},
      {"older", ok("16.2.9\nOld\n"), false, {}, {}, newestNotice()},
      {"CR LF line ends", ok("16.4\r\nWindows lines\r\n"), true, "Windows lines", "16.4", {}},
      {"body longer than Content-Length",
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n16.4\nCut hereAFTER\n",
       true,
       "",
       "16.4",
       {}},
      {"no Content-Length",
       "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n16.5\nNo length\n",
       true,
       "No length",
       "16.5",
       {}},
      {"not a number", ok("sixteen\nWords\n"), false, {}, {}, serverNotice()},
      {"a comma instead of the dot", ok("16,4\nComma\n"), false, {}, {}, serverNotice()},
      {"headline with markup",
       ok("17.0\n<b>bold</b> &amp; <i>x</i>\n"),
       true,
       "<b>bold</b> &amp; <i>x</i>",
       "17.0",
       {}},
      {"server error",
       "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\n16.4\n",
       false,
       {},
       {},
       serverNotice()},
      {"empty body", ok(""), false, {}, {}, serverNotice()},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedHttpServer server;
    ASSERT_TRUE(server.listening());
    server.setReply(row.raw);
    ShellWindows shell(server.site(), false);
    ASSERT_TRUE(shell.created);
    QString shownHeadline, shownNew, shownCurrent;
    bool headlinePlain = false;
    // The label texts are copied while the window is being shown, so the checks further down judge
    // what the user saw and not what the labels hold afterwards.
    testsupport::ModalWatch watch(*shell.form28, [&] {
      shownHeadline = shell.form28->Label1->text();
      shownNew = shell.form28->Label2->text();
      shownCurrent = shell.form28->Label3->text();
      headlinePlain = shell.form28->Label1->textFormat() == Qt::PlainText;
    });
    shell.w().KroButton4->click();
    // Waits for the visible outcome as well as for the idle checker, so a reply that led to
    // neither window nor message would fail here by running into the time limit.
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
          return server.requestCount() == 1 && shell.checkIdle() &&
                 (watch.shows > 0 || shell.prompt->count() > 0);
        },
        20000));
    EXPECT_EQ(shell.options->NewVersionFound, row.found);
    EXPECT_EQ(watch.shows, row.found ? 1 : 0);
    if (row.found) {
      EXPECT_EQ(shownHeadline, row.headline);
      EXPECT_EQ(shownNew, row.version);
      EXPECT_EQ(shownCurrent, "16.3");
      // A QLabel left to detect the format itself could render the row with markup as rich text;
      // plain text shows the tags and the &amp; as they came.
      EXPECT_TRUE(headlinePlain);
      EXPECT_EQ(shell.prompt->count(), 0);
    } else {
      // A fatal check, because the entry read by last() has to exist.
      ASSERT_EQ(shell.prompt->count(), 1);
      EXPECT_EQ(shell.prompt->last().text, row.notice);
      // The newest-version notice is the message box's; the server notice is the system's, titled "Tips".
      if (row.notice == serverNotice()) {
        EXPECT_EQ(shell.prompt->last().kind, Prompt::Kind::System);
        EXPECT_EQ(shell.prompt->last().title, "Tips");
      } else {
        EXPECT_EQ(shell.prompt->last().kind, Prompt::Kind::Tips);
      }
    }
    // Whatever the reply was, the options window's button has to be usable again once the check
    // has ended.
    EXPECT_TRUE(shell.options->Button_now->isEnabled());
  }
}

// Sends two requests through the button and takes both apart. The body names the current version,
// so each check ends in one message.
TEST(UpdateCheck, RequestNamesTheFileTheQueryAndTheProgram) {
  ScriptedHttpServer server;
  ASSERT_TRUE(server.listening());
  server.setBody("16.3\n");
  ShellWindows shell(server.site(), false);
  ASSERT_TRUE(shell.created);
  for (int i = 0; i < 2; ++i) {
    shell.w().KroButton4->click();
    // The second click waits for the first check's message, so the two checks do not overlap and
    // the message count tells which one has ended.
    ASSERT_TRUE(testsupport::waitFor([&] { return shell.prompt->count() == i + 1; }, 20000));
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2);
  for (const auto &r : requests) {
    // A request line has three parts divided by single spaces: the method, the target and the
    // protocol version.
    const QList<QByteArray> parts = r.line.split(' ');
    ASSERT_EQ(parts.size(), 3) << r.line.constData();
    EXPECT_EQ(parts[0], "GET");
    const QUrl target(QString::fromLatin1(parts[1]));
    EXPECT_EQ(target.path(), "/update/vantiro/up.txt");
    const QUrlQuery query(target);
    // The conversion flag is needed besides the range, because a missing or unreadable value
    // converts to 0 and would pass as one between 0 and 99999.
    bool number = false;
    const int value = query.queryItemValue("value").toInt(&number);
    EXPECT_TRUE(number) << r.line.constData();
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 99999);
    // The user agent is the program's file name without its folder.
    EXPECT_EQ(r.header("User-Agent"), QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8());
  }
}

// German writes the decimal sign as a comma and uses the dot to group digits, so a version parsed
// by locale rules could be misread or refused.
TEST(UpdateCheck, VersionIsReadWithADotWhateverTheLocale) {
  ScriptedHttpServer server;
  ASSERT_TRUE(server.listening());
  server.setBody("16.4\nNeu\n");
  const QLocale savedLocale;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Copied into a string because the pointer setlocale returns may be overwritten by the next call
  // to it.
  const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
  // A comma locale where the system has one; Qt's own default is German either way.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  {
    // The inner block ends the windows' life before the locale settings are put back.
    ShellWindows shell(server.site(), false);
    ASSERT_TRUE(shell.created);
    QString shownNew;
    testsupport::ModalWatch watch(*shell.form28, [&] { shownNew = shell.form28->Label2->text(); });
    shell.w().KroButton4->click();
    EXPECT_TRUE(testsupport::waitFor([&] { return watch.shows == 1; }, 20000));
    EXPECT_TRUE(shell.options->NewVersionFound);
    EXPECT_EQ(shownNew, "16.4");
  }
  // Both settings are process-wide, so they are restored for the tests that run after this one in
  // the same program.
  std::setlocale(LC_NUMERIC, savedNumeric.c_str());
  QLocale::setDefault(savedLocale);
}

TEST(UpdateCheck, NewVersionWindowShowsItsCardOverTheMainWindowSnapshot) {
  // Records what the window asks the desktop to open; it has to be in place before the buttons are
  // clicked.
  testsupport::ScopedShell desktop;
  ScriptedHttpServer server;
  ASSERT_TRUE(server.listening());
  server.setBody("16.4\nBetter pictures\n");
  ShellWindows shell(server.site(), false);
  ASSERT_TRUE(shell.created);
  shell.w().show();
  TForm28 &f = *shell.form28;
  QImage expectedBackground, shownPicture;
  QRect frame;
  testsupport::ModalWatch watch(f, [&] {
    // The expected background is the part of the main window that lies under a centred 633 by 382
    // window: it starts 316 pixels left of and 191 above the middle, as the halves are rounded
    // down. It is grabbed inside the callback, while the new-version window is up.
    expectedBackground = shell.w().grab().toImage().copy(QRect(shell.w().width() / 2 - f.width() / 2,
                                                               shell.w().height() / 2 - f.height() / 2,
                                                               f.width(), f.height()));
    shownPicture = f.ImageEn1->pixmap().toImage();
    frame = f.geometry();
    // Its two buttons open the installer page and the change log on the update site.
    f.KroButton2->click();
    f.KroButton3->click();
  });
  shell.w().KroButton4->click();
  ASSERT_TRUE(testsupport::waitFor([&] { return watch.shows == 1; }, 20000));
  EXPECT_EQ(f.size(), QSize(633, 382));
  EXPECT_FALSE(f.roundedOutline());
  EXPECT_EQ(f.NewVersionBackground.size(), QSize(633, 382));
  // The window's own background is the main window's part under it. A one-pixel line of the main
  // window may be drawn otherwise once the modal window has taken the activation, so up to one
  // line's pixels may differ.
  const QImage shownBackground = f.NewVersionBackground.convertToFormat(QImage::Format_RGB32);
  // Both pictures are brought to the same format without alpha, so that comparing two pixels
  // compares their colours alone.
  const QImage underIt = expectedBackground.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shownBackground.size(), underIt.size());
  int differing = 0;
  for (int y = 0; y < underIt.height(); ++y)
    for (int x = 0; x < underIt.width(); ++x)
      differing += shownBackground.pixel(x, y) != underIt.pixel(x, y);
  // The allowance is 382 pixels out of 633 * 382 = 241806, so a background taken from a shifted
  // place would normally go far beyond it.
  EXPECT_LE(differing, underIt.height());
  // Centred over the main window.
  const QRect m = shell.w().geometry();
  EXPECT_EQ(frame.topLeft(), QPoint(m.x() + m.width() / 2 - 633 / 2, m.y() + m.height() / 2 - 382 / 2));
  // The card lies over the snapshot: corners keep the snapshot under a veil, the middle is the card.
  ASSERT_EQ(shownPicture.size(), QSize(633, 382));
  EXPECT_NE(shownPicture.pixel(300, 250), f.NewVersionBackground.pixel(300, 250));
  const QString site = server.site();
  // The callback clicked KroButton2 before KroButton3, so the calls are recorded in that order.
  ASSERT_EQ(desktop->count(), 2);
  EXPECT_EQ(desktop->calls()[0].target, site + "/download/vantiro-setup.exe");
  EXPECT_EQ(desktop->calls()[1].target, site + "/vantiro/update-log.html");
  // The positions are fixed pixels inside the 633 by 382 window. KroButton3 ends at 311 + 132 =
  // 443, which leaves 13 pixels before KroButton2 at 456.
  EXPECT_EQ(QPoint(f.Label1->x(), f.Label1->y()), QPoint(109, 15));
  EXPECT_EQ(QPoint(f.Label2->x(), f.Label2->y()), QPoint(450, 169));
  EXPECT_EQ(QPoint(f.Label3->x(), f.Label3->y()), QPoint(450, 193));
  EXPECT_EQ(f.KroButton1->geometry(), QRect(599, 21, 14, 14));
  EXPECT_EQ(f.KroButton2->geometry(), QRect(456, 311, 132, 32));
  EXPECT_EQ(f.KroButton3->geometry(), QRect(311, 311, 132, 32));
  shell.w().hide();
}

// The server takes the request and stays silent, so the check can end by its time limit alone, and
// the event loop has to keep running until then.
TEST(UpdateCheck, ServerThatNeverAnswersLeavesTheWindowResponsive) {
  ScriptedHttpServer server;
  ASSERT_TRUE(server.listening());
  server.setSilent(true);
  ShellWindows shell(server.site(), false);
  ASSERT_TRUE(shell.created);
  // Starts from the options the check normally uses and shortens just the total time, so the rest
  // of the fetch behaves as usual. They are set before the click that starts the fetch.
  HttpFetch::Options limits = UpdateCheck::fetchOptions();
  limits.totalTimeoutMs = 1500;
  shell.options->updateChecker().setOptions(limits);

  // The GUI thread's longest gap between 5 ms ticks while the check waits for the server.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    // The first tick has no earlier one to measure from: the timer is not valid until its first
    // restart, so that tick is left out.
    if (sinceTick.isValid()) longestGap = std::max(longestGap, sinceTick.elapsed());
    sinceTick.restart();
  });
  tick.start();
  QElapsedTimer clickTime;
  clickTime.start();
  shell.w().KroButton4->click();
  // Taken before the event loop runs again, so it measures the click handler alone, which has to
  // start the fetch and return without waiting.
  const qint64 clickReturned = clickTime.elapsed();
  // The request has to reach the server first; otherwise a failed connection could produce the
  // same message as the timeout.
  ASSERT_TRUE(testsupport::waitFor([&] { return server.requestCount() == 1; }, 10000));
  ASSERT_TRUE(testsupport::waitFor([&] { return shell.prompt->count() == 1; }, 10000));
  const qint64 total = clickTime.elapsed();
  EXPECT_LT(clickReturned, 50);
  EXPECT_LT(longestGap, 100);
  // The total timeout ended the wait, and the user hears that the server is not there.
  EXPECT_GE(total, 1400);
  EXPECT_LT(total, 6000);
  EXPECT_EQ(shell.prompt->last().text, serverNotice());
  EXPECT_FALSE(shell.options->NewVersionFound);
  EXPECT_TRUE(shell.options->Button_now->isEnabled());
}

TEST(UpdateCheck, StartUpWithAnUnreachableSiteCostsTheGuiThreadLittle) {
  // Times the first show and one round of event handling. The windows are built before the clock
  // starts, so their construction does not count.
  auto firstShow = [](const QString &site, bool checkOn) {
    ShellWindows shell(site, true, [&](const QString &settings) {
      IniFile(settings).writeBool("Setup", "Updata", checkOn);
    });
    QElapsedTimer t;
    t.start();
    shell.w().show();
    QCoreApplication::processEvents();
    const qint64 ms = t.elapsed();
    shell.w().hide();
    return ms;
  };
  // A closed local port and a silent server, against the same start with the check off.
  ScriptedHttpServer silent;
  ASSERT_TRUE(silent.listening());
  silent.setSilent(true);
  qint64 off = 0, closed = 0, stalled = 0;
  // The three kinds of start take turns, so a slow spell of the machine tends to fall on all of
  // them and not on one sum.
  for (int i = 0; i < 3; ++i) {
    off += firstShow("http://127.0.0.1:1", false);
    closed += firstShow("http://127.0.0.1:1", true);
    stalled += firstShow(silent.site(), true);
  }
  // Compares averages over three starts: sums of 360 and 300 ms would give (360 - 300) / 3 = 20 ms
  // of extra cost, which is under the limit of 50.
  EXPECT_LT((closed - off) / 3, 50) << closed / 3 << " against " << off / 3;
  EXPECT_LT((stalled - off) / 3, 50) << stalled / 3 << " against " << off / 3;
}
