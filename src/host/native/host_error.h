// The failure of a native host operation, carrying what the interpreter's
// report would show: the error type as the traceback prints it ("IOError",
// "shutil.Error") and its message; and, for a failed system call or one of
// shutil's refusals, what the command's own report says in words: the
// error number, the path or paths, and the reason.
#ifndef PARCELMIX_HOST_NATIVE_HOST_ERROR_H
#define PARCELMIX_HOST_NATIVE_HOST_ERROR_H

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace parcelmix::native {

// What an error was, kept apart from the interpreter's wording of it so
// that a report can say the same in other words.
struct SystemCause {
  // The errno the interpreter's error carries (on Windows, the one it maps
  // the system's code to); 0 for a refusal that no system call made.
  int error_number = 0;
  // The path the call was made on; empty for a read or write of files
  // already open, which the interpreter names no path for either.
  std::string path;
  // The second path of a refusal about two (the same file twice).
  std::string other_path;
  // The reason in words, where the error number's text would say less or
  // nothing (a Windows code's own text, a refusal); empty for that text.
  // With two paths, the words that follow them: "are the same file".
  std::string reason;
};

// The reason of a cause as the command's own report says it: its own, or
// the system's text for its error number.
std::string reason_of(const SystemCause& cause);

class HostError : public std::runtime_error {
 public:
  HostError(std::string type, const std::string& message, std::optional<SystemCause> cause = std::nullopt)
      : std::runtime_error(message), type_(std::move(type)), cause_(std::move(cause)) {}

  const std::string& type() const { return type_; }
  std::string message() const { return what(); }
  // Set for the failures of system calls and for shutil's refusals; none
  // for the interpreter's other errors (a bad value, a missing name).
  const std::optional<SystemCause>& cause() const { return cause_; }

 private:
  std::string type_;
  std::optional<SystemCause> cause_;
};

// A failure found after the job had moved past the step it belongs to (a
// copy or a folder made by a worker while the job went on): it carries that
// step's line, which the report names instead of the line running now, and
// what the job told of the step when it handed it over (the group a folder
// step opens), empty where it told nothing.
class DeferredStepError : public HostError {
 public:
  DeferredStepError(const HostError& error, int step_line, std::string context = std::string())
      : HostError(error), step_line_(step_line), context_(std::move(context)) {}
  int step_line() const { return step_line_; }
  const std::string& context() const { return context_; }

 private:
  int step_line_;
  std::string context_;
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

// The interpreter's form of an errno value: "[Errno 2] No such file or directory".
std::string errno_prefix(int error_number);

// The interpreter's environment error for a failed system call on a path:
// "[Errno 2] No such file or directory: 'data/Annotations'". type is
// "OSError" for the os module's calls and "IOError" for file objects.
[[noreturn]] void raise_system_error(const char* type, int error_number, const std::string& path);

// The same without a path: "[Errno 28] No space left on device".
[[noreturn]] void raise_system_error(const char* type, int error_number);

// shutil.copy's refusal of a source and destination that are one file:
// "shutil.Error" "`a` and `b` are the same file".
[[noreturn]] void raise_same_file_error(const std::string& source, const std::string& target);

// shutil.copy's refusal of a named pipe at either end:
// "shutil.SpecialFileError" "`p` is a named pipe".
[[noreturn]] void raise_named_pipe_error(const std::string& path);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_HOST_ERROR_H
