// The threads that read a dataset's images to find its duplicates, shared
// by the exact and the near finder: as many as --jobs asks, fewer where the
// open-file limit is low, failing as one thread would and honouring a stop
// between two images.
#ifndef PARCELMIX_CLI_IMAGE_WORKERS_H
#define PARCELMIX_CLI_IMAGE_WORKERS_H

#include <algorithm>
#include <cstddef>

#include "host/native/os/open_file_limit.h"
#include "host/native/os/stop_signals.h"
#include "plan/first_failure.h"

namespace parcelmix::cli {

// Calls work(index) for every index below count on up to jobs threads, the
// calling one among them; then throws the failure of the first index that
// failed. A stop requested meanwhile is what is thrown, whatever failed.
template <typename Work>
void for_each_image(std::size_t count, unsigned jobs, const Work& work) {
  // Each worker holds one image open; a quarter of the allowance leaves
  // the rest to the run's own files.
  const std::size_t allowed = std::max<std::size_t>(1, native::open_file_limit() / 4);
  const std::size_t threads = std::clamp<std::size_t>(count, 1, std::min<std::size_t>(std::max(jobs, 1u), allowed));
  try {
    plan::for_each_index(count, threads, work, [] { return native::requested_stop_signal() != 0; });
  } catch (...) {
    native::stop_if_requested();
    throw;
  }
  native::stop_if_requested();
}

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_IMAGE_WORKERS_H
