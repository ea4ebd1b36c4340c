#include "host/native/os/data_copy_posix.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>

#include "host/native/error_kinds.h"
#include "host/native/host_error.h"

namespace parcelmix::native {

namespace {

// What one kernel copy call is asked for; the kernel caps it (at just under
// 2 GiB) and the loop goes on until the end of the source.
constexpr size_t kKernelCopyRequest = size_t{1} << 30;

// The read/write loop's buffer, on the stack: that loop serves the files the
// kernel cannot copy by itself, and empty files, so it must cost no
// allocation.
constexpr size_t kReadWriteBufferSize = 128 * 1024;

// The errors with which a kernel copy call says it cannot serve this pair of
// files, rather than that the data cannot be moved. Falling back is safe
// either way: the next method meets any real fault and reports it.
bool kernel_refuses(int error_number) {
  switch (error_number) {
    case EXDEV:
    case ENOSYS:
    case EOPNOTSUPP:
    case EINVAL:
    case EPERM:
    case EBADF:
      return true;
    default:
      return false;
  }
}

// Repeats one kernel copy call until the end of the source: until a call
// finds nothing more, or as soon as the size that stat gave has moved, since
// a file that is not growing ends there and a further call would only say
// so. Returns true when the end is reached after data moved. Returns false
// when the call refuses, at the start or part-way, or finds nothing at the
// start; the offsets then stand where the next method must go on. Any other
// error is the interpreter's pathless IOError of a failed read or write.
bool copy_in_kernel(int source, int destination, off_t size,
                    ssize_t (*kernel_copy)(int, int, size_t)) {
  off_t moved = 0;
  for (;;) {
    const ssize_t count = kernel_copy(source, destination, kKernelCopyRequest);
    if (count > 0) {
      moved += count;
      if (moved == size) return true;
    } else if (count == 0) {
      return moved > 0;
    } else if (errno != EINTR) {
      if (kernel_refuses(errno)) return false;
      raise_system_error(error_kind::io_error, errno);
    }
  }
}

void write_all(int destination, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(destination, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      raise_system_error(error_kind::io_error, errno);
    }
    // A regular file that takes nothing is full, as write(2) would say.
    if (count == 0) raise_system_error(error_kind::io_error, ENOSPC);
    data += count;
    size -= static_cast<size_t>(count);
  }
}

void copy_by_read_write(int source, int destination) {
  char buffer[kReadWriteBufferSize];
  for (;;) {
    const ssize_t count = ::read(source, buffer, sizeof buffer);
    if (count == 0) return;
    if (count < 0) {
      if (errno == EINTR) continue;
      raise_system_error(error_kind::io_error, errno);
    }
    write_all(destination, buffer, static_cast<size_t>(count));
  }
}

ssize_t system_copy_file_range(int source, int destination, size_t length) {
  return ::copy_file_range(source, nullptr, destination, nullptr, length, 0);
}

ssize_t system_sendfile(int source, int destination, size_t length) {
  return ::sendfile(destination, source, nullptr, length);
}

}  // namespace

const KernelCopyCalls& system_kernel_copy_calls() {
  static constexpr KernelCopyCalls calls{system_copy_file_range, system_sendfile};
  return calls;
}

void copy_contents(int source, int destination, off_t size_hint, const KernelCopyCalls& calls) {
  if (size_hint > 0) {
    if (copy_in_kernel(source, destination, size_hint, calls.copy_file_range)) return;
    if (copy_in_kernel(source, destination, size_hint, calls.sendfile)) return;
  }
  copy_by_read_write(source, destination);
}

int clone_contents(int source, int destination) {
  return ::ioctl(destination, FICLONE, source) == 0 ? 0 : errno;
}

}  // namespace parcelmix::native
