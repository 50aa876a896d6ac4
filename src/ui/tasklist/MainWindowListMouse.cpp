// The main window's task list mouse handlers, its choice list and the row menu's commands.
#include "controls/OnDemandForm.h"
#include "controls/PaintBox.h"
#include "controls/SkinScrollBar.h"
#include "core/SubtitleFiles.h"
#include "core/TaskListMouse.h"
#include "core/TextHelpers.h"
#include "core/UserFolders.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"
#include "ui/FormPlaceholders.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/sourceinfo/SourceInfoWindow.h" // the source information window

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QToolTip>

using namespace TaskListMouse;

namespace {

// Calls `onMove` for every mouse move over the watched widget.
class MoveWatcher : public QObject {
public:
  // The watched widget becomes the parent and deletes the watcher with itself, so callers keep no
  // pointer. Tracking is needed to get moves while no button is held.
  MoveWatcher(QWidget *watched, std::function<void()> onMove)
      : QObject(watched), m_onMove(std::move(onMove)) {
    watched->setMouseTracking(true);
    watched->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::MouseMove) m_onMove();
    // The event is only observed; the widget still handles it.
    return false;
  }

private:
  std::function<void()> m_onMove;
};

// An empty placeholder window has no class of its own.
bool isPlaceholder(const FramelessWindow *w) { return w->metaObject() == &FramelessWindow::staticMetaObject; }

QString subtitleFilter() {
  return QStringLiteral(
      "All subtitle file. (*.ass *.srt);;Ass subtitle file. (*.ass);;Srt subtitle file. (*.srt)");
}
} // namespace

// Wires the list's mouse callbacks, the choice list and the row menu. Run it once, after these
// widgets and actions exist: a second run would connect the menu actions again and execute each
// command twice.
void THaldorin::connectListMouse() {
  PaintBox1->onMouseMove = [this](Qt::KeyboardModifiers shift, int x, int y) {
    PaintBox1MouseMove(shift, x, y);
  };
  PaintBox1->onMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers shift, int x, int y) {
    PaintBox1MouseDown(b, shift, x, y);
  };
  PaintBox1->onMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers shift, int x, int y) {
    PaintBox1MouseUp(b, shift, x, y);
  };
  PaintBox1->onDblClick = [this] { PaintBox1DblClick(); };
  new MoveWatcher(LOGO_IMAGE, [this] { LOGO_IMAGEMouseMove(); });

  // showChoiceList sizes the list to its entries, so it needs no scroll bars.
  ListBox_item->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListBox_item->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(ListBox_item, &QListWidget::itemClicked, this,
          [this](QListWidgetItem *item) { ListBox_itemListBoxClick(ListBox_item->row(item)); });

  // Pairs each menu action with its handler; a new row menu command needs an entry here to do
  // anything.
  const std::pair<QAction *, void (THaldorin::*)()> items[] = {
      {Preview1, &THaldorin::Preview1Click},
      {Remove1, &THaldorin::Remove1Click},
      {Clear1, &THaldorin::Clear1Click},
      {Rename1, &THaldorin::Rename1Click},
      {Edit2, &THaldorin::Edit2Click},
      {Selectall1, &THaldorin::Selectall1Click},
      {Deactivateall1, &THaldorin::Deactivateall1Click},
      {OpenFildLocation1, &THaldorin::OpenFildLocation1Click},
      {SourceFileInformation1, &THaldorin::SourceFileInformation1Click},
      {CopyURL1, &THaldorin::CopyURL1Click},
      {GotoSourcePage1, &THaldorin::GotoSourcePage1Click},
  };
  for (const auto &[action, handler] : items)
    connect(action, &QAction::triggered, this, handler);

  // Held in a replaceable function; an empty result means the user chose no file.
  chooseSubtitleFile = [this] {
    return QFileDialog::getOpenFileName(this, QString(), QString(), subtitleFilter());
  };
}

// Reads as the top of the list while no scroll bar exists.
int THaldorin::listScrollPosition() const { return KroScrollBar1 ? KroScrollBar1->Position() : 0; }

// Called for each mouse move, so an unchanged text returns early and the tooltip neither flickers
// nor restarts its time. An empty text hides it.
void THaldorin::showListHint(const QString &hint, bool longHint, const QPoint &at) {
  if (hint == m_listHint) return;
  m_listHint = hint;
  if (hint.isEmpty()) {
    QToolTip::hideText();
    return;
  }
  // Long hints stay for 60000 ms, one minute; -1 lets Qt derive the time from the length of the
  // text.
  QToolTip::showText(PaintBox1->mapToGlobal(at), hint, PaintBox1, QRect(), longHint ? 60000 : -1);
}

