// listbench [TASKS] [ROUNDS]: how long a repaint of the main window's task list takes.
// Builds the main window offscreen with a fresh home folder, fills its list with TASKS rows (default
// 1000: plain, trimmed, converting, download and merge rows with thumbnails), then for ROUNDS
// scroll positions spread over the whole list (default 400) repaints the list once with the pointer
// over a row's play mark at a fading alpha, then repaints one position ROUNDS times as a fade
// does, then moves one row's progress ROUNDS times as progress reports do (the window's own
// repaint request, then the paint it leads to). Prints median, p99 and worst milliseconds of the
// whole repaint (wall and GUI-thread CPU) and of its composition alone; exits 2 when the median
// repaint reaches 5 ms.
//   cmake -S . -B build -DVANTIRO_BENCH=ON && ninja -C build listbench && build/bin/listbench
#include "controls/PaintBox.h"
#include "controls/PromptDialogs.h"
#include "controls/SkinScrollBar.h"
#include "platform/Fonts.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/tasklist/TaskListCanvas.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::Figures;
using bench::since;
using bench::threadCpuMs;

QImage thumbnail(int i) {
  QImage img(130, 99, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(img.rect(), QColor::fromHsv((i * 37) % 360, 140, 200));
  p.setPen(Qt::white);
  p.drawText(img.rect(), Qt::AlignCenter, QString::number(i));
  return img;
}

PDVDItem task(int i) {
  auto t = std::make_shared<TDVDItem>();
  t->outname = QStringLiteral("A fairly long clip name from the holiday trip, part %1").arg(i);
  t->OUTPUT = t->outname;
  t->EXT = QStringLiteral(".mp4");
  t->S_EXT = QStringLiteral("MKV");
  t->length = QStringLiteral("00:12:34.560");
  t->Size_s = QStringLiteral("734.5 MB");
  t->Size_t = QStringLiteral("212.8 MB");
  t->Title.Video.Width = t->S_WIDTH = 1280;
  t->Title.Video.Height = t->S_HEIGHT = 720;
  t->Width = t->Height = -1;
  t->EndTime = t->FDuration = 754560000;
  t->check = i % 5 != 0;
  t->s_VideoEncoder = QStringLiteral("h264");
  t->Audio_list = QStringList{QStringLiteral("English stereo,1"), QStringLiteral("日本語,2")};
  t->Subtitle_list = QStringList{QString::fromUtf16(u"なし"), QString::fromUtf16(u"サブタイトルの追加")};
  t->ico = thumbnail(i);
  switch (i % 7) {
  case 1:
    t->Clip = true;
    t->StartTime = 10000000;
    break;
  case 2:
    t->Progress = (i * 13) % 100 + 1;
    t->_converter = QString::number(i % 10);
    t->TimeString = QStringLiteral("00:01:%1").arg(i % 60, 2, 10, QChar('0'));
    break;
  case 3:
    t->isDown = true;
    t->download_progress = (i * 7) % 100;
    t->download_string = QStringLiteral("2.4MiB/s");
    t->TimeString = QStringLiteral("00:42");
    t->Down_tip = QStringLiteral("Downloading the best video and audio");
    break;
  case 4:
    t->Merge = t->DVDMAIN = true;
    t->Title.Video.Width = t->Title.Video.Height = t->S_WIDTH = t->S_HEIGHT = -1;
    break;
  case 5:
    t->light = 20;
    t->hflip = true;
    break;
  case 6:
    t->done = true;
    t->Progress = 100;
    break;
  }
  return t;
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  bench::useHome(home);

  QApplication app(argc, argv);
  const int taskCount = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 400;
  Fonts::install();
  PromptDialogs::install();

  THaldorin w;
  if (!w.FormCreate()) {
    std::fprintf(stderr, "the main window could not be created\n");
    return 1;
  }
  w.show();
  for (int i = 0; i < taskCount; ++i)
    w.TaskList->append(task(i));
  w.TaskList->SelectedTaskIndex = taskCount / 2;
  w.LOGO_IMAGE->hide();
  w.PaintBox1->repaint(); // sets the scroll range
  QCoreApplication::processEvents();
  const int range = w.KroScrollBar1->MaxHeight() - w.KroScrollBar1->ShowHeight();

  Figures repaint{"list repaint", {}};
  Figures repaintCpu{"list repaint, CPU", {}};
  Figures compose{"composition alone", {}};
  Figures canvas{"composition + canvas", {}};
  TaskListCanvas sideCanvas;
  Figures noText{"canvas without texts", {}};
  for (int r = 0; r < rounds; ++r) {
    const int position = range > 0 ? int(int64_t(range) * r / std::max(1, rounds - 1)) : 0;
    w.KroScrollBar1->setPosition(position);
    const TaskListDrawing::RowRange rows = TaskListDrawing::visibleRows(position, taskCount);
    w.listHover.RowHoverRow = rows.first + 1;
    w.listHover.RowHoverTarget = r % 2;
    w.listHover.RowHoverAlpha = 80 + (r * 20) % 176;
    w.listHover.EditHoverRow = rows.first + 2;

    QElapsedTimer t;
    t.start();
    double cpu = threadCpuMs();
    w.PaintBox1->repaint();
    repaintCpu.ms.push_back(threadCpuMs() - cpu);
    repaint.ms.push_back(since(t));

    t.restart();
    const TaskListDrawing::ListComposition list =
        TaskListDrawing::composeList(w.TaskList->items(), position, w.taskListState());
    compose.ms.push_back(since(t));
    t.restart();
    const TaskListDrawing::ListComposition again =
        TaskListDrawing::composeList(w.TaskList->items(), position, w.taskListState());
    sideCanvas.paint(w.ListBackground, again);
    canvas.ms.push_back(since(t));
    {
      TaskListDrawing::ListComposition bare = again;
      for (auto &row : bare.rowList)
        row.row.erase(std::remove_if(row.row.begin(), row.row.end(),
                                     [](const TaskListDrawing::DrawOp &op) {
                                       return op.kind == TaskListDrawing::OpKind::Text;
                                     }),
                      row.row.end());
      t.restart();
      sideCanvas.paint(w.ListBackground, bare);
      noText.ms.push_back(since(t));
    }
    if (list.rowList.size() != size_t(std::min(7, taskCount - rows.first))) {
      std::fprintf(stderr, "unexpected row count at %d\n", position);
      return 1;
    }
    QCoreApplication::processEvents();
  }
  // A fade: the same rows repainted at each 50 ms step, the highlight's alpha changing.
  Figures fade{"fade step repaint", {}};
  Figures fadeCpu{"fade step repaint, CPU", {}};
  w.KroScrollBar1->setPosition(range / 2);
  w.listHover.RowHoverRow = TaskListDrawing::visibleRows(range / 2, taskCount).first + 1;
  w.listHover.RowHoverTarget = 0;
  for (int r = 0; r < rounds; ++r) {
    w.listHover.RowHoverAlpha = 80 + (r % 9) * 20 > 255 ? 255 : 80 + (r % 9) * 20;
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    w.PaintBox1->repaint();
    fadeCpu.ms.push_back(threadCpuMs() - cpu);
    fade.ms.push_back(since(t));
    QCoreApplication::processEvents();
  }
  // Progress reports: one shown row's progress moves, the window asks for a repaint as a report
  // does, and the paint it leads to is done.
  Figures progress{"progress report repaint", {}};
  Figures progressCpu{"progress report repaint, CPU", {}};
  w.listHover.RowHoverRow = -1;
  const int progressRow = TaskListDrawing::visibleRows(range / 2, taskCount).first + 1;
  for (int r = 0; r < rounds; ++r) {
    TDVDItem &t = *w.TaskList->at(progressRow);
    t.Progress = 1 + r % 98;
    t._converter = QString::number(r % 10);
    QElapsedTimer e;
    e.start();
    const double cpu = threadCpuMs();
    w.repaintList();
    QCoreApplication::processEvents();
    progressCpu.ms.push_back(threadCpuMs() - cpu);
    progress.ms.push_back(since(e));
  }
  std::printf("%d tasks, %d repaints over scroll positions 0..%d, list %dx%d\n", taskCount, rounds, range,
              w.PaintBox1->width(), w.PaintBox1->height());
  repaint.print();
  repaintCpu.print();
  fade.print();
  fadeCpu.print();
  progress.print();
  progressCpu.print();
  canvas.print();
  compose.print();
  noText.print();
  const double median = repaint.median();
  std::printf("median repaint %.3f ms: %s the 5 ms target\n", median, median < 5.0 ? "within" : "OVER");
  return median < 5.0 ? 0 : 2;
}
