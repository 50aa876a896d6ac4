#pragma once
// A shell backend for tests: records every call instead of acting, answers with `result`.
#include "platform/Shell.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <vector>

namespace testsupport {

class RecordingShell : public Shell::Backend {
public:
  struct Call {
    QString what;   // "openUrl", "openFolder", "showInFileManager", "startProgram"
    QString target; // the address, folder, file or program
    QStringList arguments;
  };

  bool result = true;

  std::vector<Call> calls() const {
    QMutexLocker lock(&m_mutex);
    return m_calls;
  }
  int count() const {
    QMutexLocker lock(&m_mutex);
    return int(m_calls.size());
  }
  Call last() const {
    QMutexLocker lock(&m_mutex);
    return m_calls.empty() ? Call{} : m_calls.back();
  }

  bool openUrl(const QUrl &url) override { return record({"openUrl", url.toString(), {}}); }
  bool openFolder(const QString &folder) override { return record({"openFolder", folder, {}}); }
  bool showInFileManager(const QString &file) override { return record({"showInFileManager", file, {}}); }
  bool startProgram(const QString &program, const QStringList &arguments, qint64 *) override {
    return record({"startProgram", program, arguments});
  }

private:
  bool record(Call c) {
    QMutexLocker lock(&m_mutex);
    m_calls.push_back(std::move(c));
    return result;
  }
  mutable QMutex m_mutex;
  std::vector<Call> m_calls;
};

// A fresh recording backend installed for the scope; the previous one comes back afterwards.
class ScopedShell {
public:
  ScopedShell() : m_shell(std::make_shared<RecordingShell>()), m_previous(Shell::install(m_shell)) {}
  ~ScopedShell() { Shell::install(m_previous); }
  ScopedShell(const ScopedShell &) = delete;
  ScopedShell &operator=(const ScopedShell &) = delete;
  RecordingShell *operator->() const { return m_shell.get(); }
  RecordingShell &operator*() const { return *m_shell; }

private:
  std::shared_ptr<RecordingShell> m_shell;
  std::shared_ptr<Shell::Backend> m_previous;
};

} // namespace testsupport
