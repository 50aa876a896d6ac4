#include "core/EffectDrawing.h"

#include "model/Task.h"
#include "pixels/PixelEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

bool EffectValues::any() const {
  return light || Contrast || Saturation || MSC || BLUR || RH || FD || NOISE || OLD || RED || GREEN || BLUE ||
         pen;
}

FrameEdit frameEditOf(const TDVDItem &task) {
  FrameEdit e;
  EffectValues &v = e.EditEffectState;
  v.light = task.light;
  v.Contrast = task.Contrast;
  v.Saturation = task.Saturation;
  v.MSC = task.MSC;
  v.BLUR = task.BLUR;
  v.RH = task.RH;
  v.FD = task.FD;
  v.NOISE = task.NOISE;
  v.OLD = task.OLD;
  v.RED = task.RED;
  v.GREEN = task.GREEN;
  v.BLUE = task.BLUE;
  v.pen = task.pen;
  e.RotateAngle = task.cw90;
  e.CropOn = task.Crop;
  constexpr FrameRegion whole{0, INT_MAX, 0, INT_MAX};
  // A task never given a region (a clip too short to show one) has its effects on the whole frame.
  e.EffectRegion =
      task.x2 > task.x1 && task.y2 > task.y1 ? FrameRegion{task.x1, task.x2, task.y1, task.y2} : whole;
  if (turnsPicture(task.cw90)) {
    // A rotated task turns its crop rectangle, which the encoder's crop filter then cuts out.
    e.TurnRegion = task.cx2 > task.cx1 && task.cy2 > task.cy1
                       ? FrameRegion{task.cx1, task.cx2, task.cy1, task.cy2}
                       : whole;
  }
  return e;
}

bool needsFrameDrawing(const FrameEdit &edit) {
  // A full turn still goes through the drawing, which draws it as no turn.
  return edit.EditEffectState.any() || edit.RotateAngle != 0 || edit.CropOn;
}

FrameRegion clampRegion(const FrameRegion &r, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const int x1 = std::clamp(r.X1, 0, width - 1), y1 = std::clamp(r.Y1, 0, height - 1);
  const int w = std::max(1, std::min(r.X2, width) - x1);
  const int h = std::max(1, std::min(r.Y2, height) - y1);
  return {x1, x1 + w, y1, y1 + h};
}

bool turnsPicture(int angle) { return angle % 360 != 0; }

bool PictureLoopClip::decode() {
  if (m_next >= m_pictures.size()) return false;
  m_current = m_pictures[m_next++];
  return !m_current.isNull();
}

QImage nextOldFilmPicture(OldFilmClip &clip) {
  clip.decode(); // one picture is dropped
  // At the end the clip starts again; a clip that gives nothing even then has no picture.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (clip.decode()) return clip.picture();
    if (clip.atEnd()) clip.rewind();
  }
  return QImage();
}

namespace {

// Work buffers kept by each thread from one frame to the next while the size stays the same, so a run
// neither allocates nor clears them per frame. A turn into the same buffers writes the same pixels
// each time, so the square's black bars made with it stay black.
struct RotationBuffers {
  int w = 0, h = 0, angle = 0;
  std::unique_ptr<TFastBMP> turned, small;
};

RotationBuffers &threadRotationBuffers() {
  thread_local RotationBuffers buffers;
  return buffers;
}

// A buffer of the given size whose contents the caller overwrites whole.
TFastBMP &threadFilmBuffer(int w, int h) {
  thread_local std::unique_ptr<TFastBMP> buffer;
  if (!buffer || buffer->Width != w || buffer->Height != h) {
    buffer.reset();
    buffer = std::make_unique<TFastBMP>(w, h, TFastBMP::Unfilled);
  }
  return *buffer;
}

// The buffers a rotation draws through, made before the picture is touched.
struct Rotation {
  int angle = 0;
  TFastBMP *turned = nullptr; // W x H (half turns) or the max(W, H) square (square quarter turns), black
  TFastBMP *small = nullptr;  // quarter turns: the square reduced to min(W, H)

  bool prepare(int w, int h, int rotateAngle) {
    angle = rotateAngle;
    RotationBuffers &b = threadRotationBuffers();
    if (b.w != w || b.h != h || b.angle != angle) {
      b.w = 0; // unusable until the buffers are made
      b.turned.reset();
      b.small.reset();
      const int side = std::max(w, h), inner = std::min(w, h);
      if (angle % 180 == 0) {
        b.turned = std::make_unique<TFastBMP>(w, h);
      } else if (angle % 90 == 0 && side >= 2 && side != inner) {
        // The turn and the reduction in one pass, without the square.
        b.small = std::make_unique<TFastBMP>(inner, inner, TFastBMP::Unfilled);
      } else {
        b.turned = std::make_unique<TFastBMP>(side, side);
        b.small = std::make_unique<TFastBMP>(inner, inner, TFastBMP::Unfilled);
      }
      b.w = w;
      b.h = h;
      b.angle = angle;
    }
    turned = b.turned.get();
    small = b.small.get();
    return (!turned || !turned->isEmpty()) && (!small || !small->isEmpty());
  }

