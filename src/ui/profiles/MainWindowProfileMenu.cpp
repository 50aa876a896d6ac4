// The main window's profile menu: building the pages, the slide-in, painting, hover and click,
// choosing a profile, the two clearing tiles and closing.
#include "controls/BusyBox.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "core/SettingsPasses.h"
#include "platform/Art.h"
#include "platform/IniFile.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/profiles/ProfileMenuPages.h"
#include "ui/settings/OutputSettingsDialog.h"

#include <QPainter>
#include <QTimer>

using namespace ProfileMenu;

namespace {
// The menu's colour constants are 0xBBGGRR, so red sits in the low byte: 0xD8CECC gives red 0xCC,
// green 0xCE and blue 0xD8.
QColor fromBgr(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

} // namespace

// The handlers and connections are made on the first call only, because a second connect would run
// each click twice. The pages are built anew on every call from the present catalogue and settings
// file, and the menu goes back to the first catalogue page.
void THaldorin::buildProfileMenu() {
  if (!m_profileMenu) {
    m_profileMenu = std::make_unique<ProfileMenuState>();
    // The canvas keeps its presses: the window's own surface would close the menu.
    Menu_Canvas->onMouseMove = [this](Qt::KeyboardModifiers, int x, int y) { Menu_CanvasMouseMove(x, y); };
    Menu_Canvas->onMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
      Menu_CanvasMouseDown(x, y);
    };
    Menu_Canvas->onMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
      Menu_CanvasMouseUp();
    };
    Menu_Canvas->onPaint = [this](QPainter &p) { Menu_CanvasPaint(p); };
    Menu_Canvas->setAccessibleName(QStringLiteral("Profiles"));
    PaintBox2->onMouseDown = [](Qt::MouseButton, Qt::KeyboardModifiers, int, int) {};
    // The menu opens on release, and only while the pointer is still inside the box, so a press
    // can be abandoned by dragging off it.
    PaintBox2->onMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
      if (PaintBox2->rect().contains(x, y)) PaintBox2Click();
    };
    connect(FORMAT_BUTTON, &QAbstractButton::clicked, this, &THaldorin::FORMAT_BUTTONClick);
    connect(Ani, &QTimer::timeout, this, [this] { profileMenuSlideStep(); });
  }
  ProfileMenuState &m = *m_profileMenu;
  // Clearing before resizing destroys the old tile engines and puts every Select and Enter flag
  // back to false, so just one page is marked below.
  m.ProfilePages.clear();
  m.ProfilePages.resize(PageCount);
  // The engines are given the address of this member, not a copy of the image. Painting replaces
  // the image in place, so the address holds for as long as the state object lives.
  QImage *surface = &m.ProfileMenuSurface;
  const IniFile settings(m_state.settingsFile());
  for (int i = 0; i < PageCount; ++i) {
    const PageSpec &spec = pageTable()[size_t(i)];
    TMYPages &page = m.ProfilePages[size_t(i)];
    page.X = spec.X;
    page.y = spec.y;
    page.w = spec.w;
    page.h = PageHeight;
    page.text = QString::fromLatin1(spec.text);
    page.bmp_up = Art::image(page.text);
    // The highlighted picture has the page's name with a 2 behind it: "Video" is the plain button
    // and "Video2" the one shown when selected or hovered.
    page.bmp_down = Art::image(page.text + QLatin1Char('2'));
    // The loop index is the page number and, for catalogue pages, also the categoryid whose
    // profiles the page shows. Reordering the page table would therefore move profiles to other
    // pages.
    if (i == CustomPage)
      page.sprite = buildCustomPage(surface, m_state.Formats, m_state.LastBuiltinFormat);
    else if (i == RecentPage)
      page.sprite = buildRecentPage(surface, m_state.Formats, readRecent(settings));
    else
      page.sprite = buildCataloguePage(surface, m_state.Formats, m_state.LastBuiltinFormat, i);
  }
  m.FormatHeaderBitmap = Art::image(QStringLiteral("format"));
  m.DeviceHeaderBitmap = Art::image(QStringLiteral("device"));
  m.CurrentProfilePage = FirstCataloguePage;
  m.ProfilePages[FirstCataloguePage].Select = true;
  PRO_MENU->setGeometry(MenuLeft, MenuTop, MenuWidth, MenuHeight);
  Menu_Canvas->setGeometry(0, 0, MenuWidth, MenuHeight);
}

