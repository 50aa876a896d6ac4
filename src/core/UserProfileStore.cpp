#include "core/UserProfileStore.h"

#include "core/ChoiceTexts.h"
#include "model/TaskList.h"
#include "platform/IniFile.h"

#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <climits>
#include <cmath>
#include <functional>

namespace {

const QString kProFiles = QStringLiteral("ProFiles");
constexpr int kRecentCount = 16;
constexpr int kErasedSections = 20;
const QString kBuiltinCount = QStringLiteral("BuiltinCount");
// Settings files from before the count was stored were written with this many built-in profiles.
constexpr int kUnstatedBuiltinCount = 113;

QString sectionName(int n) { return QStringLiteral("Save_") + QString::number(n); }

// One "Save_" section with every key a save writes. A fresh one is an empty section.
struct Section {
  int Index = -1;
  QString Name;
  int categoryid = -1;
  QString Icon;
  int Width = -1, Height = -1;
  int Video_Bitrate = -1;
  double Frame_Rate = -1;
  int Sample_Rate = -1, Audio_Bitrate = -1, Channels = -1, Interpolation = -1, ResizeStyle = -1, Zoom = -1;
  QString AudioEncoder, VideoEncoder;
  int Norm = -1, Formate = -1;
  int VBR = -1;
  bool BEST = false, DEINTER = false;
};

// The range each number of a section may take; anything else reads as the key's default.
struct IntKey {
  const char *key;
  int Section::*field;
  int min, max;
};
using namespace ProfileLimits;
const IntKey kIntKeys[] = {
    {"categoryid", &Section::categoryid, -1, MaxChoice},
    {"Width", &Section::Width, -1, MaxWidth},
    {"Height", &Section::Height, -1, MaxHeight},
    {"Video_Bitrate", &Section::Video_Bitrate, -1, INT_MAX},
    {"Sample_Rate", &Section::Sample_Rate, -1, MaxSampleRate},
    {"Audio_Bitrate", &Section::Audio_Bitrate, -1, MaxAudioBitrate},
    {"Channels", &Section::Channels, -1, MaxChannels},
    {"Interpolation", &Section::Interpolation, -1, MaxChoice},
    {"ResizeStyle", &Section::ResizeStyle, -1, MaxChoice},
    {"Zoom", &Section::Zoom, -1, MaxChoice},
    {"Norm", &Section::Norm, -1, MaxChoice},
    {"Formate", &Section::Formate, -1, MaxChoice},
    {"VBR", &Section::VBR, -1, MaxChoice},
};

bool validFrameRate(double fps) {
  return std::isfinite(fps) && (fps == -1 || (fps >= 0 && fps <= MaxFrameRate));
}

// An encoder name that can go into option text: letters, digits, "_", "-", "."; also no name.
bool validEncoder(const QString &name) {
  if (IsNoEncoderName(name)) return true;
  if (name.size() > 64) return false;
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                    u == '-' || u == '.';
    if (!ok) return false;
  }
  return true;
}

Section readSection(const IniFile &ini, int n) {
  const QString s = sectionName(n);
  Section r;
  if (!ini.sectionExists(s)) return r;
  r.Index = ini.readInteger(s, QStringLiteral("Index"), -1);
  r.Name = ini.readString(s, QStringLiteral("Name"));
  r.Icon = ini.readString(s, QStringLiteral("Icon"));
  for (const IntKey &k : kIntKeys) {
    const int v = ini.readInteger(s, QLatin1String(k.key), -1);
    r.*k.field = v >= k.min && v <= k.max ? v : -1;
  }
  const double fps = ini.readFloat(s, QStringLiteral("Frame_Rate"), -1);
  r.Frame_Rate = validFrameRate(fps) ? fps : -1;
  r.AudioEncoder = ini.readString(s, QStringLiteral("AudioEncoder"));
  if (!validEncoder(r.AudioEncoder)) r.AudioEncoder.clear();
  r.VideoEncoder = ini.readString(s, QStringLiteral("VideoEncoder"));
  if (!validEncoder(r.VideoEncoder)) r.VideoEncoder.clear();
  r.BEST = ini.readBool(s, QStringLiteral("BEST"), false);
  r.DEINTER = ini.readBool(s, QStringLiteral("DEINTER"), false);
  return r;
}

