// The main window's task list drawing: the repaint, its scroll bar and wheel, the highlight fade.
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/SkinScrollBar.h"
#include "pixels/PixelBuffer.h"
#include "platform/Art.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/tasklist/TaskListCanvas.h"

#include <QListWidget>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

using namespace TaskListDrawing;

void THaldorin::setupTaskList() {
  KroScrollBar1 = new TKroScrollBar(this);
  KroScrollBar1->setObjectName(QStringLiteral("KroScrollBar1"));
  KroScrollBar1->setPicture_Button1(Art::image(QStringLiteral("list_scroll_up")));
  KroScrollBar1->setPicture_Button2(Art::image(QStringLiteral("list_scroll_down")));
  KroScrollBar1->setPicture_Space(Art::image(QStringLiteral("list_scroll_space")));
  KroScrollBar1->setPicture_Bar(Art::image(QStringLiteral("list_scroll_bar")));
  // Right of the list, in the gap before the side panel.
  KroScrollBar1->move(PaintBox1->geometry().right() + 1, PaintBox1->y());
  KroScrollBar1->setAccessibleName(QStringLiteral("Task list"));
  KroScrollBar1->setMaxHeight(ListHeight);
  KroScrollBar1->setShowHeight(ListHeight);
  KroScrollBar1->stackUnder(PRO_MENU);
  KroScrollBar1->OnChanged = [this](QObject *sender, int &position) {
    KroScrollBar1Changed(sender, position);
  };
  connect(ANi_Timer, &QTimer::timeout, this, &THaldorin::ANi_TimerTimer);
  m_listCanvas = std::make_unique<TaskListCanvas>();
  // The list's first paints would load its pictures and fonts and page in its rows, far past a
  // frame's time when many rows appear at once: that is done beforehand, in short steps while the
  // window is idle, from a moment after its first paint.
  m_listWarmUp = new QTimer(this);
  m_listWarmUp->setInterval(0);
  connect(m_listWarmUp, &QTimer::timeout, this, [this] {
    if (m_listCanvas->warmUp(ListBackground)) return;
    m_listWarmUp->deleteLater();
    m_listWarmUp = nullptr;
  });
}

ListState THaldorin::taskListState() const {
  ListState s;
  s.selectedIndex = TaskList ? TaskList->SelectedTaskIndex : -1;
  s.converting = isConverting();
  s.editToolsLocked = m_state.EditToolsLocked;
  s.sideJobProgress = m_state.SideJobProgress;
  s.rowHoverRow = listHover.RowHoverRow;
  s.rowHoverTarget = listHover.RowHoverTarget;
  s.rowHoverAlpha = listHover.RowHoverAlpha;
  s.editHoverRow = listHover.EditHoverRow;
  s.frames = {listHover.ClipMarkFrame, listHover.CropMarkFrame, listHover.EffectMarkFrame};
  return s;
}

namespace {
// Gives the scroll bar its extents for `taskCount` rows (before the rows are composed: the position
// may move with them).
void setExtents(TKroScrollBar &bar, int taskCount) {
  const ScrollExtents extents = scrollExtents(taskCount);
  if (!extents.scrolls) bar.setShowHeight(extents.showHeight);
  bar.setMaxHeight(extents.maxHeight);
}
} // namespace

void THaldorin::PaintBox1Paint(QPainter &p) {
  if (m_listWarmUp && !m_listWarmUpDue) {
    m_listWarmUpDue = true;
    QTimer::singleShot(300, m_listWarmUp, qOverload<>(&QTimer::start));
  }
  static const std::vector<PDVDItem> none;
  const std::vector<PDVDItem> &tasks = TaskList ? TaskList->items() : none;
  setExtents(*KroScrollBar1, int(tasks.size()));
  if (tasks.empty()) { // the logo covers the list
    m_listCanvas->forget();
    return;
  }

  const ListComposition list = composeList(tasks, KroScrollBar1->Position(), taskListState());
  listHover.ClipMarkFrame = list.frames.clip;
  listHover.CropMarkFrame = list.frames.crop;
  listHover.EffectMarkFrame = list.frames.effect;
  // A paint onto the screen stays short whatever number of rows appear at once: rows beyond its
  // budget show a placeholder and are painted by the next paint. A paint elsewhere (a grab) is whole.
  const bool onScreen = !PaintBox1->screenRegion().isEmpty();
  m_listCanvas->paint(ListBackground, list,
                      onScreen ? TaskListCanvas::Budget::Bounded : TaskListCanvas::Budget::Whole);
  p.drawImage(0, 0, m_listCanvas->shown()); // only the paint's region is copied
  // Rows that changed where this paint does not reach the screen, and rows left for later, are
  // painted once more.
  const QRegion again = (m_listCanvas->changed() - PaintBox1->screenRegion()) + m_listCanvas->deferred();
  if (!again.isEmpty()) PaintBox1->update(again);
}

QRegion THaldorin::listChanges() {
  if (!m_listCanvas || !TaskList || TaskList->items().empty()) return PaintBox1->rect();
  setExtents(*KroScrollBar1, int(TaskList->items().size()));
  const ListComposition list = composeList(TaskList->items(), KroScrollBar1->Position(), taskListState());
  return m_listCanvas->changes(ListBackground, list);
}

// Only the rows whose drawing changed are painted again: a progress report changes one row.
void THaldorin::repaintList() { PaintBox1->update(listChanges()); }

void THaldorin::KroScrollBar1Changed(QObject *, int &) { PaintBox1->update(); }

void THaldorin::ANi_TimerTimer() {
  const FadeStep step = fadeStep(listHover.RowHoverFadeIn, listHover.RowHoverAlpha);
  listHover.RowHoverAlpha = step.alpha;
  if (step.stop) ANi_Timer->stop();
  PaintBox1->repaint(listChanges()); // the fading row alone
}

// The wheel over the window scrolls the list by 30 pixels while it has more rows than it shows.
void THaldorin::wheelScrollList(QWheelEvent *e) {
  if (KroScrollBar1->MaxHeight() <= KroScrollBar1->ShowHeight()) return;
  const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
  if (delta == 0) return;
  // Turned towards the user (a negative delta) moves down the list.
  KroScrollBar1->setPosition(KroScrollBar1->Position() + (delta < 0 ? 30 : -30));
  PaintBox1->repaint();
}
