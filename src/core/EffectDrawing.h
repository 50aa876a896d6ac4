#pragma once
// `drawEffectFrame`: per-frame drawing of a task's picture effects, old-film overlay and rotation, for the
// effects editor's preview and for every hooked frame of a conversion; and the crop editor's preview.
// Display-free and re-entrant: everything a call needs comes in its arguments, so frames of
// different tasks may be drawn on different threads at once (each old-film clip by one thread at a time).
#include "pixels/PixelBuffer.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <climits>
#include <memory>
#include <optional>

struct TDVDItem;

// A task's effect values; 0 (or `pen` false) means the effect is off.
struct EffectValues {
  int light = 0;      // lightness, positive lighter
  int Contrast = 0;   // contrast amount
  int Saturation = 0; // offset from neutral: the factor handed to the effect is Saturation + 255
  int MSC = 0;        // mosaic block size
  int BLUR = 0;       // blur passes
  int RH = 0;         // sharpen distance
  int FD = 0;         // emboss when non-zero
  int NOISE = 0;      // noise range
  int OLD = 0;        // old-film strength
  int RED = 0, GREEN = 0, BLUE = 0; // channel offsets
  bool pen = false;                 // pencil drawing

  bool any() const;
};

// A rectangle of the frame, in frame pixels, right and bottom exclusive.
struct FrameRegion {
  int X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
  bool operator==(const FrameRegion &) const = default;
};

// The region inside a width x height frame, at least one pixel: its left and top kept on the frame,
// its right and bottom cut at the frame's edges. Every copy out of a frame goes through this.
FrameRegion clampRegion(const FrameRegion &region, int width, int height);

// Whether a turn of `angle` degrees moves the picture: full turns (360, -360, 720) are stored as
// written but drawn as no turn.
bool turnsPicture(int angle);

// Everything one frame's drawing needs.
struct FrameEdit {
  EffectValues EditEffectState;
  FrameRegion EffectRegion; // where the effects go
  // What a turn turns in place when that is not the effect region (a rotated task's crop rectangle).
  std::optional<FrameRegion> TurnRegion;
  int RotateAngle = 0; // degrees, clockwise, any multiple of 90, not reduced
  bool CropOn = false; // the crop itself is an encoder filter; the drawing does not read it
};

// What the conversion's frame hook hands over from a task: its effect values and effect rectangle
// (the whole frame when that is empty), its own rotation `cw90`, its `Crop` flag, and when it is
// rotated its crop rectangle as the turn's region (the whole frame when that rectangle is empty).
FrameEdit frameEditOf(const TDVDItem &task);
// Whether frames of a task with this edit go through the drawing at all.
bool needsFrameDrawing(const FrameEdit &edit);

// The old-film clip: a looping source of pictures that advances two pictures per processed frame.
class OldFilmClip {
public:
  virtual ~OldFilmClip() = default;
  // Decodes the next picture; false when none came.
  virtual bool decode() = 0;
  // The end of the clip was reached.
  virtual bool atEnd() const = 0;
  // Back to the first picture.
  virtual void rewind() = 0;
  // The last decoded picture.
  virtual QImage picture() const = 0;
};

// A clip held in memory (a generated film strip, or pictures decoded beforehand).
class PictureLoopClip : public OldFilmClip {
public:
  explicit PictureLoopClip(std::vector<QImage> pictures) : m_pictures(std::move(pictures)) {}
  bool decode() override;
  bool atEnd() const override { return m_next >= m_pictures.size(); }
  void rewind() override { m_next = 0; }
  QImage picture() const override { return m_current; }

private:
  std::vector<QImage> m_pictures;
  size_t m_next = 0;
  QImage m_current;
};

// Advances the clip by two pictures (looping at its end) and gives the current one; a null picture
// when the clip yields none.
QImage nextOldFilmPicture(OldFilmClip &clip);

// Applies the edit to the frame in place: the effects in their fixed order on the region, then the
// rotation of the region within its own rectangle (a quarter turn shows the turned picture reduced
// between black bars), then the channel offsets. With a turn region of its own, the effects and the
// offsets go on the effect region first and the turn region is turned after them. Pixels outside
// the regions are not touched and the frame keeps its size. A crop-only edit changes nothing. `clip` may be
// null (no old-film overlay). False when nothing was drawn (empty frame, out of memory): the frame is then
// unchanged.
bool drawEffectFrame(TFastBMP &frame, const FrameEdit &edit, OldFilmClip *clip);
// The same on a picture: a 24-bit B,G,R picture is worked on in its own memory (no copy, no detach);
// other formats are converted and given back in their format.
bool drawEffectFrame(QImage &frame, const FrameEdit &edit, OldFilmClip *clip);

// The region under the editors' rubber band: band in pane pixels, the picture's rectangle in the
// pane, frame pixels per pane pixel. Halves round to even.
FrameRegion regionFromBand(const QRectF &band, const QRect &pictureRect, double frameScaleX,
                           double frameScaleY);

// The crop editor's preview of a frame: the crop rectangle cut out when `CropOn`, turned as the
// conversion turns it, then mirrored as the conversion's filters mirror it (in the conversion the
// turn comes first, then the crop and the flips), so the preview shows what the conversion writes.
struct CropPreviewEdit {
  bool CropOn = false;
  FrameRegion CropRect;
  bool hflip = false, vflip = false;
  int RotateAngle = 0;
};
std::unique_ptr<TFastBMP> drawCropPreview(const TFastBMP &frame, const CropPreviewEdit &edit);
