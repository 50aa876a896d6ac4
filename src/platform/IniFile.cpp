#include "platform/IniFile.h"

#include "platform/BoundedRead.h"

#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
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

// A line's text, empty when it is not valid UTF-8. A byte-order mark inside the file is content (a
// key may start with U+FEFF); only the file's first bytes are taken as one, when the file is parsed.
std::optional<QString> decodeLine(const QByteArray &raw) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder(raw);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// A line that is not UTF-8 is neither a section nor a key: it is not read, and kept as it is.
void classify(Line &line) {
  line.type = Line::Other;
  const std::optional<QString> decoded = decodeLine(line.raw);
  if (!decoded) return;
  const QString text = trimBlanks(*decoded);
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

// What the file on disk is: a change of any of these means it must be read again. A save replaces
// the file (a new inode); an editor that rewrites it in place changes its time or size.
struct Stamp {
  qint64 size = 0, mtimeNs = 0, ctimeNs = 0;
  quint64 inode = 0, device = 0;
  bool operator==(const Stamp &) const = default;
};

Stamp stampOf(const struct stat &st) {
  Stamp s;
  s.size = qint64(st.st_size);
  s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  s.inode = quint64(st.st_ino);
  s.device = quint64(st.st_dev);
  return s;
}

qint64 nowNs() {
  struct timespec t {};
  clock_gettime(CLOCK_REALTIME, &t);
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A file changed within this time of its reading may change again without a new stamp (file systems
// keep times in ticks of up to two seconds), so it is read again until it is older.
constexpr qint64 kSettleNs = 2'000'000'000;

// Only tabs and line ends among the control bytes: a text file, not a binary one.
bool isText(const QByteArray &bytes) {
  for (const char c : bytes) {
    const auto u = uchar(c);
    if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F) return false;
  }
  return true;
}

enum class Load { Missing, Read, Failed, Refused };

// One parsed state of a file, shared by every IniFile object of the process.
struct Entry {
  Load state = Load::Missing;
  IniFile::Refusal refusal = IniFile::Refusal::None;
  Stamp stamp;
  qint64 filledNs = 0;
  bool settled = false; // true when the stamp alone tells a later change
  std::shared_ptr<const Document> doc = std::make_shared<Document>();
};

struct Cache {
  QMutex mutex;
  std::map<QString, Entry> entries;
  std::map<QString, int> reads; // whole reads of each file, for the read count
};

Cache &cache() {
  static Cache c;
  return c;
}

// The program reads a handful of settings files; files beyond this many are forgotten, the one read
// longest ago first, so a caller going through many files never makes the cache grow without end.
constexpr size_t kMaxCachedFiles = 64;

void forgetOldest(Cache &c, const QString &keep) {
  while (c.entries.size() > kMaxCachedFiles) {
    auto oldest = c.entries.end();
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
      if (it->first != keep && (oldest == c.entries.end() || it->second.filledNs < oldest->second.filledNs))
        oldest = it;
    c.reads.erase(oldest->first);
    c.entries.erase(oldest);
  }
}

// Reads the file when its stamp changed (or it was too recent to trust); refused files are never read
// past their stamp. Called with the cache locked.
Entry readIfChanged(const QString &fileName, Cache &c) {
  Entry &e = c.entries[fileName];
  const QByteArray native = QFile::encodeName(fileName);
  struct stat st {};
  if (::stat(native.constData(), &st) != 0) {
    e = Entry();
    e.state = errno == ENOENT || errno == ENOTDIR ? Load::Missing : Load::Failed;
    if (e.state == Load::Failed) e.refusal = IniFile::Refusal::Unreadable;
    return e;
  }
  const Stamp stamp = stampOf(st);
  const bool known = e.stamp == stamp && (e.state == Load::Read || e.state == Load::Refused);
  if (known && (e.settled || e.state == Load::Refused)) return e;

  Entry fresh;
  fresh.filledNs = nowNs();
  const auto refuse = [&](IniFile::Refusal why, Load state = Load::Refused) {
    fresh.state = state;
    fresh.refusal = why;
    e = fresh;
    return e;
  };
  if (S_ISDIR(st.st_mode)) return refuse(IniFile::Refusal::Unreadable, Load::Failed);
  if (st.st_size > IniFile::MaxFileSize) {
    fresh.stamp = stamp; // refused without reading it
    return refuse(IniFile::Refusal::TooLarge);
  }
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return refuse(IniFile::Refusal::Unreadable, Load::Failed);
  struct stat opened {};
  if (::fstat(f.handle(), &opened) != 0) return refuse(IniFile::Refusal::Unreadable, Load::Failed);
  fresh.stamp = stampOf(opened);
  // The size is checked again on the file opened: it may have grown since.
  if (opened.st_size > IniFile::MaxFileSize) return refuse(IniFile::Refusal::TooLarge);
  const QByteArray bytes = readAtMost(f, IniFile::MaxFileSize);
  ++c.reads[fileName];
  if (f.error() != QFileDevice::NoError) return refuse(IniFile::Refusal::Unreadable, Load::Failed);
  if (bytes.size() > IniFile::MaxFileSize) return refuse(IniFile::Refusal::TooLarge);
  if (!isText(bytes)) return refuse(IniFile::Refusal::NotText);
  auto doc = std::make_shared<Document>();
  doc->parse(bytes);
  fresh.doc = std::move(doc);
  fresh.state = Load::Read;
  fresh.settled = fresh.filledNs - fresh.stamp.mtimeNs >= kSettleNs;
  e = fresh;
  return e;
}

Entry current(const QString &fileName, Cache &c) {
  Entry e = readIfChanged(fileName, c);
  forgetOldest(c, fileName);
  return e;
}

Entry snapshot(const QString &fileName) {
  Cache &c = cache();
  QMutexLocker lock(&c.mutex);
  return current(fileName, c);
}

std::shared_ptr<const Document> readDocument(const QString &fileName) { return snapshot(fileName).doc; }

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
  const Entry entry = snapshot(fileName);
  if (entry.state == Load::Failed) return false; // never overwrite what we could not read
  auto doc = std::make_shared<Document>(*entry.doc);
  const QByteArray before = entry.state == Load::Missing ? QByteArray() : doc->serialize();
  edit(*doc);
  const QByteArray after = doc->serialize();
  if (entry.state != Load::Missing && after == before) return true;
  if (entry.state == Load::Missing && doc->lines.empty()) return true;
  Cache &c = cache();
  if (entry.state == Load::Refused) {
    // The file on disk stays as it is; this run goes on with what it wrote.
    QMutexLocker cacheLock(&c.mutex);
    Entry &e = c.entries[fileName];
    if (e.state == Load::Refused && e.stamp == entry.stamp) e.doc = std::move(doc);
    return true;
  }
  if (!save(fileName, after)) return false;
  // The file just saved is this one: no need to read it back. It is a new file (the save replaces the
  // old one), so a later change by anyone else gives it another stamp.
  QMutexLocker cacheLock(&c.mutex);
  struct stat st {};
  Entry saved;
  if (::stat(QFile::encodeName(fileName).constData(), &st) == 0) {
    saved.state = Load::Read;
    saved.stamp = stampOf(st);
    saved.filledNs = nowNs();
    saved.settled = true;
    saved.doc = std::move(doc);
  }
  c.entries[fileName] = std::move(saved); // unknown stamp: read again next time
  forgetOldest(c, fileName);
  return true;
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
  const auto doc = readDocument(m_fileName);
  const auto at = doc->findKey(trimBlanks(section), trimBlanks(key));
  return at ? doc->lines[*at].value : defaultValue;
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
  return readDocument(m_fileName)->findSection(trimBlanks(section)).has_value();
}

bool IniFile::valueExists(const QString &section, const QString &key) const {
  return readDocument(m_fileName)->findKey(trimBlanks(section), trimBlanks(key)).has_value();
}

QStringList IniFile::sections() const {
  QStringList out;
  const auto doc = readDocument(m_fileName);
  for (const Line &l : doc->lines)
    if (l.type == Line::Section && !out.contains(l.name, Qt::CaseInsensitive)) out << l.name;
  return out;
}

QStringList IniFile::keys(const QString &section) const {
  const auto doc = readDocument(m_fileName);
  const QString s = trimBlanks(section);
  QStringList out;
  doc->walk([&](size_t i, const QString *current) {
    const Line &l = doc->lines[i];
    if (current && l.type == Line::Key && sameName(*current, s) && !out.contains(l.name, Qt::CaseInsensitive))
      out << l.name;
  });
  return out;
}

IniFile::Refusal IniFile::refusal() const { return snapshot(m_fileName).refusal; }

int IniFile::readCount(const QString &fileName) {
  Cache &c = cache();
  QMutexLocker lock(&c.mutex);
  const auto it = c.reads.find(fileName);
  return it == c.reads.end() ? 0 : it->second;
}
