#pragma once
// `IniFile`: a Windows-style INI file, read and written line by line.
//
// - Section and key names are matched without regard to letter case; blanks around names,
//   around "=" and around values are ignored (space and tab only).
// - A key that appears twice in a section (or in a repeated section) reads as its first value.
// - Lines starting with ";" or "#" are comments; lines before the first section belong to none.
// - UTF-8, with or without a byte-order mark; LF or CRLF line ends (new lines take the file's).
// - The parsed file is kept for the whole process and read again only when it changed on disk (its
//   size, times or inode); every write saves it at once through a temporary file that replaces it
//   (readers never see half a file). A missing file reads empty.
// - A line that is not valid UTF-8 is not read (it is neither a section nor a key) and is kept.
// - A file larger than MaxFileSize, a binary one (control bytes other than tab and line ends) or
//   one that cannot be read is refused: it reads empty and is never
//   written; writes to a refused text go to this run's copy only, and report success. The refusal
//   lasts while the file on disk stays as it is.
// - Writes keep every other line byte for byte, comments and unknown lines included. A new key
//   goes after the last key of its section, a new section at the end of the file.
// - Integers are decimal; floats are written with a dot whatever the locale; booleans are written
//   "1"/"0" and read as true when a non-zero integer, also "true"/"false" in any letter case.
//   A value that does not read as the asked type gives the default.
// - Control characters in names or values, "[" or "]" in section names, "=" in keys and keys
//   starting with "[", ";" or "#" are refused: the write returns false and the file stays as it was.
#include <QString>
#include <QStringList>

class IniFile {
public:
  // The settings files this program writes stay below a few kilobytes; a file a thousand times that
  // size is not one of them, and reading it would stall every start.
  static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;
  enum class Refusal { None, TooLarge, NotText, Unreadable };

  explicit IniFile(const QString &fileName);
  const QString &fileName() const { return m_fileName; }

  QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
  int readInteger(const QString &section, const QString &key, int defaultValue = 0) const;
  double readFloat(const QString &section, const QString &key, double defaultValue = 0.0) const;
  bool readBool(const QString &section, const QString &key, bool defaultValue = false) const;

  // Each returns false when the name or value is refused or the file cannot be saved.
  bool writeString(const QString &section, const QString &key, const QString &value);
  bool writeInteger(const QString &section, const QString &key, int value);
  bool writeFloat(const QString &section, const QString &key, double value);
  bool writeBool(const QString &section, const QString &key, bool value);

  // Removes the section (every block of that name) with all its lines; true when nothing remains.
  bool eraseSection(const QString &section);
  // Removes every occurrence of the key in the section.
  bool deleteKey(const QString &section, const QString &key);

  bool sectionExists(const QString &section) const;
  bool valueExists(const QString &section, const QString &key) const;
  // Names as first spelled in the file, each once, in file order.
  QStringList sections() const;
  QStringList keys(const QString &section) const;

  // Why the file as it is on disk is not used; None when it is (or is missing).
  Refusal refusal() const;
  // How many times the process read the file whole.
  static int readCount(const QString &fileName);

  static bool isValidSectionName(const QString &section);
  static bool isValidKeyName(const QString &key);
  static bool isValidValue(const QString &value);

private:
  QString m_fileName;
};
