/*
 * Decides when an update check is due, where to ask and what the answer means. UpdateChecker
 * fetches the address built by infoUrl through its HTTP job, and the job's finished signal leads
 * to readReply, which compares the offered version with the running one. The due count lives in
 * the settings file, so it carries over between program starts.
 */
#include "core/UpdateCheck.h"

#include "core/SetupOptions.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

namespace UpdateCheck {

namespace {
// Accepts only a bare http or https site and returns it without a trailing slash, because infoUrl
// and pageAddress append their paths by plain joining. An empty result means refused, and site
// then tries its next source.
QString normalisedSite(const QString &value) {
  QString text = value.trimmed();
  if (text.isEmpty()) return {};
  if (!text.contains(QLatin1String("://"))) text.prepend(QLatin1String("https://"));
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
      url.hasFragment() || (url.path() != QLatin1String("") && url.path() != QLatin1String("/")) ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return {};
  return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemovePath).toString(QUrl::FullyEncoded);
}
} // namespace

QString site(const QString &settingsFile) {
  for (const QString &candidate :
       {qEnvironmentVariable(SiteVariable),
        IniFile(settingsFile).readString(SetupKey::Section, SetupKey::UpdateSite, QString())}) {
    const QString s = normalisedSite(candidate);
    if (!s.isEmpty()) return s;
  }
  return QString::fromLatin1(SetupOptions::DefaultUpdateSite);
}

QUrl infoUrl(const QString &site, int random) {
  QUrl url(site + QLatin1String(InfoPath));
  url.setQuery(QStringLiteral("value=%1").arg(random));
  return url;
}

QString pageAddress(const QString &site, const char *path) { return site + QLatin1String(path); }

int intervalDays(int index) {
  switch (index) {
  case 0:
    return 1;
  case 1:
    return 7;
  case 2:
    return 30;
  default:
    return 0;
  }
}

// Counts days on which the program was started, not days gone by. With an interval of 7, the
// seventh start day raises the count from 6 to 7, returns true and sets it back to 0; a second
// start that day finds the date unchanged and returns false.
bool countStartDay(const QString &settingsFile, const QDate &today, int interval) {
  IniFile ini(settingsFile);
  const QString last = ini.readString(SetupKey::Section, SetupKey::Date, QStringLiteral("2010-02-02"));
  // A count edited outside the program is taken within 0..interval (counting on from the largest
  // integer would overflow).
  int count =
      std::clamp(ini.readInteger(SetupKey::Section, SetupKey::Date_count, 0), 0, std::max(interval, 0));
  const QString todayText = today.toString(QStringLiteral("yyyy-MM-dd"));
  if (last != todayText) {
    ++count;
    ini.writeInteger(SetupKey::Section, SetupKey::Date_count, count);
    ini.writeString(SetupKey::Section, SetupKey::Date, todayText);
  }
  // After a change to a shorter interval, a count of 20 is clamped to 7 and is due at once. An
  // interval of 0 is due on each call.
  if (count < interval) return false;
  ini.writeInteger(SetupKey::Section, SetupKey::Date_count, 0);
  return true;
}

std::optional<std::vector<int>> parseVersion(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  std::vector<int> parts;
  for (const QStringView part : QStringView(t).split(u'.')) {
    // Nine digits are at most 999,999,999, which fits an int. An empty part, as in "1..2" or "1.",
    // makes the whole text unreadable.
    if (part.isEmpty() || part.size() > 9) return std::nullopt;
    int value = 0;
    for (const QChar c : part) {
      // Only ASCII digits: other scripts' digits are no version.
      if (c < u'0' || c > u'9') return std::nullopt;
      value = value * 10 + (c.unicode() - u'0');
    }
    parts.push_back(value);
  }
  return parts;
}

int compareVersions(const std::vector<int> &a, const std::vector<int> &b) {
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = i < a.size() ? a[i] : 0;
    const int y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

Reply readReply(const QByteArray &body, const QString &current) {
  Reply r;
  const QString text = QString::fromUtf8(body);
  const qsizetype feed = text.indexOf(u'\n');
  QString line1 = feed < 0 ? text : text.left(feed);
  if (line1.endsWith(u'\r')) line1.chop(1);
  r.version = line1;
  if (feed >= 0) {
    const qsizetype next = text.indexOf(u'\n', feed + 1);
    // The second line counts only when a line feed ends it; otherwise the headline stays empty.
    if (next >= 0) {
      r.headline = text.mid(feed + 1, next - feed - 1);
      if (r.headline.endsWith(u'\r')) r.headline.chop(1);
    }
  }
  const auto offered = parseVersion(line1);
  r.readable = offered.has_value();
  const auto mine = parseVersion(current);
  // Both versions must parse, so an unreadable one on either side never reports an update.
  r.newer = offered && mine && compareVersions(*offered, *mine) > 0;
  return r;
}

HttpFetch::Options fetchOptions() {
  HttpFetch::Options o;
  o.connectTimeoutMs = 5000;
  o.totalTimeoutMs = 15000;
  o.maxBytes = 64 * 1024;
  // The executable's path comes from the application object, which must exist before an
  // UpdateChecker is built, as its constructor calls this.
  o.userAgent = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
  return o;
}

} // namespace UpdateCheck

UpdateChecker::UpdateChecker(QObject *parent) : QObject(parent), m_options(UpdateCheck::fetchOptions()) {
  // A fetch can fail in two ways, by the transfer or by a reply without a version; both arrive
  // through the same finished signal with an error text.
  connect(&m_job, &HttpGetJob::finished, this, [this](const HttpFetch::Result &result) {
    Outcome out;
    if (!result.ok) {
      out.error = result.error;
    } else {
      out.reply = UpdateCheck::readReply(result.body, m_current);
      out.ok = out.reply.readable;
      if (!out.ok) out.error = QStringLiteral("the reply holds no version");
    }
    emit finished(out);
  });
}

UpdateChecker::~UpdateChecker() = default;

bool UpdateChecker::running() const { return m_job.running(); }

bool UpdateChecker::start(const QString &site, const QString &current) {
  // Refusing a second start also keeps m_current unchanged for the reply still under way. It is
  // set before the job starts because the finished handler reads it.
  if (m_job.running()) return false;
  m_current = current;
  const int random = int(QRandomGenerator::global()->bounded(100000));
  return m_job.start(UpdateCheck::infoUrl(site, random), m_options);
}
