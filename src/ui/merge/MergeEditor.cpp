/*
 * Runs the modal editor in which source files, shown as tiles, are gathered into packs, shown as
 * rows, to be merged. MergeEngine holds the arrangement being edited and SavedMergeEngine the last
 * confirmed one: FormActivate copies the saved one in, OK copies it back and builds the merge
 * tasks, and cancel leaves it alone. Commands change the engine, mostly sort it again with
 * PlaySort, and end in refresh, while painting and hit tests go by the places that Draw() works
 * out. FormActivate has to run before the editor is used, and closeWith has to end it, or the next
 * opening will not load.
 */
#include "ui/merge/MergeEditor.h"

#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "core/MergePacks.h"
#include "core/ProgramState.h"
#include "model/TaskList.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/Prompt.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>

TForm_merge *Form_merge = nullptr;

namespace {

constexpr QPoint CanvasAt(54, 36);
// Cells start at x = 1, 91, 181 and so on to 721. The next would be 811, beyond 800, so a line
// holds nine and the tenth cell is at (1, 61).
constexpr int CellW = 90, CellH = 60, CellsRight = 800;

QString tooSmallText() {
  return QString::fromUtf16(
      u"マージ機能は単一のビデオが使用できません,\r\nせめて2つのビデオをパックに追加してください。");
}

QFont canvasFont() { return Fonts::font(QStringLiteral("MS UI Gothic"), 14); }

// A task that gets a tile: a ticked source with a picture, neither a download nor a merge task.
bool eligible(const TDVDItem &t) { return !t.isDown && !t.Merge && t.check && t.S_WIDTH > 0; }

} // namespace

