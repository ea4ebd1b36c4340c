#include "host/native/stop_signals.h"

#include <csignal>

#include "host/native/host_error.h"

namespace parcelmix::native {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void note_stop_signal(int signal_number) {
#ifdef _WIN32
  // The C runtime here puts the default action back before each call: a
  // second Ctrl-C must find this handler again, not end the process.
  std::signal(signal_number, note_stop_signal);
#endif
  // The first signal names the stop; a second one changes nothing.
  if (stop_signal == 0) stop_signal = signal_number;
}

void watch(int signal_number) {
#ifdef _WIN32
  std::signal(signal_number, note_stop_signal);
#else
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
#endif
}

}  // namespace

void watch_stop_signals() {
  watch(SIGINT);
  watch(SIGTERM);
}

int requested_stop_signal() { return stop_signal; }

void stop_if_requested() {
  if (const int signal_number = stop_signal) throw StopRequested(signal_number);
}

}  // namespace parcelmix::native
