// SIGINT and SIGTERM turned into a request that the run stop between two
// samples, so that what was done so far stays whole and its lines are
// printed.
#ifndef PARCELMIX_HOST_NATIVE_STOP_SIGNALS_H
#define PARCELMIX_HOST_NATIVE_STOP_SIGNALS_H

namespace parcelmix::native {

// Installs the handlers; from then on the signals only set the request.
// Calls interrupted by them carry on, so that a console write or a copy
// under way does not fail for it.
void watch_stop_signals();

// The signal that asked the run to stop, or 0.
int requested_stop_signal();

// Throws StopRequested when a stop was asked for.
void stop_if_requested();

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_STOP_SIGNALS_H
