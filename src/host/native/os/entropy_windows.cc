#include "host/native/os/entropy.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace parcelmix::native {

bool fill_from_os_entropy(unsigned char* buffer, std::size_t size) {
  // BCryptGenRandom takes a 32-bit count.
  while (size > 0) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1UL << 30));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, buffer, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    buffer += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace parcelmix::native
