/*
 * Checks how user profiles are saved, reloaded, refused, shifted and erased, and how indexes that
 * point at them are kept right. Built-in and user profiles share one vector: with the six built-in
 * ones used here, the first user profile has index 6 and stands in section Save_1 of User.ini. A
 * save puts the new profile there and moves the older ones up by one, so the current profile, the
 * tasks and the stored settings can be handed in to be moved along. Several tests load a second
 * store from the same file, to show that memory and file agree.
 */
#include "core/UserProfileStore.h"
#include "core/SettingsPasses.h"

#include "TestSupport.h"
#include "model/TaskList.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Six built-in profiles (0..5); the first ".mp4" one is 1, the one the tests build on is 5.
std::vector<TFormat> builtins() {
  // The place of the .mp4 entries matters: profile 5 shares its extension with 1, so a fallback to
  // the first profile of the extension (1) can be told from a fallback to the base (5).
  const char *exts[] = {".avi", ".mp4", ".mp4", ".webm", ".mp3", ".mp4"};
  std::vector<TFormat> formats;
  for (int i = 0; i < 6; ++i) {
    TFormat f;
    f.ID = i + 1;
    f.Format = QString::fromLatin1(exts[i]);
    // FourCC, icon, name and category carry the profile's number, so a test can tell which
    // built-in profile a user profile took them from.
    f.FourCC = QStringLiteral("B%1").arg(i);
    f.Icon = QStringLiteral("icon%1").arg(i);
    f.Name = QStringLiteral("Built-in %1").arg(i);
    f.categoryid = 2 + i;
    f.Resolution = QStringLiteral("キープオリジナル,Custom,1280*720");
    f.Width = f.Height = -1;
    f.Video_Bitrate = -1;
    f.Frame_Rate = -1;
    f.VideoEncoder = QStringLiteral("libx264");
    f.AudioEncoder = QStringLiteral("aac");
    formats.push_back(f);
  }
  return formats;
}

// Gives each test its own temporary directory and a store already loaded with the built-in
// profiles. googletest builds a new fixture object for each test, so no profile or file carries
// over.
class UserProfileStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    formats = builtins();
    userIni = dir.filePath("User.ini");
    settingsIni = dir.filePath("Se001.ini");
    // The 5 is the index of the last built-in profile, not their number. User.ini does not exist
    // yet, so the vector keeps its six entries.
    store.load(formats, 5, userIni);
  }

  // A task whose values differ from the built-in -1 entries, and whose video encoder is libx265
  // where theirs is libx264, so a saved value cannot be mistaken for one of the base's. The index
  // names the profile that the save builds on.
  static TDVDItem task(int index = 5) {
    TDVDItem t;
    t.Index = index;
    t.Width = 1280;
    t.Height = 720;
    t.Video_Bitrate = 2500000;
    t.Frame_Rate = 29.97;
    t.Sample_Rate = 48000;
    t.Audio_Bitrate = 160000;
    t.Channels = 2;
    t.AudioEncoder = QStringLiteral("aac");
    t.VideoEncoder = QStringLiteral("libx265");
    return t;
  }

  // The remaining fields keep their defaults; tests that need a variable bitrate, a custom size or
  // deinterlacing set them on the result.
  static UserProfileSaveValues named(const QString &name, const QString &size = QStringLiteral("1280*720")) {
    UserProfileSaveValues v;
    v.name = name;
    v.videoSize = FrameSizeChoiceFromText(size);
    return v;
  }

  // Without references the save has nothing outside the store to move. On a refusal the reason is
  // left in why.
  bool save(const QString &name, const TDVDItem &t = task(), const ProfileReferences &refs = {}) {
    return store.save(formats, userIni, t, named(name), refs, &why);
  }

  // The directory and the files in it are deleted together with the fixture.
  QTemporaryDir dir;
  QString userIni, settingsIni, why;
  std::vector<TFormat> formats;
  UserProfileStore store;
};

} // namespace

