#include "ui/tasklist/TaskListCanvas.h"

#include "pixels/PixelBuffer.h"
#include "pixels/PixelEffects.h"
#include "platform/Art.h"
#include "platform/Fonts.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstring>

using namespace TaskListDrawing;

// A row's composition and the picture it gave.
struct TaskListCanvas::RowPicture {
  std::vector<DrawOp> ops;
  TFastBMP bmp{RowWidth, RowHeight, TFastBMP::Unfilled};
  // The row as it stood before op `startAt` (0: none kept). A row changes mostly at the same place
  // (the progress texts and overlay at its end): the next change starts from there.
  QImage start{RowWidth, RowHeight, QImage::Format_RGB32};
  size_t startAt = 0;
  bool startWritten = false; // `start` has held a row (its memory is paged in)
};

struct TaskListCanvas::Picture {
  QImage image;                     // for painting, premultiplied
  std::unique_ptr<TFastBMP> bmp;    // 24 bits, for the blends
  std::unique_ptr<TFastBMP> scaled; // the last stretch made for a blend, in `stretchMemory`
  QSize scaledSize;
  // Kept for every stretch: progress changes the overlay's width at each report, and a buffer made
  // and freed each time has the system page memory in and out.
  std::unique_ptr<TFastBMP> stretchMemory;
};

namespace {
// The row texts sit in tight columns laid out for a narrow Japanese face; our substitute has full-width
// kana, so it is drawn a little condensed to keep neighbouring texts apart.
QFont rowFont(bool bold) {
  QFont f = Fonts::font(QStringLiteral("MS UI Gothic"), 13, bold);
  f.setStretch(86);
  return f;
}
} // namespace

TaskListCanvas::TaskListCanvas(PictureSource pictures)
    : m_source(std::move(pictures)), m_font(rowFont(false)), m_bold(rowFont(true)) {
  if (!m_source) m_source = [](const QString &name) { return Art::image(name); };
  m_rowImage = QImage(RowWidth, RowHeight, QImage::Format_RGB32);
}

TaskListCanvas::~TaskListCanvas() = default;

TaskListCanvas::Picture &TaskListCanvas::picture(const QString &name) {
  auto it = m_pictures.find(name);
  if (it != m_pictures.end()) return **it;
  auto pic = std::make_shared<Picture>();
  ++m_totals.picturesLoaded;
  const QImage source = m_source(name);
  if (!source.isNull()) {
    pic->image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    pic->bmp = std::make_unique<TFastBMP>(source);
  }
  return **m_pictures.insert(name, pic);
}

QString TaskListCanvas::textKey(const DrawOp &op) {
  const bool boxed = op.rect.isValid();
  QString key = op.text;
  key += QChar(0x1f);
  key += QString::number(op.bold) + QLatin1Char(',') + QString::number(boxed ? op.rect.width() : -1) +
         QLatin1Char(',') + QString::number(boxed ? op.rect.height() : -1) + QLatin1Char(',') +
         QString::number(int(op.align)) + QLatin1Char(',') + QString::number(op.ellipsis);
  return key;
}

int TaskListCanvas::newTexts(const RowComposition &row) const {
  int n = 0;
  for (const DrawOp &op : row.row) {
    if (op.kind != OpKind::Text || op.text.isEmpty()) continue;
    const QString key = textKey(op);
    if (!m_texts.contains(key) && !m_oldTexts.contains(key)) ++n;
  }
  return n;
}

