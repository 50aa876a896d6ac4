#pragma once
// `TFastBMP`: the 24-bit pixel buffer: B,G,R bytes, rows top-down through a row table. Either owns
// its memory (rows padded to four bytes, zero-filled when made) or wraps memory of someone else with
// its stride.
#include "pixels/PixelBufferBase.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

class QPainter;

class TFastBMP : public TFastRGB {
public:
  // Blank cx x cy buffer, all zero. A non-positive or too large size gives an empty buffer (no Bits).
  TFastBMP(int cx, int cy);
  // A cx x cy buffer whose contents are left as the allocator gives them, for work buffers that are
  // written whole before they are read.
  enum NoFill { Unfilled };
  TFastBMP(int cx, int cy, NoFill);
  // Wraps cy rows of cx pixels at `bits`, `rowInc` bytes apart (>= cx * 3), without a copy.
  // The memory must outlive the buffer; nothing of it is freed.
  TFastBMP(uint8_t *bits, int cx, int cy, int rowInc);
  // A buffer of the picture's size holding its pixels as 24 bits (the picture is not changed).
  explicit TFastBMP(const QImage &picture);
  ~TFastBMP() override;

  // Loads a picture file; an empty buffer when it cannot be read.
  static std::unique_ptr<TFastBMP> CreateFromFile(const QString &lpFile);
  // A picture from the program's resources (a Qt resource path such as ":/name").
  static std::unique_ptr<TFastBMP> CreateFromRes(const QString &lpName);
  static std::unique_ptr<TFastBMP> CreateCopy(const TFastBMP &other);

  bool ownsMemory() const { return m_memory != nullptr; }

  // The pixels as a picture over the same memory (no copy); valid while the buffer lives.
  QImage image() const;
  // A picture of its own holding a copy of the pixels.
  QImage toImage() const;

  // Drawing onto a painter's device.
  void Draw(QPainter &dst, int x, int y) const;
  void DrawRect(QPainter &dst, int x, int y, int sx, int sy, int cx, int cy) const;
  // Stretches without blending (rows and columns dropped or repeated).
  void Stretch(QPainter &dst, int x, int y, int cx, int cy) const;
  void TileDraw(QPainter &dst, int x, int y, int cx, int cy) const;

  // Buffer to buffer; Dst keeps its size.
  void Resize(TFastBMP &Dst) const;
  void SmoothResize(TFastBMP &Dst) const;
  void CopyRect(TFastBMP &Dst, int x, int y, int sx, int sy, int cx, int cy) const;
  void Tile(TFastBMP &Dst, int space) const;

private:
  void allocate(int cx, int cy, bool zero);
  void setRows();
  void copyPixelsTo(TFastBMP &Dst) const;

  std::unique_ptr<uint8_t[]> m_memory;
  std::vector<uint8_t *> m_rows;
};
