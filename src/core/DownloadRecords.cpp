/*
 * Stores, reads and deletes one ini entry per downloaded file. The three operations take the same
 * route: the path's last part goes through `keyFor()`, and its folder through `iniFor()`, so an
 * entry is found again from the path alone.
 */
#include "core/DownloadRecords.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace DownloadRecords {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

bool needsEscape(const QString &name, qsizetype i) {
  const QChar c = name[i];
  // "%" must be escaped because it introduces the escapes, and "=" because it would end the key.
  if (c == u'%' || c == u'=' || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
      c == QChar::ParagraphSeparator)
    return true;
  if (i == 0 && (c == u'[' || c == u';' || c == u'#')) return true;
  if (isBlank(c)) {
    // Blanks inside a name stay; at either end IniFile would trim them away.
    qsizetype b = i, e = i;
    while (b > 0 && isBlank(name[b - 1]))
      --b;
    while (e + 1 < name.size() && isBlank(name[e + 1]))
      ++e;
    // A blank counts as outer when its whole run touches an end: " a b " becomes "%20a b%20".
    return b == 0 || e == name.size() - 1;
  }
  return false;
}

} // namespace

QString keyFor(const QString &fileName) {
  QString key;
  key.reserve(fileName.size());
  for (qsizetype i = 0; i < fileName.size(); ++i) {
    if (!needsEscape(fileName, i)) {
      key += fileName[i];
      continue;
    }
    // Characters outside ASCII give several escapes: the line separator U+2028 becomes
    // "%E2%80%A8".
    const QByteArray bytes = QString(fileName[i]).toUtf8();
    // The cast to `uchar` keeps bytes from 0x80 up from being sign-extended to more than two
    // digits.
    for (const char b : bytes)
      key += QLatin1Char('%') + QString::asprintf("%02X", unsigned(uchar(b)));
  }
  return key;
}

QString iniFor(const QString &filePath) {
  return QDir(QFileInfo(filePath).absolutePath()).filePath(QLatin1String(FileName));
}

bool writePage(const QString &filePath, const QString &page) {
  const QString name = QFileInfo(filePath).fileName();
  // A path that ends in a separator names no file and is refused.
  if (name.isEmpty()) return false;
  return IniFile(iniFor(filePath)).writeString(QLatin1String(Section), keyFor(name), page);
}

QString readPage(const QString &filePath) {
  const QString name = QFileInfo(filePath).fileName();
  if (name.isEmpty()) return {};
  return IniFile(iniFor(filePath)).readString(QLatin1String(Section), keyFor(name));
}

bool erasePage(const QString &filePath) {
  const QString name = QFileInfo(filePath).fileName();
  if (name.isEmpty()) return false;
  IniFile ini(iniFor(filePath));
  const QString key = keyFor(name);
  // A file never recorded leaves the folder as it is (no Download.ini is made for it).
  return !ini.valueExists(QLatin1String(Section), key) || ini.deleteKey(QLatin1String(Section), key);
}

} // namespace DownloadRecords
