#include "cli/progress_meter.h"

#include <cmath>
#include <cstdlib>

namespace parcelmix::cli {

namespace {

constexpr std::chrono::milliseconds redraw_interval(100);

std::string clock_text(long long seconds) {
  char text[48];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  }
  return text;
}

}  // namespace

std::string progress_text(long long done, long long total, double seconds) {
  char text[128];
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  const std::string left =
      rate > 0 ? clock_text(std::llround(static_cast<double>(total - done) / rate)) : std::string("?");
  std::snprintf(text, sizeof text, "%lld/%lld samples, %.1f/s, %s left", done, total, rate, left.c_str());
  return text;
}

ProgressMeter::ProgressMeter(native::Console& inner, std::FILE* terminal)
    : ForwardingConsole(inner),
      terminal_(terminal),
      started_(Clock::now()),
      // The first sample is shown at once.
      drawn_at_(started_ - redraw_interval) {}

void ProgressMeter::write_sample_line(const std::string& text, const native::PlacedSample& sample) {
  ForwardingConsole::write_sample_line(text, sample);
  ++done_;
  const Clock::time_point now = Clock::now();
  if (now - drawn_at_ >= redraw_interval) {
    drawn_at_ = now;
    draw(sample.total);
  }
}

void ProgressMeter::draw(const std::string& total) {
  const std::chrono::duration<double> elapsed = drawn_at_ - started_;
  std::string text = progress_text(done_, std::strtoll(total.c_str(), nullptr, 10), elapsed.count());
  // Spaces cover what is left of a longer earlier text.
  const std::size_t width = text.size();
  if (text.size() < drawn_width_) text.resize(drawn_width_, ' ');
  drawn_width_ = width;
  std::fprintf(terminal_, "\r%s", text.c_str());
  std::fflush(terminal_);
}

void ProgressMeter::clear() {
  if (drawn_width_ == 0) return;
  std::fprintf(terminal_, "\r%s\r", std::string(drawn_width_, ' ').c_str());
  std::fflush(terminal_);
  drawn_width_ = 0;
}

}  // namespace parcelmix::cli
