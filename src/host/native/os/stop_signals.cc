#include "host/native/os/stop_signals.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <csignal>

#include "host/native/host_error.h"

namespace parcelmix::native {

namespace {

// Set from a signal handler, or on Windows from the thread the console's
// events come on, and read by the job's thread.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

void note_stop(int signal_number) {
  // The first signal names the stop; a second one changes nothing.
  int none = 0;
  stop_signal.compare_exchange_strong(none, signal_number);
}

extern "C" void note_stop_signal(int signal_number) {
#ifdef _WIN32
  // The C runtime here puts the default action back before each call: a
  // second signal must find this handler again, not end the process.
  std::signal(signal_number, note_stop_signal);
#endif
  note_stop(signal_number);
}

#ifdef _WIN32
// Ctrl-C and Ctrl-Break both ask for the stop SIGINT asks for (the C
// runtime's SIGINT sees only Ctrl-C, and Ctrl-Break would end the run in
// the middle of a copy). The console's other events (closed, a log-off, a
// shutdown) leave the process no time to finish a sample: they end it as
// before.
BOOL WINAPI note_console_stop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  note_stop(SIGINT);
  return TRUE;
}
#endif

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
#ifdef _WIN32
  ::SetConsoleCtrlHandler(note_console_stop, TRUE);
#else
  watch(SIGINT);
#endif
  watch(SIGTERM);
}

int requested_stop_signal() { return stop_signal.load(); }

void stop_if_requested() {
  if (const int signal_number = stop_signal.load()) throw StopRequested(signal_number);
}

}  // namespace parcelmix::native
