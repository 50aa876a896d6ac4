#pragma once
// `SmartFitText`, `AutoText`: the list entries that stand for "keep the source's value" and "let the
// encoder choose". Profiles, user profiles and tasks store them as these texts.
#include <QString>

inline const QString SmartFitText = QStringLiteral("スマートフィット");
inline const QString AutoText = QStringLiteral("オート");
