/*
 * Supplies the fixed layout and the tile engines of the profile menu. Page buttons come from one
 * static table and are tested as rectangles, while tiles are placed by their running number within
 * an engine. The recent list is kept in the settings file alone: readRecent loads it, usableRecent
 * filters it and buildRecentPage turns the result into tiles. Each builder returns a fresh engine
 * owned by the caller. A profile tile carries its index in the catalogue, so pages must be built
 * again when profiles are added, removed or moved.
 */
#include "ui/profiles/ProfileMenuPages.h"

#include "platform/Art.h"
#include "platform/IniFile.h"

#include <algorithm>

namespace ProfileMenu {

// A row's position is its page number: 0 must stay CustomPage, 1 RecentPage, and rows from 2 on
// are matched against categoryid. The last row must lie in the lower band, because pageBandBottom
// reads its y.
const std::array<PageSpec, PageCount> &pageTable() {
  static const std::array<PageSpec, PageCount> table = {{
      {"Custom", 0, 63, 69},
      {"Recent", 0, 0, 69},
      {"Video", 184, 0, 94},
      {"4KHD", 278, 0, 93},
      {"Web", 184, 63, 94},
      {"Audio", 278, 63, 93},
      {"Apple", 485, 0, 63},
      {"Samsung", 548, 0, 63},
      {"Microsoft", 611, 0, 63},
      {"Google", 674, 0, 63},
      {"LG", 737, 0, 63},
      {"Amazon", 800, 0, 63},
      {"Sony", 485, 63, 63},
      {"HTC", 548, 63, 63},
      {"Lenovo", 611, 63, 63},
      {"Huawei", 674, 63, 63},
      {"TVs", 737, 63, 63},
      {"Others", 800, 63, 63},
  }};
  return table;
}

std::vector<QRect> pageRects() {
  std::vector<QRect> rects;
  for (const PageSpec &p : pageTable())
    rects.emplace_back(p.X, p.y, p.w, PageHeight);
  return rects;
}

// With the last page at y 63 and a height of 63 this gives 126.
int pageBandBottom() { return pageTable().back().y + PageHeight; }

// Edges belong to no button: Video spans 184 to 278, so x 185 to 277 hits it, 278 hits nothing and
// 279 hits 4KHD.
int pageAt(const std::vector<QRect> &pageRects, int mx, int my) {
  for (size_t i = 0; i < pageRects.size(); ++i) {
    const QRect &r = pageRects[i];
    if (r.x() < mx && mx < r.x() + r.width() && r.y() < my && my < r.y() + r.height()) return int(i);
  }
  return -1;
}

// Tile 8 stands at x 770, the last of its row. For tile 9 the step gives 865, which is over 855,
// so it wraps to (10, 258).
QPoint tilePosition(int n) {
  int x = 10, y = 138;
  for (int i = 0; i < n; ++i) {
    x += 95;
    if (x > 855) {
      x = 10;
      y += 120;
    }
  }
  return {x, y};
}

SpecialTile specialTileAt(TSpriteEngine &engine, int page, int mx, int my) {
  // A catalogue page without profiles has no first sprite to ask for.
  if (engine.Count() == 0) return SpecialTile::None;
  engine.isRect(mx, my, true);
  const TSprite *first = engine.Sprites.Get(0);
  // A special tile is built with an empty name and its caption is read back from `icon`; a profile
  // tile carries the profile's name and fails this test.
  if (!first->is_Rect || !first->name.isEmpty()) return SpecialTile::None;
  if (page == RecentPage && first->icon == ClearHistoryCaption) return SpecialTile::ClearHistory;
  if (page == CustomPage && first->icon == ClearCaption) return SpecialTile::Clear;
  return SpecialTile::None;
}

namespace {
QString recentKey(int k) { return QStringLiteral("Recent_%1").arg(k); }
const QString proFiles = QStringLiteral("ProFiles");
} // namespace

std::array<int, RecentCount> readRecent(const IniFile &settings) {
  std::array<int, RecentCount> recent{};
  for (int k = 1; k <= RecentCount; ++k) {
    const int v = settings.readInteger(proFiles, recentKey(k), -1);
    recent[size_t(k - 1)] = v < 0 ? -1 : v;
  }
  return recent;
}

// The stored numbers are catalogue indexes, so the upper bound drops those past the present end.
std::vector<int> usableRecent(const std::array<int, RecentCount> &recent, int profileCount) {
  std::vector<int> out;
  // A list written before duplicates were kept out may still name a profile twice: one tile each.
  for (int v : recent)
    if (v >= 0 && v < profileCount && std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  return out;
}

// The list is read whole before anything is written, so the writes can't disturb it. Recording 5
// in a list that starts 3, 5, 8 gives 5, 3, -1, 8; usableRecent later skips the gap.
void shiftRecent(IniFile &settings, int p) {
  const std::array<int, RecentCount> recent = readRecent(settings);
  for (int k = RecentCount - 1; k >= 1; --k) {
    const int v = recent[size_t(k - 1)];
    settings.writeInteger(proFiles, recentKey(k + 1), v == p ? -1 : v);
  }
  settings.writeInteger(proFiles, recentKey(1), p);
}

void clearRecent(IniFile &settings) {
  for (int k = 1; k <= RecentCount; ++k)
    settings.writeInteger(proFiles, recentKey(k), -1);
}

namespace {
QImage blankTile() {
  QImage img(TileWidth, TileHeight, QImage::Format_RGB32);
  img.fill(QColor(TileAreaColor & 0xFF, (TileAreaColor >> 8) & 0xFF, (TileAreaColor >> 16) & 0xFF));
  return img;
}

// A missing picture becomes a plain tile in the tile area's colour, so a sprite never receives a
// null image.
QImage tileImage(const QString &name) {
  const QImage img = Art::image(name);
  return img.isNull() ? blankTile() : img.convertToFormat(QImage::Format_RGB32);
}

std::unique_ptr<TSpriteEngine> pageWithSpecial(QImage *surface, const QString &caption) {
  auto engine = std::make_unique<TSpriteEngine>(surface);
  const QPoint at = tilePosition(0);
  engine->AddSprite(std::make_unique<TPlayer>(specialTilePicture(), at.x(), at.y(), 0, QString(), caption));
  return engine;
}

void addProfileTile(TSpriteEngine &engine, const TFormat &f, int index, const QString &caption) {
  // The count before adding is the new tile's number. Behind a special tile the first profile is
  // therefore number 1, at (105, 138).
  const QPoint at = tilePosition(engine.Count());
  engine.AddSprite(std::make_unique<TPlayer>(tilePicture(f.Icon), at.x(), at.y(), index, f.Name, caption));
}
} // namespace

QImage tilePicture(const QString &icon) { return tileImage(QStringLiteral("tile_") + icon); }

QImage specialTilePicture() { return tileImage(QStringLiteral("clearhistory")); }

std::unique_ptr<TSpriteEngine> buildCataloguePage(QImage *surface, const std::vector<TFormat> &formats,
                                                  int lastBuiltin, int page) {
  auto engine = std::make_unique<TSpriteEngine>(surface);
  // The size is cast to int before subtracting, so an empty catalogue gives -1 and the loop does
  // not run; an unsigned size would wrap round.
  const int last = std::min(lastBuiltin, int(formats.size()) - 1);
  for (int i = 0; i <= last; ++i)
    if (formats[size_t(i)].categoryid == page)
      addProfileTile(*engine, formats[size_t(i)], i, formats[size_t(i)].FourCC);
  return engine;
}

std::unique_ptr<TSpriteEngine> buildRecentPage(QImage *surface, const std::vector<TFormat> &formats,
                                               const std::array<int, RecentCount> &recent) {
  auto engine = pageWithSpecial(surface, ClearHistoryCaption);
  for (int p : usableRecent(recent, int(formats.size())))
    addProfileTile(*engine, formats[size_t(p)], p, formats[size_t(p)].FourCC);
  return engine;
}

std::unique_ptr<TSpriteEngine> buildCustomPage(QImage *surface, const std::vector<TFormat> &formats,
                                               int lastBuiltin) {
  auto engine = pageWithSpecial(surface, ClearCaption);
  // User profiles follow the built-in ones in the catalogue, so they start right after
  // lastBuiltin. These tiles show the profile's Name, where the other pages show FourCC.
  for (int i = std::max(0, lastBuiltin + 1); i < int(formats.size()); ++i)
    addProfileTile(*engine, formats[size_t(i)], i, formats[size_t(i)].Name);
  return engine;
}

} // namespace ProfileMenu
