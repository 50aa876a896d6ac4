// The profile menu: page table and band hit test, tile layout, the recent list in the settings
// file, and the main window's menu driven by mouse events on its canvas.
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "WidgetInput.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "core/HardwareProbe.h"
#include "platform/Art.h"
#include "platform/IniFile.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/profiles/ProfileMenuPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ProfileMenu;

namespace {
// A probe encoder that refuses every task, so the creation's hardware probe ends at once.
class RefusingProbe : public ProbeEncoder {
public:
  int AddTask(const QString &, const QString &) override { return -1; }
  int SetOutput(int, const QString &, const QString &) override { return -1; }
  bool RemoveTask(int) override { return true; }
  void ClearTasks() override {}
  int TasksCount() const override { return 0; }
  bool Start(int) override { return false; }
  void Stop() override {}
  QString LastErrMsg() const override { return QStringLiteral("refused"); }
  void setErrorsOnly(bool) override {}
};

using Keys = std::vector<std::pair<QString, QString>>;

// A created main window in a fresh home, with an optional settings file written first.
struct MenuWindow {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  std::unique_ptr<THaldorin> w;
  // `userIni`, when given, is written as the data folder's User.ini first.
  explicit MenuWindow(const Keys &proFiles = {}, const QByteArray &userIni = {}) {
    QDir().mkpath(home.dataFolder());
    IniFile ini(home.dataFolder() + "Se001.ini");
    for (const auto &[key, value] : proFiles)
      ini.writeString("ProFiles", key, value);
    if (!userIni.isEmpty()) {
      QFile f(home.dataFolder() + "User.ini");
      if (f.open(QIODevice::WriteOnly)) f.write(userIni);
    }
    restart();
  }
  // A new window on the same data folder, as the next start of the program.
  void restart() {
    w.reset();
    w = std::make_unique<THaldorin>();
    w->setProbeEncoder(std::make_unique<RefusingProbe>());
    ok = w->FormCreate();
  }
  bool ok = false;
  ProfileMenuState &menu() { return w->profileMenu(); }
  TSpriteEngine &page(int i) { return *menu().ProfilePages[size_t(i)].sprite; }
  ProgramState &state() { return w->state(); }
  IniFile settings() { return IniFile(state().settingsFile()); }
  void open() {
    w->FORMAT_BUTTONClick();
    for (int guard = 0; w->profileMenuSlideStep() && guard < 100; ++guard) {
    }
  }
  void move(int x, int y) { testsupport::hover(*w->Menu_Canvas, QPoint(x, y)); }
  void click(int x, int y) { testsupport::click(*w->Menu_Canvas, QPoint(x, y)); }
  void clickTile(int page, int n) {
    const TSprite *t = this->page(page).Sprites.Get(n);
    click(t->x + 20, t->y + 20);
  }
  // Chooses profile `p` as a user does: the menu opened, the first page holding its tile, the tile.
  bool choose(int p) {
    open();
    for (int i = 0; i < PageCount; ++i) {
      TSpriteEngine &e = page(i);
      for (int n = 0; n < e.Count(); ++n) {
        if (e.Sprites.Get(n)->Index != p || e.Sprites.Get(n)->name.isEmpty()) continue;
        const PageSpec &spec = pageTable()[size_t(i)];
        click(spec.X + spec.w / 2, spec.y + PageHeight / 2);
        clickTile(i, n);
        return state().CurrentFormat == p;
      }
    }
    return false;
  }
};

std::vector<int> recentValues(const IniFile &ini) {
  std::vector<int> v;
  for (int k = 1; k <= RecentCount; ++k)
    v.push_back(ini.readInteger("ProFiles", QStringLiteral("Recent_%1").arg(k), -1));
  return v;
}

// The profile names the tiles of a page show, the special tile's empty name first.
std::vector<QString> tileNames(TSpriteEngine &e) {
  std::vector<QString> v;
  for (int i = 0; i < e.Count(); ++i)
    v.push_back(e.Sprites.Get(i)->name);
  return v;
}

std::vector<int> tileIndexes(TSpriteEngine &e) {
  std::vector<int> v;
  for (int i = 0; i < e.Count(); ++i)
    v.push_back(e.Sprites.Get(i)->Index);
  return v;
}
} // namespace