// Starts the slide and leaves the rest to profileMenuSlideStep. The button stays disabled and
// SettingsUpdating stays set until the slide ends or closeProfileMenu cuts it short; meanwhile
// Menu_CanvasMouseMove ignores the pointer.
void THaldorin::FORMAT_BUTTONClick() {
  if (!m_profileMenu) return;
  if (Form_wait && Form_wait->isVisible()) return;
  ProfileMenuState &m = *m_profileMenu;
  FORMAT_BUTTON->setEnabled(false);
  PRO_MENU->setAttribute(Qt::WA_OpaquePaintEvent);
  Menu_Canvas->update();
  m_state.SettingsUpdating = true;
  // Slide in from the right, 50 pixels every 10 ms, on the Ani timer.
  PRO_MENU->setGeometry(MenuLeft + MenuWidth, MenuTop, 0, MenuHeight);
  PRO_MENU->show();
  PRO_MENU->raise();
  m.sliding = true;
  m.slideWidth = 0;
  Ani->setInterval(SlideIntervalMs);
  Ani->start();
  // The first step is taken at once, without waiting for the timer. It shows width 0 and sets the
  // next width to 50.
  profileMenuSlideStep();
}

// Each step shows the current width and then adds 50, so the widths run 0, 50 and so on to 850.
// The next call finds 900, which is not below 860, and ends the slide at the exact full size. The
// right edge stays at 999 throughout, as the left edge is 999 minus the width. Returns true while
// the slide goes on.
bool THaldorin::profileMenuSlideStep() {
  if (!m_profileMenu || !m_profileMenu->sliding) return false;
  ProfileMenuState &m = *m_profileMenu;
  if (m.slideWidth < MenuWidth) {
    PRO_MENU->setGeometry(MenuLeft + MenuWidth - m.slideWidth, MenuTop, m.slideWidth, MenuHeight);
    Menu_Canvas->update();
    m.slideWidth += SlideStep;
    return true;
  }
  Ani->stop();
  m.sliding = false;
  m_state.SettingsUpdating = false;
  PRO_MENU->setGeometry(MenuLeft, MenuTop, MenuWidth, MenuHeight);
  Menu_Canvas->update();
  FORMAT_BUTTON->setEnabled(true);
  return false;
}

void THaldorin::PaintBox2Click() { FORMAT_BUTTONClick(); }

// The timer stops first so that no later step can widen the menu again. The full geometry is put
// back after hiding, since a close in mid-slide leaves only a strip.
void THaldorin::closeProfileMenu() {
  Ani->stop();
  if (m_profileMenu && m_profileMenu->sliding) {
    // Closed during the slide: what the slide's end would have restored.
    m_profileMenu->sliding = false;
    m_state.SettingsUpdating = false;
    FORMAT_BUTTON->setEnabled(true);
  }
  PRO_MENU->hide();
  PRO_MENU->setGeometry(MenuLeft, MenuTop, MenuWidth, MenuHeight);
}

// The whole menu is composed on the shared surface and then copied to the widget in one draw. The
// tiles of the page shown are drawn last, over the tile area.
void THaldorin::Menu_CanvasPaint(QPainter &painter) {
  if (!m_profileMenu) return;
  ProfileMenuState &m = *m_profileMenu;
  QImage &surface = m.ProfileMenuSurface;
  // The surface starts as a null image of size 0 x 0, so the first paint creates it. Each engine
  // is then given the surface again, including those of pages not shown.
  if (surface.size() != Menu_Canvas->size()) {
    surface = QImage(Menu_Canvas->size(), QImage::Format_RGB32);
    for (TMYPages &page : m.ProfilePages)
      if (page.sprite) page.sprite->setSurface(&surface);
  }
  if (surface.isNull()) return;
  {
    // This block ends the painter before the sprites draw on the same image, because a QImage can
    // have only one active painter at a time.
    QPainter p(&surface);
    p.fillRect(surface.rect(), fromBgr(BackColor));
    p.fillRect(QRect(QPoint(0, TileAreaTop), QPoint(surface.width() - 1, surface.height() - 1)),
               fromBgr(TileAreaColor));
    for (const TMYPages &page : m.ProfilePages)
      p.drawImage(page.X, page.y, (page.Select || page.Enter) ? page.bmp_down : page.bmp_up);
    p.drawImage(69, 0, m.FormatHeaderBitmap);
    p.drawImage(371, 0, m.DeviceHeaderBitmap);
  }
  TMYPages &current = m.ProfilePages[size_t(m.CurrentProfilePage)];
  if (current.sprite) current.sprite->Draw();
  painter.drawImage(0, 0, surface);
}