void TaskListCanvas::drawText(QPainter &p, const DrawOp &op) {
  if (op.text.isEmpty()) return;
  // Texts are laid out once and kept as small pictures: rows repaint at every progress event
  // and fade step, mostly with the same texts.
  const bool boxed = op.rect.isValid();
  const QString key = textKey(op);
  auto it = m_texts.constFind(key);
  if (it == m_texts.constEnd()) {
    // Texts in use stay: one laid out before the last turn over comes back from there.
    QImage image = m_oldTexts.value(key);
    if (image.isNull()) {
      ++m_totals.textLayouts;
      const QFont &font = op.bold ? m_bold : m_font;
      const QFontMetrics fm(font);
      // A boxed text is clipped to its box's width (its height at least one line so that
      // descenders stay); a text at a point runs on to the row's right edge.
      const QSize size =
          boxed ? QSize(op.rect.width(), std::max(op.rect.height(), fm.height()))
                : QSize(std::min(RowWidth, fm.horizontalAdvance(op.text) + fm.maxWidth()), fm.height());
      image = QImage(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter tp(&image);
      tp.setFont(font);
      tp.setPen(TextColor);
      const QString text =
          boxed && op.ellipsis ? fm.elidedText(op.text, Qt::ElideRight, size.width()) : op.text;
      tp.drawText(QRect(QPoint(0, 0), size),
                  int(boxed ? op.align : Qt::AlignLeft | Qt::AlignTop) | Qt::TextSingleLine, text);
    }
    if (m_texts.size() >= 512) { // a few screens of rows
      // Turned over rather than emptied: a repaint never lays out all the list's texts again at
      // once (new progress and time texts keep coming while a run goes on).
      m_oldTexts = std::move(m_texts);
      m_texts.clear();
    }
    it = m_texts.insert(key, image);
  }
  p.drawImage(op.pos, *it);
}

namespace {
// Copies a 32-bit picture's pixels into a 24-bit buffer of the same size.
void toBgr(const QImage &from, TFastBMP &to) {
  for (int y = 0; y < to.Height; ++y) {
    const auto *s = reinterpret_cast<const QRgb *>(from.constScanLine(y));
    uint8_t *d = to.Pixels[y];
    for (int x = 0; x < to.Width; ++x, d += 3) {
      const QRgb c = s[x];
      d[0] = uint8_t(qBlue(c));
      d[1] = uint8_t(qGreen(c));
      d[2] = uint8_t(qRed(c));
    }
  }
}

// Copies `src` onto `dst` at (x, y), cut at dst's edges.
void copyClipped(const TFastBMP &src, TFastBMP &dst, int x, int y) {
  const int sx = std::max(0, -x), sy = std::max(0, -y);
  src.CopyRect(dst, x + sx, y + sy, sx, sy, src.Width - sx, src.Height - sy);
}
} // namespace

void TaskListCanvas::composeRowImage(const RowComposition &row, TFastBMP &into, RowPicture *before) {
  // The ops this row shares with its previous composition: those before a kept start need no
  // drawing again, and the first differing one is where the next start is kept.
  size_t same = 0;
  if (before)
    while (same < row.row.size() && same < before->ops.size() && row.row[same] == before->ops[same])
      ++same;
  size_t first = 0;
  if (before && before->startAt > 0 && before->startAt <= same) {
    // Copied into the row's own memory: the pictures stay allocated from one paint to the next.
    std::memcpy(m_rowImage.bits(), before->start.constBits(), size_t(m_rowImage.sizeInBytes()));
    first = before->startAt;
  } else if (before) {
    before->startAt = 0;
  }
  QPainter p(&m_rowImage);
  p.setPen(TextColor);
  bool painting = true; // false once the row has moved into the 24-bit buffer for a blend
  auto toBuffer = [&] {
    if (!painting) return;
    p.end();
    toBgr(m_rowImage, into);
    painting = false;
  };
  std::unique_ptr<QPainter> late; // painting after a blend goes onto the 24-bit row
  QImage lateImage;
  auto painter = [&]() -> QPainter & {
    if (painting) return p;
    if (!late) {
      lateImage = into.image();
      late = std::make_unique<QPainter>(&lateImage);
      late->setPen(TextColor);
    }
    return *late;
  };
  for (size_t i = first; i < row.row.size(); ++i) {
    const DrawOp &op = row.row[i];
    if (before && i == same && i > first && painting && (before->startWritten || m_newStarts > 0)) {
      if (!before->startWritten) --m_newStarts;
      before->startWritten = true;
      p.end();
      std::memcpy(before->start.bits(), m_rowImage.constBits(), size_t(m_rowImage.sizeInBytes()));
      before->startAt = i;
      p.begin(&m_rowImage);
      p.setPen(TextColor);
    }
    switch (op.kind) {
    case OpKind::Picture: {
      const Picture &pic = picture(op.picture);
      if (pic.image.isNull()) break;
      if (op.frame < 0) {
        painter().drawImage(op.pos, pic.image);
      } else {
        const int w = pic.image.width() / 4;
        painter().drawImage(op.pos, pic.image, QRect(op.frame * w, 0, w, pic.image.height()));
      }
      break;
    }
    case OpKind::Thumbnail:
      if (!op.image.isNull()) painter().drawImage(op.pos, op.image);
      break;
    case OpKind::Text:
      drawText(painter(), op);
      break;
    case OpKind::Stretch: {
      const Picture &pic = picture(op.picture);
      if (!pic.image.isNull()) painter().drawImage(op.rect, pic.image);
      break;
    }
    case OpKind::Blend:
    case OpKind::MaskBlend: {
      late.reset();
      toBuffer();
      Picture &pic = picture(op.picture);
      if (!pic.bmp) break;
      if (op.kind == OpKind::MaskBlend) {
        const Picture &mask = picture(op.mask);
        if (mask.bmp && mask.bmp->Width == pic.bmp->Width && mask.bmp->Height == pic.bmp->Height)
          FXMaskDraw(*pic.bmp, *mask.bmp, into, op.pos.x(), op.pos.y(), op.alpha);
      } else if (op.rect.isValid()) {
        if (!pic.scaled || pic.scaledSize != op.rect.size()) {
          TFastBMP *memory = pic.stretchMemory.get();
          if (!memory || memory->Width < op.rect.width() || memory->Height < op.rect.height()) {
            pic.stretchMemory =
                std::make_unique<TFastBMP>(std::max(op.rect.width(), RowWidth), op.rect.height());
            memory = pic.stretchMemory.get();
          }
          pic.scaled =
              std::make_unique<TFastBMP>(memory->Bits, op.rect.width(), op.rect.height(), memory->RowInc);
          pic.bmp->Resize(*pic.scaled);
          pic.scaledSize = op.rect.size();
        }
        FXAlphaDraw(*pic.scaled, into, op.rect.x(), op.rect.y(), op.alpha);
      } else {
        FXAlphaDraw(*pic.bmp, into, op.pos.x(), op.pos.y(), op.alpha);
      }
      break;
    }
    }
  }
  late.reset();
  toBuffer();
}

QImage TaskListCanvas::paintRow(const RowComposition &row) {
  TFastBMP into(RowWidth, RowHeight, TFastBMP::Unfilled);
  composeRowImage(row, into);
  return into.toImage();
}

namespace {
// Rows that use every font, row picture and mark of the list at least once: a task (with progress,
// edit marks and tracks), a merge group (bold, ended, unticked) and a download, each plain and
// selected.
std::vector<RowComposition> sampleRows() {
  std::vector<RowComposition> rows;
  MarkFrames frames;
  for (int k = 0; k < 6; ++k) {
    const int kind = k % 3;
    ListState state;
    state.selectedIndex = k < 3 ? -1 : k; // each kind plain and selected
    TDVDItem t;
    t.outname = QString::fromUtf16(u"サンプル");
    t.isDown = kind == 2;
    t.DVDMAIN = t.Merge = t.done = kind == 1;
    t.check = kind == 0;
    t.S_WIDTH = 640; // small enough for the editors: their marks
    t.S_HEIGHT = 360;
    t.Progress = t.download_progress = kind == 1 ? 0 : 50;
    t.Audio_list = QStringList{QString::fromUtf16(u"日本語")};
    rows.push_back(composeRow(t, k, 0, state, frames));
  }
  return rows;
}
} // namespace

bool TaskListCanvas::warmUp(const QImage &background) {
  const std::vector<RowComposition> samples = sampleRows();
  int step = m_warmStep++;
  // The pictures, a few per step.
  QStringList names;
  for (const RowComposition &row : samples)
    for (const auto *ops : {&row.row, &row.marks})
      for (const DrawOp &op : *ops)
        for (const QString &name : {op.picture, op.mask})
          if (!name.isEmpty() && !names.contains(name)) names << name;
  constexpr int PicturesPerStep = 4;
  const int pictureSteps = int((names.size() + PicturesPerStep - 1) / PicturesPerStep);
  if (step < pictureSteps) {
    for (qsizetype i = qsizetype(step) * PicturesPerStep;
         i < std::min(names.size(), qsizetype(step + 1) * PicturesPerStep); ++i)
      picture(names[i]);
    return true;
  }
  step -= pictureSteps;
  // The rows themselves: their texts in both fonts.
  if (step < int(samples.size())) {
    paintRow(samples[size_t(step)]);
    return true;
  }
  step -= int(samples.size());
  // The list's memory: the working copy, its background and the picture shown.
  if (step == 0) {
    setBackground(background);
    std::memcpy(m_work->Bits, m_background->Bits, size_t(m_work->Size));
    if (m_shown.size() != QSize(m_work->Width, m_work->Height)) {
      m_shown = QImage(m_work->Width, m_work->Height, QImage::Format_RGB32);
      m_shown.fill(0);
      m_unshown = QRect(0, 0, m_work->Width, m_work->Height);
    }
    return true;
  }
  // The rows' memory, one row per step, written once so that the system has it paged in.
  if (m_rows.size() + m_spareRows.size() < size_t(MaxRows)) {
    auto row = std::make_unique<RowPicture>();
    row->start.fill(0);
    std::memset(row->bmp.Bits, 0, size_t(row->bmp.Size));
    row->startWritten = true;
    m_spareRows.push_back(std::move(row));
    return true;
  }
  m_warm = true;
  return false;
}

void TaskListCanvas::setBackground(const QImage &background) {
  if (!m_background || background.cacheKey() != m_backgroundKey) {
    m_background = std::make_unique<TFastBMP>(
        background.isNull() ? QImage(ListWidth, ListHeight, QImage::Format_RGB32) : background);
    m_backgroundKey = background.cacheKey();
  }
  if (!m_work || m_work->Width != m_background->Width || m_work->Height != m_background->Height)
    m_work = std::make_unique<TFastBMP>(m_background->Width, m_background->Height, TFastBMP::Unfilled);
}

bool TaskListCanvas::keepsList(const QImage &background, const ListComposition &list) {
  if (!m_listPainted || !m_work || !m_background || background.cacheKey() != m_backgroundKey ||
      m_bands.size() != list.rowList.size())
    return false;
  for (size_t k = 0; k < m_bands.size(); ++k) {
    const RowComposition &row = list.rowList[k];
    if (m_bands[k].index != row.index || m_bands[k].top != row.top) return false;
    for (const DrawOp &op : row.marks) {
      const Picture &pic = picture(op.picture);
      if (pic.bmp && (op.pos.y() < row.top || op.pos.y() + pic.bmp->Height > row.top + RowHeight))
        return false;
    }
  }
  return true;
}

const TaskListCanvas::RowPicture *TaskListCanvas::cachedRow(const RowComposition &row) const {
  const auto it = m_rows.find(row.index);
  return it != m_rows.end() && it->second->ops == row.row ? it->second.get() : nullptr;
}

TaskListCanvas::RowPicture &TaskListCanvas::rowSlot(int index) {
  auto &slot = m_rows[index];
  if (!slot) {
    if (m_spareRows.empty()) {
      slot = std::make_unique<RowPicture>();
      ++m_totals.rowsAllocated;
    } else {
      slot = std::move(m_spareRows.back());
      m_spareRows.pop_back();
      slot->startAt = 0;
    }
  }
  return *slot;
}

const TFastBMP &TaskListCanvas::rowPicture(const RowComposition &row) {
  if (const RowPicture *cached = cachedRow(row)) return cached->bmp;
  RowPicture &slot = rowSlot(row.index);
  composeRowImage(row, slot.bmp, &slot);
  slot.ops = row.row;
  ++m_totals.rowsComposed;
  return slot.bmp;
}

const TFastBMP &TaskListCanvas::placeholder(const RowComposition &row) {
  const bool shown = m_rows.count(row.index) > 0;
  RowPicture &slot = rowSlot(row.index);
  if (!shown || slot.ops.empty()) {
    // Nothing of this row painted yet: its background alone (its first op), which lays out nothing.
    // The ops are emptied so that the next paint composes the row.
    slot.ops.clear();
    RowComposition bare;
    bare.row.assign(row.row.begin(), row.row.begin() + std::min<size_t>(1, row.row.size()));
    composeRowImage(bare, slot.bmp);
  }
  // The row's ops stay those of the picture it holds: the next paint composes the row.
  return slot.bmp;
}

QRect TaskListCanvas::bandRect(int top) {
  return QRect(0, top, ListWidth, RowHeight).intersected(QRect(0, 0, ListWidth, ListHeight));
}

void TaskListCanvas::drawBand(const RowComposition &row, const TFastBMP &rowPicture) {
  copyClipped(rowPicture, *m_work, RowLeft, row.top);
  for (const DrawOp &op : row.marks) {
    const Picture &pic = picture(op.picture);
    if (!pic.bmp) continue;
    if (op.kind == OpKind::MaskBlend) {
      const Picture &mask = picture(op.mask);
      if (mask.bmp && mask.bmp->Width == pic.bmp->Width && mask.bmp->Height == pic.bmp->Height)
        FXMaskDraw(*pic.bmp, *mask.bmp, *m_work, op.pos.x(), op.pos.y(), op.alpha);
    } else {
      FXAlphaDraw(*pic.bmp, *m_work, op.pos.x(), op.pos.y(), op.alpha);
    }
  }
}

QRegion TaskListCanvas::changes(const QImage &background, const ListComposition &list) {
  if (!keepsList(background, list)) return QRegion(0, 0, ListWidth, ListHeight);
  QRegion region;
  for (size_t k = 0; k < m_bands.size(); ++k) {
    const RowComposition &row = list.rowList[k];
    if (!cachedRow(row) || m_bands[k].marks != row.marks) region += bandRect(row.top);
  }
  return region;
}

const TFastBMP &TaskListCanvas::paint(const QImage &background, const ListComposition &list, Budget budget) {
  m_newStarts = NewStartsPerPaint;
  const PaintWork before = m_totals;
  m_deferred = QRegion();
  const bool keep = keepsList(background, list);
  setBackground(background);
  const QRect whole(0, 0, m_work->Width, m_work->Height);
  if (!keep) std::memcpy(m_work->Bits, m_background->Bits, size_t(m_work->Size));
  m_changed = keep ? QRegion() : QRegion(whole);
  int layoutsLeft = TextLayoutsPerPaint;
  bool laidOut = false; // a row of this paint has laid out texts
  for (size_t k = 0; k < list.rowList.size(); ++k) {
    const RowComposition &row = list.rowList[k];
    const bool cached = cachedRow(row) != nullptr;
    bool later = false;
    if (!cached && budget == Budget::Bounded) {
      const int texts = newTexts(row);
      later = texts > 0 && laidOut && texts > layoutsLeft;
      if (texts > 0 && !later) {
        laidOut = true;
        layoutsLeft -= texts;
      }
    }
    const bool same = keep && cached && m_bands[k].marks == row.marks;
    if (later) m_deferred += bandRect(row.top);
    const TFastBMP &rowPic = later ? placeholder(row) : rowPicture(row);
    if (same) continue;
    if (keep) {
      // The row's lines start again from the background: its marks blend over a fresh row.
      const QRect band = bandRect(row.top).intersected(whole);
      if (band.isEmpty()) continue;
      std::memcpy(m_work->Pixels[band.top()], m_background->Pixels[band.top()],
                  size_t(m_work->RowInc) * size_t(band.height()));
      m_changed += band;
    }
    drawBand(row, rowPic);
  }
  m_bands.resize(list.rowList.size());
  for (size_t k = 0; k < list.rowList.size(); ++k)
    m_bands[k] = Band{list.rowList[k].index, list.rowList[k].top, list.rowList[k].marks};
  // Only the rows on the list keep their pictures; the others' memory serves the next new rows.
  for (auto it = m_rows.begin(); it != m_rows.end();) {
    const int index = it->first;
    if (std::any_of(list.rowList.begin(), list.rowList.end(),
                    [&](const RowComposition &row) { return row.index == index; })) {
      ++it;
      continue;
    }
    if (m_spareRows.size() < size_t(MaxRows)) m_spareRows.push_back(std::move(it->second));
    it = m_rows.erase(it);
  }
  m_unshown += m_changed;
  m_listPainted = true;
  m_lastWork = PaintWork{
      m_totals.rowsComposed - before.rowsComposed, m_totals.textLayouts - before.textLayouts,
      m_totals.picturesLoaded - before.picturesLoaded, m_totals.rowsAllocated - before.rowsAllocated};
  return *m_work;
}

void TaskListCanvas::forget() {
  // The list's memory stays for the next list.
  m_listPainted = false;
  m_bands.clear();
  m_changed = QRegion();
  m_deferred = QRegion();
}

const QImage &TaskListCanvas::shown() {
  if (!m_work) return m_shown;
  const QRect whole(0, 0, m_work->Width, m_work->Height);
  if (m_shown.size() != whole.size()) {
    m_shown = QImage(whole.size(), QImage::Format_RGB32);
    m_unshown = whole;
  }
  for (const QRect &r : m_unshown.intersected(whole)) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const uint8_t *s = m_work->Pixels[y] + 3 * r.left();
      auto *d = reinterpret_cast<QRgb *>(m_shown.scanLine(y));
      for (int x = r.left(); x <= r.right(); ++x, s += 3)
        d[x] = 0xff000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
    }
  }
  m_unshown = QRegion();
  return m_shown;
}
