#include "host/native/os/open_file_limit.h"

#include <sys/resource.h>

#include <cstdint>

namespace parcelmix::native {

std::size_t open_file_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<std::size_t>(limit.rlim_cur);
}

void raise_open_file_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  // Linux refuses an unlimited hard limit beyond fs.nr_open: the soft limit
  // then stays where it was, and the engine fits itself to it.
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace parcelmix::native
