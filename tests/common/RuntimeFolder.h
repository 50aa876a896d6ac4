#pragma once
// Points XDG_RUNTIME_DIR at a fresh folder for the scope (lock files and local sockets go there).
#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

struct RuntimeFolder {
  QTemporaryDir dir;
  QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
  bool hadPrevious = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit()); }
  ~RuntimeFolder() {
    if (hadPrevious)
      qputenv("XDG_RUNTIME_DIR", previous);
    else
      qunsetenv("XDG_RUNTIME_DIR");
  }
};