// Newest comes first: after nineteen saves P19 is in Save_1 and P2 in Save_18, and P1 has been
// pushed out by the limit of eighteen.
TEST_F(UserProfileStoreTest, NineteenSavesKeepEighteen) {
  for (int i = 1; i <= 19; ++i)
    ASSERT_TRUE(save(QStringLiteral("P%1").arg(i))) << i << why.toStdString();

  ASSERT_EQ(formats.size(), 6u + 18u);
  EXPECT_EQ(store.count(), 18);
  const IniFile ini(userIni);
  for (int n = 1; n <= 18; ++n) {
    // Section n holds the profile numbered 20 - n, and the same profile is at index 5 + n in
    // memory: Save_1 and index 6 are both P19.
    const QString expected = QStringLiteral("P%1").arg(20 - n);
    EXPECT_EQ(formats[size_t(5 + n)].Name, expected);
    EXPECT_EQ(ini.readString(QStringLiteral("Save_%1").arg(n), "Name"), expected);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Save_%1").arg(n), "Index", -1), 5);
  }
  EXPECT_FALSE(ini.sectionExists("Save_19"));

  // A fresh start reads the same eighteen.
  std::vector<TFormat> again = builtins();
  UserProfileStore other;
  EXPECT_EQ(other.load(again, 5, userIni), 18);
  ASSERT_EQ(again.size(), formats.size());
  for (size_t i = 6; i < again.size(); ++i)
    EXPECT_EQ(again[i].Name, formats[i].Name);
}

TEST_F(UserProfileStoreTest, SavedValuesAndTheirProfile) {
  // Builds on profile 3, the .webm one, and not on the default 5, so that the FourCC B3 and icon3
  // found below can have come from the chosen base alone.
  TDVDItem t = task(3);
  t.Interpolation = 1;
  t.Norm = 2;
  t.Formate = 1;
  UserProfileSaveValues v = named(QStringLiteral("My WebM 720p"));
  v.vbr = 4;
  v.best = true;
  v.deinterlace = true;
  ASSERT_TRUE(store.save(formats, userIni, t, v, {}, &why)) << why.toStdString();

  const IniFile ini(userIni);
  const QString s = QStringLiteral("Save_1");
  EXPECT_EQ(ini.readInteger(s, "Index"), 3);
  // The base's category is 2 + 3 = 5; a saved profile gets 0 instead, so the category is not among
  // the things taken over.
  EXPECT_EQ(ini.readInteger(s, "categoryid", -1), 0);
  EXPECT_EQ(ini.readString(s, "Icon"), QStringLiteral("icon3"));
  // Read as text, to see that the file holds the short form with a dot and no stray binary digits.
  EXPECT_EQ(ini.readString(s, "Frame_Rate"), QStringLiteral("29.97"));
  EXPECT_EQ(ini.readInteger(s, "VBR"), 4);
  EXPECT_EQ(ini.readString(s, "BEST"), QStringLiteral("1"));
  EXPECT_EQ(ini.readString(s, "DEINTER"), QStringLiteral("1"));

  // In memory and after a reload alike: the base's identity and lists with the saved values.
  std::vector<TFormat> reloaded = builtins();
  UserProfileStore other;
  other.load(reloaded, 5, userIni);
  // The same checks run over the vector changed by the save and over the one read back from the
  // file.
  for (const std::vector<TFormat> *list : {&formats, &reloaded}) {
    ASSERT_EQ(list->size(), 7u);
    const TFormat &p = list->back();
    EXPECT_EQ(p.Name, QStringLiteral("My WebM 720p"));
    EXPECT_EQ(p.Format, QStringLiteral(".webm"));
    EXPECT_EQ(p.FourCC, QStringLiteral("B3"));
    EXPECT_EQ(p.Icon, QStringLiteral("icon3"));
    EXPECT_EQ(p.Resolution, QStringLiteral("キープオリジナル,Custom,1280*720"));
    EXPECT_EQ(p.categoryid, 0);
    EXPECT_EQ(p.Width, 1280);
    EXPECT_EQ(p.Height, 720);
    EXPECT_EQ(p.Video_Bitrate, 2500000);
    EXPECT_DOUBLE_EQ(p.Frame_Rate, 29.97);
    EXPECT_EQ(p.Sample_Rate, 48000);
    EXPECT_EQ(p.Audio_Bitrate, 160000);
    EXPECT_EQ(p.Channels, 2);
    EXPECT_EQ(p.Interpolation, 1);
    EXPECT_EQ(p.Norm, 2);
    EXPECT_EQ(p.Formate, 1);
    EXPECT_EQ(p.VideoEncoder, QStringLiteral("libx265"));
    EXPECT_EQ(p.AudioEncoder, QStringLiteral("aac"));
    EXPECT_EQ(p.VBR, 4);
    EXPECT_TRUE(p.best);
    EXPECT_TRUE(p.Deinterlace);
  }
  // A user profile answers with the index it was saved from, a built-in one with itself, and an
  // index past the end with -1. With one user profile, 6 is the last valid index.
  EXPECT_EQ(other.baseOf(6), 3);
  EXPECT_EQ(store.baseOf(6), 3);
  EXPECT_EQ(store.baseOf(2), 2);
  EXPECT_EQ(store.baseOf(7), -1);
}