// All hover marks are cleared first and at most one is set again, so leaving a button removes its
// highlight. A page button takes precedence over the tiles; the tiles are tested only when no
// button is hit.
void THaldorin::Menu_CanvasMouseMove(int mx, int my) {
  if (!m_profileMenu || m_state.SettingsUpdating) return;
  ProfileMenuState &m = *m_profileMenu;
  Menu_Canvas->setCursor(Qt::ArrowCursor);
  for (TMYPages &page : m.ProfilePages)
    page.Enter = false;
  std::vector<QRect> rects;
  for (const TMYPages &page : m.ProfilePages)
    rects.emplace_back(page.X, page.y, page.w, page.h);
  const int hit = pageAt(rects, mx, my);
  if (hit >= 0) {
    m.ProfilePages[size_t(hit)].Enter = true;
    Menu_Canvas->setCursor(Qt::PointingHandCursor);
    Menu_Canvas->update();
    return;
  }
  TSpriteEngine *engine = m.ProfilePages[size_t(m.CurrentProfilePage)].sprite.get();
  if (engine) {
    // The hit test is called for the is_Rect flags it leaves on the tiles. The loop reads them to
    // choose the cursor, and the return value is not needed.
    engine->isRect(mx, my, false);
    for (int i = 0; i < engine->Count(); ++i)
      if (engine->Sprites.Get(i)->is_Rect) Menu_Canvas->setCursor(Qt::PointingHandCursor);
  }
  Menu_Canvas->update();
}

// A press is tried as a page button, then as a special tile, then as a profile tile. The special
// tile has to come before the profiles because it is built with index 0, the same index as the
// first profile in the catalogue.
void THaldorin::Menu_CanvasMouseDown(int mx, int my) {
  if (!m_profileMenu) return;
  ProfileMenuState &m = *m_profileMenu;
  // The page band: the first button that holds the point strictly becomes the page shown; a miss
  // keeps the page shown and its mark.
  if (my < pageBandBottom()) {
    std::vector<QRect> rects;
    for (const TMYPages &page : m.ProfilePages)
      rects.emplace_back(page.X, page.y, page.w, page.h);
    const int hit = pageAt(rects, mx, my);
    if (hit >= 0) {
      for (TMYPages &page : m.ProfilePages)
        page.Select = false;
      m.CurrentProfilePage = hit;
      m.ProfilePages[size_t(hit)].Select = true;
      Menu_Canvas->update();
      return;
    }
  }
  TSpriteEngine *engine = m.ProfilePages[size_t(m.CurrentProfilePage)].sprite.get();
  if (!engine) return;
  const SpecialTile special = specialTileAt(*engine, m.CurrentProfilePage, mx, my);
  if (special != SpecialTile::None) {
    // Nothing of the catalogue or the recent list changes while a conversion runs.
    if (isConverting()) return;
    if (special == SpecialTile::ClearHistory) {
      IniFile settings(m_state.settingsFile());
      clearRecent(settings);
      // Assigning the new page destroys the engine that `engine` still points to. The same happens
      // in rebuildCustomPage, so nothing after either branch may use that pointer.
      m.ProfilePages[RecentPage].sprite =
          buildRecentPage(&m.ProfileMenuSurface, m_state.Formats, readRecent(settings));
    } else {
      // The erase comes first, because the rebuild reads the catalogue and the recent list as the
      // erase leaves them.
      eraseUserProfiles();
      rebuildCustomPage();
    }
    closeProfileMenu();
    return;
  }
  const int p = engine->isRect(mx, my, true);
  // No tile was hit. The hit test has still changed the hover flags, so the canvas is painted
  // again.
  if (p == -1) {
    Menu_Canvas->update();
    return;
  }
  chooseProfile(p);
}

