#pragma once
// `Art`: pictures drawn at build time and compiled into the program, each decoded once.
#include <QImage>
#include <QPixmap>
#include <QString>

namespace Art {
// The picture named `name` (letter case ignored); a null image when there is none.
QImage image(const QString &name);
QPixmap pixmap(const QString &name);
bool exists(const QString &name);
} // namespace Art
