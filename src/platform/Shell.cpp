/*
 * Opens web pages, mail addresses, folders and programs through a replaceable backend. The public
 * functions check and normalise their input first, then call the backend from current(), so an
 * installed backend receives only input that passed. The desktop backend uses Qt's desktop
 * services, a detached process and, to show a file, a D-Bus call to the file manager. The mutex
 * covers only the swap of the backend pointer.
 */
#include "platform/Shell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>

namespace {

bool hasControl(const QString &s) {
  for (const QChar c : s)
    if (c.category() == QChar::Other_Control) return true;
  return false;
}

class DesktopBackend : public Shell::Backend {
public:
  bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }

  bool openFolder(const QString &folder) override {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  }

  bool showInFileManager(const QString &file) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString folder = QFileInfo(file).absolutePath();
    // Without a session bus no file manager can be asked to select the file, so its folder opens
    // instead.
    if (!bus.isConnected()) return openFolder(folder);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous, so a slow or missing file manager never freezes the window; on an error
    // reply the folder opens instead.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The watcher frees itself after a reply, an error or the 5000 ms limit. The lambda holds a
    // bare this, which relies on desktopBackend() keeping its instance.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, folder](QDBusPendingCallWatcher *w) {
                       if (w->isError()) openFolder(folder);
                       w->deleteLater();
                     });
    // Means that the call was sent; the outcome of a later fallback to the folder is not reported.
    return true;
  }

  bool startProgram(const QString &program, const QStringList &arguments, qint64 *pid) override {
    return QProcess::startDetached(program, arguments, QString(), pid);
  }
};

QMutex &backendMutex() {
  static QMutex m;
  return m;
}
std::shared_ptr<Shell::Backend> &installed() {
  static std::shared_ptr<Shell::Backend> b = Shell::desktopBackend();
  return b;
}

// Gives an empty string for a blank path or one with control characters. A relative path is
// resolved against the working directory and dots are removed as text: "/a/b/../c" becomes "/a/c".
// Trimming serves only the blank test, so spaces in real names stay.
QString absoluteLocal(const QString &path) {
  if (path.trimmed().isEmpty() || hasControl(path)) return {};
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

namespace Shell {

std::shared_ptr<Backend> desktopBackend() {
  // The desktop backend lives for the whole run (its D-Bus replies may arrive late).
  static const std::shared_ptr<Backend> desktop = std::make_shared<DesktopBackend>();
  return desktop;
}

std::shared_ptr<Backend> install(std::shared_ptr<Backend> backend) {
  QMutexLocker lock(&backendMutex());
  // Copied before the slot is overwritten, so the caller can put it back with another install().
  std::shared_ptr<Backend> previous = installed();
  installed() = backend ? std::move(backend) : desktopBackend();
  return previous;
}

std::shared_ptr<Backend> current() {
  QMutexLocker lock(&backendMutex());
  return installed();
}

QUrl webUrl(const QString &address) {
  const QString text = address.trimmed();
  if (text.isEmpty() || hasControl(text)) return {};
  const QUrl url(text, QUrl::TolerantMode);
  // A bare host name without a scheme parses as a path, so its host is empty and it is refused
  // here; an ftp address with a host passes this test and fails the scheme test below.
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
  return url;
}

bool openUrl(const QString &address) {
  const QUrl url = webUrl(address);
  // webUrl() reports every refusal as an empty URL.
  if (url.isEmpty()) return false;
  return current()->openUrl(url);
}

bool openMail(const QString &address) {
  const QString text = address.trimmed();
  // Matches one plain address. A question mark is not among the allowed characters, so the text
  // cannot add a subject or body to the mailto URL.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$"));
  if (!plain.match(text).hasMatch()) return false;
  return current()->openUrl(QUrl(QStringLiteral("mailto:") + text));
}

bool openFolder(const QString &folder) {
  const QString path = absoluteLocal(folder);
  // A path to a regular file is refused too, so it does not open in whatever program handles its
  // type.
  if (path.isEmpty() || !QFileInfo(path).isDir()) return false;
  return current()->openFolder(path);
}

bool showInFileManager(const QString &file) {
  const QString path = absoluteLocal(file);
  if (path.isEmpty()) return false;
  if (QFileInfo::exists(path)) return current()->showInFileManager(path);
  // A file that is gone: its folder, when that is still there.
  return openFolder(QFileInfo(path).absolutePath());
}

bool startProgram(const QString &program, const QStringList &arguments, qint64 *pid) {
  // Cleared first, so a call refused by the next check leaves 0 instead of the caller's old value.
  if (pid) *pid = 0;
  if (program.trimmed().isEmpty() || hasControl(program)) return false;
  return current()->startProgram(program, arguments, pid);
}

} // namespace Shell