// Five later saves move the first profile from Save_1 to Save_6, and its rate has to come through
// those moves without losing digits.
TEST_F(UserProfileStoreTest, FrameRateSurvivesShifts) {
  TDVDItem first = task();
  first.Frame_Rate = 29.97;
  ASSERT_TRUE(save("NTSC", first));
  TDVDItem later = task();
  later.Frame_Rate = 25;
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(save(QStringLiteral("PAL %1").arg(i), later));

  const IniFile ini(userIni);
  EXPECT_EQ(ini.readString("Save_6", "Name"), QStringLiteral("NTSC"));
  EXPECT_DOUBLE_EQ(ini.readFloat("Save_6", "Frame_Rate"), 29.97);
  std::vector<TFormat> reloaded = builtins();
  UserProfileStore other;
  other.load(reloaded, 5, userIni);
  // The oldest profile is the last in the vector and the newest is at index 6, hence 29.97 at the
  // back and 25 in front.
  EXPECT_DOUBLE_EQ(reloaded.back().Frame_Rate, 29.97);
  EXPECT_DOUBLE_EQ(reloaded[6].Frame_Rate, 25);
}

// The task is 1280 by 720 in all rows. A chosen size, or the custom flag, stores those numbers;
// the two automatic choices and an empty text store -1 for both sides. The flag outranks the text:
// the same text gives -1 without it and 1280 by 720 with it.
TEST_F(UserProfileStoreTest, StoredFrameSizeFollowsTheDialog) {
  struct Row {
    const char *sizeText;
    bool custom;
    int w, h;
  } rows[] = {
      {"1280*720", false, 1280, 720},        {"スマートフィット", false, -1, -1},
      {"キープオリジナル", false, -1, -1},   {"", false, -1, -1},
      {"キープオリジナル", true, 1280, 720}, {"Custom", true, 1280, 720},
  };
  for (const Row &r : rows) {
    // The table holds narrow strings with Japanese text, so they are decoded as UTF-8.
    UserProfileSaveValues v = named(QStringLiteral("size"), QString::fromUtf8(r.sizeText));
    v.customSize = r.custom;
    ASSERT_TRUE(store.save(formats, userIni, task(), v, {}, &why)) << why.toStdString();
    const IniFile ini(userIni);
    // Each save goes to the front, so the row just saved is in Save_1 and at index 6, whatever the
    // earlier rows left behind.
    EXPECT_EQ(ini.readInteger("Save_1", "Width"), r.w) << r.sizeText;
    EXPECT_EQ(ini.readInteger("Save_1", "Height"), r.h) << r.sizeText;
    EXPECT_EQ(formats[6].Width, r.w) << r.sizeText;
    EXPECT_EQ(formats[6].Height, r.h) << r.sizeText;
  }
}

