#pragma once
// `Shell`: hands things to the desktop: web pages, folders, files in the file manager, other programs.
// Every call goes through an installed backend; tests install a recording one.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace Shell {

class Backend {
public:
  virtual ~Backend() = default;
  virtual bool openUrl(const QUrl &url) = 0;               // an http or https address
  virtual bool openFolder(const QString &folder) = 0;      // an absolute path
  virtual bool showInFileManager(const QString &file) = 0; // an absolute path
  // `pid` (when given) receives the started process's id.
  virtual bool startProgram(const QString &program, const QStringList &arguments, qint64 *pid) = 0;
};

// The backend that acts on the desktop (xdg-open, the file manager over D-Bus, QProcess).
std::shared_ptr<Backend> desktopBackend();

// Installs the backend used from now on and returns the previous one; nullptr puts the
// desktop backend back.
std::shared_ptr<Backend> install(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> current();

// The address as a web URL when it is a valid http/https address with a host; otherwise empty.
QUrl webUrl(const QString &address);

// Opens a web page; anything but an http/https address is refused (false).
bool openUrl(const QString &address);
// Starts a new mail to `address` in the desktop's mail program; anything but a plain address is
// refused (false).
bool openMail(const QString &address);
// Opens a folder in the file manager; false when it is not an existing folder.
bool openFolder(const QString &folder);
// Shows a file selected in the file manager (its folder when the manager cannot select it, or
// when the file is gone but its folder is not).
bool showInFileManager(const QString &file);
// Starts a program detached with an argument list (never through a shell); `pid` (when given)
// receives its process id.
bool startProgram(const QString &program, const QStringList &arguments = {}, qint64 *pid = nullptr);

} // namespace Shell
