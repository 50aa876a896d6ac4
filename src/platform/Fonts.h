#pragma once
// `Fonts`: the Windows type faces the windows name ("MS UI Gothic", "MS Sans Serif", "Arial",
// ...) mapped onto fonts installed here.
#include <QFont>
#include <QString>
#include <QStringList>

namespace Fonts {
// Registers the substitutions; call once after the application object exists (again is harmless).
void install();
// The installed families a Windows face stands for, best first (empty for a face we don't map).
QStringList substitutesFor(const QString &windowsFace);
// A font of `face` whose characters are `pixelHeight` pixels high (0 or less: the default size).
QFont font(const QString &face, int pixelHeight, bool bold = false);
} // namespace Fonts
