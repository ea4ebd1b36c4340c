// A single updating progress line (done/total, rate, time left) on a
// terminal, redrawn at most ten times a second and erased at the end. It
// counts the progress lines as they are written, so it shows the samples
// actually placed.
#ifndef PARCELMIX_CLI_PROGRESS_METER_H
#define PARCELMIX_CLI_PROGRESS_METER_H

#include <chrono>
#include <cstdio>
#include <string>

#include "host/native/console.h"

namespace parcelmix::cli {

class ProgressMeter final : public native::ForwardingConsole {
 public:
  // Lines go on to inner; the meter is drawn on terminal.
  ProgressMeter(native::Console& inner, std::FILE* terminal);

  void write_sample_line(const std::string& text, const native::PlacedSample& sample) override;
  bool records_samples() const override { return true; }

  // Erases the meter, if drawn, so that what follows on the terminal starts
  // on a clean line.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;

  void draw(const std::string& total);

  std::FILE* terminal_;
  Clock::time_point started_;
  Clock::time_point drawn_at_;
  long long done_ = 0;
  std::size_t drawn_width_ = 0;
};

// The text of the meter: "37/120 samples, 412.5/s, 0:00 left".
std::string progress_text(long long done, long long total, double seconds);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_PROGRESS_METER_H
