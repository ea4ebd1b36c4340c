// The failure of a native host operation, carrying what the interpreter's
// report would show: the error type as the traceback prints it ("IOError",
// "shutil.Error") and its message.
#ifndef PARCELMIX_HOST_NATIVE_HOST_ERROR_H
#define PARCELMIX_HOST_NATIVE_HOST_ERROR_H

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

// The interpreter's environment error for a failed system call on a path:
// "[Errno 2] No such file or directory: 'data/Annotations'". type is
// "OSError" for the os module's calls and "IOError" for file objects.
[[noreturn]] void raise_system_error(const char* type, int error_number, const std::string& path);

// The same without a path: "[Errno 28] No space left on device".
[[noreturn]] void raise_system_error(const char* type, int error_number);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_HOST_ERROR_H
