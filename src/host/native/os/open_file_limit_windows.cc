#include "host/native/os/open_file_limit.h"

#include <cstdint>

namespace parcelmix::native {

// Windows counts the handles the copies hold against no per-process limit
// of this kind: the engine needs no bound beyond its own window.
std::size_t open_file_limit() { return SIZE_MAX; }

void raise_open_file_limit() {}

}  // namespace parcelmix::native
