#pragma once
// A home folder of its own for a test: HOME, the XDG folders and the runtime folder point into a
// temporary folder for the scope (the documents folder is then HOME/Documents).
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <utility>
#include <vector>

namespace testsupport {

class FreshHome {
public:
  FreshHome() {
    set("HOME", dir.path());
    set("XDG_CONFIG_HOME", dir.filePath(".config"));
    set("XDG_DATA_HOME", dir.filePath(".local/share"));
    set("XDG_CACHE_HOME", dir.filePath(".cache"));
    set("XDG_RUNTIME_DIR", dir.path());
  }
  ~FreshHome() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second.isNull())
        qunsetenv(it->first);
      else
        qputenv(it->first, it->second);
    }
  }
  FreshHome(const FreshHome &) = delete;
  FreshHome &operator=(const FreshHome &) = delete;

  QString path() const { return dir.path(); }
  QString documents() const { return dir.filePath("Documents"); }
  QString dataFolder() const { return documents() + QStringLiteral("/Quorvane Soft/Vantiro/"); }

  QTemporaryDir dir;

private:
  void set(const char *name, const QString &value) {
    saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    qputenv(name, value.toLocal8Bit());
  }
  std::vector<std::pair<const char *, QByteArray>> saved;
};

} // namespace testsupport
