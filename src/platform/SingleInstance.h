#pragma once
// `SingleInstance`: one running copy per user: a lock file in $XDG_RUNTIME_DIR (the temp folder
// when that is not set), named after the product. The lock is held until the object dies; a lock
// left behind by a process that no longer runs is taken over.
#include <QString>
#include <memory>

class QLockFile;

class SingleInstance {
public:
  explicit SingleInstance(const QString &productName);
  ~SingleInstance();
  SingleInstance(const SingleInstance &) = delete;
  SingleInstance &operator=(const SingleInstance &) = delete;

  // True when this object holds the lock (now or already); false while another process holds it.
  bool tryAcquire();
  bool isHeld() const { return m_held; }
  // Gives the lock up before the object dies.
  void release();
  const QString &lockFilePath() const { return m_path; }

  // The folder lock files live in, and the file name for a product.
  static QString lockFolder();
  static QString lockFileName(const QString &productName);
  // A product name made safe as a file name in that folder, without extension (also names the
  // companion's socket).
  static QString safeFileBase(const QString &productName);

private:
  QString m_path;
  std::unique_ptr<QLockFile> m_lock;
  bool m_held = false;
};
