#pragma once
// `ProfileMenuState`, `TMYPages`: the profile menu's plain parts: the page table, tile placement,
// the page-band hit test, the special tiles, the recent list in the settings file and the pages'
// tiles built from the catalogue.
#include "controls/ProfileTileSprite.h"
#include "model/Task.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class IniFile;

// One page of the menu: its button on the menu surface, its state, its tiles and button pictures.
struct TMYPages {
  int ID = 0;
  int X = 0, y = 0, w = 0, h = 0;
  bool Select = false; // the page being shown
  bool Enter = false;  // the mouse is over the page button
  QString text;        // page name and the name of its button pictures
  std::unique_ptr<TSpriteEngine> sprite;
  QImage bmp_up, bmp_down;
};

namespace ProfileMenu {

inline constexpr int PageCount = 18;
inline constexpr int PageHeight = 63;
inline constexpr int CustomPage = 0;
inline constexpr int RecentPage = 1;
inline constexpr int FirstCataloguePage = 2;
inline constexpr int MenuWidth = 860;
inline constexpr int MenuHeight = 499;
inline constexpr int MenuLeft = 139;
inline constexpr int MenuTop = 110;
inline constexpr int RecentCount = 16;
inline constexpr int TileWidth = 82;
inline constexpr int TileHeight = 107;
inline constexpr int BackColor = 0xD8CECC; // 0xBBGGRR
inline constexpr int TileAreaColor = 0xF2EEED;
inline constexpr int TileAreaTop = 118;
inline constexpr int SlideStep = 50;
inline constexpr int SlideIntervalMs = 10;

inline const QString ClearCaption = QStringLiteral("Clear");
inline const QString ClearHistoryCaption = QStringLiteral("Clear History");

struct PageSpec {
  const char *text;
  int X, y, w;
};
// The 18 pages in order.
const std::array<PageSpec, PageCount> &pageTable();
// The bottom edge of the page band (y + h of the last page): presses above it test the buttons.
int pageBandBottom();
// The first page whose button holds the point strictly inside; -1 for none.
int pageAt(const std::vector<QRect> &pageRects, int mx, int my);
// The button rectangles of the table.
std::vector<QRect> pageRects();

// Where the n-th tile of a page stands (n from 0): rows of nine from (10, 138), 95 apart,
// rows 120 apart.
QPoint tilePosition(int n);

// The special tile a press at (mx, my) hits: the first tile of the Custom or Recent page,
// recognised by its caption and hit test (not by an earlier hover). Sets the tiles' hover flags
// as a press does.
enum class SpecialTile { None, Clear, ClearHistory };
SpecialTile specialTileAt(TSpriteEngine &engine, int page, int mx, int my);

// The recent list of [ProFiles] Recent_1 .. Recent_16; -1 for an empty slot or an unreadable or
// negative value.
std::array<int, RecentCount> readRecent(const IniFile &settings);
// The entries that name an existing profile, in order, each profile once.
std::vector<int> usableRecent(const std::array<int, RecentCount> &recent, int profileCount);
// Records profile p as the newest: every entry moves down one slot (the last drops out), an older
// copy of p leaves -1 in its new slot, and Recent_1 becomes p.
void shiftRecent(IniFile &settings, int p);
// Writes -1 to every slot.
void clearRecent(IniFile &settings);

// The picture of a profile's tile ("tile_" + its Icon); a blank tile when there is none.
QImage tilePicture(const QString &icon);
// The picture of the two special tiles.
QImage specialTilePicture();

// Tiles of a page into a fresh engine on `surface`.
std::unique_ptr<TSpriteEngine> buildCataloguePage(QImage *surface, const std::vector<TFormat> &formats,
                                                  int lastBuiltin, int page);
std::unique_ptr<TSpriteEngine> buildRecentPage(QImage *surface, const std::vector<TFormat> &formats,
                                               const std::array<int, RecentCount> &recent);
std::unique_ptr<TSpriteEngine> buildCustomPage(QImage *surface, const std::vector<TFormat> &formats,
                                               int lastBuiltin);

} // namespace ProfileMenu

// The main window's menu state: the pages, the page shown, the shared surface, the headers and
// the slide-in.
struct ProfileMenuState {
  std::vector<TMYPages> ProfilePages;
  int CurrentProfilePage = ProfileMenu::FirstCataloguePage;
  QImage ProfileMenuSurface;
  QImage FormatHeaderBitmap, DeviceHeaderBitmap;
  bool sliding = false;
  int slideWidth = 0;
};
