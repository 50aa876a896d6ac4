#pragma once
// `UpdateCheck`: what the program needs to learn of a newer version: the update site, the start-day
// interval rule, the reply's reading and the version comparison; `UpdateChecker` fetches the reply
// off the GUI thread and reports what it found.
#include "platform/HttpFetch.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace UpdateCheck {

// The version this program is, as the about window shows it.
inline constexpr const char *ProgramVersion = "16.3";
// The environment variable that overrides the site of [Setup] UpdateSite (tests point it at a
// local server).
inline constexpr const char *SiteVariable = "VANTIRO_UPDATE_HOST";
// The update information file on the site.
inline constexpr const char *InfoPath = "/update/vantiro/up.txt";
// Pages opened in the browser.
inline constexpr const char *InstallerPath = "/download/vantiro-setup.exe";
inline constexpr const char *ChangeLogPath = "/vantiro/update-log.html";
inline constexpr const char *GuidePath = "/vantiro/guide.html";
inline constexpr const char *ProductPath = "/vantiro/index.html";

// The site as "scheme://host[:port]": the environment variable, else [Setup] UpdateSite of
// `settingsFile`, else the default
// site. A value without a scheme is taken as https; anything but an
// http or https site with a host and nothing after it falls back to the default.
QString site(const QString &settingsFile);
// The address of the information file with the query "value=" and `random`.
QUrl infoUrl(const QString &site, int random);
// A page of the site.
QString pageAddress(const QString &site, const char *path);

// Start days between automatic checks for the interval list's index: 1, 7, 30; 0 for no index.
int intervalDays(int index);
// The start-day rule, run once at the first show: counts `today` as a start day when the stored
// date differs from it (a date set back counts too), and when the count reaches `interval` resets
// it. Writes Date and Date_count of `settingsFile`; true when a check is due.
bool countStartDay(const QString &settingsFile, const QDate &today, int interval);

// A version as dot-separated integers ("16.10" is [16, 10]); none when any part is not a plain
// decimal number of at most nine digits. Read with "." whatever the locale.
std::optional<std::vector<int>> parseVersion(const QString &text);
// Negative, zero or positive as `a` is older than, the same as or newer than `b` (missing
// trailing parts count as 0).
int compareVersions(const std::vector<int> &a, const std::vector<int> &b);

struct Reply {
  bool readable = false; // line 1 is a version
  bool newer = false;    // and it is newer than the current one
  QString version;       // line 1 as sent (without its line end)
  QString headline;      // line 2 when a line feed ends it, without the line end; else empty
};
// Reads the information file's text against `current`.
Reply readReply(const QByteArray &body, const QString &current);

// The fetch's limits: 5 s to connect, 15 s in all, 64 KiB of body, the program's file name as the
// user agent.
HttpFetch::Options fetchOptions();

} // namespace UpdateCheck

// One check at a time: fetches the information file on a worker thread and reports on the thread
// that made it.
class UpdateChecker : public QObject {
  Q_OBJECT
public:
  struct Outcome {
    bool ok = false; // the reply arrived and its version was readable
    UpdateCheck::Reply reply;
    QString error; // why not ok
  };

  explicit UpdateChecker(QObject *parent = nullptr);
  ~UpdateChecker() override;

  // Starts a check of `site` against version `current`; false while one is still running.
  bool start(const QString &site, const QString &current);
  bool running() const;
  // Replaces the fetch's limits (tests shorten the timeouts).
  void setOptions(const HttpFetch::Options &options) { m_options = options; }

signals:
  void finished(const UpdateChecker::Outcome &outcome);

private:
  HttpGetJob m_job;
  HttpFetch::Options m_options;
  QString m_current;
};
