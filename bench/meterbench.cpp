// meterbench: the ringtone editor's level meter work per sound buffer, both halves: what the
// sound thread computes (the peaks, the bars and the held lines) and what the GUI thread paints
// into the 800 x 7 strip. Budget: 0.2 ms per buffer. Prints the mean and the worst of each buffer
// size and exits non-zero when a mean is over budget.
#include "core/LevelMeter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  using Clock = std::chrono::steady_clock;
  constexpr double BudgetMs = 0.2;
  bool ok = true;
  for (int frames : {512, 1024, 2048, 4096, 8192}) {
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      samples[2 * i] = int16_t(16000 * std::sin(i * 0.0627));
      samples[2 * i + 1] = int16_t(-9000 * std::sin(i * 0.094));
    }
    LevelMeter::Meter meter;
    QImage strip(800, 7, QImage::Format_RGB32);
    constexpr int Rounds = 4000;
    double total = 0, worst = 0;
    for (int r = 0; r < Rounds; ++r) {
      samples[size_t(r % frames) * 2] = int16_t((r * 37) % 32000); // the peaks change from buffer to buffer
      const auto t0 = Clock::now();
      const LevelMeter::ChannelPeaks peaks =
          LevelMeter::GetChannelPeaks(samples.data(), int(samples.size() * 2), 2);
      const LevelMeter::Picture pic = meter.update(peaks, strip.size());
      QPainter p(&strip);
      LevelMeter::paint(p, pic);
      p.end();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      total += ms;
      worst = std::max(worst, ms);
    }
    const double mean = total / Rounds;
    std::printf("%5d frames: mean %.4f ms, worst %.4f ms per buffer (budget %.1f ms)\n", frames, mean, worst,
                BudgetMs);
    ok = ok && mean < BudgetMs;
  }
  std::printf("%s\n", ok ? "meter within budget" : "meter OVER budget");
  return ok ? 0 : 1;
}