TEST(ProfileMenuLayout, PageTableAndNeighbourPlacement) {
  const auto &t = pageTable();
  const char *texts[] = {"Custom", "Recent",  "Video",     "4KHD",   "Web", "Audio",
                         "Apple",  "Samsung", "Microsoft", "Google", "LG",  "Amazon",
                         "Sony",   "HTC",     "Lenovo",    "Huawei", "TVs", "Others"};
  for (int i = 0; i < PageCount; ++i)
    EXPECT_STREQ(t[size_t(i)].text, texts[i]);
  // Device pages after the first of each row stand right after their left neighbour.
  for (int i : {7, 8, 9, 10, 11, 13, 14, 15, 16, 17}) {
    EXPECT_EQ(t[size_t(i)].X, t[size_t(i - 1)].X + t[size_t(i - 1)].w) << texts[i];
    EXPECT_EQ(t[size_t(i)].y, t[size_t(i - 1)].y) << texts[i];
  }
  EXPECT_EQ(pageBandBottom(), 126);
  EXPECT_EQ(t[0].y, 63);
  EXPECT_EQ(t[1].y, 0);
  EXPECT_EQ(t[12].X, 485);
  EXPECT_EQ(t[12].y, 63);
}

TEST(ProfileMenuLayout, PageBandHitTestIsStrict) {
  const std::vector<QRect> rects = pageRects();
  struct Case {
    int x, y, page;
  };
  const Case cases[] = {
      {185, 1, 2},  {277, 62, 2},  {184, 30, -1}, {278, 30, -1},  {279, 30, 3},
      {200, 0, -1}, {200, 63, -1}, {200, 64, 4},  {200, 126, -1}, {1, 10, 1},
      {0, 10, -1},  {69, 10, -1},  {68, 70, 0},   {100, 50, -1},  {400, 50, -1},
      {486, 1, 6},  {548, 10, -1}, {549, 10, 7},  {862, 100, 17}, {863, 100, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(pageAt(rects, c.x, c.y), c.page) << c.x << "," << c.y;
  // Overlapping rectangles: the earlier one wins.
  EXPECT_EQ(pageAt({QRect(0, 0, 50, 50), QRect(10, 10, 50, 50)}, 20, 20), 0);
  EXPECT_EQ(pageAt({QRect(0, 0, 50, 50), QRect(10, 10, 50, 50)}, 55, 55), 1);
}

TEST(ProfileMenuLayout, FourteenTilesMakeRowsOfNineAndFive) {
  std::vector<TFormat> formats(20);
  for (size_t i = 0; i < formats.size(); ++i) {
    formats[i].categoryid = (i % 10 == 3) ? 4 : 2; // 3 and 13 elsewhere: 18 on page 2
    formats[i].FourCC = QStringLiteral("F%1").arg(i);
    formats[i].Icon = QStringLiteral("mp4");
  }
  formats.resize(16); // 14 on page 2 (index 3 and 13 on page 4)
  QImage surface(860, 499, QImage::Format_RGB32);
  auto page = buildCataloguePage(&surface, formats, 15, 2);
  ASSERT_EQ(page->Count(), 14);
  for (int n = 0; n < 14; ++n) {
    const TSprite *t = page->Sprites.Get(n);
    const int expectX = n < 9 ? 10 + 95 * n : 10 + 95 * (n - 9);
    const int expectY = n < 9 ? 138 : 258;
    EXPECT_EQ(t->x, expectX) << n;
    EXPECT_EQ(t->y, expectY) << n;
    EXPECT_EQ(t->TgeRect, QRect(expectX, expectY, 82, 107));
    EXPECT_EQ(tilePosition(n), QPoint(expectX, expectY));
  }
  EXPECT_EQ(tileIndexes(*page), (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15}));
  EXPECT_EQ(page->Sprites.Get(3)->icon, "F4");
  // A user profile of category 2 behind the built-ins is not on the page.
  auto withUser = buildCataloguePage(&surface, formats, 14, 2);
  EXPECT_EQ(withUser->Count(), 13);
  EXPECT_EQ(tilePosition(18), QPoint(10, 378));
}

TEST(ProfileMenuRecent, ShiftKeepsGapsAndDropsTheLast) {
  struct Case {
    const char *name;
    std::vector<int> before; // Recent_1 .. Recent_16
    int chosen;
    std::vector<int> after;
  };
  const std::vector<int> full = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
  const Case cases[] = {
      {"new profile", full, 40, {40, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
      {"at Recent_3", full, 13, {13, 11, 12, -1, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
      {"at Recent_1", full, 11, {11, -1, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
      {"at Recent_16 only", full, 26, {26, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
      {"empty list",
       std::vector<int>(16, -1),
       5,
       {5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"gaps move too",
       {7, -1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       9,
       {9, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    IniFile ini(dir.filePath("Se001.ini"));
    for (int k = 1; k <= 16; ++k)
      ASSERT_TRUE(ini.writeInteger("ProFiles", QStringLiteral("Recent_%1").arg(k), c.before[size_t(k - 1)]));
    shiftRecent(ini, c.chosen);
    EXPECT_EQ(recentValues(ini), c.after);
    EXPECT_FALSE(ini.valueExists("ProFiles", "Recent_17"));
  }
}

TEST(ProfileMenuRecent, ReadingChecksTheValues) {
  QTemporaryDir dir;
  IniFile ini(dir.filePath("Se001.ini"));
  const char *stored[] = {"4", "abc", "-7", "9999", "", "0", "3.5", "-1"};
  for (int k = 1; k <= 8; ++k)
    ASSERT_TRUE(ini.writeString("ProFiles", QStringLiteral("Recent_%1").arg(k), stored[k - 1]));
  const auto recent = readRecent(ini);
  const std::array<int, 16> expected = {4, -1, -1, 9999, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(recent, expected);
  // Only entries that name a profile of a catalogue of 100 are used.
  EXPECT_EQ(usableRecent(recent, 100), (std::vector<int>{4, 0}));
  EXPECT_EQ(usableRecent(recent, 4), (std::vector<int>{0}));
  clearRecent(ini);
  EXPECT_EQ(recentValues(ini), std::vector<int>(16, -1));
}

TEST(ProfileMenuWindow, BuildPagesFromTheCatalogueAndTheSettingsFile) {
  MenuWindow mw(Keys{{"Recent_1", "7"},
                     {"Recent_2", "-1"},
                     {"Recent_3", "99999"},
                     {"Recent_4", "3"},
                     {"Recent_5", "abc"},
                     {"Default", "7"}});
  ASSERT_TRUE(mw.ok);
  ProfileMenuState &m = mw.menu();
  ASSERT_EQ(m.ProfilePages.size(), 18u);
  EXPECT_EQ(m.CurrentProfilePage, 2);
  for (int i = 0; i < 18; ++i) {
    const TMYPages &p = m.ProfilePages[size_t(i)];
    EXPECT_EQ(p.Select, i == 2) << i;
    EXPECT_EQ(p.h, 63);
    EXPECT_EQ(p.text, QString::fromLatin1(pageTable()[size_t(i)].text));
    // Our art: every page has both pictures at the button's size.
    EXPECT_EQ(p.bmp_up.size(), QSize(p.w, 63)) << p.text.toStdString();
    EXPECT_EQ(p.bmp_down.size(), QSize(p.w, 63)) << p.text.toStdString();
  }
  EXPECT_EQ(m.FormatHeaderBitmap.isNull(), false);
  EXPECT_EQ(m.DeviceHeaderBitmap.isNull(), false);
  EXPECT_EQ(mw.w->PRO_MENU->size(), QSize(860, 499));
  EXPECT_EQ(mw.w->Menu_Canvas->geometry(), QRect(0, 0, 860, 499));
  EXPECT_TRUE(mw.w->PRO_MENU->isHidden());
  // Catalogue pages: the profiles of their category in catalogue order, captioned with FourCC.
  for (int page = 2; page < 18; ++page) {
    std::vector<int> expected;
    for (int i = 0; i <= mw.state().LastBuiltinFormat; ++i)
      if (mw.state().Formats[size_t(i)].categoryid == page) expected.push_back(i);
    EXPECT_EQ(tileIndexes(mw.page(page)), expected) << page;
    for (int n = 0; n < mw.page(page).Count(); ++n) {
      const TSprite *t = mw.page(page).Sprites.Get(n);
      EXPECT_EQ(t->icon, mw.state().Formats[size_t(t->Index)].FourCC);
      EXPECT_EQ(QPoint(t->x, t->y), tilePosition(n));
      EXPECT_TRUE(Art::exists("tile_" + mw.state().Formats[size_t(t->Index)].Icon))
          << mw.state().Formats[size_t(t->Index)].Icon.toStdString();
      EXPECT_EQ(t->bmp.size(), QSize(82, 107));
    }
  }
  // Recent: the special tile, then the entries naming a profile.
  TSpriteEngine &recent = mw.page(RecentPage);
  ASSERT_EQ(recent.Count(), 3);
  EXPECT_EQ(recent.Sprites.Get(0)->icon, "Clear History");
  EXPECT_EQ(recent.Sprites.Get(0)->Index, 0);
  EXPECT_EQ(recent.Sprites.Get(0)->name, "");
  EXPECT_EQ(tileIndexes(recent), (std::vector<int>{0, 7, 3}));
  EXPECT_EQ(recent.Sprites.Get(1)->icon, mw.state().Formats[7].FourCC);
  TSpriteEngine &custom = mw.page(CustomPage);
  ASSERT_EQ(custom.Count(), 1);
  EXPECT_EQ(custom.Sprites.Get(0)->icon, "Clear");
  EXPECT_EQ(QPoint(custom.Sprites.Get(0)->x, custom.Sprites.Get(0)->y), QPoint(10, 138));
}

TEST(ProfileMenuWindow, SlideInStepsAndRestores) {
  MenuWindow mw;
  ASSERT_TRUE(mw.ok);
  THaldorin &w = *mw.w;
  w.FORMAT_BUTTONClick();
  EXPECT_TRUE(mw.state().SettingsUpdating);
  EXPECT_FALSE(w.FORMAT_BUTTON->isEnabled());
  EXPECT_FALSE(w.PRO_MENU->isHidden());
  EXPECT_TRUE(w.Ani->isActive());
  std::vector<int> widths{w.PRO_MENU->width()};
  while (w.profileMenuSlideStep()) {
    widths.push_back(w.PRO_MENU->width());
    EXPECT_EQ(w.PRO_MENU->x() + w.PRO_MENU->width(), 139 + 860);
    // Hover is muted during the slide.
    mw.move(200, 30);
    EXPECT_FALSE(mw.menu().ProfilePages[2].Enter);
  }
  ASSERT_GE(widths.size(), 2u);
  for (size_t i = 0; i < widths.size(); ++i)
    EXPECT_EQ(widths[i], std::min(int(i) * 50, 850));
  EXPECT_EQ(w.PRO_MENU->geometry(), QRect(139, 110, 860, 499));
  EXPECT_FALSE(mw.state().SettingsUpdating);
  EXPECT_TRUE(w.FORMAT_BUTTON->isEnabled());
  EXPECT_FALSE(w.Ani->isActive());
  // A press on the window's own surface closes it.
  QMouseEvent press = testsupport::mouseEvent(w, QEvent::MouseButtonPress, QPoint(5, 300));
  w.NewFormProc(&press);
  EXPECT_TRUE(w.PRO_MENU->isHidden());
  // Closed in the middle of the slide: the hover and the button come back.
  w.FORMAT_BUTTONClick();
  w.profileMenuSlideStep();
  w.closeProfileMenu();
  EXPECT_TRUE(w.PRO_MENU->isHidden());
  EXPECT_FALSE(mw.state().SettingsUpdating);
  EXPECT_TRUE(w.FORMAT_BUTTON->isEnabled());
  EXPECT_FALSE(w.profileMenuSlideStep());
}

TEST(ProfileMenuWindow, HoverAndPageClicks) {
  MenuWindow mw;
  ASSERT_TRUE(mw.ok);
  mw.open();
  ProfileMenuState &m = mw.menu();
  mw.move(300, 80); // over Audio
  EXPECT_TRUE(m.ProfilePages[5].Enter);
  EXPECT_EQ(mw.w->Menu_Canvas->cursor().shape(), Qt::PointingHandCursor);
  const TSprite *first = mw.page(2).Sprites.Get(0);
  mw.move(first->x + 5, first->y + 5);
  EXPECT_FALSE(m.ProfilePages[5].Enter);
  EXPECT_TRUE(first->is_Rect);
  EXPECT_EQ(mw.w->Menu_Canvas->cursor().shape(), Qt::PointingHandCursor);
  mw.move(5, 480);
  EXPECT_FALSE(first->is_Rect);
  EXPECT_EQ(mw.w->Menu_Canvas->cursor().shape(), Qt::ArrowCursor);

  struct Case {
    int x, y;
    int page; // page shown afterwards
  };
  const Case cases[] = {
      {300, 80, 5},  // Audio
      {278, 30, 5},  // border between Video and 4KHD: nothing
      {200, 63, 5},  // border between Video and Web: nothing
      {100, 40, 5},  // the header: nothing
      {30, 100, 0},  // Custom
      {820, 20, 11}, // Amazon
  };
  for (const Case &c : cases) {
    mw.click(c.x, c.y);
    EXPECT_EQ(m.CurrentProfilePage, c.page) << c.x << "," << c.y;
    for (int i = 0; i < 18; ++i)
      EXPECT_EQ(m.ProfilePages[size_t(i)].Select, i == c.page) << i;
    EXPECT_FALSE(mw.w->PRO_MENU->isHidden());
  }
  // A press on the empty tile area hits nothing and keeps the menu open.
  const int before = mw.state().CurrentFormat;
  mw.click(850, 480);
  EXPECT_FALSE(mw.w->PRO_MENU->isHidden());
  EXPECT_EQ(mw.state().CurrentFormat, before);
}

TEST(ProfileMenuWindow, ChoosingWithAnEmptyTaskList) {
  MenuWindow mw(Keys{{"Recent_1", "40"}, {"Recent_2", "41"}, {"Recent_16", "42"}});
  ASSERT_TRUE(mw.ok);
  ASSERT_EQ(mw.state().CurrentFormat, 5);
  mw.open();
  // The third tile of the Video page, pressed without a move first.
  const TSprite *t = mw.page(2).Sprites.Get(2);
  const int p = t->Index;
  ASSERT_NE(p, 5);
  ASSERT_LT(p, 40);
  mw.clickTile(2, 2);
  EXPECT_EQ(mw.state().CurrentFormat, p);
  EXPECT_EQ(mw.w->FORMAT_BUTTON->MYText(), mw.state().Formats[size_t(p)].FourCC);
  EXPECT_TRUE(mw.w->PRO_MENU->isHidden());
  IniFile ini = mw.settings();
  EXPECT_EQ(ini.readInteger("ProFiles", "Default", -5), p);
  EXPECT_EQ(ini.readString("LastClick", "Root"), "Video");
  EXPECT_EQ(ini.readInteger("LastClick", "Subitem", -5), p);
  // The indexes go with the count of built-in profiles they were written with.
  EXPECT_EQ(ini.readInteger("ProFiles", "BuiltinCount", -5), mw.state().LastBuiltinFormat + 1);
  std::vector<int> expected(16, -1);
  expected[0] = p;
  expected[1] = 40;
  expected[2] = 41; // the old Recent_16 is gone
  EXPECT_EQ(recentValues(ini), expected);
  EXPECT_EQ(tileIndexes(mw.page(RecentPage)), (std::vector<int>{0, p, 40, 41}));
  EXPECT_TRUE(mw.w->TaskList->isEmpty());

  // The same profile again from the Recent page: [LastClick] is rewritten, the rest stays.
  mw.open();
  mw.click(40, 30); // Recent
  ASSERT_EQ(mw.menu().CurrentProfilePage, RecentPage);
  mw.clickTile(RecentPage, 1);
  EXPECT_TRUE(mw.w->PRO_MENU->isHidden());
  EXPECT_EQ(mw.state().CurrentFormat, p);
  EXPECT_EQ(ini.readString("LastClick", "Root"), "Recent");
  EXPECT_EQ(recentValues(ini), expected);
  EXPECT_EQ(ini.readInteger("ProFiles", "Default", -5), p);
}

// A settings file written when the catalogue had 113 built-in profiles (so the user profiles were
// 113 and 114) names the same user profiles with today's catalogue, and keeps naming them over
// further starts and a choice made today.
TEST(ProfileMenuWindow, StoredIndexesKeepNamingTheSameUserProfiles) {
  MenuWindow mw(Keys{{"Default", "114"}, {"Recent_1", "113"}, {"Recent_2", "5"}, {"Recent_3", "114"}},
                "[Save_1]\nIndex=5\nName=Mine A\n[Save_2]\nIndex=3\nName=Mine B\n");
  ASSERT_TRUE(mw.ok);
  const int builtins = mw.state().LastBuiltinFormat + 1;
  ASSERT_GT(builtins, 113); // the catalogue has grown since
  const QString profile5 = mw.state().Formats[5].Name;
  const auto expectNamed = [&](const std::vector<QString> &recent, const QString &current) {
    EXPECT_EQ(tileNames(mw.page(RecentPage)), recent);
    EXPECT_EQ(mw.state().Formats[size_t(mw.state().CurrentFormat)].Name, current);
    EXPECT_EQ(tileNames(mw.page(CustomPage)), (std::vector<QString>{"", "Mine A", "Mine B"}));
  };
  expectNamed({"", "Mine A", profile5, "Mine B"}, "Mine B");
  IniFile ini = mw.settings();
  EXPECT_EQ(ini.readInteger("ProFiles", "BuiltinCount", -5), builtins);
  EXPECT_EQ(ini.readInteger("ProFiles", "Recent_1", -5), builtins);

  // The next start reads the file as written today: nothing moves again.
  mw.restart();
  ASSERT_TRUE(mw.ok);
  expectNamed({"", "Mine A", profile5, "Mine B"}, "Mine B");

  // A user profile chosen today is the current and newest recent profile after a restart.
  mw.open();
  mw.click(40, 30); // Recent
  ASSERT_EQ(mw.menu().CurrentProfilePage, RecentPage);
  mw.clickTile(RecentPage, 1);
  ASSERT_EQ(mw.state().Formats[size_t(mw.state().CurrentFormat)].Name, "Mine A");
  mw.restart();
  ASSERT_TRUE(mw.ok);
  expectNamed({"", "Mine A", profile5, "Mine B"}, "Mine A");
}

TEST(ProfileMenuWindow, SpecialTilesAreRecognisedByThePress) {
  MenuWindow mw(Keys{{"Recent_1", "3"}, {"Recent_2", "8"}, {"Default", "8"}});
  ASSERT_TRUE(mw.ok);
  ASSERT_EQ(mw.state().CurrentFormat, 8);
  mw.open();
  mw.click(40, 30); // Recent
  // Hover another tile first: the stale flag must not matter; the press alone decides.
  const TSprite *other = mw.page(RecentPage).Sprites.Get(1);
  mw.move(other->x + 3, other->y + 3);
  ASSERT_TRUE(other->is_Rect);
  mw.clickTile(RecentPage, 0);
  EXPECT_TRUE(mw.w->PRO_MENU->isHidden());
  EXPECT_EQ(mw.state().CurrentFormat, 8); // profile 0 was not chosen
  IniFile ini = mw.settings();
  EXPECT_EQ(recentValues(ini), std::vector<int>(16, -1));
  EXPECT_EQ(ini.readInteger("ProFiles", "Default", -5), 8);
  EXPECT_FALSE(ini.valueExists("LastClick", "Subitem"));
  EXPECT_EQ(tileIndexes(mw.page(RecentPage)), (std::vector<int>{0}));

  // "Clear" on the Custom page without a move: the user profiles go, nothing is chosen.
  IniFile user(mw.state().DataFolder + "User.ini");
  ASSERT_TRUE(user.writeInteger("Save_1", "Index", 3));
  ASSERT_TRUE(user.writeString("Save_1", "Name", "Mine"));
  mw.state().Formats.push_back(mw.state().Formats[3]);
  mw.state().Formats.back().Name = QStringLiteral("Mine");
  ASSERT_TRUE(ini.writeInteger("ProFiles", "Recent_1", mw.state().LastBuiltinFormat + 1));
  ASSERT_TRUE(ini.writeInteger("ProFiles", "Recent_2", 6));
  mw.w->rebuildCustomPage();
  EXPECT_EQ(tileIndexes(mw.page(RecentPage)), (std::vector<int>{0, mw.state().LastBuiltinFormat + 1, 6}));
  ASSERT_EQ(mw.page(CustomPage).Count(), 2);
  EXPECT_EQ(mw.page(CustomPage).Sprites.Get(1)->icon, "Mine");
  EXPECT_EQ(mw.page(CustomPage).Sprites.Get(1)->Index, mw.state().LastBuiltinFormat + 1);
  mw.state().CurrentFormat = mw.state().LastBuiltinFormat + 1;
  int firstSameExtension = -1;
  for (int i = 0; i <= mw.state().LastBuiltinFormat && firstSameExtension < 0; ++i)
    if (mw.state().Formats[size_t(i)].Format == mw.state().Formats[3].Format) firstSameExtension = i;
  ASSERT_GE(firstSameExtension, 0);
  mw.open();
  mw.click(30, 100); // Custom
  mw.clickTile(CustomPage, 0);
  EXPECT_EQ(int(mw.state().Formats.size()), mw.state().LastBuiltinFormat + 1);
  EXPECT_EQ(mw.state().CurrentFormat, firstSameExtension);
  EXPECT_EQ(tileIndexes(mw.page(CustomPage)), (std::vector<int>{0}));
  EXPECT_TRUE(mw.w->PRO_MENU->isHidden());
  EXPECT_FALSE(user.sectionExists("Save_1"));
  EXPECT_EQ(ini.readInteger("ProFiles", "Default", -5), 8);
  // The Recent page shows no profile that is gone.
  for (int index : tileIndexes(mw.page(RecentPage)))
    EXPECT_LE(index, mw.state().LastBuiltinFormat);
  EXPECT_EQ(mw.page(RecentPage).Count(), 3);
}

TEST(ProfileMenuWindow, ChoosingRewritesEveryTaskButDownloadingOnes) {
  MenuWindow mw;
  ASSERT_TRUE(mw.ok);
  auto task = [&mw](int index, bool downloading) {
    auto t = std::make_shared<TDVDItem>();
    t->Index = index;
    t->FourCC = mw.state().Formats[size_t(index)].FourCC;
    t->EXT = mw.state().Formats[size_t(index)].Format;
    t->isDown = downloading;
    t->State = QStringLiteral("Old");
    return t;
  };
  const PDVDItem plain = task(5, false), downloading = task(5, true), last = task(5, false);
  for (const PDVDItem &t : {plain, downloading, last})
    mw.w->TaskList->append(t);
  mw.open();
  mw.click(300, 80); // Audio
  const TSprite *tile = mw.page(5).Sprites.Get(0);
  const int p = tile->Index;
  ASSERT_EQ(mw.state().Formats[size_t(p)].categoryid, 5);
  mw.clickTile(5, 0);
  ASSERT_EQ(mw.state().CurrentFormat, p);
  for (const PDVDItem &t : {plain, last}) {
    EXPECT_EQ(t->Index, p);
    EXPECT_EQ(t->FourCC, mw.state().Formats[size_t(p)].FourCC);
    EXPECT_EQ(t->EXT, mw.state().Formats[size_t(p)].Format);
    EXPECT_EQ(t->PROFILE, mw.state().Formats[size_t(p)].Name);
    EXPECT_EQ(t->State, "Ready");
  }
  EXPECT_EQ(downloading->Index, 5);
  EXPECT_EQ(downloading->State, "Old");
  EXPECT_EQ(mw.w->FORMAT_BUTTON->MYText(), mw.state().Formats[size_t(p)].FourCC);
  EXPECT_EQ(mw.settings().readString("LastClick", "Root"), "Audio");
}

TEST(ProfileMenuWindow, NoMenuChangeWhileConverting) {
  MenuWindow mw(Keys{{"Recent_1", "3"}});
  ASSERT_TRUE(mw.ok);
  mw.open();
  mw.w->cancel_button->setVisible(true); // a conversion runs
  ASSERT_TRUE(mw.w->isConverting());
  const int before = mw.state().CurrentFormat;
  mw.clickTile(2, 1);
  EXPECT_EQ(mw.state().CurrentFormat, before);
  mw.click(40, 30); // pages still switch
  EXPECT_EQ(mw.menu().CurrentProfilePage, RecentPage);
  mw.clickTile(RecentPage, 0);
  IniFile ini = mw.settings();
  EXPECT_EQ(ini.readInteger("ProFiles", "Recent_1", -5), 3);
  EXPECT_FALSE(ini.valueExists("ProFiles", "Default"));
  EXPECT_FALSE(ini.valueExists("LastClick", "Root"));
}

TEST(ProfileMenuWindow, PaintShowsBackgroundPagesHeadersAndTiles) {
  MenuWindow mw;
  ASSERT_TRUE(mw.ok);
  mw.open();
  ProfileMenuState &m = mw.menu();
  const TSprite *first = mw.page(2).Sprites.Get(0);
  mw.move(first->x + 10, first->y + 10);
  const QImage shot = mw.w->Menu_Canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), QSize(860, 499));
  auto rgb = [](QRgb c) { return c & 0xFFFFFF; };
  EXPECT_EQ(rgb(shot.pixel(855, 490)), 0xEDEEF2u);                                   // tile area
  EXPECT_EQ(rgb(shot.pixel(20, 130)), 0xEDEEF2u);                                    // below y 118
  EXPECT_EQ(rgb(shot.pixel(190, 10)), rgb(m.ProfilePages[2].bmp_down.pixel(6, 10))); // selected Video
  EXPECT_EQ(rgb(shot.pixel(290, 10)), rgb(m.ProfilePages[3].bmp_up.pixel(12, 10)));  // 4KHD
  EXPECT_EQ(rgb(shot.pixel(100, 40)), rgb(m.FormatHeaderBitmap.pixel(31, 40)));
  EXPECT_EQ(rgb(shot.pixel(400, 40)), rgb(m.DeviceHeaderBitmap.pixel(29, 40)));
  // The hovered first tile is framed in blue; the second shows its picture.
  EXPECT_EQ(rgb(shot.pixel(first->x, first->y + 50)), 0x0000FFu);
  const TSprite *second = mw.page(2).Sprites.Get(1);
  EXPECT_EQ(rgb(shot.pixel(second->x + 40, second->y + 5)), rgb(second->bmp.pixel(40, 5)));
  EXPECT_EQ(rgb(shot.pixel(second->x + 1, second->y + 95)), 0xEDEEF2u); // caption strip
}

TEST(ProfileMenuWindow, ErasedProfilesFallingBackToAListedOneAreNotListedTwice) {
  MenuWindow mw(Keys{{"Default", "8"}});
  ASSERT_TRUE(mw.ok);
  const int user = mw.state().LastBuiltinFormat + 1;
  // A user profile saved from a task on profile 5, as the settings dialog's save button does.
  TDVDItem task;
  task.Index = 5;
  task.Width = task.Height = -1;
  task.Video_Bitrate = task.Audio_Bitrate = task.Sample_Rate = -1;
  task.Channels = -1;
  task.Frame_Rate = -1;
  QString why;
  ASSERT_TRUE(mw.w->saveUserProfile(task, UserProfileSaveValues{QStringLiteral("Mine")}, &why))
      << qPrintable(why);
  mw.w->rebuildCustomPage();
  ASSERT_EQ(int(mw.state().Formats.size()), user + 1);
  // Recent: the user profile, its base 5, then 3.
  for (int p : {3, 5, user})
    ASSERT_TRUE(mw.choose(p)) << p;
  IniFile ini = mw.settings();
  std::vector<int> expected(16, -1);
  expected[0] = user, expected[1] = 5, expected[2] = 3;
  ASSERT_EQ(recentValues(ini), expected);

  // "Clear" on the Custom page erases the user profiles: their slot falls back to 5, listed already.
  mw.open();
  mw.click(30, 100); // Custom
  mw.clickTile(CustomPage, 0);
  ASSERT_EQ(int(mw.state().Formats.size()), user);
  expected[0] = 5, expected[1] = -1;
  EXPECT_EQ(recentValues(ini), expected);
  EXPECT_EQ(tileIndexes(mw.page(RecentPage)), (std::vector<int>{0, 5, 3}));
}

TEST(ProfileMenuRecent, AListNamingAProfileTwiceShowsItOnce) {
  std::array<int, RecentCount> recent;
  recent.fill(-1);
  recent[0] = 5, recent[1] = 5, recent[2] = 3, recent[3] = 5;
  EXPECT_EQ(usableRecent(recent, 100), (std::vector<int>{5, 3}));
}
