// Draws every picture into the resource folder (plus art.qrc) and the program folder.
#include "Art.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

namespace artgen {
// The list is built on the first call, so static objects in other source files can add to it
// before main runs, whatever order they are initialised in.
std::vector<ResourcePicture> &resourcePictures() {
  static std::vector<ResourcePicture> v;
  return v;
}
std::vector<ProgramFile> &programFiles() {
  static std::vector<ProgramFile> v;
  return v;
}
// The first installed family in the list wins and is kept for the whole run. The first call must
// come after the QGuiApplication exists, because the font database needs it.
QString faceName() {
  static const QString face = [] {
    const QStringList families = QFontDatabase::families();
    for (const char *want : {"Noto Sans CJK JP", "Noto Sans", "DejaVu Sans"})
      if (families.contains(QString::fromLatin1(want))) return QString::fromLatin1(want);
    return QString::fromLatin1("Sans Serif");
  }();
  return face;
}
QFont faceFont(int pixels, bool bold) {
  QFont f(faceName());
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}
} // namespace artgen

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  QString resDir, progDir;
  const QStringList args = app.arguments();
  // Stops one short so that args[i + 1] exists: an option given last, without a value, is ignored
  // and leads to the usage message unless it was also given earlier. A repeated option takes its
  // last value.
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--resources") resDir = args[i + 1];
    if (args[i] == "--program") progDir = args[i + 1];
  }
  if (resDir.isEmpty() || progDir.isEmpty()) {
    std::fprintf(stderr, "usage: artgen --resources DIR --program DIR\n");
    return 2;
  }
  QDir().mkpath(resDir);
  QFile qrc(resDir + "/art.qrc");
  if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  QTextStream q(&qrc);
  q << "<RCC>\n<qresource prefix=\"/art\">\n";
  for (const auto &p : artgen::resourcePictures()) {
    const QImage img = p.draw();
    const QString file = resDir + "/" + p.name + ".png";
    // The first failure ends the run with exit code 1; code 2 is kept for wrong arguments.
    if (img.isNull() || !img.save(file, "PNG")) {
      std::fprintf(stderr, "artgen: cannot draw %s\n", qPrintable(p.name));
      return 1;
    }
    q << "  <file alias=\"" << p.name << ".png\">" << p.name << ".png</file>\n";
  }
  q << "</qresource>\n</RCC>\n";
  qrc.close();
  for (const auto &f : artgen::programFiles()) {
    const QString full = progDir + "/" + f.path;
    // A program file's path may name subfolders, which must exist before it is written.
    QDir().mkpath(QFileInfo(full).absolutePath());
    if (!f.write(full)) {
      std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(f.path));
      return 1;
    }
  }
  return 0;
}
