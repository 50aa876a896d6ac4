// The task list painted in the main window: rows, overlay and marks on the list, the scroll bar
// and the wheel, the highlight fade's timer.
#include "ListTaskFixtures.h"
#include "ScriptedPrompt.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "controls/SkinScrollBar.h"
#include "core/TaskListDrawing.h"
#include "pixels/PixelBuffer.h"
#include "pixels/PixelEffects.h"
#include "platform/Art.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/tasklist/TaskListCanvas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace TaskListDrawing;
using listfixtures::drawnTask;

namespace {
// A main window with its controls and a task list, without the creation work (no probing).
struct ListWindow {
  testsupport::ScopedPrompt prompt;
  THaldorin w;
  ListWindow() {
    w.TaskList = std::make_unique<::TaskList>(&w);
    w.ListBackground = QImage(728, 470, QImage::Format_RGB32);
    w.ListBackground.fill(QColor(7, 8, 9));
  }
  QImage shot() { return w.PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

QRgb pictureAt(const char *name, int x, int y) {
  return Art::image(QString::fromLatin1(name)).convertToFormat(QImage::Format_RGB32).pixel(x, y);
}
} // namespace

TEST(TaskListPainting, RowsOverlayAndMarksReachTheList) {
  ListWindow lw;
  for (int i = 0; i < 3; ++i)
    lw.w.TaskList->append(drawnTask());
  lw.w.TaskList->SelectedTaskIndex = 1;
  lw.w.TaskList->at(1)->Progress = 50;
  const QImage shot = lw.shot();
  ASSERT_EQ(shot.size(), QSize(728, 470));
  // Left of the first row: the background.
  EXPECT_EQ(shot.pixel(3, 200), qRgb(7, 8, 9));
  // Row 1 is selected (list_2), rows 0 and 2 are not (list_1); a spot free of text and marks.
  EXPECT_EQ(shot.pixel(10 + 710, 114 + 60), pictureAt("list_2", 710, 60));
  EXPECT_EQ(shot.pixel(10 + 710, 10 + 60), pictureAt("list_1", 710, 60));
  EXPECT_EQ(shot.pixel(10 + 710, 218 + 60), pictureAt("list_1", 710, 60));
  // The overlay covers round(50 / 100 * 563) = 282 pixels from x 144: inside it the row blended
  // toward the stretched fill at 185, right of it the row itself.
  TFastBMP row(Art::image("list_2"));
  TFastBMP fill(Art::image("task_progress"));
  TFastBMP stretched(282, 52);
  fill.Resize(stretched);
  FXAlphaDraw(stretched, row, 144, 24, 185);
  const QImage blended = row.toImage().convertToFormat(QImage::Format_RGB32);
  for (QPoint at : {QPoint(300, 30), QPoint(144, 24), QPoint(425, 75)}) {
    EXPECT_EQ(shot.pixel(10 + at.x(), 114 + at.y()), blended.pixel(at)) << at.x() << "," << at.y();
    EXPECT_NE(blended.pixel(at), pictureAt("list_2", at.x(), at.y()));
  }
  EXPECT_EQ(shot.pixel(10 + 440, 114 + 30), pictureAt("list_2", 440, 30));
  // The thumbnail.
  EXPECT_EQ(shot.pixel(10 + 3 + 2, 10 + 2 + 90), qRgb(10, 200, 30));
  // The remove mark at rest is blended at 80 over the row.
  TFastBMP rowTop(Art::image("list_1"));
  FXAlphaDraw(TFastBMP(Art::image("Image_close")), rowTop, 706 - 10, 3, 80);
  EXPECT_EQ(shot.pixel(706 + 7, 13 + 7),
            rowTop.toImage().convertToFormat(QImage::Format_RGB32).pixel(703, 10));
}

TEST(TaskListPainting, ScrollBarWheelAndFirstRowOffset) {
  ListWindow lw;
  for (int i = 0; i < 3; ++i)
    lw.w.TaskList->append(drawnTask());
  lw.shot();
  EXPECT_EQ(lw.w.KroScrollBar1->MaxHeight(), 470);
  EXPECT_EQ(lw.w.KroScrollBar1->ShowHeight(), 470);
  EXPECT_TRUE(lw.w.KroScrollBar1->isHidden());
  auto wheel = [&](int delta) {
    QWheelEvent e(QPointF(100, 200), QPointF(100, 200), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    lw.w.NewFormProc(&e);
  };
  lw.w.ListBox_item->show();
  wheel(-120);
  EXPECT_EQ(lw.w.KroScrollBar1->Position(), 0);
  EXPECT_TRUE(lw.w.ListBox_item->isHidden());

  for (int i = 0; i < 6; ++i)
    lw.w.TaskList->append(drawnTask());
  lw.shot();
  EXPECT_EQ(lw.w.KroScrollBar1->MaxHeight(), 9 * 104 + 10);
  EXPECT_FALSE(lw.w.KroScrollBar1->isHidden());
  wheel(-120);
  EXPECT_EQ(lw.w.KroScrollBar1->Position(), 30);
  wheel(-120);
  wheel(120);
  EXPECT_EQ(lw.w.KroScrollBar1->Position(), 30);
  lw.w.KroScrollBar1->setPosition(150);
  ASSERT_EQ(lw.w.KroScrollBar1->Position(), 150);
  const QImage shot = lw.shot();
  if (qEnvironmentVariableIsSet("LISTDRAW_DUMP")) shot.save("/tmp/ld/scrolled.png");
  // Row 1 starts at -36: its row picture's line 36 is the list's first line, row 2 begins at 68.
  EXPECT_EQ(shot.pixel(10 + 710, 0), pictureAt("list_1", 710, 36));
  EXPECT_EQ(shot.pixel(10 + 710, 68 + 92), pictureAt("list_1", 710, 92));
  // Back to fewer rows than the list shows: nothing scrolls.
  while (lw.w.TaskList->count() > 4) {
    lw.w.TaskList->SelectedTaskIndex = 0;
    lw.w.TaskList->removeSelected();
  }
  lw.shot();
  EXPECT_EQ(lw.w.KroScrollBar1->MaxHeight(), 470);
  EXPECT_TRUE(lw.w.KroScrollBar1->isHidden());
}

TEST(TaskListPainting, FadeTimerStepsAndStops) {
  ListWindow lw;
  lw.w.TaskList->append(drawnTask());
  ASSERT_EQ(lw.w.ANi_Timer->interval(), 50);
  lw.w.listHover.RowHoverRow = 0;
  lw.w.listHover.RowHoverTarget = 1;
  lw.w.listHover.RowHoverFadeIn = 1;
  lw.w.ANi_Timer->start();
  int steps = 0;
  while (lw.w.ANi_Timer->isActive() && steps < 20) {
    lw.w.ANi_TimerTimer();
    ++steps;
  }
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(lw.w.listHover.RowHoverAlpha, 255);
  // At full strength the remove mark is blended at 255, at rest at 80.
  auto closeAt = [](int alpha) {
    TFastBMP row(Art::image("list_1"));
    FXAlphaDraw(TFastBMP(Art::image("Image_close")), row, 706 - 10, 3, alpha);
    return row.toImage().convertToFormat(QImage::Format_RGB32).pixel(703, 10);
  };
  EXPECT_EQ(lw.shot().pixel(706 + 7, 13 + 7), closeAt(255));
  EXPECT_NE(closeAt(255), closeAt(80));
  lw.w.listHover.RowHoverFadeIn = 0;
  lw.w.ANi_Timer->start();
  steps = 0;
  while (lw.w.ANi_Timer->isActive() && steps < 20) {
    lw.w.ANi_TimerTimer();
    ++steps;
  }
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(lw.w.listHover.RowHoverAlpha, 80);
  EXPECT_EQ(lw.shot().pixel(706 + 7, 13 + 7), closeAt(80));
  lw.w.listHover.RowHoverRow = -1;
}

TEST(TaskListPainting, FormatTextsStayInTheirColumns) {
  // A format text too long for its column, the column's left, the next column's left and right.
  struct Case {
    const char *name;
    void (*lengthen)(TDVDItem &);
    int left, next, nextEnd;
  } cases[] = {
      {"source", [](TDVDItem &t) { t.S_EXT = QStringLiteral("MATROSKA,WEBM/OPUS/FLAC"); }, SourceColumn,
       SourceColumn2, OutputColumn},
      {"output", [](TDVDItem &t) { t.EXT = QStringLiteral(".webm/opus/flac"); }, OutputColumn, OutputColumn2,
       RowWidth},
  };
  // Row 0 lies at (10, 10) of the list; the format line is 42 to 56 of the row.
  auto differing = [](const QImage &a, const QImage &b, int left, int right) {
    int n = 0;
    for (int y = 42; y < 57; ++y)
      for (int x = left; x < right; ++x)
        n += a.pixel(10 + x, 10 + y) != b.pixel(10 + x, 10 + y);
    return n;
  };
  ListWindow plain;
  plain.w.TaskList->append(drawnTask());
  const QImage usual = plain.shot();
  for (const Case &c : cases) {
    ListWindow lw;
    lw.w.TaskList->append(drawnTask());
    c.lengthen(*lw.w.TaskList->at(0));
    const QImage shot = lw.shot();
    if (qEnvironmentVariableIsSet("LISTDRAW_DUMP"))
      shot.save(QStringLiteral("/tmp/ld/long-%1.png").arg(c.name));
    // The long text is drawn in its own column, its label as before.
    EXPECT_GT(differing(shot, usual, c.left, c.next), 0) << c.name;
    EXPECT_EQ(differing(shot, usual, c.left, c.left + 60), 0) << c.name;
    // Nothing of it reaches the next column, nor the gap before it (the row picture shows there).
    EXPECT_EQ(differing(shot, usual, c.next, c.nextEnd), 0) << c.name;
    for (int y = 42; y < 57; ++y)
      for (int x = c.next - ColumnGap; x < c.next; ++x)
        EXPECT_EQ(shot.pixel(10 + x, 10 + y), pictureAt("list_1", x, y)) << c.name << " " << x << "," << y;
  }
}

namespace {
// What a shown window puts on the screen in its list: the backing store's pixels, as left by every
// paint so far (not a fresh paint, as a grab would be).
QImage onScreen(THaldorin &w) {
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  const QPoint at = w.PaintBox1->mapTo(&w, QPoint(0, 0));
  return w.screen()
      ->grabWindow(w.winId(), at.x(), at.y(), ListWidth, ListHeight)
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Counts the paint events a widget gets and collects their regions.
struct PaintedRegion : QObject {
  QRegion region;
  int paints = 0;
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() != QEvent::Paint) return false;
    region += static_cast<QPaintEvent *>(e)->region();
    ++paints;
    return false;
  }
};
} // namespace

// A change to some rows repaints only their lines, and the screen then holds exactly what a window
// painting the same list from nothing shows.
TEST(TaskListPainting, ChangedRowsRepaintAloneWithTheSamePixels) {
  ListWindow lw;
  for (int i = 0; i < 6; ++i)
    lw.w.TaskList->append(drawnTask(QStringLiteral("clip %1").arg(i)));
  lw.w.show();
  const QImage first = onScreen(lw.w);
  ASSERT_EQ(first.size(), QSize(ListWidth, ListHeight));
  ASSERT_EQ(first.pixel(3, 200), qRgb(7, 8, 9));
  PaintedRegion painted;
  lw.w.PaintBox1->installEventFilter(&painted);

  // Progress on every task at once, as a run's reports and tick give it, each row's a little further.
  auto everyRow = [](THaldorin &w, int percent) {
    for (const PDVDItem &t : *w.TaskList) {
      t->Progress = percent;
      percent += 7;
      t->_converter = QString::number(percent % 10);
      t->TimeString = QStringLiteral("00:00:%1").arg(percent);
    }
  };
  struct Case {
    const char *what;
    std::function<void(THaldorin &)> change;
    std::vector<int> rows; // the rows whose lines are painted again
  } cases[] = {
      {"progress of one row",
       [](THaldorin &w) {
         TDVDItem &t = *w.TaskList->at(2);
         t.Progress = 37;
         t._converter = QStringLiteral("4");
         t.TimeString = QStringLiteral("00:01:12");
       },
       {2}},
      {"progress goes on", [](THaldorin &w) { w.TaskList->at(2)->Progress = 38; }, {2}},
      {"remove mark fading in",
       [](THaldorin &w) {
         w.listHover.RowHoverRow = 1;
         w.listHover.RowHoverTarget = 1;
         w.listHover.RowHoverAlpha = 200;
       },
       {1}},
      {"selection moves", [](THaldorin &w) { w.TaskList->SelectedTaskIndex = 3; }, {3}},
      {"selection moves on", [](THaldorin &w) { w.TaskList->SelectedTaskIndex = 0; }, {0, 3}},
      {"a task ends",
       [](THaldorin &w) {
         TDVDItem &t = *w.TaskList->at(2);
         t.done = true;
         t.Progress = 100;
         t.TimeString.clear();
       },
       {2}},
      {"a new thumbnail",
       [](THaldorin &w) {
         QImage ico(130, 100, QImage::Format_RGB32);
         ico.fill(QColor(200, 40, 90));
         w.TaskList->at(4)->ico = ico;
       },
       {4}},
      {"progress first drawn into a grabbed picture",
       [](THaldorin &w) {
         w.TaskList->at(3)->Progress = 64;
         w.PaintBox1->grab();
       },
       {3}},
      // Every row at once: a paint keeps a new start for a few rows only and composes the others
      // whole; the following paints start where they can.
      {"progress on every row", [&](THaldorin &w) { everyRow(w, 10); }, {0, 1, 2, 3, 4}},
      {"every row goes on", [&](THaldorin &w) { everyRow(w, 11); }, {0, 1, 2, 3, 4}},
      {"and on", [&](THaldorin &w) { everyRow(w, 12); }, {0, 1, 2, 3, 4}},
      {"and on again", [&](THaldorin &w) { everyRow(w, 13); }, {0, 1, 2, 3, 4}},
      {"nothing changes", [](THaldorin &) {}, {}},
  };
  for (const Case &c : cases) {
    c.change(lw.w);
    painted.region = QRegion();
    painted.paints = 0;
    lw.w.repaintList(); // what a progress report, the run's tick and the mouse handlers call
    const QImage shown = onScreen(lw.w);
    QRegion rows;
    for (int row : c.rows)
      rows +=
          QRect(0, FirstRowTop + row * RowHeight, ListWidth, RowHeight).intersected(QRect(0, 0, 728, 470));
    EXPECT_EQ(painted.region, rows) << c.what;
    EXPECT_EQ(painted.paints, rows.isEmpty() ? 0 : 1) << c.what;

    ListWindow fresh;
    for (const PDVDItem &t : *lw.w.TaskList)
      fresh.w.TaskList->append(t);
    fresh.w.TaskList->SelectedTaskIndex = lw.w.TaskList->SelectedTaskIndex;
    fresh.w.listHover = lw.w.listHover;
    fresh.w.show();
    const QImage whole = onScreen(fresh.w);
    ASSERT_EQ(shown.size(), whole.size()) << c.what;
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x)
        differing += shown.pixel(x, y) != whole.pixel(x, y);
    EXPECT_EQ(differing, 0) << c.what;
  }
  EXPECT_NE(onScreen(lw.w), first);
}

// Each step of the highlight fade paints the lines of the row whose mark fades, no other, and leaves
// the screen as a window painting the same list from nothing shows it.
TEST(TaskListPainting, FadeStepsRepaintOnlyTheFadingRow) {
  ListWindow lw;
  for (int i = 0; i < 6; ++i)
    lw.w.TaskList->append(drawnTask(QStringLiteral("clip %1").arg(i)));
  lw.w.show();
  onScreen(lw.w);
  PaintedRegion painted;
  lw.w.PaintBox1->installEventFilter(&painted);
  const QRegion rowTwo = QRect(0, FirstRowTop + 2 * RowHeight, ListWidth, RowHeight);
  lw.w.listHover.RowHoverRow = 2;
  lw.w.listHover.RowHoverTarget = 0; // the play mark
  for (const int fadeIn : {1, 0}) {
    lw.w.listHover.RowHoverFadeIn = fadeIn;
    lw.w.ANi_Timer->start();
    int steps = 0;
    while (lw.w.ANi_Timer->isActive() && steps < 20) {
      painted.region = QRegion();
      painted.paints = 0;
      lw.w.ANi_TimerTimer();
      ++steps;
      EXPECT_EQ(painted.region, rowTwo) << fadeIn << " step " << steps;
      EXPECT_EQ(painted.paints, 1) << fadeIn << " step " << steps;
    }
    ASSERT_FALSE(lw.w.ANi_Timer->isActive());
    EXPECT_EQ(lw.w.listHover.RowHoverAlpha, fadeIn ? 255 : 80);

    ListWindow fresh;
    for (const PDVDItem &t : *lw.w.TaskList)
      fresh.w.TaskList->append(t);
    fresh.w.listHover = lw.w.listHover;
    fresh.w.show();
    EXPECT_EQ(onScreen(lw.w), onScreen(fresh.w)) << fadeIn;
  }
  lw.w.listHover.RowHoverRow = -1;
}

namespace {
// A task whose row shares few texts with its neighbours': a long Japanese name and its own sizes,
// times and tracks, as files fetched one by one bring.
PDVDItem distinctTask(int i) {
  PDVDItem t =
      drawnTask(QString::fromUtf16(u"夏休みの旅行ビデオ・とても長いファイル名の例_") + QString::number(i) +
                QStringLiteral("_a long file name that runs far past its column"));
  t->S_EXT = QStringLiteral("WEBM");
  t->length = QStringLiteral("00:%1:05.250").arg(10 + i);
  t->Size_s = QStringLiteral("%1 MB").arg(100 + i);
  t->Size_t = QStringLiteral("%1 MB").arg(20 + i);
  t->Title.Video.Width = 640 + 2 * i;
  t->S_WIDTH = 640 + 2 * i;
  t->TimeString = QStringLiteral("00:00:%1").arg(10 + i);
  t->Audio_list = QStringList{QString::fromUtf16(u"日本語 %1").arg(i), QStringLiteral("English")};
  t->Subtitle_list = QStringList{QString::fromUtf16(u"字幕 %1").arg(i)};
  t->EndTime = 60000000 + i * 1000000;
  return t;
}

PDVDItem downloadRow(int i) {
  auto t = std::make_shared<TDVDItem>();
  t->isDown = true;
  t->outname = QStringLiteral("Download %1").arg(i);
  t->S_EXT = QStringLiteral("mp4");
  t->download_string = QStringLiteral("Downloading...  %1MB / 48.5MB").arg(i);
  return t;
}
} // namespace

// Many rows appearing at once (downloads turning into tasks, a scroll to rows never shown, a list
// filled at once) never make one paint lay out all their texts: each paint onto the screen lays out
// at most the budget's texts past its first new row, leaves the other rows as placeholders and has
// them painted next, without any call from outside, until the screen holds exactly what a whole
// paint of the same list gives.
TEST(TaskListPainting, ManyNewRowsPaintWithinTheLayoutBudget) {
  struct Case {
    const char *what;
    std::function<void(THaldorin &)> before; // the list as it stands
    std::function<void(THaldorin &)> change; // the rows that appear at once
  } cases[] = {
      {"downloads become tasks",
       [](THaldorin &w) {
         for (int i = 0; i < 7; ++i)
           w.TaskList->append(downloadRow(i));
       },
       [](THaldorin &w) {
         // As a finished download does: the placeholder becomes the probed task, the list repaints.
         for (int i = 0; i < w.TaskList->count(); ++i)
           *w.TaskList->at(i) = *distinctTask(i);
         w.repaintList();
       }},
      {"a scroll to rows never shown",
       [](THaldorin &w) {
         for (int i = 0; i < 14; ++i)
           w.TaskList->append(distinctTask(100 + i));
       },
       [](THaldorin &w) { w.KroScrollBar1->setPosition(6 * RowHeight + 40); }},
      {"a list filled at once", [](THaldorin &w) { w.TaskList->append(distinctTask(200)); },
       [](THaldorin &w) {
         for (int i = 1; i < 9; ++i)
           w.TaskList->append(distinctTask(200 + i));
         w.TaskList->SelectedTaskIndex = 2;
         w.repaintList();
       }},
  };
  for (const Case &c : cases) {
    ListWindow lw;
    c.before(lw.w);
    lw.w.show();
    onScreen(lw.w);
    for (int i = 0; i < 20 && !lw.w.listCanvas().deferred().isEmpty(); ++i)
      QCoreApplication::processEvents();
    ASSERT_TRUE(lw.w.listCanvas().deferred().isEmpty()) << c.what;

    struct Paint {
      TaskListCanvas::PaintWork work;
      QRegion deferred;
    };
    std::vector<Paint> paints;
    const QMetaObject::Connection seen =
        QObject::connect(lw.w.PaintBox1, &TMYPaintBox::OnPaint, [&](QPainter *) {
          paints.push_back({lw.w.listCanvas().lastPaintWork(), lw.w.listCanvas().deferred()});
        });
    c.change(lw.w);
    for (int i = 0; i < 50 && (paints.empty() || !paints.back().deferred.isEmpty()); ++i)
      QCoreApplication::processEvents();
    QObject::disconnect(seen);

    ASSERT_FALSE(paints.empty()) << c.what;
    EXPECT_TRUE(paints.back().deferred.isEmpty()) << c.what;
    // The rows were too many for one paint, and each paint composed at least one of them.
    EXPECT_FALSE(paints.front().deferred.isEmpty()) << c.what;
    EXPECT_LE(paints.size(), size_t(MaxRows)) << c.what;
    int composed = 0;
    for (size_t k = 0; k < paints.size(); ++k) {
      const TaskListCanvas::PaintWork &work = paints[k].work;
      EXPECT_GE(work.rowsComposed, 1) << c.what << " paint " << k;
      EXPECT_TRUE(work.textLayouts <= TaskListCanvas::TextLayoutsPerPaint || work.rowsComposed == 1)
          << c.what << " paint " << k << ": " << work.textLayouts << " texts in " << work.rowsComposed
          << " rows";
      composed += work.rowsComposed;
    }
    EXPECT_GE(composed, 4) << c.what; // every case brings at least four new rows into view

    // The same list painted whole (as a grab paints it) shows the same pixels.
    ListWindow whole;
    for (const PDVDItem &t : *lw.w.TaskList)
      whole.w.TaskList->append(t);
    whole.w.TaskList->SelectedTaskIndex = lw.w.TaskList->SelectedTaskIndex;
    whole.shot();
    whole.w.KroScrollBar1->setPosition(lw.w.KroScrollBar1->Position());
    ASSERT_EQ(whole.w.KroScrollBar1->Position(), lw.w.KroScrollBar1->Position()) << c.what;
    EXPECT_EQ(onScreen(lw.w), whole.shot()) << c.what;
    EXPECT_TRUE(lw.w.listCanvas().deferred().isEmpty()) << c.what;
  }
}

// A second after the window is shown, the list has its pictures, fonts and memory ready: the first
// paint of many rows at once (tasks, downloads, a selected row, progress) decodes no picture and
// takes no new row memory, and the rows look exactly as a list painted without that preparation.
TEST(TaskListPainting, TheFirstPaintOfManyRowsFindsPicturesAndMemoryReady) {
  ListWindow lw;
  lw.w.show();
  QElapsedTimer idle;
  idle.start();
  while (!lw.w.listCanvas().warmedUp() && idle.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(lw.w.listCanvas().warmedUp());

  std::vector<TaskListCanvas::PaintWork> paints;
  QObject::connect(lw.w.PaintBox1, &TMYPaintBox::OnPaint,
                   [&](QPainter *) { paints.push_back(lw.w.listCanvas().lastPaintWork()); });
  for (int i = 0; i < 7; ++i)
    lw.w.TaskList->append(i % 2 ? distinctTask(300 + i) : downloadRow(i));
  lw.w.TaskList->at(1)->Progress = 40;
  lw.w.TaskList->at(2)->download_progress = 30;
  lw.w.TaskList->SelectedTaskIndex = 3;
  lw.w.repaintList();
  for (int i = 0; i < 50 && (paints.empty() || !lw.w.listCanvas().deferred().isEmpty()); ++i)
    QCoreApplication::processEvents();
  ASSERT_FALSE(paints.empty());
  EXPECT_TRUE(lw.w.listCanvas().deferred().isEmpty());
  EXPECT_GE(paints.front().rowsComposed, 1);
  for (size_t k = 0; k < paints.size(); ++k) {
    EXPECT_EQ(paints[k].picturesLoaded, 0) << "paint " << k;
    EXPECT_EQ(paints[k].rowsAllocated, 0) << "paint " << k;
  }

  ListWindow cold;
  for (const PDVDItem &t : *lw.w.TaskList)
    cold.w.TaskList->append(t);
  cold.w.TaskList->SelectedTaskIndex = 3;
  EXPECT_EQ(onScreen(lw.w), cold.shot());
  EXPECT_FALSE(cold.w.listCanvas().warmedUp());
}
