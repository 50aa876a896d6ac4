#pragma once
// The process's resident memory and its peak, the peak reset before a step and read after it (Linux
// /proc).
#include <QByteArray>
#include <QFile>
#include <QtGlobal>

namespace testsupport {

// Starts a new peak from the memory in use now; false when the system does not allow it.
inline bool resetPeakMemory() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// A "Vm...:" line of /proc/self/status in kilobytes; -1 when unknown.
inline qint64 memoryStatusKb(const QByteArray &key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(key + ':'))
      return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// The peak resident memory since the last reset, and the resident memory now (kilobytes).
inline qint64 peakMemoryKb() { return memoryStatusKb("VmHWM"); }
inline qint64 residentMemoryKb() { return memoryStatusKb("VmRSS"); }

} // namespace testsupport