// Key and value lines of a section, in the order a save writes them.
QStringList sectionLines(const Section &r) {
  QStringList lines;
  auto add = [&](const char *key, const QString &value) {
    lines << QLatin1String(key) + QLatin1Char('=') + (IniFile::isValidValue(value) ? value : QString());
  };
  add("Index", QString::number(r.Index));
  add("Name", r.Name);
  add("categoryid", QString::number(r.categoryid));
  add("Icon", r.Icon);
  add("Width", QString::number(r.Width));
  add("Height", QString::number(r.Height));
  add("Video_Bitrate", QString::number(r.Video_Bitrate));
  add("Frame_Rate", QString::number(r.Frame_Rate, 'g', QLocale::FloatingPointShortest));
  add("Sample_Rate", QString::number(r.Sample_Rate));
  add("Audio_Bitrate", QString::number(r.Audio_Bitrate));
  add("Channels", QString::number(r.Channels));
  add("Interpolation", QString::number(r.Interpolation));
  add("ResizeStyle", QString::number(r.ResizeStyle));
  add("Zoom", QString::number(r.Zoom));
  add("AudioEncoder", r.AudioEncoder);
  add("VideoEncoder", r.VideoEncoder);
  add("Norm", QString::number(r.Norm));
  add("Formate", QString::number(r.Formate));
  add("VBR", QString::number(r.VBR));
  add("BEST", r.BEST ? QStringLiteral("1") : QStringLiteral("0"));
  add("DEINTER", r.DEINTER ? QStringLiteral("1") : QStringLiteral("0"));
  return lines;
}

// "Save_" + n for n in 1..last, in any letter case.
bool isSaveSection(const QString &name, int last) {
  if (!name.startsWith(QLatin1String("Save_"), Qt::CaseInsensitive)) return false;
  bool ok = false;
  const int n = name.mid(5).toInt(&ok);
  return ok && n >= 1 && n <= last && name.mid(5) == QString::number(n);
}

