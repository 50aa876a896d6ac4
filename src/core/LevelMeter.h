#pragma once
// `LevelMeter`: the ringtone editor's stereo level meter as plain arithmetic: the channel peaks of
// a sample buffer, the two bars growing out from the strip's centre, and the peak-hold lines that
// stay for three buffers and then fall while they darken. The sound thread computes a picture;
// the GUI thread paints it.
#include <QColor>
#include <QRect>
#include <QSize>
#include <cstdint>

class QPainter;

namespace LevelMeter {

// The largest absolute sample of the even (left) and odd (right) interleaved positions, 0..32768.
struct ChannelPeaks {
  int left = 0;
  int right = 0;
};
// `bytes` of 16-bit interleaved samples in `channels` channels; mono gives a right peak of 0.
ChannelPeaks GetChannelPeaks(const int16_t *samples, int bytes, int channels);

// The strip's ground colour (red 0, green 100, blue 150); a held line darkens toward it.
QColor groundColour();

// One channel's peak-hold line: its offset from the strip's centre, the buffers since its last new
// peak and its colour.
class PeakHold {
public:
  // A new level above the held one takes its place in the bar's colour lightened by 50; otherwise
  // the line falls by Round(counter * 0.2) pixels (not below 0) and darkens by 1 toward the ground.
  void update(int level, const QColor &barColour);
  void reset() { m_offset = 0; }
  int offset() const { return m_offset; }
  int counter() const { return m_counter; }
  QColor colour() const { return m_colour; }

private:
  int m_offset = 0;
  int m_counter = 0;
  QColor m_colour = groundColour();
};

// What one buffer draws on the strip.
struct Picture {
  QSize size;
  QRect leftBar, rightBar;
  QColor leftColour, rightColour;
  int leftLineX = 0, rightLineX = 0; // left edges of the 2-pixel lines
  QColor leftLineColour, rightLineColour;
  int leftPeak = 0; // the raw left peak, shown as a number
};

// Both channels' bars and held lines.
class Meter {
public:
  // Moves the held lines by one buffer of `peaks` and returns what the strip of `size` shows.
  Picture update(const ChannelPeaks &peaks, QSize size);
  // Playing (again) starts both held lines from the centre.
  void resetHolds();
  const PeakHold &leftHold() const { return m_left; }
  const PeakHold &rightHold() const { return m_right; }

private:
  PeakHold m_left, m_right;
};

// A bar's half width for a peak on a strip `width` wide: Round(width / 2 * peak / 32678). The
// divisor is below full scale, so -32768 reaches just past the edge.
int barHalf(int peak, int width);
// The bars' colours for a peak.
QColor leftBarColour(int peak);
QColor rightBarColour(int peak);

// Draws the picture at 0,0: ground, bars, then the held lines.
void paint(QPainter &p, const Picture &picture);

} // namespace LevelMeter
