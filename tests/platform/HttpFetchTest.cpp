// The small HTTP fetch: the body cap, the schemes it speaks, timeouts and stopping, against a local
// server on 127.0.0.1.
#include "platform/HttpFetch.h"

#include "ScriptedHttpServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

using testsupport::ScriptedHttpServer;

namespace {
// The cap is 65536 bytes, and the body sizes in the first test are chosen around it.
HttpFetch::Options limits(int totalMs = 5000) {
  HttpFetch::Options o;
  o.connectTimeoutMs = 2000;
  o.totalTimeoutMs = totalMs;
  o.maxBytes = 64 * 1024;
  o.userAgent = "fetch-test";
  return o;
}
} // namespace

// An announced length above the cap is refused and nothing is kept, while 102400 unannounced bytes
// are cut to 65536 and still count as success. So ok alone does not mean that the body is whole.
TEST(HttpFetch, BodyIsCappedAt64KiB) {
  struct Row {
    const char *what;
    QByteArray head;
    qsizetype bodySize;
    bool ok;
    qsizetype kept;
  };
  const QByteArray big(100 * 1024, 'a');
  const Row rows[] = {
      {"small, with its length", "Content-Length: 1000\r\n", 1000, true, 1000},
      {"exactly the cap", "Content-Length: 65536\r\n", 65536, true, 65536},
      {"too long without a length: cut at the cap", "Connection: close\r\n", big.size(), true, 64 * 1024},
      {"announced too long: refused", "Content-Length: 102400\r\n", big.size(), false, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedHttpServer server;
    ASSERT_TRUE(server.listening());
    server.setReply("HTTP/1.1 200 OK\r\n" + row.head + "\r\n" + big.left(row.bodySize));
    const HttpFetch::Result r = HttpFetch::get(QUrl(server.site() + "/f.txt"), limits());
    EXPECT_EQ(r.ok, row.ok) << qPrintable(r.error);
    EXPECT_EQ(r.body.size(), row.kept);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().value(0).header("User-Agent"), "fetch-test");
  }
}

TEST(HttpFetch, OnlyHttpAndHttpsAreSpoken) {
  ScriptedHttpServer server;
  ASSERT_TRUE(server.listening());
  server.setBody("16.4\n");
  for (const QString &address :
       {QString("file:///etc/hostname"), QString("ftp://127.0.0.1:%1/x").arg(server.port()),
        QString("gopher://127.0.0.1:%1/").arg(server.port()), QString("127.0.0.1")}) {
    const HttpFetch::Result r = HttpFetch::get(QUrl(address), limits());
    EXPECT_FALSE(r.ok) << qPrintable(address);
    EXPECT_TRUE(r.body.isEmpty());
  }
  // The ftp and gopher addresses name this server's port, so an attempt to speak either would have
  // reached it.
  EXPECT_EQ(server.requestCount(), 0);
  // A redirect to plain http is not followed. Checked before the https attempt below, whose
  // handshake the plain server may count a moment after the attempt has returned.
  ScriptedHttpServer redirecting;
  ASSERT_TRUE(redirecting.listening());
  redirecting.setReply("HTTP/1.1 302 Found\r\nLocation: " + server.site().toUtf8() +
                       "/elsewhere\r\nContent-Length: 0\r\n\r\n");
  const HttpFetch::Result moved = HttpFetch::get(QUrl(redirecting.site() + "/x"), limits());
  EXPECT_FALSE(moved.ok);
  EXPECT_EQ(redirecting.requestCount(), 1);
  // The redirect points at the first server, whose count of 0 shows that the Location was not
  // followed.
  EXPECT_EQ(server.requestCount(), 0);
  // https is spoken as https: a plain server does not pass for a secure one.
  const HttpFetch::Result secure =
      HttpFetch::get(QUrl(QString("https://127.0.0.1:%1/x").arg(server.port())), limits());
  EXPECT_FALSE(secure.ok);
  EXPECT_FALSE(secure.error.isEmpty());
}

TEST(HttpFetch, SilentServerEndsByTheTotalTimeout) {
  ScriptedHttpServer server;
  ASSERT_TRUE(server.listening());
  server.setSilent(true);
  QElapsedTimer t;
  t.start();
  const HttpFetch::Result r = HttpFetch::get(QUrl(server.site() + "/x"), limits(700));
  EXPECT_FALSE(r.ok);
  // The lower bound shows that the fetch waited for its 700 ms limit instead of failing at once,
  // with 50 ms of slack for the clocks; the upper one leaves room for a busy machine.
  EXPECT_GE(t.elapsed(), 650);
  EXPECT_LT(t.elapsed(), 3000);
  // The request did arrive, so it was the wait for an answer that ran out, not the connection
  // attempt.
  EXPECT_EQ(server.requestCount(), 1);
}

// start() returns before the answer is there, and the result comes through the event loop of the
// job's own thread, which waitFor has to pump here. A job takes one request at a time and no
// longer counts as running once it has reported.
TEST(HttpFetch, JobReportsOnItsThreadAndStopsWhenDestroyed) {
  ScriptedHttpServer server;
  ASSERT_TRUE(server.listening());
  server.setBody("hello");
  HttpGetJob job;
  bool reported = false;
  QByteArray body;
  Qt::HANDLE reportThread = nullptr;
  QObject::connect(&job, &HttpGetJob::finished, [&](const HttpFetch::Result &r) {
    reported = true;
    body = r.body;
    reportThread = QThread::currentThreadId();
  });
  ASSERT_TRUE(job.start(QUrl(server.site() + "/x"), limits()));
  EXPECT_FALSE(job.start(QUrl(server.site() + "/x"), limits())); // one at a time
  ASSERT_TRUE(testsupport::waitFor([&] { return reported; }, 10000));
  EXPECT_EQ(body, "hello");
  EXPECT_EQ(reportThread, QThread::currentThreadId());
  EXPECT_FALSE(job.running());

  // A job that is waiting on a silent server is stopped by its destruction, quickly.
  ScriptedHttpServer silent;
  ASSERT_TRUE(silent.listening());
  silent.setSilent(true);
  auto waiting = std::make_unique<HttpGetJob>();
  ASSERT_TRUE(waiting->start(QUrl(silent.site() + "/x"), limits(30000)));
  // Waiting for the request to arrive makes sure that the job is destroyed in the middle of a
  // fetch.
  ASSERT_TRUE(testsupport::waitFor([&] { return silent.requestCount() == 1; }, 10000));
  QElapsedTimer t;
  t.start();
  waiting.reset();
  // The fetch could last 30 seconds, so returning within 500 ms means that destruction interrupts
  // it instead of waiting it out.
  EXPECT_LT(t.elapsed(), 500);
}
