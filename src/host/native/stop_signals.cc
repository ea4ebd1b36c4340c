#include "host/native/stop_signals.h"

#include <csignal>

#include "host/native/host_error.h"

namespace parcelmix::native {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void note_stop_signal(int signal_number) {
  // The first signal names the stop; a second one changes nothing.
  if (stop_signal == 0) stop_signal = signal_number;
}

}  // namespace

void watch_stop_signals() {
  std::signal(SIGINT, note_stop_signal);
  std::signal(SIGTERM, note_stop_signal);
}

int requested_stop_signal() { return stop_signal; }

void stop_if_requested() {
  if (const int signal_number = stop_signal) throw StopRequested(signal_number);
}

}  // namespace parcelmix::native
