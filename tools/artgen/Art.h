#pragma once
// Registry and shared look of the picture generator.
#include "platform/Palette.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace artgen {

// One palette for the whole product (shared with the windows), one type face.
namespace pal = ::palette;
QString faceName(); // the type face every picture uses
// That face at `pixels` pixels high.
QFont faceFont(int pixels, bool bold = false);

// A picture compiled into the programs, reachable as ":/art/<name>.png".
struct ResourcePicture {
  QString name;
  std::function<QImage()> draw;
};
// A file written into the program folder (relative path).
struct ProgramFile {
  QString path;
  std::function<bool(const QString &fullPath)> write;
};

std::vector<ResourcePicture> &resourcePictures();
std::vector<ProgramFile> &programFiles();

struct RegisterPicture {
  RegisterPicture(const QString &name, std::function<QImage()> draw) {
    resourcePictures().push_back({name, std::move(draw)});
  }
};
struct RegisterProgramFile {
  RegisterProgramFile(const QString &path, std::function<bool(const QString &)> write) {
    programFiles().push_back({path, std::move(write)});
  }
};

} // namespace artgen
