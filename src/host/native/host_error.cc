#include "host/native/host_error.h"

#include <cstring>

#include "host/native/text_form.h"

namespace parcelmix::native {

namespace {

std::string errno_prefix(int error_number) {
  return "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
}

}  // namespace

void raise_system_error(const char* type, int error_number, const std::string& path) {
  throw HostError(type, errno_prefix(error_number) + ": " + quoted_text(path));
}

void raise_system_error(const char* type, int error_number) {
  throw HostError(type, errno_prefix(error_number));
}

}  // namespace parcelmix::native
