#pragma once
// `TaskListCanvas`: paints the task list's compositions into 24-bit buffers with the program's
// pictures and row fonts.
#include "core/TaskListDrawing.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRegion>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class TFastBMP;

// Paints list compositions into a 24-bit working copy of the background. A repaint draws again
// only what changed: each row keeps its composed picture while its composition stays the same, and
// the list keeps the pixels of every row whose picture, place and marks are unchanged (a progress
// report changes one row, a fade step one row's marks).
class TaskListCanvas {
public:
  using PictureSource = std::function<QImage(const QString &name)>;
  // Pictures come from `pictures` (the program's pictures when empty), cached by name.
  explicit TaskListCanvas(PictureSource pictures = {});
  ~TaskListCanvas();
  TaskListCanvas(const TaskListCanvas &) = delete;
  TaskListCanvas &operator=(const TaskListCanvas &) = delete;

  // How much one paint may lay out. Texts seen for the first time are the costly part of a row (a
  // new task row has about twenty, each laid out and drawn into a picture of its own): a bounded
  // paint lays out at most TextLayoutsPerPaint texts, past its first row that needs any, and leaves
  // the rows beyond that as placeholders for the next paint.
  enum class Budget { Whole, Bounded };
  static constexpr int TextLayoutsPerPaint = 24;

  // Paints `list` over `background` (728 x 470) and returns the list. A bounded paint may leave
  // rows as placeholders (their last picture, or their bare background): see deferred().
  const TFastBMP &paint(const QImage &background, const TaskListDrawing::ListComposition &list,
                        Budget budget = Budget::Whole);
  // What the last paint drew anew, in list coordinates.
  const QRegion &changed() const { return m_changed; }
  // The lines of the rows the last paint left as placeholders: to be painted again.
  const QRegion &deferred() const { return m_deferred; }
  // What the last paint did: rows composed and texts laid out.
  struct PaintWork {
    int rowsComposed = 0;
    int textLayouts = 0;
    int picturesLoaded = 0; // pictures decoded for the first time
    int rowsAllocated = 0;  // rows' memory taken anew
  };
  const PaintWork &lastPaintWork() const { return m_lastWork; }
  // What paint(background, list) would draw anew, without painting.
  QRegion changes(const QImage &background, const TaskListDrawing::ListComposition &list);
  // Drops the painted list (nothing is shown): the next paint draws it whole.
  void forget();
  // The last painted list as a 32-bit picture, ready for one copy onto the screen; only what
  // changed since the last call is converted.
  const QImage &shown();
  // Readies, one short step per call, what the list's first paints would otherwise do for the first
  // time: its pictures decoded, its fonts laid out (a font's first text loads its faces), the list's
  // and the rows' memory paged in (the list over `background`). False once everything is ready.
  bool warmUp(const QImage &background);
  bool warmedUp() const { return m_warm; }
  // One row alone (before its copy onto the list), for tests.
  QImage paintRow(const TaskListDrawing::RowComposition &row);

private:
  struct Picture;
  struct RowPicture;
  // What one row put on the list: its task, its place and its marks.
  struct Band {
    int index = -1;
    int top = 0;
    std::vector<TaskListDrawing::DrawOp> marks;
  };
  Picture &picture(const QString &name);
  void setBackground(const QImage &background);
  // Whether a paint can keep the list's pixels: same background, same rows at the same places, and
  // every mark inside its row's lines (so that the rows' lines never overlap).
  bool keepsList(const QImage &background, const TaskListDrawing::ListComposition &list);
  const RowPicture *cachedRow(const TaskListDrawing::RowComposition &row) const;
  RowPicture &rowSlot(int index);
  const TFastBMP &rowPicture(const TaskListDrawing::RowComposition &row);
  // What a row left for a later paint shows meanwhile: the row's last picture, or its background.
  const TFastBMP &placeholder(const TaskListDrawing::RowComposition &row);
  // How many of the row's texts are in neither text cache (each needs a layout).
  int newTexts(const TaskListDrawing::RowComposition &row) const;
  static QString textKey(const TaskListDrawing::DrawOp &op);
  // The list's lines of a row at `top`, cut at the list's edges.
  static QRect bandRect(int top);
  void drawBand(const TaskListDrawing::RowComposition &row, const TFastBMP &picture);
  // Composes `row` into `into`; with `before` (the row's previous composition) it starts from
  // the picture kept there where it can, and keeps a new start for the next time.
  void composeRowImage(const TaskListDrawing::RowComposition &row, TFastBMP &into,
                       RowPicture *before = nullptr);
  void drawText(QPainter &p, const TaskListDrawing::DrawOp &op);

  PictureSource m_source;
  QHash<QString, std::shared_ptr<Picture>> m_pictures;
  std::unique_ptr<TFastBMP> m_work;       // the list being painted
  std::unique_ptr<TFastBMP> m_background; // the background it starts from
  qint64 m_backgroundKey = 0;
  QImage m_rowImage;                                           // the row being painted
  std::unordered_map<int, std::unique_ptr<RowPicture>> m_rows; // the last paint's rows by task index
  std::vector<std::unique_ptr<RowPicture>> m_spareRows;        // rows no longer shown, for reuse
  std::vector<Band> m_bands;                                   // what the list holds, row by row
  QRegion m_changed;                                           // what the last paint drew anew
  QRegion m_deferred;                                          // rows the last paint left for later
  PaintWork m_lastWork;                                        // what the last paint did
  QRegion m_unshown;                                           // changed since the last shown()
  // A row's first kept start writes memory never written before, which the system pages in then
  // (about a millisecond a row): a change to every row at once, as a run's first progress makes,
  // keeps at most this many new starts in one paint, and composes the other rows whole.
  static constexpr int NewStartsPerPaint = 2;
  int m_newStarts = 0; // new starts the paint under way may still keep
  int m_warmStep = 0;
  bool m_warm = false;
  bool m_listPainted = false; // m_work holds a painted list (not only memory)
  PaintWork m_totals;         // all work so far, for the last paint's share
  QFont m_font, m_bold;
  QHash<QString, QImage> m_texts;    // laid-out texts by text, font and box
  QHash<QString, QImage> m_oldTexts; // the texts before the last turn over
  QImage m_shown;
};
