#include "host/native/host_error.h"

#include <csignal>
#include <cstring>
#include <new>

#include "host/native/error_kinds.h"
#include "host/native/values/text_form.h"

namespace parcelmix::native {

namespace {

// Long enough for every message of glibc and of the Windows C runtime.
constexpr std::size_t error_text_room = 256;

// strerror_r comes in two forms, chosen by the C library's feature macros:
// GNU's gives the text (not always in the buffer), XSI's fills the buffer
// and gives 0 or an error. One overload for each lets either compile.
[[maybe_unused]] const char* filled_text(const char* text, const char*) { return text; }
[[maybe_unused]] const char* filled_text(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }

}  // namespace

std::string errno_prefix(int error_number) {
  return "[Errno " + std::to_string(error_number) + "] " + error_text(error_number);
}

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

std::string error_text(int error_number) {
  char buffer[error_text_room] = {};
#ifdef _WIN32
  const char* text = strerror_s(buffer, sizeof buffer, error_number) == 0 ? buffer : nullptr;
#else
  const char* text = filled_text(strerror_r(error_number, buffer, sizeof buffer), buffer);
#endif
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(error_number);
  return text;
}

std::string reason_of(const SystemCause& cause) {
  return cause.reason.empty() ? error_text(cause.error_number) : cause.reason;
}

void raise_system_error(const char* type, int error_number, const std::string& path) {
  throw HostError(type, errno_prefix(error_number) + ": " + quoted_text(path),
                  SystemCause{error_number, path, "", ""});
}

void raise_system_error(const char* type, int error_number) {
  throw HostError(type, errno_prefix(error_number), SystemCause{error_number, "", "", ""});
}

void raise_same_file_error(const std::string& source, const std::string& target) {
  throw HostError(error_kind::shutil_error, "`" + source + "` and `" + target + "` are the same file",
                  SystemCause{0, source, target, "are the same file"});
}

void raise_named_pipe_error(const std::string& path) {
  throw HostError(error_kind::special_file_error, "`" + path + "` is a named pipe",
                  SystemCause{0, path, "", "Is a named pipe"});
}

}  // namespace parcelmix::native
