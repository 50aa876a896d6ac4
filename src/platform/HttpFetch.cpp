/*
 * Performs one capped libcurl GET on the calling thread and wraps it in a Qt object that runs it
 * on a thread of its own. The transfer goes through a multi handle driven in short steps, so the
 * abort flag is looked at between steps, while a write callback collects the body up to the cap.
 * The wrapper shares that flag with its thread and posts the result back as a queued call, which
 * clears the running state before it emits the signal.
 */
#include "platform/HttpFetch.h"

#include <QMetaObject>
#include <QPointer>

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace {

void globalInit() {
  // Fetches may start on several threads at once, and libcurl's global setup must not run twice in
  // parallel.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  QByteArray *body;
  qsizetype cap;
  bool truncated = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *user) {
  auto *sink = static_cast<Sink *>(user);
  const qsizetype n = qsizetype(size * count);
  const qsizetype room = sink->cap - sink->body->size();
  // With a cap of 65536, 60000 bytes held and 16384 arriving, room is 5536: that much is kept and
  // the transfer ends. A body that fills the cap exactly is not truncated.
  if (n > room) {
    // Keep what fits and end the transfer: nothing past the cap is ever held.
    sink->body->append(data, room);
    sink->truncated = true;
    // Any count other than the one offered makes libcurl fail with CURLE_WRITE_ERROR; get tells
    // this deliberate stop from a real write error by the truncated flag.
    return 0;
  }
  sink->body->append(data, n);
  return size * count;
}

struct EasyDeleter {
  void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM *m) const { curl_multi_cleanup(m); }
};

} // namespace

namespace HttpFetch {

Result get(const QUrl &url, const Options &options, const std::atomic<bool> *abort) {
  Result result;
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    result.error = QStringLiteral("not an http or https address");
    return result;
  }
  globalInit();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) {
    result.error = QStringLiteral("libcurl could not start");
    return result;
  }
  const QByteArray address = url.toString(QUrl::FullyEncoded).toLatin1();
  const QByteArray agent = options.userAgent;
  // libcurl keeps only pointers to this buffer and to the sink, so both must live until the
  // transfer is over.
  char errorText[CURL_ERROR_SIZE] = {};
  Sink sink{&result.body, options.maxBytes};
  CURL *c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, address.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(options.totalTimeoutMs));
  // Keeps libcurl from using signals for its timeouts, which would be unsafe with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  if (!agent.isEmpty()) curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
  // A known size larger than the cap is refused before any of it is read.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBytes) + 1);

  curl_multi_add_handle(multi.get(), c);
  int stillRunning = 1;
  CURLcode done = CURLE_OK;
  bool aborted = false;
  while (stillRunning) {
    if (abort && abort->load()) {
      aborted = true;
      break;
    }
    if (curl_multi_perform(multi.get(), &stillRunning) != CURLM_OK) break;
    if (!stillRunning) break;
    // Short waits, so an abort is seen quickly.
    curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
  }
  int queued = 0;
  // The transfer's own result comes only through this queue. After an abort there is no message
  // and done stays CURLE_OK, so aborted has to be tested first below.
  while (CURLMsg *msg = curl_multi_info_read(multi.get(), &queued))
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) done = msg->data.result;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  // Needed before either handle is cleaned up; after an abort it also drops the unfinished
  // transfer.
  curl_multi_remove_handle(multi.get(), c);

  result.truncated = sink.truncated;
  if (aborted) {
    result.error = QStringLiteral("stopped");
  } else if (done == CURLE_FILESIZE_EXCEEDED) {
    result.error = QStringLiteral("the reply is larger than %1 bytes").arg(options.maxBytes);
  } else if (done != CURLE_OK && !(done == CURLE_WRITE_ERROR && sink.truncated)) {
    result.error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(done));
  } else if (result.status < 200 || result.status > 299) {
    result.error = QStringLiteral("HTTP status %1").arg(result.status);
  } else {
    result.ok = true;
  }
  // A failed fetch hands out no partial body or error page, but status and truncated stay set.
  if (!result.ok) result.body.clear();
  return result;
}

} // namespace HttpFetch

HttpGetJob::HttpGetJob(QObject *parent) : QObject(parent) {
  static const int registered = qRegisterMetaType<HttpFetch::Result>();
  Q_UNUSED(registered);
}

HttpGetJob::~HttpGetJob() {
  // The flag comes before the join, which would otherwise wait for the whole request.
  if (m_abort) m_abort->store(true);
  join();
}

void HttpGetJob::join() {
  if (m_thread.joinable()) m_thread.join();
}

bool HttpGetJob::start(const QUrl &url, const HttpFetch::Options &options) {
  if (m_running) return false;
  // A finished thread stays joinable, and assigning a new one over it would terminate the program.
  join();
  m_running = true;
  m_abort = std::make_shared<std::atomic<bool>>(false);
  QPointer<HttpGetJob> self(this);
  m_thread = std::thread([self, url, options, abort = m_abort] {
    HttpFetch::Result result = HttpFetch::get(url, options, abort.get());
    if (abort->load()) return; // the job is going away
    // Queued to the job's thread; dropped when the job is destroyed first.
    QMetaObject::invokeMethod(
        self.data(),
        [self, result] {
          if (!self) return;
          // Cleared before the signal, so a slot may call start again at once.
          self->m_running = false;
          emit self->finished(result);
        },
        Qt::QueuedConnection);
  });
  return true;
}
