// The operating system's entropy, as os.urandom takes it: /dev/urandom on
// POSIX (entropy_posix.cc), the system's preferred random generator on
// Windows (entropy_windows.cc), where the interpreter asks the crypto
// provider.
#ifndef PARCELMIX_HOST_NATIVE_ENTROPY_H
#define PARCELMIX_HOST_NATIVE_ENTROPY_H

#include <cstddef>

namespace parcelmix::native {

// Fills buffer with size random bytes; false when the system has none to give.
bool fill_from_os_entropy(unsigned char* buffer, std::size_t size);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_ENTROPY_H