// hover works out the outcome from the point, scroll position and context and updates listHover;
// this method only carries the outcome out.
void THaldorin::PaintBox1MouseMove(Qt::KeyboardModifiers, int X, int Y) {
  if (!TaskList) return;
  const HoverOutcome o = hover(listHover, *TaskList, QPoint(X, Y), listScrollPosition(),
                               Context{isConverting(), m_state.EditToolsLocked});
  PaintBox1->setCursor(o.handCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
  showListHint(o.hint, o.longHint, QPoint(X, Y));
  if (o.repaint) repaintList();
  if (o.startFade) ANi_Timer->start();
}

// press decides what the point means and which row becomes selected. The action is then handled in
// two switches with the repaint between them.
void THaldorin::PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int X, int Y) {
  if (!TaskList) return;
  Edit3->setFocus();
  // Any press on the list closes an open choice list; a press on an audio or subtitle mark opens
  // it anew further down.
  ListBox_item->hide();
  const int scroll = listScrollPosition();
  const int before = TaskList->SelectedTaskIndex;
  int selected = before;
  const PressOutcome o = press(listHover, *TaskList, QPoint(X, Y), scroll, button == Qt::LeftButton,
                               Context{isConverting(), m_state.EditToolsLocked}, selected);
  // Stored before any command runs, because Remove1Click, Rename1Click and previewSelected all
  // work on the selected task rather than on `o.row`.
  TaskList->SelectedTaskIndex = selected;
  const PDVDItem task = TaskList->at(o.row);
  if (!task) return;

  switch (o.action) {
  // Returns at once, since the row may now belong to another task and the steps below must not
  // touch it.
  case PressAction::Remove:
    Remove1Click();
    return;
  case PressAction::ToggleCheck:
    task->check = !task->check;
    break;
  case PressAction::Rename:
    Rename1Click();
    listHover.MouseHeld = false; // the release went to the prompt
    break;
  case PressAction::ArmMark:
    // The press only arms the mark; the release over it opens the editor.
    m_state.CurrentItemDuration = task->FDuration;
    // PaintBox1MouseUp opens the editor without setting these values again, so list, index and
    // duration have to be in place from the press.
    m_state.PreviewList = TaskList.get();
    m_state.PreviewIndex = selected;
    PaintBox1->setCursor(Qt::PointingHandCursor);
    break;
  default:
    break;
  }
  // Comes before the preview below, which is modal: the new selection would otherwise stay
  // unpainted until that window closes.
  if (o.repaint || selected != before) repaintList();

  switch (o.action) {
  case PressAction::Preview:
    previewSelected();
    listHover.MouseHeld = false; // the release went to the preview window
    break;
  case PressAction::AudioList:
  case PressAction::SubtitleList:
    showChoiceList(o.action == PressAction::SubtitleList, task, o.row);
    break;
  default:
    break;
  }
}

// Fills ListBox_item with one task's audio or subtitle entries, places it by the row and leaves
// the answer to ListBox_itemListBoxClick.
void THaldorin::showChoiceList(bool subtitle, const PDVDItem &task, int row) {
  const QStringList &entries = subtitle ? task->Subtitle_list : task->Audio_list;
  ListBox_item->clear();
  ListBox_item->addItems(entries);
  // The first entry's height counts for all of them: 3 entries of 18 pixels with a frame of 1 make
  // a height of 56. An empty list has no row to measure.
  const int rowHeight = entries.isEmpty() ? 0 : ListBox_item->sizeHintForRow(0);
  const int height = int(entries.size()) * rowHeight + 2 * ListBox_item->frameWidth();
  ListBox_item->setGeometry(
      choiceListRect(subtitle, PaintBox1->geometry(), rowTop(row, listScrollPosition()), height));
  const int current = subtitle ? task->Subtitle_index : task->Audio_index;
  // A stored index outside the entries is ignored, so no wrong entry is marked.
  if (current >= 0 && current < entries.size()) ListBox_item->setCurrentRow(current);
  ListBox_item->setCursor(Qt::PointingHandCursor);
  ItemListIsSubtitle = subtitle;
  // The click handler gets the task back through lock(), so a task deleted while the list is open
  // is noticed there.
  m_choiceTask = task;
  ListBox_item->raise();
  ListBox_item->show();
}

