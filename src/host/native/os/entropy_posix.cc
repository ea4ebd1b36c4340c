#include "host/native/os/entropy.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace parcelmix::native {

namespace {

// Fills buffer from /dev/urandom in as many reads as it takes; false if the
// device cannot be opened or runs dry.
bool read_urandom(unsigned char* buffer, std::size_t size) {
  int descriptor;
  do {
    descriptor = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return false;
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t count = ::read(descriptor, buffer + filled, size - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    filled += static_cast<std::size_t>(count);
  }
  ::close(descriptor);
  return filled == size;
}

bool read_getrandom(unsigned char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t count = ::getrandom(buffer + filled, size - filled, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    filled += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

bool fill_from_os_entropy(unsigned char* buffer, std::size_t size) {
  // The interpreter reads /dev/urandom; getrandom(2) stands in where the
  // device is missing (a bare chroot) rather than dropping to the clock.
  return read_urandom(buffer, size) || read_getrandom(buffer, size);
}

}  // namespace parcelmix::native
