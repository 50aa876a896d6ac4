/*
 * Turns 16-bit audio samples into a two-sided level picture whose bars grow outwards from the
 * centre. GetChannelPeaks finds the peaks, Meter::update converts them to bar rectangles, colours
 * and hold lines, and paint draws the result. Only the hold lines carry state from one update to
 * the next, so they depend on how often update is called.
 */
#include "core/LevelMeter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace LevelMeter {

namespace {
// The scale the peaks are divided by (below 32768 on purpose: full scale overshoots a little).
constexpr double Scale = 32678.0;

// Halves go to the even neighbour in the default rounding mode: 52.5 gives 52, 53.5 gives 54.
int roundEven(double v) { return int(std::nearbyint(v)); }

double fraction(int peak) { return double(peak) / Scale; }

// Silence gives exactly the ground colour (0, 100, 150). Peak 16339 is fraction 0.5, so the left
// weights 220 and 130 give (110, 165, 202).
QColor barColour(int peak, double redWeight, double greenWeight) {
  const double f = fraction(peak);
  return QColor(std::clamp(roundEven(redWeight * f), 0, 255),
                std::clamp(roundEven(greenWeight * f) + 100, 0, 255),
                std::min(roundEven(105 * f) + 150, 255));
}
} // namespace

ChannelPeaks GetChannelPeaks(const int16_t *samples, int bytes, int channels) {
  ChannelPeaks peaks;
  if (!samples || channels <= 0 || bytes <= 0) return peaks;
  // An incomplete last frame is dropped: 10 bytes of stereo are 2 frames.
  const int frames = bytes / 2 / channels;
  int left = 0, right = 0;
  if (channels == 2) { // the common case, without the inner loop
    for (int f = 0; f < frames; ++f) {
      // Widening to int first lets -32768 become 32768, which int16_t cannot hold.
      left = std::max(left, std::abs(int(samples[2 * f])));
      right = std::max(right, std::abs(int(samples[2 * f + 1])));
    }
  } else {
    // Even channel positions of a frame count as left, odd ones as right.
    for (int f = 0; f < frames; ++f) {
      const int16_t *frame = samples + f * channels;
      for (int c = 0; c < channels; ++c) {
        int &peak = (c % 2 == 0) ? left : right;
        peak = std::max(peak, std::abs(int(frame[c])));
      }
    }
  }
  peaks.left = left;
  peaks.right = right;
  return peaks;
}

QColor groundColour() { return QColor(0, 100, 150); }

// A higher level lifts the line at once and restarts the fall. Otherwise the drop grows with the
// counter: from 100 the line stays for three updates, then sinks by 1 on the fourth and by 2 from
// the ninth. Its colour fades towards the ground colour, whose values are the floors.
void PeakHold::update(int level, const QColor &barColour) {
  if (level > m_offset) {
    m_offset = level;
    m_counter = 0;
    m_colour = QColor(std::min(barColour.red() + 50, 255), std::min(barColour.green() + 50, 255),
                      std::min(barColour.blue() + 50, 255));
    return;
  }
  m_offset = std::max(m_offset - roundEven(m_counter * 0.2), 0);
  ++m_counter;
  m_colour = QColor(std::max(m_colour.red() - 1, 0), std::max(m_colour.green() - 1, 100),
                    std::max(m_colour.blue() - 1, 150));
}

// Can exceed half the width: peak 32768 at width 400 gives 201, which is why paint clips the bars.
int barHalf(int peak, int width) { return roundEven(width / 2.0 * fraction(peak)); }

QColor leftBarColour(int peak) { return barColour(peak, 220, 130); }
QColor rightBarColour(int peak) { return barColour(peak, 200, 150); }

Picture Meter::update(const ChannelPeaks &peaks, QSize size) {
  Picture pic;
  pic.size = size;
  const int centre = size.width() / 2;
  const int leftHalf = barHalf(peaks.left, size.width());
  const int rightHalf = barHalf(peaks.right, size.width());
  pic.leftColour = leftBarColour(peaks.left);
  pic.rightColour = rightBarColour(peaks.right);
  pic.leftBar = QRect(centre - leftHalf, 0, leftHalf, size.height());
  pic.rightBar = QRect(centre, 0, rightHalf, size.height());
  // The holds must advance before their offsets and colours are read below.
  m_left.update(leftHalf, pic.leftColour);
  m_right.update(rightHalf, pic.rightColour);
  pic.leftLineX = centre - m_left.offset();
  pic.rightLineX = centre + m_right.offset();
  pic.leftLineColour = m_left.colour();
  pic.rightLineColour = m_right.colour();
  pic.leftPeak = peaks.left;
  return pic;
}

void Meter::resetHolds() {
  m_left.reset();
  m_right.reset();
}

void paint(QPainter &p, const Picture &pic) {
  const QRect strip(QPoint(0, 0), pic.size);
  // The ground goes first to erase the previous picture, and the hold lines last so that the bars
  // do not cover them.
  p.fillRect(strip, groundColour());
  p.fillRect(pic.leftBar.intersected(strip), pic.leftColour);
  p.fillRect(pic.rightBar.intersected(strip), pic.rightColour);
  p.fillRect(QRect(pic.leftLineX, 0, 2, pic.size.height()), pic.leftLineColour);
  p.fillRect(QRect(pic.rightLineX, 0, 2, pic.size.height()), pic.rightLineColour);
}

} // namespace LevelMeter