TForm_merge::TForm_merge(ProgramState &state, ::TaskList &tasks, QWidget *parent)
    : ModalEditorWindow(parent, true), m_state(state), m_tasks(tasks) {
  setObjectName(QStringLiteral("Form_merge"));
  setBackground(Art::image(QStringLiteral("merge_back")));
  resize(900, 600);
  setRoundedOutline(true);
  // Tells Qt not to erase the window before painting, so the painting has to cover every pixel.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Each tile gets a picture drawn on both of the first two cards; the two row pictures go to
  // AddPack for each new pack.
  Image1 = Art::image(QStringLiteral("merge_tile"));
  Image2 = Art::image(QStringLiteral("merge_tile_down"));
  Image3 = Art::image(QStringLiteral("merge_row"));
  Image4 = Art::image(QStringLiteral("merge_row_down"));
  image_merge_icon = Art::image(QStringLiteral("merge_icon"));

  PaintBox1 = new TMYPaintBox(this);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  PaintBox1->setGeometry(QRect(CanvasAt, QSize(809, 516)));
  // Without tracking, Qt sends moves only while a button is held, and the hand cursor could not
  // follow the pointer.
  PaintBox1->setMouseTracking(true);
  PaintBox1->onPaint = [this](QPainter &p) { PaintBox1Paint(p); };
  PaintBox1->onMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
    // Other buttons are dropped here and at the release, so a right click neither selects nor
    // starts a band.
    if (b == Qt::LeftButton) PaintBox1MouseDown(m, x, y);
  };
  PaintBox1->onMouseMove = [this](Qt::KeyboardModifiers, int x, int y) { PaintBox1MouseMove(x, y); };
  PaintBox1->onMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
    if (b == Qt::LeftButton) PaintBox1MouseUp(m, x, y);
  };

  // The pack commands lie over the canvas, between the file area and the pack rows.
  auto button = [this](const char *name, const char *picture, const QString &text, QPoint at) {
    return TKroButton::create(this, name, picture, text, at);
  };
  merge_button = button("merge_button", "merge_merge", QString::fromUtf16(u"マージ"), {60, 288});
  split_button = button("split_button", "merge_split", QString::fromUtf16(u"スプリット"), {166, 288});
  remove_button = button("remove_button", "merge_remove", QString::fromUtf16(u"削除"), {272, 288});
  add_button = button("add_button", "merge_add", QString::fromUtf16(u"追加"), {378, 288});
  prev_button = button("prev_button", "merge_prev", QStringLiteral("Move left"), {500, 288});
  next_button = button("next_button", "merge_next", QStringLiteral("Move right"), {542, 288});
  list_up_button = button("list_up_button", "merge_up", QStringLiteral("Files up"), {868, 40});
  list_down_button = button("list_down_button", "merge_down", QStringLiteral("Files down"), {868, 244});
  KroButton4 = button("KroButton4", "merge_up", QStringLiteral("Packs up"), {868, 358});
  KroButton5 = button("KroButton5", "merge_down", QStringLiteral("Packs down"), {868, 520});
  // The arrows at the row's ends work against their pictures: the one on the left edge moves the
  // tiles right (+1), bringing in what lies further left, and the one on the right edge moves them
  // left (-1).
  KroButton3 = button("KroButton3", "merge_left", QStringLiteral("Pack tiles right"), {14, 440});
  KroButton2 = button("KroButton2", "merge_right", QStringLiteral("Pack tiles left"), {868, 440});
  OK_BUTTON = button("OK_BUTTON", "btn_ok", QStringLiteral("OK"), {708, 568});
  cancel_button = button("cancel_button", "btn_cancel", QStringLiteral("Cancel"), {797, 568});
  KroButton1 = button("KroButton1", "btn_close", QStringLiteral("Close"), {870, 1});
  for (TKroButton *b : {merge_button, split_button, remove_button, add_button, prev_button, next_button})
    b->raise();
  list_up_button->setEnabled(false);
  list_down_button->setEnabled(false);

  // A hidden store, not a control: OK_BUTTONClick fills it with the numbers of the chosen packs,
  // and its count decides MergeMode.
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->hide();

  connect(merge_button, &QAbstractButton::clicked, this, &TForm_merge::merge_buttonClick);
  connect(split_button, &QAbstractButton::clicked, this, &TForm_merge::split_buttonClick);
  connect(remove_button, &QAbstractButton::clicked, this, &TForm_merge::remove_buttonClick);
  connect(add_button, &QAbstractButton::clicked, this, &TForm_merge::add_buttonClick);
  connect(prev_button, &QAbstractButton::clicked, this, &TForm_merge::prev_buttonClick);
  connect(next_button, &QAbstractButton::clicked, this, &TForm_merge::next_buttonClick);
  connect(list_up_button, &QAbstractButton::clicked, this, &TForm_merge::list_up_buttonClick);
  connect(list_down_button, &QAbstractButton::clicked, this, &TForm_merge::list_down_buttonClick);
  connect(KroButton2, &QAbstractButton::clicked, this, &TForm_merge::KroButton2Click);
  connect(KroButton3, &QAbstractButton::clicked, this, &TForm_merge::KroButton3Click);
  connect(KroButton4, &QAbstractButton::clicked, this, &TForm_merge::KroButton4Click);
  connect(KroButton5, &QAbstractButton::clicked, this, &TForm_merge::KroButton5Click);
  connect(OK_BUTTON, &QAbstractButton::clicked, this, &TForm_merge::OK_BUTTONClick);
  connect(cancel_button, &QAbstractButton::clicked, this, &TForm_merge::cancel_buttonClick);
  // The close button takes the cancel path, so it too asks about unsaved changes.
  connect(KroButton1, &QAbstractButton::clicked, this, &TForm_merge::cancel_buttonClick);
  updateButtons();
}

TForm_merge::~TForm_merge() {
  // Cleared only if it still points here, so the end of one editor does not drop another that has
  // taken its place.
  if (Form_merge == this) Form_merge = nullptr;
}

