// The process's allowance of open files, which bounds how many copies the
// engine may keep under way at once.
#ifndef PARCELMIX_HOST_NATIVE_OPEN_FILE_LIMIT_H
#define PARCELMIX_HOST_NATIVE_OPEN_FILE_LIMIT_H

#include <cstddef>

namespace parcelmix::native {

// How many descriptors the process may hold open now: the soft limit, or
// SIZE_MAX where there is no such limit.
std::size_t open_file_limit();

// Raises the soft limit as far as the hard one allows, so that a shell's
// low default (often 1024, or less under ulimit) does not fail a run the
// system would let through. Any refusal leaves the limit as it was.
void raise_open_file_limit();

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_OPEN_FILE_LIMIT_H