// Each row spoils one thing in an otherwise acceptable save: the name or one value of the task. A
// refusal has to give a reason and leave both the vector and the file as they were.
TEST_F(UserProfileStoreTest, RefusedSaves) {
  struct Row {
    const char *what;
    QString name;
    // A plain function pointer is enough, since the lambdas in the rows capture nothing.
    void (*change)(TDVDItem &);
  } rows[] = {
      {"empty name", "", [](TDVDItem &) {}},
      {"blank name", "   ", [](TDVDItem &) {}},
      {"line break", "two\nlines", [](TDVDItem &) {}},
      {"carriage return", "two\rlines", [](TDVDItem &) {}},
      {"opening bracket", "a[b", [](TDVDItem &) {}},
      {"closing bracket", "Save_2]", [](TDVDItem &) {}},
      {"control character", QStringLiteral("tab\there"), [](TDVDItem &) {}},
      {"too long", QString(256, QLatin1Char('x')), [](TDVDItem &) {}},
      {"user profile base", "ok", [](TDVDItem &t) { t.Index = 6; }},
      {"negative base", "ok", [](TDVDItem &t) { t.Index = -1; }},
      {"encoder with options", "ok", [](TDVDItem &t) { t.VideoEncoder = "libx264 -f null"; }},
      {"bitrate beyond the file's integers", "ok", [](TDVDItem &t) { t.Video_Bitrate = 5000000000LL; }},
      {"width beyond 7680", "ok", [](TDVDItem &t) { t.Width = 9000; }},
      {"frame rate beyond 160", "ok", [](TDVDItem &t) { t.Frame_Rate = 1000; }},
  };
  // One good profile comes first, so there is a file to compare. It also makes index 6 a real
  // profile, and the row that builds on it is refused because a base has to be a built-in one.
  ASSERT_TRUE(save("kept")) << why.toStdString();
  const QByteArray before = [&] {
    QFile f(userIni);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  for (const Row &r : rows) {
    TDVDItem t = task();
    r.change(t);
    // Emptied for each row, so that a reason left by an earlier row cannot pass for this one's.
    why.clear();
    EXPECT_FALSE(store.save(formats, userIni, t, named(r.name), {}, &why)) << r.what;
    EXPECT_FALSE(why.isEmpty()) << r.what;
    EXPECT_EQ(formats.size(), 7u) << r.what;
    QFile f(userIni);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte by byte, so even a rewrite with the same meaning but another layout would show
    // up.
    EXPECT_EQ(f.readAll(), before) << r.what;
  }
  // A name is trimmed, and may hold other punctuation.
  ASSERT_TRUE(save(QStringLiteral("  HD (1080p) / 60 fps  "))) << why.toStdString();
  // The accepted save lies at index 6, in front of the profile saved first, with its outer spaces
  // gone and the inner ones kept.
  EXPECT_EQ(formats[6].Name, QStringLiteral("HD (1080p) / 60 fps"));
}

TEST_F(UserProfileStoreTest, ARefusedFileIsNeverWrittenOver) {
  // Binary bytes where User.ini should be: the settings layer refuses it, so does the profile writer.
  const char raw[] = "[Save_1]\nIndex=5\nName=Mine\n\0\x01\xff\xfe";
  // The length is given because the data contains a zero byte, at which a plain C string would
  // end; the 1 taken off is the literal's own closing zero.
  const QByteArray garbage(raw, sizeof raw - 1);
  ASSERT_TRUE(testsupport::writeFile(userIni, garbage));
  formats = builtins();
  // The bytes begin with a readable Save_1 section, yet nothing is taken from it: the file is
  // refused as a whole.
  EXPECT_EQ(store.load(formats, 5, userIni), 0);
  EXPECT_FALSE(save("new")) << "saved into a refused file";
  EXPECT_EQ(why, QString::fromUtf16(u"User.ini に書き込めません。"));
  EXPECT_EQ(formats.size(), 6u);
  // Erasing also writes to User.ini, so it has to leave the refused file alone just as saving
  // does.
  store.erase(formats, userIni, {});
  EXPECT_EQ(testsupport::readFile(userIni), garbage);
}

TEST_F(UserProfileStoreTest, LoadSkipsAndRangeChecks) {
  {
    // The writer lives in its own block, so it is gone before the store reads the file.
    IniFile ini(userIni);
    // a gap, a base beyond the built-in profiles, bad names, then a good one with bad numbers
    ini.writeInteger("Save_2", "Index", 6);
    ini.writeString("Save_2", "Name", "beyond");
    ini.writeInteger("Save_3", "Index", 2);
    ini.writeString("Save_3", "Name", "[bad]");
    ini.writeInteger("Save_4", "Index", 2);
    ini.writeString("Save_4", "Name", "");
    ini.writeInteger("Save_5", "Index", 2);
    ini.writeString("Save_5", "Name", "odd numbers");
    // Each value is judged by itself: the width is out of range and becomes -1, while the height
    // of 720 next to it is kept. An unusable number does not cost the whole profile.
    ini.writeInteger("Save_5", "Width", 99999);
    ini.writeInteger("Save_5", "Height", 720);
    ini.writeInteger("Save_5", "Channels", 50);
    ini.writeFloat("Save_5", "Frame_Rate", 500);
    ini.writeInteger("Save_5", "Sample_Rate", -7);
    ini.writeString("Save_5", "Video_Bitrate", "lots");
    ini.writeString("Save_5", "VideoEncoder", "libx264 -y");
    ini.writeString("Save_5", "AudioEncoder", "libopus");
    ini.writeInteger("Save_6", "Index", -5);
    ini.writeString("Save_6", "Name", "negative");
    // Complete and with a valid base, but beyond the eighteenth section, so it is not loaded.
    ini.writeInteger("Save_19", "Index", 1);
    ini.writeString("Save_19", "Name", "nineteenth");
    ini.writeInteger("Save_7", "Index", 0);
    ini.writeString("Save_7", "Name", "last");
  }
  std::vector<TFormat> list = builtins();
  list.push_back(list[0]); // a stale user profile is dropped first
  UserProfileStore other;
  // Save_5 and Save_7 are left. The skipped sections leave no holes in memory, so these two become
  // indexes 6 and 7.
  ASSERT_EQ(other.load(list, 5, userIni), 2);
  ASSERT_EQ(list.size(), 8u);
  const TFormat &odd = list[6];
  EXPECT_EQ(odd.Name, QStringLiteral("odd numbers"));
  EXPECT_EQ(odd.Format, QStringLiteral(".mp4"));
  EXPECT_EQ(odd.Width, -1);
  EXPECT_EQ(odd.Height, 720);
  EXPECT_EQ(odd.Channels, -1);
  EXPECT_DOUBLE_EQ(odd.Frame_Rate, -1);
  EXPECT_EQ(odd.Sample_Rate, -1);
  EXPECT_EQ(odd.Video_Bitrate, -1);
  // An encoder text with an option in it is dropped to an empty string, while the plain name in
  // the next field is taken over.
  EXPECT_EQ(odd.VideoEncoder, QString());
  EXPECT_EQ(odd.AudioEncoder, QStringLiteral("libopus"));
  // The section has no categoryid key. The result is -1 and not the 2 + 2 = 4 of the base profile.
  EXPECT_EQ(odd.categoryid, -1);
  EXPECT_EQ(list[7].Name, QStringLiteral("last"));
  EXPECT_EQ(other.baseOf(6), 2);
  EXPECT_EQ(other.baseOf(7), 0);

  // No file: no user profiles.
  std::vector<TFormat> none = builtins();
  EXPECT_EQ(other.load(none, 5, dir.filePath("missing.ini")), 0);
  EXPECT_EQ(none.size(), 6u);
}

TEST_F(UserProfileStoreTest, EraseRemovesEverySectionAndFallsBack) {
  // After these saves C has index 6, B 7 and A 8, and all three are based on profile 5.
  for (const char *name : {"A", "B", "C"})
    ASSERT_TRUE(save(QString::fromLatin1(name))) << why.toStdString();
  {
    IniFile ini(userIni);
    // These sections lie beyond the limit of eighteen and are not loaded as profiles, but erasing
    // has to remove them too. The section Other does not belong to the profiles and has to stay.
    ini.writeInteger("Save_19", "Index", 1);
    ini.writeInteger("Save_20", "Index", 1);
    ini.writeString("Other", "Keep", "yes");
    IniFile settings(settingsIni);
    settings.writeInteger("ProFiles", "Default", 7);
    settings.writeInteger("ProFiles", "Recent_1", 7);
    settings.writeInteger("ProFiles", "Recent_2", 3);
    settings.writeInteger("ProFiles", "Recent_3", 8);
    settings.writeInteger("ProFiles", "Recent_4", -1);
  }
  TaskList tasks;
  auto single = std::make_shared<TDVDItem>(task(8));
  auto builtin = std::make_shared<TDVDItem>(task(4));
  // The group and its first member both point at a user profile, the second member at a built-in
  // one, so the members have to be visited one by one.
  auto group = std::make_shared<TDVDItem>(task(6));
  group->Merge = true;
  group->MergeItem = {std::make_shared<TDVDItem>(task(6)), std::make_shared<TDVDItem>(task(2))};
  tasks.append(single);
  tasks.append(builtin);
  tasks.append(group);
  int current = 7;
  // Hands over what has to follow the erase: the current index and the task list by address, and
  // the path of the settings file.
  store.erase(formats, userIni, {&current, &tasks, settingsIni});

  const IniFile ini(userIni);
  for (int n = 1; n <= 20; ++n)
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("Save_%1").arg(n))) << n;
  EXPECT_EQ(ini.readString("Other", "Keep"), QStringLiteral("yes"));
  EXPECT_EQ(formats.size(), 6u);
  EXPECT_EQ(store.count(), 0);
  // The current profile: the first built-in one of its extension; the rest: their base.
  EXPECT_EQ(current, 1);
  EXPECT_EQ(single->Index, 5);
  EXPECT_EQ(builtin->Index, 4);
  EXPECT_EQ(group->Index, 5);
  EXPECT_EQ(group->MergeItem[0]->Index, 5);
  EXPECT_EQ(group->MergeItem[1]->Index, 2);
  const IniFile settings(settingsIni);
  EXPECT_EQ(settings.readInteger("ProFiles", "Default"), 1) << "the stored current profile goes with it";
  EXPECT_EQ(settings.readInteger("ProFiles", "Recent_1"), 5);
  EXPECT_EQ(settings.readInteger("ProFiles", "Recent_2"), 3);
  // Recent_3 fell back to 5 as well, which Recent_1 lists already: an empty slot, no second 5.
  EXPECT_EQ(settings.readInteger("ProFiles", "Recent_3"), -1);
  EXPECT_EQ(settings.readInteger("ProFiles", "Recent_4"), -1);
  // Adjusting the recent list has to leave absent slots absent.
  EXPECT_FALSE(settings.valueExists("ProFiles", "Recent_5"));

  // A later save starts again from Save_1.
  ASSERT_TRUE(save("again")) << why.toStdString();
  EXPECT_EQ(formats.size(), 7u);
  EXPECT_EQ(IniFile(userIni).readString("Save_1", "Name"), QStringLiteral("again"));
}

