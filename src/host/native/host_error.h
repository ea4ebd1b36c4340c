// The failure of a native host operation, carrying what the interpreter's
// report would show: the error type as the traceback prints it ("IOError",
// "shutil.Error") and its message; and, for a failed system call, what the
// command's own report says in words: the OS's error number and the path.
#ifndef PARCELMIX_HOST_NATIVE_HOST_ERROR_H
#define PARCELMIX_HOST_NATIVE_HOST_ERROR_H

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace parcelmix::native {

// The system call behind an error, kept apart from the interpreter's
// wording of it so that a report can say the same in other words.
struct SystemCause {
  int error_number = 0;
  // The path the call was made on; empty for a read or write of files
  // already open, which the interpreter names no path for either.
  std::string path;
};

class HostError : public std::runtime_error {
 public:
  HostError(std::string type, const std::string& message, std::optional<SystemCause> cause = std::nullopt)
      : std::runtime_error(message), type_(std::move(type)), cause_(std::move(cause)) {}

  const std::string& type() const { return type_; }
  std::string message() const { return what(); }
  // Set for the failures of system calls; none for the interpreter's own
  // refusals (the same file twice, a named pipe, a bad value).
  const std::optional<SystemCause>& cause() const { return cause_; }

 private:
  std::string type_;
  std::optional<SystemCause> cause_;
};

// A failure found after the job had moved past the step it belongs to (a
// copy finished by a worker while the job went on): it carries that step's
// line, which the report names instead of the line running now.
class DeferredStepError : public HostError {
 public:
  DeferredStepError(const HostError& error, int step_line) : HostError(error), step_line_(step_line) {}
  int step_line() const { return step_line_; }

 private:
  int step_line_;
};

// The run stopped by SIGINT or SIGTERM: "KeyboardInterrupt" for SIGINT,
// "Terminated" for SIGTERM, as the report's error line. step_line is that of
// the first step not done, or 0 for the step running now.
class StopRequested : public HostError {
 public:
  explicit StopRequested(int signal_number, int step_line = 0);
  int signal_number() const { return signal_number_; }
  int step_line() const { return step_line_; }

 private:
  int signal_number_;
  int step_line_;
};

// Any exception as the report shows it: a HostError as it is, exhausted
// memory as "MemoryError", any other failure of this program as
// "SystemError" with its text.
HostError host_error_of(const std::exception_ptr& failure);

// The system's text for an errno value ("No such file or directory"), as
// strerror gives it, but safe to call from the copy workers at once.
std::string error_text(int error_number);

// The interpreter's environment error for a failed system call on a path:
// "[Errno 2] No such file or directory: 'data/Annotations'". type is
// "OSError" for the os module's calls and "IOError" for file objects.
[[noreturn]] void raise_system_error(const char* type, int error_number, const std::string& path);

// The same without a path: "[Errno 28] No space left on device".
[[noreturn]] void raise_system_error(const char* type, int error_number);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_HOST_ERROR_H
