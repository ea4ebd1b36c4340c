#include "host/native/host_error.h"

#include <csignal>
#include <cstring>
#include <new>

#include "host/native/error_kinds.h"
#include "host/native/text_form.h"

namespace parcelmix::native {

namespace {

std::string errno_prefix(int error_number) {
  return "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
}

}  // namespace

StopRequested::StopRequested(int signal_number, int step_line)
    : HostError(signal_number == SIGINT ? error_kind::keyboard_interrupt : error_kind::terminated, ""),
      signal_number_(signal_number),
      step_line_(step_line) {}

HostError host_error_of(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const HostError& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return HostError(error_kind::memory_error, "");
  } catch (const std::exception& error) {
    return HostError(error_kind::system_error, error.what());
  } catch (...) {
    return HostError(error_kind::system_error, "unknown failure");
  }
}

void raise_system_error(const char* type, int error_number, const std::string& path) {
  throw HostError(type, errno_prefix(error_number) + ": " + quoted_text(path));
}

void raise_system_error(const char* type, int error_number) {
  throw HostError(type, errno_prefix(error_number));
}

}  // namespace parcelmix::native