  // Turns the picture within its own size; a quarter turn shows it reduced between black bars.
  void run(TFastBMP &picture) {
    const int w = picture.Width, h = picture.Height;
    if (turned) FXRotate(picture, *turned, turned->Width / 2, turned->Height / 2, angle);
    if (!small) {
      turned->CopyRect(picture, 0, 0, 0, 0, w, h);
      return;
    }
    if (turned)
      turned->SmoothResize(*small);
    else
      quarterTurnReduced(picture, *small, angle);
    const int x0 = w > h ? (w - h) / 2 : 0, y0 = w > h ? 0 : (h - w) / 2;
    for (int y = 0; y < h; ++y) {
      uint8_t *row = picture.Pixels[y];
      if (y < y0 || y >= y0 + small->Height) {
        std::memset(row, 0, size_t(w) * 3);
        continue;
      }
      std::memset(row, 0, size_t(x0) * 3);
      std::memcpy(row + size_t(x0) * 3, small->Pixels[y - y0], size_t(small->Width) * 3);
      const int right = x0 + small->Width;
      std::memset(row + size_t(right) * 3, 0, size_t(w - right) * 3);
    }
  }
};

// The frame's pixels of a region (inside the frame), worked on where they lie, without a copy.
TFastBMP regionOf(TFastBMP &frame, const FrameRegion &r) {
  return TFastBMP(frame.Pixels[r.Y1] + size_t(r.X1) * 3, r.X2 - r.X1, r.Y2 - r.Y1, frame.RowInc);
}

} // namespace

