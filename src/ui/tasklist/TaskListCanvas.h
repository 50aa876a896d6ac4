#pragma once
// `TaskListCanvas`: paints the task list's compositions into 24-bit buffers with the program's
// pictures and row fonts.
#include "core/TaskListDrawing.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class TFastBMP;

// Paints list compositions into a 24-bit working copy of the background.
class TaskListCanvas {
public:
  using PictureSource = std::function<QImage(const QString &name)>;
  // Pictures come from `pictures` (the program's pictures when empty), cached by name.
  explicit TaskListCanvas(PictureSource pictures = {});
  ~TaskListCanvas();
  TaskListCanvas(const TaskListCanvas &) = delete;
  TaskListCanvas &operator=(const TaskListCanvas &) = delete;

  // Paints `list` over `background` (728 x 470) and returns the finished list.
  const TFastBMP &paint(const QImage &background, const TaskListDrawing::ListComposition &list);
  // The last painted list as a 32-bit picture, ready for one copy onto the screen.
  const QImage &shown();
  // One row alone (before its copy onto the list), for tests.
  QImage paintRow(const TaskListDrawing::RowComposition &row);

private:
  struct Picture;
  Picture &picture(const QString &name);
  void composeRowImage(const TaskListDrawing::RowComposition &row);
  void drawText(QPainter &p, const TaskListDrawing::DrawOp &op);

  PictureSource m_source;
  QHash<QString, std::shared_ptr<Picture>> m_pictures;
  std::unique_ptr<TFastBMP> m_work;       // the list being painted
  std::unique_ptr<TFastBMP> m_background; // the background it starts from
  qint64 m_backgroundKey = 0;
  QImage m_rowImage;               // the row being painted
  std::unique_ptr<TFastBMP> m_row; // the row as 24 bits, for the blends
  QFont m_font, m_bold;
  QHash<QString, QImage> m_texts; // laid-out texts by text, font and box
  QImage m_shown;
};
