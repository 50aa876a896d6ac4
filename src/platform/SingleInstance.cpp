#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <unistd.h>

SingleInstance::SingleInstance(const QString &productName)
    : m_path(QDir(lockFolder()).filePath(lockFileName(productName))) {}

SingleInstance::~SingleInstance() { release(); }

namespace {
// The user's own runtime folder, or empty when there is none.
QString runtimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QString();
}
} // namespace

QString SingleInstance::lockFolder() {
  const QString runtime = runtimeFolder();
  return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString SingleInstance::lockFileName(const QString &productName) {
  return safeFileBase(productName) + QStringLiteral(".lock");
}

QString SingleInstance::safeFileBase(const QString &productName) {
  QString safe;
  bool changed = false;
  for (const QChar c : productName) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                       c == u'-' || c == u'.' || c == u'_';
    safe += plain ? c : u'_';
    changed |= !plain && c != u' ';
  }
  if (safe.isEmpty() || safe.startsWith(u'.')) {
    safe.prepend(u'_');
    changed = true;
  }
  // Names that lost letters get a short fingerprint so two of them don't share a lock.
  if (changed)
    safe +=
        u'-' + QString::fromLatin1(
                   QCryptographicHash::hash(productName.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
  // The temp folder is shared by every user; the runtime folder is the user's own.
  if (runtimeFolder().isEmpty()) safe += QStringLiteral("-%1").arg(uint(::getuid()));
  return safe;
}

bool SingleInstance::tryAcquire() {
  if (m_held) return true;
  if (!m_lock) {
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // never stale by age; only when its process is gone
  }
  m_held = m_lock->tryLock(0);
  return m_held;
}

void SingleInstance::release() {
  if (m_lock && m_held) m_lock->unlock();
  m_held = false;
}