bool drawEffectFrame(TFastBMP &frame, const FrameEdit &edit, OldFilmClip *clip) {
  if (frame.isEmpty()) return false;
  const EffectValues &e = edit.EditEffectState;
  const bool rotate = turnsPicture(edit.RotateAngle);
  if (!e.any() && !rotate) return true; // a crop alone is the encoder's filter

  // The region, inside the frame and at least one pixel; worked on where it lies, without a copy.
  const FrameRegion r = clampRegion(edit.EffectRegion, frame.Width, frame.Height);
  const int w = r.X2 - r.X1, h = r.Y2 - r.Y1;
  TFastBMP picture = regionOf(frame, r);
  // A turn region of its own is turned after the effects; else the effect region turns.
  const FrameRegion t = edit.TurnRegion ? clampRegion(*edit.TurnRegion, frame.Width, frame.Height) : r;
  const bool turnApart = rotate && !(t == r);
  TFastBMP turnPicture = regionOf(frame, t);

  try {
    // Every buffer is made before the first pixel changes, so a failure leaves the frame as it came.
    // The clip's picture is read where it lies; it is scaled to the region's size as it is multiplied
    // in, or beforehand into a work buffer where that scaling is a plain copy or a nearest-pixel one.
    QImage still;
    std::optional<TFastBMP> clipPicture;
    TFastBMP *filmPicture = nullptr;
    if (e.OLD != 0 && clip) {
      still = nextOldFilmPicture(*clip);
      if (!still.isNull()) {
        if (still.format() != QImage::Format_BGR888) still = still.convertToFormat(QImage::Format_BGR888);
        clipPicture.emplace(const_cast<uint8_t *>(still.constBits()), still.width(), still.height(),
                            int(still.bytesPerLine()));
        if (clipPicture->isEmpty()) return false;
        if (clipPicture->Width == 1 || (clipPicture->Width == w && clipPicture->Height == h)) {
          filmPicture = &threadFilmBuffer(w, h);
          if (filmPicture->isEmpty()) return false;
          clipPicture->SmoothResize(*filmPicture);
        }
      }
    }
    Rotation rotation;
    if (rotate && !rotation.prepare(t.X2 - t.X1, t.Y2 - t.Y1, edit.RotateAngle)) return false;

    // The product is taken byte by byte before the byte is overwritten, so the picture can be both
    // the multiplied input and the output.
    // With no effect between them, the old film's fading follows the overlay row by row.
    const int fadeFactor = std::max(0, 255 - 25 * e.OLD);
    const bool fadeWithFilm = clipPicture && !filmPicture && e.light == 0 && e.Contrast == 0 &&
                              e.Saturation == 0 && !e.pen && e.MSC == 0 && e.BLUR == 0 && e.RH == 0 &&
                              e.FD == 0 && e.NOISE == 0;
    if (filmPicture) {
      FXMultiplyBlend(picture, picture, *filmPicture, 255);
    } else if (fadeWithFilm) {
      const SaturationRows fade(fadeFactor);
      multiplyBlendScaled(picture, *clipPicture, 255,
                          [&fade](uint8_t *row, int width) { fade.apply(row, width); });
    } else if (clipPicture) {
      multiplyBlendScaled(picture, *clipPicture, 255);
    }
    if (e.light != 0) {
      FXLightness(picture, e.light);
      FXContrast(picture, 150);
    }
    if (e.Contrast != 0) FXContrast(picture, e.Contrast);
    if (e.Saturation != 0) FXSaturation(picture, e.Saturation + 255);
    if (e.pen) {
      FXGrayscale(picture);
      FXPencil(picture);
    }
    if (e.MSC != 0) FXMosaic(picture, e.MSC, e.MSC);
    if (e.BLUR != 0) FXBlur(picture, e.BLUR);
    if (e.RH != 0) FXSharpen(picture, e.RH);
    if (e.FD != 0) FXEmboss(picture);
    if (e.NOISE != 0) FXNoise(picture, e.NOISE);
    if (e.OLD != 0 && !fadeWithFilm) FXSaturation(picture, fadeFactor);
    // Turned within the region's own rectangle and put back in its place, where the encoder's
    // crop filter finds it.
    if (rotate && !turnApart) rotation.run(picture);
    if (e.RED != 0) FXShiftRGB(picture, e.RED, 0, 0);
    if (e.GREEN != 0) FXShiftRGB(picture, 0, e.GREEN, 0);
    if (e.BLUE != 0) FXShiftRGB(picture, 0, 0, e.BLUE);
    if (turnApart) rotation.run(turnPicture);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

bool drawEffectFrame(QImage &frame, const FrameEdit &edit, OldFilmClip *clip) {
  if (frame.isNull()) return false;
  if (frame.format() == QImage::Format_BGR888) {
    TFastBMP view(frame.bits(), frame.width(), frame.height(), int(frame.bytesPerLine()));
    return drawEffectFrame(view, edit, clip);
  }
  QImage work = frame.convertToFormat(QImage::Format_BGR888);
  TFastBMP view(work.bits(), work.width(), work.height(), int(work.bytesPerLine()));
  if (!drawEffectFrame(view, edit, clip)) return false;
  frame = work.convertToFormat(frame.format());
  return true;
}

FrameRegion regionFromBand(const QRectF &band, const QRect &pictureRect, double frameScaleX,
                           double frameScaleY) {
  auto round = [](double v) { return int(std::nearbyint(v)); };
  int left = round(band.left()), top = round(band.top());
  int right = round(band.left() + band.width()), bottom = round(band.top() + band.height());
  // QRect's right and bottom are inclusive; the picture's edges here are exclusive.
  const int picRight = pictureRect.x() + pictureRect.width();
  const int picBottom = pictureRect.y() + pictureRect.height();
  right = std::min(right, picRight);
  bottom = std::min(bottom, picBottom);
  left = std::max(0, left - pictureRect.x());
  right = right - pictureRect.x();
  top = std::max(0, top - pictureRect.y());
  bottom = bottom - pictureRect.y();
  return {round(left * frameScaleX), round(right * frameScaleX), round(top * frameScaleY),
          round(bottom * frameScaleY)};
}

std::unique_ptr<TFastBMP> drawCropPreview(const TFastBMP &frame, const CropPreviewEdit &edit) {
  if (frame.isEmpty()) return std::make_unique<TFastBMP>(0, 0);
  const FrameRegion r = edit.CropOn ? clampRegion(edit.CropRect, frame.Width, frame.Height)
                                    : FrameRegion{0, frame.Width, 0, frame.Height};
  const int w = r.X2 - r.X1, h = r.Y2 - r.Y1;
  auto out = std::make_unique<TFastBMP>(w, h);
  if (out->isEmpty()) return out;
  frame.CopyRect(*out, 0, 0, r.X1, r.Y1, w, h);
  if (turnsPicture(edit.RotateAngle)) {
    Rotation rotation;
    if (!rotation.prepare(w, h, edit.RotateAngle)) return out;
    rotation.run(*out);
  }
  if (edit.vflip) FXFlipVert(*out);
  if (edit.hflip) FXFlipHorz(*out);
  return out;
}