void THaldorin::Menu_CanvasMouseUp() { repaintList(); }

// Before the menu is built there is nothing to refresh, since buildProfileMenu reads the catalogue
// itself.
void THaldorin::rebuildCustomPage() {
  if (!m_profileMenu) return;
  ProfileMenuState &m = *m_profileMenu;
  m.ProfilePages[CustomPage].sprite =
      buildCustomPage(&m.ProfileMenuSurface, m_state.Formats, m_state.LastBuiltinFormat);
  // A save or an erase moves the user profiles; the recent list in the settings file follows them,
  // so its page is built again too and never shows a profile that is gone.
  m.ProfilePages[RecentPage].sprite =
      buildRecentPage(&m.ProfileMenuSurface, m_state.Formats, readRecent(IniFile(m_state.settingsFile())));
  Menu_Canvas->update();
}

// Here p is an index into the whole catalogue, not a position on the page; values outside it are
// ignored, and so is a choice during a conversion. The order is dialog switches, tasks, button,
// settings file, recent list, and the menu closes last.
void THaldorin::chooseProfile(int p) {
  if (!m_profileMenu || p < 0 || p >= int(m_state.Formats.size())) return;
  if (isConverting()) return;
  ProfileMenuState &m = *m_profileMenu;
  // Taken as a copy, so it keeps its values whatever the calls below do to the catalogue.
  const TFormat profile = m_state.Formats[size_t(p)];

  // The dialog's VBR, lossless and deinterlace boxes follow the profile before the tasks do.
  if (Form_Set) Form_Set->applyProfileSwitches(profile);

  // Every task that is not downloading takes the profile (merge members first).
  if (TaskList) {
    const NewTaskInputs inputs = newTaskInputs();
    EstimateContext context;
    context.switches = inputs.switches;
    context.defaultVideoEncoder = inputs.defaultVideoEncoder;
    const PassResult result = ProfilePass(*TaskList, m_state.Formats, p, ProfilePassKind::Menu, context);
    // The pass may give back no compression state; the window's state then stays as it was.
    if (result.compression) applyCompressionState(*result.compression);
    // The settings dialog is filled from the last task in the list, after the pass, so it shows
    // what the pass left there.
    if (Form_Set && !TaskList->isEmpty()) {
      m_state.SettingsUpdating = true;
      Form_Set->FillSettingsFromTask(m_state.Formats[size_t(p)], *TaskList->at(TaskList->count() - 1));
      m_state.SettingsUpdating = false;
    }
  }

  FORMAT_BUTTON->setMYText(profile.FourCC);
  Getpng(p);

  IniFile settings(m_state.settingsFile());
  settings.writeString(QStringLiteral("LastClick"), QStringLiteral("Root"),
                       m.ProfilePages[size_t(m.CurrentProfilePage)].text);
  settings.writeInteger(QStringLiteral("LastClick"), QStringLiteral("Subitem"), p);
  // LastBuiltinFormat is an index, so the count is one more: a last index of 99 means 100 built-in
  // profiles.
  UserProfileStore::recordBuiltinCount(settings, m_state.LastBuiltinFormat + 1);
  // Choosing the current profile again still updates the tasks and LastClick, but leaves the
  // default and the order of the recent list alone. For a new one the list is shifted in the file
  // first and then read back for the page.
  if (p != m_state.CurrentFormat) {
    m_state.CurrentFormat = p;
    settings.writeInteger(QStringLiteral("ProFiles"), QStringLiteral("Default"), p);
    shiftRecent(settings, p);
    m.ProfilePages[RecentPage].sprite =
        buildRecentPage(&m.ProfileMenuSurface, m_state.Formats, readRecent(settings));
  }
  closeProfileMenu();
}