// release turns the armed mark into an editor to open or a menu to show; other releases at most
// repaint.
void THaldorin::PaintBox1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int X, int Y) {
  if (!TaskList) return;
  const ReleaseOutcome o = release(listHover, *TaskList, QPoint(X, Y), listScrollPosition(), button,
                                   Context{isConverting(), m_state.EditToolsLocked});
  if (o.handCursor) PaintBox1->setCursor(Qt::PointingHandCursor);

  // Indexed by the action minus OpenClip, so OpenCrop gives 1. The order here must match the order
  // of the three ReleaseAction values.
  const TaskWindow editors[] = {TaskWindow::Clip, TaskWindow::Crop, TaskWindow::Effects};
  switch (o.action) {
  case ReleaseAction::OpenClip:
  case ReleaseAction::OpenCrop:
  case ReleaseAction::OpenEffects: {
    // Painted before the modal editor opens, and again after editorClosed has updated the hover
    // state.
    repaintList();
    openTaskWindow(editors[int(o.action) - int(ReleaseAction::OpenClip)]);
    editorClosed(listHover, o.action);
    repaintList();
    return;
  }
  case ReleaseAction::PopupMenu: {
    const PDVDItem task = TaskList->at(o.row);
    if (!task) return;
    const QStringList shown = visibleMenuItems(*task, isConverting());
    // Actions are matched by object name, so renaming an action also requires the new name in what
    // visibleMenuItems returns.
    for (QAction *a : PopupMenu_list->actions())
      a->setVisible(shown.contains(a->objectName()));
    // The effects editor only takes what the row's effects mark takes.
    Edit2->setEnabled(mayUse(Area::Effects, *task, Context{isConverting(), m_state.EditToolsLocked}));
    // popup returns without waiting; the chosen command arrives later through the action's
    // triggered signal.
    PopupMenu_list->popup(PaintBox1->mapToGlobal(QPoint(X, Y)));
    return;
  }
  default:
    if (o.repaint) repaintList();
    return;
  }
}

void THaldorin::PaintBox1DblClick() {}

// PaintBox1 gets no moves while the mouse is over the logo, so the hand cursor and hint it last
// set are cleared from here.
void THaldorin::LOGO_IMAGEMouseMove() {
  LOGO_IMAGE->setCursor(Qt::ArrowCursor);
  PaintBox1->setCursor(Qt::ArrowCursor);
  showListHint(QString(), false, QPoint());
}

// Stores the clicked entry in the task. The entry for adding a subtitle asks for a file first, and
// the index then becomes the new entry's, or 0 when the choice is cancelled or the load fails.
void THaldorin::ListBox_itemListBoxClick(int index) {
  // Null when the task is gone; the click then only repaints and closes the list.
  const PDVDItem task = m_choiceTask.lock();
  if (task && index >= 0 && index < ListBox_item->count()) {
    if (!ItemListIsSubtitle) {
      task->Audio_index = index;
    } else {
      task->Subtitle_index = index;
      if (ListBox_item->item(index)->text() == addSubtitleText()) {
        const QString file = chooseSubtitleFile ? chooseSubtitleFile() : QString();
        if (file.isEmpty()) {
          task->Subtitle_index = 0;
        } else {
          if (!MakeSub(file, *task)) {
            task->Subtitle_index = 0;
            Prompt::tips(0, QString::fromUtf16(u"サブタイトルロード失敗しました。"));
          } else {
            QStringList choices;
            for (int i = 0; i < ListBox_item->count(); ++i)
              choices << ListBox_item->item(i)->text();
            // Adds the file to both the shown choices and the task's own list; the box is rebuilt
            // from the result so that its rows and Subtitle_index agree.
            const int added = addSubtitleEntry(choices, task->Subtitle_list, file);
            ListBox_item->clear();
            ListBox_item->addItems(choices);
            ListBox_item->setCurrentRow(added);
            task->Subtitle_index = added;
          }
          // Reset after a load whether or not it worked; a cancelled choice leaves it alone.
          task->SubIndex = 0;
        }
      }
    }
  }
  repaintList();
  ListBox_item->hide();
}

// Picks the window, reports the request and shows the window modally, so callers continue only
// after it has closed.
void THaldorin::openTaskWindow(TaskWindow which) {
  FramelessWindow *w = nullptr;
  switch (which) {
  case TaskWindow::Preview:
    w = Form_play;
    break;
  case TaskWindow::Clip:
    w = Form_clip;
    break;
  case TaskWindow::Crop:
    w = Form_crop;
    break;
  case TaskWindow::Effects:
    w = Form_edit;
    break;
  case TaskWindow::Info:
    // Form_INFO starts as null and is reached through onDemand, unlike the other windows here.
    w = onDemand(Form_INFO);
    break;
  }
  // Told of each request, even when the window turns out to be null or a placeholder and nothing
  // opens.
  if (onTaskWindow) onTaskWindow(which);
  if (!w || isPlaceholder(w)) return;
  if (which == TaskWindow::Preview) {
    // The preview starts playing before it shows.
    Form_play->Label7->setText(FormatPlayTime(m_state.CurrentItemDuration));
    Form_play->play_buttonClick();
  }
  w->centreOver(this);
  w->showModal();
}

