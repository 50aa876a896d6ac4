#pragma once
// `ProtectedStore`: per-user protection of a stored secret (the FTP password): AES-256-GCM under a
// random key kept in a file of mode 0600 in the user's data directory, outside the documents folder.
#include <QString>
#include <optional>

namespace ProtectedStore {

// The stored form begins with this marker; the earlier scrambled form always begins with "P".
inline const QString Marker = QStringLiteral("VK1:");

// The key file: $XDG_DATA_HOME/Quorvane Soft/Vantiro/protected.key.
QString keyFilePath();

// The stored form of `secret`: the marker, then nonce, cipher text and tag in base64. An empty
// secret stays empty. A null string when the key cannot be made or read.
QString protect(const QString &secret);

// The secret of a stored value in either form: empty for an empty value, nullopt when the value is
// neither form or cannot be opened (another key, changed bytes).
std::optional<QString> reveal(const QString &stored);

// True for a value in the earlier scrambled form ("P" followed by the scrambled characters).
bool isScrambled(const QString &stored);
// The earlier form's character combination; applying it twice gives the text back. Only read.
QString scrambleCombine(const QString &text);

} // namespace ProtectedStore