// Writes `sections` ("Save_1".."Save_n") in front of the file's other sections, apart from the
// "Save_" sections up to `replaced`, in one atomic write.
bool rewriteUserIni(const QString &path, const std::vector<Section> &sections, int replaced) {
  const IniFile ini(path);
  // A file the settings layer refused (too large, binary) is the user's: never written over.
  if (ini.refusal() != IniFile::Refusal::None) return false;
  QStringList out;
  for (size_t i = 0; i < sections.size(); ++i) {
    out << QLatin1Char('[') + sectionName(int(i) + 1) + QLatin1Char(']');
    out << sectionLines(sections[i]);
  }
  for (const QString &section : ini.sections()) {
    if (isSaveSection(section, replaced) || !IniFile::isValidSectionName(section)) continue;
    out << QLatin1Char('[') + section + QLatin1Char(']');
    for (const QString &key : ini.keys(section))
      if (IniFile::isValidKeyName(key)) out << key + QLatin1Char('=') + ini.readString(section, key);
  }
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

// The profile a section describes, starting from its base.
TFormat profileFrom(const TFormat &base, const Section &r) {
  TFormat f = base;
  f.Name = r.Name;
  f.categoryid = r.categoryid;
  f.Width = r.Width;
  f.Height = r.Height;
  f.Video_Bitrate = r.Video_Bitrate;
  f.Frame_Rate = r.Frame_Rate;
  f.Sample_Rate = r.Sample_Rate;
  f.Audio_Bitrate = r.Audio_Bitrate;
  f.Channels = r.Channels;
  f.Interpolation = r.Interpolation;
  f.ResizeStyle = r.ResizeStyle;
  f.Zoom = r.Zoom;
  f.AudioEncoder = r.AudioEncoder;
  f.VideoEncoder = r.VideoEncoder;
  f.Norm = r.Norm;
  f.Formate = r.Formate;
  f.VBR = r.VBR;
  f.best = r.BEST;
  f.Deinterlace = r.DEINTER;
  return f;
}

bool inRange(int64_t v, int64_t min, int64_t max) { return v >= min && v <= max; }

// Points every reference through `map`; the current profile through `mapCurrent`.
void applyRemap(const ProfileReferences &refs, int builtinCount, const std::function<int(int)> &map,
                const std::function<int(int)> &mapCurrent) {
  int oldCurrent = -1, newCurrent = -1;
  if (refs.currentFormat) {
    oldCurrent = *refs.currentFormat;
    newCurrent = mapCurrent(oldCurrent);
    *refs.currentFormat = newCurrent;
  }
  if (refs.tasks) {
    for (const PDVDItem &task : *refs.tasks) {
      if (!task) continue;
      task->Index = map(task->Index);
      for (const PDVDItem &member : task->MergeItem)
        if (member) member->Index = map(member->Index);
    }
  }
  if (refs.settingsFile.isEmpty()) return;
  IniFile settings(refs.settingsFile);
  if (settings.valueExists(kProFiles, QStringLiteral("Default"))) {
    const int old = settings.readInteger(kProFiles, QStringLiteral("Default"), 5);
    // The stored current profile goes where the current one went.
    const int now = refs.currentFormat && old == oldCurrent ? newCurrent : map(old);
    if (now != old) {
      settings.writeInteger(kProFiles, QStringLiteral("Default"), now);
      UserProfileStore::recordBuiltinCount(settings, builtinCount);
    }
  }
  // A recent entry that now names a profile standing earlier in the list (a user profile fell back
  // to its base) leaves an empty slot, as choosing a listed profile again does: no profile twice.
  QSet<int> listed;
  for (int k = 1; k <= kRecentCount; ++k) {
    const QString key = QStringLiteral("Recent_") + QString::number(k);
    if (!settings.valueExists(kProFiles, key)) continue;
    const int old = settings.readInteger(kProFiles, key, -1);
    int now = map(old);
    if (now >= 0 && listed.contains(now)) now = -1;
    if (now >= 0) listed.insert(now);
    if (now != old) {
      settings.writeInteger(kProFiles, key, now);
      UserProfileStore::recordBuiltinCount(settings, builtinCount);
    }
  }
}

} // namespace

