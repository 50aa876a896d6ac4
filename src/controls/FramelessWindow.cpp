/*
 * Gives a window without a system frame its picture, its mask, its dragging and its modal run. The
 * mask follows the size, so it is rebuilt whenever the background, the outline setting or the size
 * changes. showModal blocks in a local event loop that m_loop points to. Hiding the window is what
 * ends that loop, through an event filter, so a result, a close or a plain hide all lead out the
 * same way. A drag goes to the window system first and is followed by hand only when that is
 * refused.
 */
#include "controls/FramelessWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>

QPointer<QWidget> FramelessWindow::s_mainWindow;

namespace {
constexpr int kCorner = 11; // corner ellipse, width and height

// Quits the modal loop of its window when the window hides or goes away. An event filter of
// its own, so subclasses overriding hideEvent or closeEvent cannot leave the loop running.
class ModalWatcher : public QObject {
public:
  // Takes the address of the window's loop pointer, not the loop, because each showModal run makes
  // a new loop and the pointer is null in between.
  ModalWatcher(QObject *parent, QEventLoop *const *loop) : QObject(parent), m_loop(loop) {}
  bool eventFilter(QObject *watched, QEvent *event) override {
    if ((event->type() == QEvent::Hide || event->type() == QEvent::Destroy) && *m_loop) (*m_loop)->quit();
    return QObject::eventFilter(watched, event);
  }

private:
  QEventLoop *const *m_loop;
};
} // namespace

FramelessWindow::FramelessWindow(QWidget *parent, bool stayOnTop) : QWidget(parent) {
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  if (stayOnTop) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  auto *watcher = new ModalWatcher(this, &m_loop);
  installEventFilter(watcher);
  m_watcher = watcher;
  connect(this, &QWidget::windowTitleChanged, this, [this](const QString &t) { setAccessibleName(t); });
}

FramelessWindow::~FramelessWindow() {
  if (m_loop) m_loop->quit();
}

void FramelessWindow::setBackground(const QImage &picture, bool fitToPicture) {
  m_background = picture;
  if (fitToPicture && !picture.isNull()) resize(picture.size());
  applyMask();
  update();
}

void FramelessWindow::setRoundedOutline(bool on) {
  m_rounded = on;
  applyMask();
}

// For a 400 x 210 window w is 401, h is 211 and r is 5: one band is 391 x 211 from x 5, the other
// 401 x 201 from y 5, and the right-hand ellipses start at x 390. qMax keeps the bands from going
// negative in a tiny window.
void FramelessWindow::applyMask() {
  if (!m_rounded) {
    clearMask();
    return;
  }
  // A rounded rectangle covering width + 1 by height + 1, built from two bands and four
  // corner ellipses so the edge stays crisp.
  const int w = width() + 1, h = height() + 1;
  const int r = kCorner / 2;
  QRegion region(r, 0, qMax(0, w - 2 * r), h);
  region += QRegion(0, r, w, qMax(0, h - 2 * r));
  region += QRegion(0, 0, kCorner, kCorner, QRegion::Ellipse);
  region += QRegion(w - kCorner, 0, kCorner, kCorner, QRegion::Ellipse);
  region += QRegion(0, h - kCorner, kCorner, kCorner, QRegion::Ellipse);
  region += QRegion(w - kCorner, h - kCorner, kCorner, kCorner, QRegion::Ellipse);
  setMask(region);
}

// Integer halves: over a window at left 100 and 801 wide, a box 400 wide lands at 100 + 400 - 200
// = 300.
void FramelessWindow::centreOver(const QWidget *over) {
  if (!over) return;
  QRect outer;
  if (over->isWindow()) {
    outer = over->frameGeometry();
  } else {
    outer = QRect(over->mapToGlobal(QPoint(0, 0)), over->size());
  }
  const int ownWidth = frameGeometry().width();
  const int ownHeight = frameGeometry().height();
  move(outer.left() + outer.width() / 2 - ownWidth / 2, outer.top() + outer.height() / 2 - ownHeight / 2);
}

void FramelessWindow::setMainWindow(QWidget *w) { s_mainWindow = w; }
QWidget *FramelessWindow::mainWindow() { return s_mainWindow.data(); }

int FramelessWindow::showModal() {
  if (m_loop) return m_modalResult; // already running modally
  m_modalResult = 0;
  // Qt applies a changed modality only when a window is shown, so a visible one is hidden first.
  if (isVisible()) hide();
  const Qt::WindowModality previous = windowModality();
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();

  QPointer<FramelessWindow> self(this);
  int result = 0;
  // A show handler may already have set a result and hidden the window; the hide event is then
  // past and nothing would quit a loop started now.
  if (isVisible()) {
    QEventLoop loop;
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    // The members are gone with the window here, so not even m_loop may be touched.
    if (!self) return 0; // destroyed while shown
    m_loop = nullptr;
  }
  result = m_modalResult;
  if (isVisible()) hide();
  setWindowModality(previous);
  return result;
}

void FramelessWindow::setModalResult(int result) {
  m_modalResult = result;
  if (result != 0 && isVisible()) hide();
}

void FramelessWindow::paintEvent(QPaintEvent *) {
  if (m_background.isNull()) return;
  QPainter p(this);
  p.drawImage(0, 0, m_background);
}

void FramelessWindow::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  applyMask();
}

void FramelessWindow::mousePressEvent(QMouseEvent *e) {
  const bool inBand = m_dragBand <= 0 || e->position().y() < m_dragBand;
  if (e->button() == Qt::RightButton || !inBand) {
    QWidget::mousePressEvent(e);
    return;
  }
  e->accept();
  // The system move behaves like grabbing a title bar; where the platform cannot, follow the
  // mouse ourselves.
  QWindow *handle = windowHandle();
  if (handle && handle->startSystemMove()) return;
  m_manualDrag = true;
  // Keeping this distance constant makes the window follow the pointer without jumping its corner
  // to it.
  m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void FramelessWindow::mouseMoveEvent(QMouseEvent *e) {
  if (!m_manualDrag) {
    QWidget::mouseMoveEvent(e);
    return;
  }
  // The right button is masked out because it never starts a drag and so must not keep one alive.
  if (!(e->buttons() & ~Qt::RightButton)) { // the button went up outside our window
    m_manualDrag = false;
    return;
  }
  move(e->globalPosition().toPoint() - m_dragOffset);
  e->accept();
}

void FramelessWindow::mouseReleaseEvent(QMouseEvent *e) {
  if (m_manualDrag && !(e->buttons() & ~Qt::RightButton)) {
    m_manualDrag = false;
    e->accept();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

void FramelessWindow::closeEvent(QCloseEvent *e) {
  m_manualDrag = false;
  QWidget::closeEvent(e);
}
