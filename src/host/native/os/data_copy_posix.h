// Moving a file's data from one open descriptor to another on POSIX, the
// fastest way the kernel allows: a clone of the extents where the file
// system shares them, else the kernel's own copy calls, else a read/write
// loop. The kernel calls come in through KernelCopyCalls so that a test can
// stand in for them and reach each fallback, which only special file
// systems reach for real.
#ifndef PARCELMIX_HOST_NATIVE_DATA_COPY_POSIX_H
#define PARCELMIX_HOST_NATIVE_DATA_COPY_POSIX_H

#include <sys/types.h>

namespace parcelmix::native {

// One call of each kind, as the kernel's: a count moved, 0 at the end, or
// -1 with errno set.
struct KernelCopyCalls {
  ssize_t (*copy_file_range)(int source, int destination, size_t length);
  ssize_t (*sendfile)(int source, int destination, size_t length);
};

// The kernel's own calls.
const KernelCopyCalls& system_kernel_copy_calls();

// Copies from source's file offset to destination's until the end of the
// source. size_hint is the source's stat size; 0 goes straight to the
// read/write loop, which confirms the end (or finds data stat did not
// count: /proc's files). Failure: the interpreter's pathless "IOError"
// "[Errno N] strerror" of a failed read or write.
void copy_contents(int source, int destination, off_t size_hint,
                   const KernelCopyCalls& calls = system_kernel_copy_calls());

// Makes destination share source's extents (FICLONE). Returns 0, or the
// errno of the refusal (EOPNOTSUPP, EXDEV, EINVAL where the file system
// cannot clone).
int clone_contents(int source, int destination);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_DATA_COPY_POSIX_H