bool UserProfileStore::isValidName(const QString &name) {
  if (name.trimmed().isEmpty() || name.size() > 255) return false;
  for (const QChar c : name)
    if (c.category() == QChar::Other_Control || c == QLatin1Char('[') || c == QLatin1Char(']') ||
        c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      return false;
  return IniFile::isValidValue(name);
}

bool UserProfileStore::adaptStoredIndexes(const QString &settingsFile, int builtinCount) {
  IniFile settings(settingsFile);
  const int written = settings.readInteger(kProFiles, kBuiltinCount, kUnstatedBuiltinCount);
  if (written == builtinCount || written <= 0) return true;
  bool moved = false, ok = true;
  const auto adapt = [&](const QString &section, const QString &key) {
    if (!settings.valueExists(section, key)) return;
    const int old = settings.readInteger(section, key, -1);
    // Built-in indexes, empty slots, unreadable values and indexes past the user profiles stay.
    if (old < written || old - written >= MaxUserProfiles) return;
    ok = settings.writeInteger(section, key, old - written + builtinCount) && ok;
    moved = true;
  };
  adapt(kProFiles, QStringLiteral("Default"));
  for (int k = 1; k <= kRecentCount; ++k)
    adapt(kProFiles, QStringLiteral("Recent_") + QString::number(k));
  adapt(QStringLiteral("LastClick"), QStringLiteral("Subitem"));
  return moved ? recordBuiltinCount(settings, builtinCount) && ok : ok;
}

bool UserProfileStore::recordBuiltinCount(IniFile &settings, int builtinCount) {
  if (settings.valueExists(kProFiles, kBuiltinCount) &&
      settings.readInteger(kProFiles, kBuiltinCount, -1) == builtinCount)
    return true;
  return settings.writeInteger(kProFiles, kBuiltinCount, builtinCount);
}

int UserProfileStore::baseOf(int index) const {
  if (index >= 0 && index <= lastBuiltin_) return index;
  const int k = index - lastBuiltin_ - 1;
  if (lastBuiltin_ < 0 || k < 0 || k >= count()) return -1;
  return bases_[size_t(k)];
}

int UserProfileStore::load(std::vector<TFormat> &formats, int lastBuiltin, const QString &userIni) {
  lastBuiltin_ = std::min(lastBuiltin, int(formats.size()) - 1);
  bases_.clear();
  formats.resize(size_t(lastBuiltin_ + 1));
  if (lastBuiltin_ < 0) return 0;

  const IniFile ini(userIni);
  for (int n = 1; n <= MaxUserProfiles; ++n) {
    const Section r = readSection(ini, n);
    if (r.Index == -1) continue;
    // A base beyond the built-in profiles (the catalogue shrank) or an unusable name: skipped.
    if (r.Index < 0 || r.Index > lastBuiltin_) continue;
    if (!isValidName(r.Name)) continue;
    formats.push_back(profileFrom(formats[size_t(r.Index)], r));
    bases_.push_back(r.Index);
  }
  return count();
}

bool UserProfileStore::save(std::vector<TFormat> &formats, const QString &userIni, const TDVDItem &task,
                            const UserProfileSaveValues &values, const ProfileReferences &refs,
                            QString *why) {
  auto refuse = [why](const char16_t *reason) {
    if (why) *why = QString::fromUtf16(reason);
    return false;
  };
  if (lastBuiltin_ < 0 || int(formats.size()) != lastBuiltin_ + 1 + count())
    return refuse(u"プロファイル一覧が保存データと一致しません。");
  const QString name = values.name.trimmed();
  if (!isValidName(name)) return refuse(u"プロファイル名が空か長すぎるか、改行または括弧を含んでいます。");
  const int base = task.Index;
  if (base < 0 || base > lastBuiltin_) return refuse(u"このタスクは標準プロファイルを使っていません。");

  Section r;
  r.Index = base;
  r.Name = name;
  r.categoryid = 0;
  r.Icon = formats[size_t(base)].Icon;
  const bool sized = values.customSize || values.videoSize.kind == FrameSizeChoice::Kind::Size;
  r.Width = sized ? task.Width : -1;
  r.Height = sized ? task.Height : -1;
  if (!inRange(r.Width, -1, 7680) || !inRange(r.Height, -1, 4320)) return refuse(u"解像度が範囲外です。");
  if (!inRange(task.Video_Bitrate, -1, INT_MAX) || !inRange(task.Audio_Bitrate, -1, 100000000) ||
      !inRange(task.Sample_Rate, -1, 768000) || !inRange(task.Channels, -1, 8))
    return refuse(u"ビットレート、サンプルレートまたはチャンネル数が範囲外です。");
  if (!validFrameRate(task.Frame_Rate)) return refuse(u"フレームレートが範囲外です。");
  if (!validEncoder(task.AudioEncoder) || !validEncoder(task.VideoEncoder))
    return refuse(u"エンコーダー名を保存できません。");
  r.Video_Bitrate = int(task.Video_Bitrate);
  r.Frame_Rate = task.Frame_Rate;
  r.Sample_Rate = int(task.Sample_Rate);
  r.Audio_Bitrate = int(task.Audio_Bitrate);
  r.Channels = task.Channels;
  r.Interpolation = task.Interpolation;
  r.ResizeStyle = task.ResizeStyle;
  r.Zoom = task.Zoom;
  r.AudioEncoder = task.AudioEncoder;
  r.VideoEncoder = task.VideoEncoder;
  r.Norm = task.Norm;
  r.Formate = task.Formate;
  r.VBR = values.vbr >= 0 && values.vbr <= 1000 ? values.vbr : -1;
  r.BEST = values.best;
  r.DEINTER = values.deinterlace;

  // The file: the new section first, the older ones one place down, the 18th dropped.
  std::vector<Section> sections{r};
  {
    const IniFile ini(userIni);
    for (int n = 1; n < MaxUserProfiles; ++n)
      sections.push_back(readSection(ini, n));
  }
  if (!rewriteUserIni(userIni, sections, MaxUserProfiles)) return refuse(u"User.ini に書き込めません。");

  // The list: the new profile in front of the other user profiles, at most 18 of them.
  const std::vector<int> oldBases = bases_;
  const int first = lastBuiltin_ + 1;
  formats.insert(formats.begin() + first, profileFrom(formats[size_t(base)], r));
  bases_.insert(bases_.begin(), base);
  if (count() > MaxUserProfiles) {
    formats.resize(size_t(first + MaxUserProfiles));
    bases_.resize(MaxUserProfiles);
  }

  // References: user profiles move one place up; the one pushed out falls back to its base.
  const int lastBuiltin = lastBuiltin_;
  const auto map = [lastBuiltin, oldBases](int index) {
    const int k = index - lastBuiltin - 1;
    if (k < 0 || k >= int(oldBases.size())) return index;
    return k + 1 < MaxUserProfiles ? index + 1 : oldBases[size_t(k)];
  };
  applyRemap(refs, lastBuiltin_ + 1, map, map);
  if (why) why->clear();
  return true;
}

void UserProfileStore::erase(std::vector<TFormat> &formats, const QString &userIni,
                             const ProfileReferences &refs) {
  rewriteUserIni(userIni, {}, kErasedSections);
  if (lastBuiltin_ < 0) return; // nothing loaded or attached: the list is left alone

  const int lastBuiltin = std::min(lastBuiltin_, int(formats.size()) - 1);
  const std::vector<int> oldBases = bases_;
  std::vector<QString> oldFormats; // extension of each user profile
  for (size_t i = size_t(lastBuiltin + 1); i < formats.size(); ++i)
    oldFormats.push_back(formats[i].Format);
  std::vector<TFormat> builtins(formats.begin(), formats.begin() + (lastBuiltin + 1));

  // A user profile falls back to its base; one the store does not know to the first built-in
  // profile of its extension, else the first profile.
  const auto firstOfExtension = [&builtins](const QString &ext) {
    for (size_t i = 0; i < builtins.size(); ++i)
      if (builtins[i].Format == ext) return int(i);
    return -1;
  };
  const auto map = [&](int index) {
    const int k = index - lastBuiltin - 1;
    if (k < 0 || k >= int(oldFormats.size())) return index;
    if (k < int(oldBases.size()) && oldBases[size_t(k)] >= 0) return oldBases[size_t(k)];
    const int same = firstOfExtension(oldFormats[size_t(k)]);
    return same >= 0 ? same : 0;
  };
  // The current profile becomes the first built-in profile of its extension, as the menu shows.
  const auto mapCurrent = [&](int index) {
    const int k = index - lastBuiltin - 1;
    if (k < 0 || k >= int(oldFormats.size())) return index;
    const int same = firstOfExtension(oldFormats[size_t(k)]);
    return same >= 0 ? same : map(index);
  };

  formats.resize(size_t(lastBuiltin + 1));
  bases_.clear();
  applyRemap(refs, lastBuiltin + 1, map, mapCurrent);
}

void UserProfileStore::attach(const std::vector<TFormat> &formats, int lastBuiltin) {
  if (lastBuiltin == lastBuiltin_ && int(formats.size()) == lastBuiltin_ + 1 + count()) return;
  lastBuiltin_ = std::min(lastBuiltin, int(formats.size()) - 1);
  bases_.clear();
  // Profiles the store did not load: the base is the first built-in profile of the extension.
  for (size_t i = size_t(lastBuiltin_ + 1); i < formats.size(); ++i) {
    int base = -1;
    for (int b = 0; b <= lastBuiltin_ && base < 0; ++b)
      if (formats[size_t(b)].Format == formats[i].Format) base = b;
    bases_.push_back(base);
  }
}
