#include "platform/IniFile.h"

#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <cmath>
#include <optional>
#include <vector>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// Windows trims blanks and tabs only; other white space (an ideographic space) is content.
QString trimBlanks(const QString &s) {
  qsizetype b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t'))
    ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
    --e;
  return s.mid(b, e - b);
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool hasControl(const QString &s) {
  for (const QChar c : s)
    if (c.category() == QChar::Other_Control) return true;
  return false;
}

struct Line {
  enum Type { Other, Section, Key };
  QByteArray raw; // the line's bytes without its end
  QByteArray eol; // "\n", "\r\n" or empty for a last line without end
  Type type = Other;
  QString name;  // section or key name, trimmed
  QString value; // key value, trimmed
};

void classify(Line &line) {
  const QString text = trimBlanks(QString::fromUtf8(line.raw));
  line.type = Line::Other;
  if (text.isEmpty() || text.startsWith(u';') || text.startsWith(u'#')) return;
  if (text.startsWith(u'[')) {
    const qsizetype close = text.indexOf(u']');
    if (close > 0) {
      line.type = Line::Section;
      line.name = trimBlanks(text.mid(1, close - 1));
    }
    return;
  }
  const qsizetype eq = text.indexOf(u'=');
  if (eq < 0) return;
  const QString name = trimBlanks(text.left(eq));
  if (name.isEmpty()) return;
  line.type = Line::Key;
  line.name = name;
  line.value = trimBlanks(text.mid(eq + 1));
}

Line makeLine(const QString &text, const QByteArray &eol) {
  Line l;
  l.raw = text.toUtf8();
  l.eol = eol;
  classify(l);
  return l;
}

struct Document {
  bool bom = false;
  std::vector<Line> lines;

  void parse(QByteArray bytes) {
    bom = bytes.startsWith(kBom);
    if (bom) bytes.remove(0, kBom.size());
    lines.clear();
    qsizetype pos = 0;
    while (pos < bytes.size()) {
      const qsizetype nl = bytes.indexOf('\n', pos);
      Line l;
      if (nl < 0) {
        l.raw = bytes.mid(pos);
        pos = bytes.size();
      } else {
        l.raw = bytes.mid(pos, nl - pos);
        l.eol = "\n";
        if (l.raw.endsWith('\r')) {
          l.raw.chop(1);
          l.eol = "\r\n";
        }
        pos = nl + 1;
      }
      classify(l);
      lines.push_back(std::move(l));
    }
  }

  QByteArray serialize() const {
    QByteArray out;
    if (bom) out += kBom;
    for (const Line &l : lines)
      out += l.raw + l.eol;
    return out;
  }

  // The file's own line end; LF for a new file.
  QByteArray lineEnd() const {
    for (const Line &l : lines)
      if (!l.eol.isEmpty()) return l.eol;
    return "\n";
  }

  // Calls f(index, section) for every line; section is null before the first section header.
  template <typename F> void walk(F &&f) const {
    const QString *section = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].type == Line::Section) section = &lines[i].name;
      f(i, section);
    }
  }

  std::optional<size_t> findKey(const QString &section, const QString &key) const {
    std::optional<size_t> found;
    walk([&](size_t i, const QString *s) {
      if (!found && s && lines[i].type == Line::Key && sameName(*s, section) && sameName(lines[i].name, key))
        found = i;
    });
    return found;
  }

  std::optional<size_t> findSection(const QString &section) const {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].type == Line::Section && sameName(lines[i].name, section)) return i;
    return std::nullopt;
  }

  void insert(size_t at, Line line) {
    // The line before must end, or the new one would join it. One that ends in CR takes CR LF: a
    // lone LF would make its own CR part of the line end, and its value would lose it.
    if (at > 0 && lines[at - 1].eol.isEmpty())
      lines[at - 1].eol = lines[at - 1].raw.endsWith('\r') ? QByteArray("\r\n") : lineEnd();
    lines.insert(lines.begin() + qsizetype(at), std::move(line));
  }
};

enum class Load { Missing, Read, Failed };

Load load(const QString &fileName, Document &doc) {
  QFile f(fileName);
  if (!f.exists()) return Load::Missing;
  if (!f.open(QIODevice::ReadOnly)) return Load::Failed;
  doc.parse(f.readAll());
  return f.error() == QFileDevice::NoError ? Load::Read : Load::Failed;
}

Document readDocument(const QString &fileName) {
  Document doc;
  if (load(fileName, doc) == Load::Failed) doc = Document();
  return doc;
}

bool save(const QString &fileName, const QByteArray &bytes) {
  QSaveFile f(fileName);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

// Writes serialize into one read-modify-save step at a time within the process.
QMutex &writeMutex() {
  static QMutex m;
  return m;
}

template <typename Edit> bool modify(const QString &fileName, Edit &&edit) {
  QMutexLocker lock(&writeMutex());
  Document doc;
  const Load state = load(fileName, doc);
  if (state == Load::Failed) return false; // never overwrite what we could not read
  const QByteArray before = state == Load::Read ? doc.serialize() : QByteArray();
  edit(doc);
  const QByteArray after = doc.serialize();
  if (state == Load::Read && after == before) return true;
  if (state == Load::Missing && doc.lines.empty()) return true;
  return save(fileName, after);
}

} // namespace

