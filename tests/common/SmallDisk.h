#pragma once
// SmallDisk: a tmpfs of a few hundred kilobytes mounted on a folder for the scope, to fill a disk
// or to refuse writes for real. Mounting needs the right to (root in the test machines): without it
// `mounted()` is false and `error()` says why, for the test's skip message.
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace testsupport {

class SmallDisk {
public:
  SmallDisk(const QString &folder, qint64 bytes, bool readOnly = false) : m_folder(folder) {
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", readOnly ? MS_RDONLY : 0,
                options.constData()) == 0)
      m_mounted = true;
    else
      m_error = QString::fromLocal8Bit(std::strerror(errno));
  }
  ~SmallDisk() {
    if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk &) = delete;
  SmallDisk &operator=(const SmallDisk &) = delete;

  bool mounted() const { return m_mounted; }
  QString error() const { return m_error; }

private:
  QString m_folder;
  bool m_mounted = false;
  QString m_error;
};

} // namespace testsupport
