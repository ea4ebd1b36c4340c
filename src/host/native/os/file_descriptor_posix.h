// A POSIX file descriptor owned by one object, so that no path out of a
// copy, thrown or returned, leaves one open.
#ifndef PARCELMIX_HOST_NATIVE_FILE_DESCRIPTOR_POSIX_H
#define PARCELMIX_HOST_NATIVE_FILE_DESCRIPTOR_POSIX_H

#include <unistd.h>

#include <utility>

namespace parcelmix::native {

// Closes the descriptor it holds unless the holder closed it first.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (descriptor_ >= 0) ::close(descriptor_);
      descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
  }

  int get() const { return descriptor_; }
  bool is_open() const { return descriptor_ >= 0; }

  // close(2)'s own result, for the one descriptor whose closing can report
  // a late write error.
  int close() { return ::close(std::exchange(descriptor_, -1)); }

 private:
  int descriptor_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_FILE_DESCRIPTOR_POSIX_H
