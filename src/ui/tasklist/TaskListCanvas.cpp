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

struct TaskListCanvas::Picture {
  QImage image;                     // for painting, premultiplied
  std::unique_ptr<TFastBMP> bmp;    // 24 bits, for the blends
  std::unique_ptr<TFastBMP> scaled; // the last stretch made for a blend
  QSize scaledSize;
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
  m_row = std::make_unique<TFastBMP>(RowWidth, RowHeight);
}

TaskListCanvas::~TaskListCanvas() = default;

TaskListCanvas::Picture &TaskListCanvas::picture(const QString &name) {
  auto it = m_pictures.find(name);
  if (it != m_pictures.end()) return **it;
  auto pic = std::make_shared<Picture>();
  const QImage source = m_source(name);
  if (!source.isNull()) {
    pic->image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    pic->bmp = std::make_unique<TFastBMP>(source);
  }
  return **m_pictures.insert(name, pic);
}

void TaskListCanvas::drawText(QPainter &p, const DrawOp &op) {
  if (op.text.isEmpty()) return;
  // Texts are laid out once and kept as small pictures: rows repaint at every progress event
  // and fade step, mostly with the same texts.
  const bool boxed = op.rect.isValid();
  QString key = op.text;
  key += QChar(0x1f);
  key += QString::number(op.bold) + QLatin1Char(',') + QString::number(boxed ? op.rect.width() : -1) +
         QLatin1Char(',') + QString::number(boxed ? op.rect.height() : -1) + QLatin1Char(',') +
         QString::number(int(op.align)) + QLatin1Char(',') + QString::number(op.ellipsis);
  auto it = m_texts.constFind(key);
  if (it == m_texts.constEnd()) {
    const QFont &font = op.bold ? m_bold : m_font;
    const QFontMetrics fm(font);
    // A boxed text is clipped to its box's width (its height at least one line so that
    // descenders stay); a text at a point runs on to the row's right edge.
    const QSize size =
        boxed ? QSize(op.rect.width(), std::max(op.rect.height(), fm.height()))
              : QSize(std::min(RowWidth, fm.horizontalAdvance(op.text) + fm.maxWidth()), fm.height());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter tp(&image);
    tp.setFont(font);
    tp.setPen(TextColor);
    const QString text =
        boxed && op.ellipsis ? fm.elidedText(op.text, Qt::ElideRight, size.width()) : op.text;
    tp.drawText(QRect(QPoint(0, 0), size),
                int(boxed ? op.align : Qt::AlignLeft | Qt::AlignTop) | Qt::TextSingleLine, text);
    tp.end();
    if (m_texts.size() >= 1024) m_texts.clear(); // a few screens of rows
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

void TaskListCanvas::composeRowImage(const RowComposition &row) {
  QPainter p(&m_rowImage);
  p.setPen(TextColor);
  bool painting = true; // false once the row has moved into the 24-bit buffer for a blend
  auto toBuffer = [&] {
    if (!painting) return;
    p.end();
    toBgr(m_rowImage, *m_row);
    painting = false;
  };
  std::unique_ptr<QPainter> late; // painting after a blend goes onto the 24-bit row
  QImage lateImage;
  auto painter = [&]() -> QPainter & {
    if (painting) return p;
    if (!late) {
      lateImage = m_row->image();
      late = std::make_unique<QPainter>(&lateImage);
      late->setPen(TextColor);
    }
    return *late;
  };
  for (const DrawOp &op : row.row) {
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
          FXMaskDraw(*pic.bmp, *mask.bmp, *m_row, op.pos.x(), op.pos.y(), op.alpha);
      } else if (op.rect.isValid()) {
        if (!pic.scaled || pic.scaledSize != op.rect.size()) {
          pic.scaled = std::make_unique<TFastBMP>(op.rect.width(), op.rect.height());
          pic.bmp->Resize(*pic.scaled);
          pic.scaledSize = op.rect.size();
        }
        FXAlphaDraw(*pic.scaled, *m_row, op.rect.x(), op.rect.y(), op.alpha);
      } else {
        FXAlphaDraw(*pic.bmp, *m_row, op.pos.x(), op.pos.y(), op.alpha);
      }
      break;
    }
    }
  }
  late.reset();
  toBuffer();
}

QImage TaskListCanvas::paintRow(const RowComposition &row) {
  composeRowImage(row);
  return m_row->toImage();
}

const TFastBMP &TaskListCanvas::paint(const QImage &background, const ListComposition &list) {
  if (!m_background || background.cacheKey() != m_backgroundKey) {
    m_background = std::make_unique<TFastBMP>(
        background.isNull() ? QImage(ListWidth, ListHeight, QImage::Format_RGB32) : background);
    m_backgroundKey = background.cacheKey();
    m_work = std::make_unique<TFastBMP>(m_background->Width, m_background->Height, TFastBMP::Unfilled);
  }
  std::memcpy(m_work->Bits, m_background->Bits, size_t(m_work->Size));
  for (const RowComposition &row : list.rowList) {
    composeRowImage(row);
    copyClipped(*m_row, *m_work, RowLeft, row.top);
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
  return *m_work;
}

const QImage &TaskListCanvas::shown() {
  if (!m_work) return m_shown;
  if (m_shown.size() != QSize(m_work->Width, m_work->Height))
    m_shown = QImage(m_work->Width, m_work->Height, QImage::Format_RGB32);
  for (int y = 0; y < m_work->Height; ++y) {
    const uint8_t *s = m_work->Pixels[y];
    auto *d = reinterpret_cast<QRgb *>(m_shown.scanLine(y));
    for (int x = 0; x < m_work->Width; ++x, s += 3)
      d[x] = 0xff000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
  }
  return m_shown;
}