// Refused while converting or when the task's isDown is set. A running player is stopped before
// the shared preview state is pointed at the new task.
void THaldorin::previewSelected() {
  const PDVDItem task = TaskList ? TaskList->selected() : PDVDItem();
  if (!task || task->isDown || isConverting()) return;
  stopPlayer();
  m_state.PreviewList = TaskList.get();
  m_state.PreviewIndex = TaskList->SelectedTaskIndex;
  m_state.CurrentItemDuration = task->FDuration;
  openTaskWindow(TaskWindow::Preview);
}

void THaldorin::Preview1Click() { previewSelected(); }

void THaldorin::Remove1Click() {
  if (!TaskList || isConverting()) return;
  TaskList->removeSelected();
}

void THaldorin::Clear1Click() {
  // Follows the clear button's own condition, so the menu cannot clear when the button could not.
  if (isClearEnabled()) Clear_buttonClick();
}

void THaldorin::Rename1Click() {
  if (!TaskList || isConverting()) return;
  const PDVDItem task = TaskList->selected();
  if (!task || task->isDown) return;
  Prompt::Request request;
  request.kind = Prompt::Kind::Rename;
  request.tag = 1;
  request.text = task->outname;
  const Prompt::Answer answer = Prompt::ask(request);
  // Code 1 leaves the name as it was.
  if (answer.code == 1) return;
  // Looked up again because the prompt was open in between: a task that has left the list gives -1
  // and is not renamed.
  const int index = TaskList->indexOf(task.get());
  if (index < 0) return;
  const RenameResult result = checkRename(*TaskList, index, answer.text);
  switch (result.check) {
  case RenameCheck::Duplicate:
    Prompt::tips(1, duplicateNameMessage());
    return;
  case RenameCheck::Unusable:
    Prompt::tips(0, unusableNameMessage());
    return;
  case RenameCheck::Accepted:
    break;
  }
  // The name comes from checkRename, not straight from the typed text, and both fields must get
  // the same one.
  task->outname = result.name;
  task->OUTPUT = result.name;
  repaintList();
}

// Repeats the check made when the menu opened, as EditToolsLocked may have changed since. The
// context can say "not converting" because that case has already returned.
void THaldorin::Edit2Click() {
  if (!TaskList || isConverting()) return;
  const PDVDItem task = TaskList->selected();
  if (!task || !mayUse(Area::Effects, *task, Context{false, m_state.EditToolsLocked})) return;
  m_state.CurrentItemDuration = task->FDuration;
  m_state.PreviewList = TaskList.get();
  m_state.PreviewIndex = TaskList->SelectedTaskIndex;
  openTaskWindow(TaskWindow::Effects);
  repaintList();
}

void THaldorin::Selectall1Click() {
  if (!TaskList) return;
  // Sets the check marks only; the selected row stays the same.
  for (const PDVDItem &task : *TaskList)
    task->check = true;
  repaintList();
}

void THaldorin::Deactivateall1Click() {
  if (!TaskList) return;
  for (const PDVDItem &task : *TaskList)
    task->check = false;
  repaintList();
}

void THaldorin::OpenFildLocation1Click() {
  const PDVDItem task = TaskList ? TaskList->selected() : PDVDItem();
  if (!task) return;
  // A source that is no existing local file, such as an address or a deleted file, leads to the
  // first user folder below DataFolder instead.
  if (!task->S_file.isEmpty() && QFileInfo(task->S_file).isFile())
    Shell::showInFileManager(task->S_file);
  else
    Shell::openFolder(m_state.DataFolder + UserFolders::subFolderNames().at(0) + '/');
}

void THaldorin::SourceFileInformation1Click() {
  // No path is passed on: the window finds the selected task itself through
  // TForm_INFO::sourceFile.
  if (TaskList && TaskList->selected()) openTaskWindow(TaskWindow::Info);
}

void THaldorin::CopyURL1Click() {
  const PDVDItem task = TaskList ? TaskList->selected() : PDVDItem();
  // With no task selected the clipboard keeps its content.
  if (task) QGuiApplication::clipboard()->setText(task->SourcePage);
}

void THaldorin::GotoSourcePage1Click() {
  const PDVDItem task = TaskList ? TaskList->selected() : PDVDItem();
  if (task) Shell::openUrl(task->SourcePage); // http and https only
}