TEST_F(UserProfileStoreTest, SavesKeepReferencesOnTheSameProfile) {
  // Eighteen profiles based on 0..5 in turn: P1 (oldest) .. P18 (newest, index 6).
  for (int i = 1; i <= 18; ++i) {
    // The bases go round: P1 builds on 0 and P18 on 17 % 6 = 5. Once all are saved, Pn has index
    // 24 - n, so P1 is at 23 and P18 at 6.
    TDVDItem t = task((i - 1) % 6);
    ASSERT_TRUE(save(QStringLiteral("P%1").arg(i), t)) << why.toStdString();
  }
  ASSERT_EQ(formats.size(), 24u);
  ASSERT_EQ(formats[23].Name, QStringLiteral("P1"));
  ASSERT_EQ(store.baseOf(23), 0);

  {
    IniFile settings(settingsIni);
    // Covers the kinds of index a save can meet: 10, 6 and 22 are user profiles that move, 23 is
    // the oldest one, about to be pushed out, and 3 is built-in.
    settings.writeInteger("ProFiles", "Default", 10);
    settings.writeInteger("ProFiles", "Recent_1", 6);
    settings.writeInteger("ProFiles", "Recent_2", 23);
    settings.writeInteger("ProFiles", "Recent_3", 3);
    settings.writeInteger("ProFiles", "Recent_16", 22);
  }
  // The names are noted before the save, since it shifts the vector; afterwards each moved index
  // is checked against the name it had stood for.
  const QString nameAt10 = formats[10].Name, nameAt22 = formats[22].Name, nameAt6 = formats[6].Name;
  TaskList tasks;
  auto onUser = std::make_shared<TDVDItem>(task(6));
  auto onOldest = std::make_shared<TDVDItem>(task(23));
  auto group = std::make_shared<TDVDItem>(task(3));
  group->Merge = true;
  group->MergeItem = {std::make_shared<TDVDItem>(task(22)), std::make_shared<TDVDItem>(task(1))};
  tasks.append(onUser);
  tasks.append(onOldest);
  tasks.append(group);
  int current = 10;

  ASSERT_TRUE(save("P19", task(2), {&current, &tasks, settingsIni})) << why.toStdString();
  ASSERT_EQ(formats.size(), 24u);
  EXPECT_EQ(formats[6].Name, QStringLiteral("P19"));
  // With the new profile at index 6, an index from 6 to 22 grows by one. So 10 becomes 11, and it
  // still names the same profile.
  EXPECT_EQ(current, 11);
  EXPECT_EQ(formats[size_t(current)].Name, nameAt10);
  EXPECT_EQ(onUser->Index, 7);
  EXPECT_EQ(formats[7].Name, nameAt6);
  EXPECT_EQ(onOldest->Index, 0) << "the profile pushed out falls back to its base";
  EXPECT_EQ(group->Index, 3);
  EXPECT_EQ(group->MergeItem[0]->Index, 23);
  EXPECT_EQ(formats[23].Name, nameAt22);
  EXPECT_EQ(group->MergeItem[1]->Index, 1);
  const IniFile settings(settingsIni);
  EXPECT_EQ(settings.readInteger("ProFiles", "Default"), 11);
  EXPECT_EQ(settings.readInteger("ProFiles", "Recent_1"), 7);
  // P1 was at 23 and has been pushed out, so its slot falls back to its base, 0.
  EXPECT_EQ(settings.readInteger("ProFiles", "Recent_2"), 0);
  EXPECT_EQ(settings.readInteger("ProFiles", "Recent_3"), 3);
  EXPECT_EQ(settings.readInteger("ProFiles", "Recent_16"), 23);
  EXPECT_FALSE(settings.valueExists("ProFiles", "Recent_4"));
  // The moved indexes count the six built-in profiles in front of the user profiles.
  EXPECT_EQ(settings.readInteger("ProFiles", "BuiltinCount"), 6);
}

