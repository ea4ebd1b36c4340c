// The failure of a native host operation, carrying what the interpreter's
// report would show: the error type as the traceback prints it ("IOError",
// "shutil.Error") and its message.
#ifndef PARCELMIX_HOST_NATIVE_HOST_ERROR_H
#define PARCELMIX_HOST_NATIVE_HOST_ERROR_H

#include <exception>
#include <stdexcept>
#include <string>

namespace parcelmix::native {

class HostError : public std::runtime_error {
 public:
  HostError(std::string type, const std::string& message)
      : std::runtime_error(message), type_(std::move(type)) {}

  const std::string& type() const { return type_; }
  std::string message() const { return what(); }

 private:
  std::string type_;
};

// A failure found after the job had moved past the step it belongs to (a
// copy finished by a worker while the job went on): it carries that step's
// line, which the report names instead of the line running now.
class DeferredStepError : public HostError {
 public:
  DeferredStepError(const HostError& error, int step_line)
      : HostError(error.type(), error.message()), step_line_(step_line) {}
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

// The interpreter's environment error for a failed system call on a path:
// "[Errno 2] No such file or directory: 'data/Annotations'". type is
// "OSError" for the os module's calls and "IOError" for file objects.
[[noreturn]] void raise_system_error(const char* type, int error_number, const std::string& path);

// The same without a path: "[Errno 28] No space left on device".
[[noreturn]] void raise_system_error(const char* type, int error_number);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_HOST_ERROR_H