// Draws on a converted copy, so the shared card image stays blank for the next tile. Without a
// thumbnail the card simply keeps its empty picture area; the name is drawn either way.
QImage TForm_merge::tilePicture(const QImage &card, const QImage &thumbnail, const QString &file) const {
  QImage picture = card.convertToFormat(QImage::Format_RGB32);
  QPainter p(&picture);
  if (!thumbnail.isNull())
    p.drawImage(QPoint(15, 2), thumbnail.scaled(60, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  p.setFont(canvasFont());
  p.setPen(palette::text);
  // QRect counts both corner points in: 74 - 15 + 1 = 60 wide, the same as the thumbnail, and 57 -
  // 44 + 1 = 14 high. Longer names are cut at the right with an ellipsis.
  const QRect nameBox(QPoint(15, 44), QPoint(74, 57));
  const QString name =
      QFontMetrics(p.font()).elidedText(QFileInfo(file).fileName(), Qt::ElideRight, nameBox.width());
  p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
  return picture;
}

void TForm_merge::FormActivate() {
  // A further activation while the editor is open, such as after a message box, must not load the
  // saved arrangement over the edits.
  if (MergeEditorOpen) return;
  Plays::CopyPlayer(SavedMergeEngine, MergeEngine);
  MergeEditorOpen = true;
  MergeChanged = false;
  m_bandActive = false;
  // Both scroll positions start at 0; the loop near the end clears the shifts of the loaded tiles
  // and rows to match, as they may have been saved while scrolled.
  ListScroll = PackScroll = 0;

  QPoint cell(1, 1);
  int tiles = 0;
  // New tiles are numbered after the loaded ones: with three tiles present, the next get 3, 4 and
  // so on.
  for (const auto &e : MergeEngine.Plays)
    if (e->isTile()) ++tiles;
  for (const PDVDItem &task : m_tasks) {
    if (!eligible(*task)) continue;
    // Files are matched by name against the tiles added in this loop too, so two tasks with the
    // same source file share one tile.
    const bool known = std::any_of(MergeEngine.Plays.begin(), MergeEngine.Plays.end(),
                                   [&](const auto &e) { return e->name == task->S_file; });
    if (!known) {
      MergeEngine.AddPlay(std::make_unique<Plays::TPlayer>(tilePicture(Image1, task->ico, task->S_file),
                                                           tilePicture(Image2, task->ico, task->S_file),
                                                           cell.x(), cell.y(), tiles++, task->S_file,
                                                           task->FDuration),
                          false);
    }
    // The cell moves on for files that already have a tile as well, so a new tile's starting place
    // follows from its task's position among the eligible ones.
    cell.rx() += CellW;
    if (cell.x() > CellsRight) cell = QPoint(1, cell.y() + CellH);
  }
  for (const auto &e : MergeEngine.Plays) {
    e->show_py = 0;
    e->bar_py = 0;
  }
  Plays::PlaySort(MergeEngine);
  refresh();
}

void TForm_merge::PaintBox1Paint(QPainter &p) {
  // The surface is kept between paints and made again only when the canvas has changed its size.
  if (MergeSurface.size() != PaintBox1->size())
    MergeSurface = QImage(PaintBox1->size(), QImage::Format_RGB32);
  QPainter s(&MergeSurface);
  // The window's background under the canvas is copied over the whole surface first; this is what
  // wipes out the previous frame and its band.
  s.drawImage(0, 0, background().copy(PaintBox1->geometry()));
  s.setFont(canvasFont());
  s.setPen(palette::text);
  Plays::PaintPlan(s, MergeEngine.Draw());
  if (m_bandActive) {
    // XOR with white inverts what lies beneath, so the band shows on light and dark alike:
    // 0x202020 becomes 0xDFDFDF.
    s.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    s.setPen(QPen(Qt::white, 1, Qt::DotLine));
    s.setBrush(Qt::NoBrush);
    // A band drawn up and to the left has its corners the wrong way round: from (200, 100) to (50,
    // 40) is turned into a rectangle starting at (50, 40).
    s.drawRect(QRect(m_bandFrom, m_bandTo).normalized());
  }
  // The painter must let go of the surface before it is drawn to the screen.
  s.end();
  p.drawImage(0, 0, MergeSurface);
}

void TForm_merge::PaintBox1MouseDown(Qt::KeyboardModifiers shift, int x, int y) {
  SliderMouseDown = true;
  MergeEngine.Draw(); // hit tests go by the places the tiles have now, also before a repaint
  for (const auto &e : MergeEngine.Plays) {
    if (!e->isBar()) continue;
    e->isRect(x, y);
    // The row under the pointer becomes the current one before mouse() handles the press.
    if (e->is_Rect) MergeEngine.select_bar(e->Index);
  }
  MergeEngine.mouse(x, y, true, shift & Qt::ControlModifier, shift & Qt::ShiftModifier);
  PaintBox1->update();
  updateButtons();
  const bool anySelected = std::any_of(MergeEngine.Plays.begin(), MergeEngine.Plays.end(),
                                       [](const auto &e) { return e->isTile() && e->select; });
  // Decided after mouse() has dealt with the press: a band begins only if no tile is selected by
  // then. Otherwise the drag belongs to the selected tiles.
  m_bandActive = !anySelected;
  m_bandFrom = m_bandTo = QPoint(x, y);
}

// What lies under the pointer is found first, then Move gets the position and whether the button
// is held; the cursor is read from the engine after both.
void TForm_merge::PaintBox1MouseMove(int x, int y) {
  MergeEngine.isRect(x, y);
  MergeEngine.Move(x, y, SliderMouseDown);
  PaintBox1->setCursor(MergeEngine.handCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (m_bandActive) m_bandTo = QPoint(x, y);
  PaintBox1->update();
}

void TForm_merge::PaintBox1MouseUp(Qt::KeyboardModifiers shift, int x, int y) {
  SliderMouseDown = false;
  // mouse() reports whether the release changed the arrangement. The flag is only ever set here,
  // so a later click without effect does not hide an earlier change from cancel.
  if (MergeEngine.mouse(x, y, false, shift & Qt::ControlModifier, shift & Qt::ShiftModifier))
    MergeChanged = true;
  Plays::PlaySort(MergeEngine);
  if (m_bandActive) {
    MergeEngine.Draw(); // the tiles' shown state at their new places
    MergeEngine.SelectRect(m_bandFrom, m_bandTo);
  }
  m_bandActive = false;
  refresh();
}

void TForm_merge::refresh() {
  // update() only queues a repaint, so several changes in one event are painted once; the buttons
  // follow at once.
  PaintBox1->update();
  updateButtons();
}

void TForm_merge::updateButtons() {
  // One place decides which commands are possible, from the engine and both scroll positions, so
  // this has to run after any change to them. The merge, OK and cancel buttons are not ruled by
  // it.
  const Plays::ButtonRules r = Plays::ButtonStates(MergeEngine, ListScroll, PackScroll);
  split_button->setEnabled(r.split);
  remove_button->setEnabled(r.remove);
  add_button->setEnabled(r.add);
  prev_button->setEnabled(r.prev);
  next_button->setEnabled(r.next);
  list_up_button->setEnabled(r.listUp);
  list_down_button->setEnabled(r.listDown);
  KroButton4->setEnabled(r.packsUp);
  KroButton5->setEnabled(r.packsDown);
  KroButton2->setEnabled(r.rowLeft);
  KroButton3->setEnabled(r.rowRight);
}

void TForm_merge::merge_buttonClick() {
  MergeChanged = true;
  Plays::TBar *row = Plays::AddPack(MergeEngine, Image3, Image4);
  // The new row scrolls with the others.
  row->show_py = -PackScroll;
  MergeEngine.merge_py(0);
  Plays::PlaySort(MergeEngine);
  refresh();
}

// Shared path of the commands on the current row. Without a current row nothing happens, which
// lets the commands use currentBar() unchecked. Their result is not looked at, so the arrangement
// counts as changed even if nothing moved. The plain function pointer takes only lambdas without
// captures.
void TForm_merge::changedRow(bool (*command)(Plays::TPlayEngine &)) {
  if (!MergeEngine.currentBar()) return;
  MergeChanged = true;
  command(MergeEngine);
  Plays::PlaySort(MergeEngine);
  refresh();
}

void TForm_merge::split_buttonClick() {
  changedRow([](Plays::TPlayEngine &e) { return Plays::RemovePack(e, e.currentBar()->Index); });
}
void TForm_merge::remove_buttonClick() { changedRow(Plays::RemoveSelectedMembers); }
void TForm_merge::add_buttonClick() { changedRow(Plays::AddSelectedToCurrent); }
void TForm_merge::prev_buttonClick() {
  changedRow([](Plays::TPlayEngine &e) { return Plays::MoveSelectedMembers(e, -1); });
}
void TForm_merge::next_buttonClick() {
  changedRow([](Plays::TPlayEngine &e) { return Plays::MoveSelectedMembers(e, 1); });
}

// The scroll position and the tiles run in opposite directions: ListScroll going from 2 to 1 moves
// the tiles by +1. The limit is checked again here besides the button's state. Scrolling does not
// count as a change, so cancel will not ask because of it.
void TForm_merge::list_up_buttonClick() {
  if (!Plays::CanScrollListUp(ListScroll)) return;
  MergeEngine.clearHits();
  --ListScroll;
  MergeEngine.list_py(1);
  Plays::PlaySort(MergeEngine);
  refresh();
}

void TForm_merge::list_down_buttonClick() {
  // The lower limit depends on the number of free tiles, so it moves as files enter or leave
  // packs.
  if (!Plays::CanScrollListDown(ListScroll, MergeEngine.freeTileCount())) return;
  MergeEngine.clearHits();
  ++ListScroll;
  MergeEngine.list_py(-1);
  Plays::PlaySort(MergeEngine);
  refresh();
}

// Rows scroll like the file list, with the signs reversed in the same way, but merge_py alone
// places them and no new sort follows.
void TForm_merge::KroButton4Click() {
  if (!Plays::CanScrollPacksUp(PackScroll)) return;
  --PackScroll;
  MergeEngine.merge_py(1);
  refresh();
}

void TForm_merge::KroButton5Click() {
  if (!Plays::CanScrollPacksDown(PackScroll, MergeEngine.barCount())) return;
  ++PackScroll;
  MergeEngine.merge_py(-1);
  refresh();
}

void TForm_merge::KroButton2Click() {
  Plays::ScrollCurrentRow(MergeEngine, -1);
  refresh();
}

void TForm_merge::KroButton3Click() {
  Plays::ScrollCurrentRow(MergeEngine, 1);
  refresh();
}

void TForm_merge::OK_BUTTONClick() {
  // The tasks of earlier merges come back first, so that a pack is counted by the tasks it really
  // matches now.
  MergeTasks::Dissolve(m_tasks);
  const MergeTasks::PackChoice choice = MergeTasks::Choose(MergeEngine, m_tasks);
  ListBox1->clear();
  for (int p : choice.packs)
    ListBox1->addItem(QString::number(p));
  // Only a message: the packs that were chosen are still built and the editor still closes.
  if (choice.tooSmall) Prompt::tips(0, tooSmallText());
  // With no pack chosen, the merge mode is switched off, yet the arrangement is saved below and
  // comes back at the next opening.
  m_state.MergeMode = ListBox1->count() > 0;
  if (m_state.MergeMode) ListBox1->setCurrentRow(0);
  // Saved before Build is handed the engine, so the copy is the arrangement exactly as the user
  // confirmed it.
  Plays::CopyPlayer(MergeEngine, SavedMergeEngine);
  for (int p : choice.packs)
    MergeTasks::Build(MergeEngine, p, m_tasks, m_state, image_merge_icon);
  closeWith(1);
}

// Asks only after a change. Answer 2 goes the whole way of OK and ends with result 1; any other
// drops the edits, since the next opening loads the saved arrangement over them.
void TForm_merge::cancel_buttonClick() {
  if (MergeChanged && Prompt::tips(1, QString::fromUtf16(u"変更を保存しますか?")) == 2) {
    OK_BUTTONClick();
    return;
  }
  closeWith(2);
}

// Each way out ends here. Clearing MergeEditorOpen lets the next FormActivate load again, and
// dropping the mouse states keeps a half-finished drag out of that session. The result, 1 for OK
// and 2 for cancel, is set before hiding, so it is there for whoever reacts to the window going
// away.
void TForm_merge::closeWith(int result) {
  MergeEditorOpen = false;
  SliderMouseDown = false;
  m_bandActive = false;
  setModalResult(result);
  if (isVisible()) hide();
}

// Removals from outside go to the saved arrangement when it holds anything. Made only in the
// working one, they would be undone at the next opening, when the saved one is copied over it. The
// reference lets the callers change it in place.
Plays::TPlayEngine &TForm_merge::listedArrangement() {
  return SavedMergeEngine.Plays.Count() > 0 ? SavedMergeEngine : MergeEngine;
}

void TForm_merge::Delplayer(const QString &sourceFile) { Plays::Delplayer(listedArrangement(), sourceFile); }

void TForm_merge::DelBar(int packNumber, const QStringList &memberFiles) {
  Plays::DelBar(listedArrangement(), packNumber, memberFiles);
}

// Both have to go: a saved arrangement left behind would come back at the next opening.
void TForm_merge::clearArrangements() {
  MergeEngine.Clear();
  SavedMergeEngine.Clear();
}