TEST_F(UserProfileStoreTest, ValidNames) {
  // The limit of 255 characters is inclusive. The last row holds the Unicode line separator
  // U+2028, which is refused like an ordinary line break.
  struct Row {
    QString name;
    bool ok;
  } rows[] = {{"My profile", true},
              {"スマホ用 720p", true},
              {"", false},
              {" ", false},
              {"a\nb", false},
              {"a\r", false},
              {"[x", false},
              {"x]", false},
              {QString(255, QLatin1Char('n')), true},
              {QString(256, QLatin1Char('n')), false},
              {QString::fromUtf16(u"a\u2028b"), false}};
  for (const Row &r : rows)
    EXPECT_EQ(UserProfileStore::isValidName(r.name), r.ok) << r.name.toStdString();
}

// Stored profile indexes follow the number of built-in profiles they were written with: an index
// of a user profile moves by the difference and the count is recorded with it; a file with nothing
// to move stays byte for byte.
TEST_F(UserProfileStoreTest, StoredIndexesFollowTheBuiltinCount) {
  struct Row {
    const char *written; // [ProFiles] BuiltinCount; nullptr: a file from before the key
    int today;           // the built-in profiles of today's catalogue
    const char *before, *after;
  };
  // A file without the count is taken as written with 113 built-in profiles, so its user indexes
  // run from 113 to 113 + 17 = 130. With 115 today they move up by 2: 113 becomes 115 and 130
  // becomes 132, while 131 is outside and stays. With a recorded 120 the step is -5 and 121
  // becomes 116; with 110 it is +5 and 111 becomes 116.
  const Row rows[] = {
      {nullptr, 115, "113", "115"}, // the first user profile of an old file
      {nullptr, 115, "130", "132"}, // its 18th
      {nullptr, 115, "131", "131"}, // past the user profiles: names nothing either way
      {nullptr, 115, "112", "112"}, // a built-in profile
      {nullptr, 115, "-1", "-1"},   // an empty slot
      {nullptr, 115, "abc", "abc"}, // unreadable: kept as it is
      {nullptr, 113, "114", "114"}, // written with today's count
      {"115", 115, "116", "116"},   // already adjusted
      {"120", 115, "121", "116"},   // the catalogue shrank
      {"110", 115, "111", "116"},   // the catalogue grew again
  };
  for (const Row &r : rows) {
    // Each row starts without a file, so a count recorded by the row before cannot take part.
    QFile::remove(settingsIni);
    {
      IniFile ini(settingsIni);
      if (r.written) ini.writeString("ProFiles", "BuiltinCount", r.written);
      // Written as text and not as a number, so that the unreadable value can go through the same
      // three keys as the others.
      ini.writeString("ProFiles", "Default", r.before);
      ini.writeString("ProFiles", "Recent_9", r.before);
      ini.writeString("LastClick", "Subitem", r.before);
    }
    const QByteArray before = testsupport::readFile(settingsIni);
    ASSERT_TRUE(UserProfileStore::adaptStoredIndexes(settingsIni, r.today));
    // The bytes after the first pass are kept to compare with those after the second. Without the
    // recorded count a second pass would move an old file's 113 on from 115 to 117.
    const QByteArray once = testsupport::readFile(settingsIni);
    // A second start changes nothing more.
    ASSERT_TRUE(UserProfileStore::adaptStoredIndexes(settingsIni, r.today));
    const std::string what = std::string(r.written ? r.written : "none") + " " + r.before;
    EXPECT_EQ(testsupport::readFile(settingsIni), once) << what;
    const IniFile ini(settingsIni);
    EXPECT_EQ(ini.readString("ProFiles", "Default"), r.after) << what;
    EXPECT_EQ(ini.readString("ProFiles", "Recent_9"), r.after) << what;
    EXPECT_EQ(ini.readString("LastClick", "Subitem"), r.after) << what;
    EXPECT_FALSE(ini.valueExists("ProFiles", "Recent_1")) << what;
    // Compared as strings, since == on the two char pointers would compare addresses. Where
    // nothing moved, the file may not even gain the count key.
    if (QString::fromLatin1(r.before) == QString::fromLatin1(r.after))
      EXPECT_EQ(once, before) << what;
    else
      EXPECT_EQ(ini.readInteger("ProFiles", "BuiltinCount"), r.today) << what;
  }

  // Without a settings file there is nothing to move and no file is made.
  QFile::remove(settingsIni);
  ASSERT_TRUE(UserProfileStore::adaptStoredIndexes(settingsIni, 115));
  EXPECT_FALSE(QFile::exists(settingsIni));
}