IniFile::IniFile(const QString &fileName) : m_fileName(fileName) {}

bool IniFile::isValidSectionName(const QString &section) {
  const QString s = trimBlanks(section);
  return !s.isEmpty() && !hasControl(s) && !s.contains(u'[') && !s.contains(u']');
}

bool IniFile::isValidKeyName(const QString &key) {
  const QString k = trimBlanks(key);
  return !k.isEmpty() && !hasControl(k) && !k.contains(u'=') && !k.startsWith(u'[') && !k.startsWith(u';') &&
         !k.startsWith(u'#');
}

bool IniFile::isValidValue(const QString &value) { return !hasControl(value); }

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const {
  const Document doc = readDocument(m_fileName);
  const auto at = doc.findKey(trimBlanks(section), trimBlanks(key));
  return at ? doc.lines[*at].value : defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const {
  bool ok = false;
  const int v = readString(section, key).toInt(&ok, 10);
  return ok ? v : defaultValue;
}

double IniFile::readFloat(const QString &section, const QString &key, double defaultValue) const {
  bool ok = false;
  const double v = readString(section, key).toDouble(&ok); // C locale: a dot, no group separators
  return ok && std::isfinite(v) ? v : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const {
  const QString s = readString(section, key);
  if (sameName(s, QStringLiteral("true"))) return true;
  if (sameName(s, QStringLiteral("false"))) return false;
  bool ok = false;
  const qlonglong v = s.toLongLong(&ok, 10);
  return ok ? v != 0 : defaultValue;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value) {
  if (!isValidSectionName(section) || !isValidKeyName(key) || !isValidValue(value)) return false;
  const QString s = trimBlanks(section), k = trimBlanks(key), v = trimBlanks(value);
  return modify(m_fileName, [&](Document &doc) {
    if (const auto at = doc.findKey(s, k)) {
      Line &l = doc.lines[*at];
      const QByteArray eol = l.eol;
      l = makeLine(l.name + u'=' + v, eol); // keeps the key as spelled in the file
      return;
    }
    if (const auto header = doc.findSection(s)) {
      // After the last key of the section's first block, or right after its header.
      size_t after = *header;
      for (size_t i = *header + 1; i < doc.lines.size() && doc.lines[i].type != Line::Section; ++i)
        if (doc.lines[i].type == Line::Key) after = i;
      doc.insert(after + 1, makeLine(k + u'=' + v, doc.lineEnd()));
      return;
    }
    const QByteArray eol = doc.lineEnd();
    doc.insert(doc.lines.size(), makeLine(u'[' + s + u']', eol));
    doc.insert(doc.lines.size(), makeLine(k + u'=' + v, eol));
  });
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value) {
  return writeString(section, key, QString::number(value));
}

bool IniFile::writeFloat(const QString &section, const QString &key, double value) {
  if (!std::isfinite(value)) return false;
  // QString::number never uses the locale: always a dot.
  return writeString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value) {
  return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::eraseSection(const QString &section) {
  const QString s = trimBlanks(section);
  if (s.isEmpty()) return false;
  return modify(m_fileName, [&](Document &doc) {
    std::vector<Line> kept;
    bool inside = false;
    for (Line &l : doc.lines) {
      if (l.type == Line::Section) inside = sameName(l.name, s);
      if (!inside) kept.push_back(std::move(l));
    }
    doc.lines = std::move(kept);
  });
}

bool IniFile::deleteKey(const QString &section, const QString &key) {
  const QString s = trimBlanks(section), k = trimBlanks(key);
  if (s.isEmpty() || k.isEmpty()) return false;
  return modify(m_fileName, [&](Document &doc) {
    std::vector<Line> kept;
    bool inside = false;
    for (Line &l : doc.lines) {
      if (l.type == Line::Section) inside = sameName(l.name, s);
      const bool drop = inside && l.type == Line::Key && sameName(l.name, k);
      if (!drop) kept.push_back(std::move(l));
    }
    doc.lines = std::move(kept);
  });
}

bool IniFile::sectionExists(const QString &section) const {
  return readDocument(m_fileName).findSection(trimBlanks(section)).has_value();
}

bool IniFile::valueExists(const QString &section, const QString &key) const {
  return readDocument(m_fileName).findKey(trimBlanks(section), trimBlanks(key)).has_value();
}

QStringList IniFile::sections() const {
  QStringList out;
  for (const Line &l : readDocument(m_fileName).lines)
    if (l.type == Line::Section && !out.contains(l.name, Qt::CaseInsensitive)) out << l.name;
  return out;
}

QStringList IniFile::keys(const QString &section) const {
  const Document doc = readDocument(m_fileName);
  const QString s = trimBlanks(section);
  QStringList out;
  doc.walk([&](size_t i, const QString *current) {
    const Line &l = doc.lines[i];
    if (current && l.type == Line::Key && sameName(*current, s) && !out.contains(l.name, Qt::CaseInsensitive))
      out << l.name;
  });
  return out;
}
