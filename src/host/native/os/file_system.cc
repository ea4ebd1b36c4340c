// The helpers every FileSystem shares: a copy left whole to finish(), the
// refusals of read_file, and the settings a plain file system takes.
#include "host/native/os/file_system.h"

#include <cerrno>
#include <utility>

#include "host/native/error_kinds.h"
#include "host/native/host_error.h"
#include "host/native/values/text_form.h"

namespace parcelmix::native {

namespace {

// A copy left whole to finish(): nothing published ahead, nothing to take
// back.
class DeferredCopy final : public PendingCopy {
 public:
  DeferredCopy(FileSystem& file_system, std::string source, std::string destination)
      : file_system_(file_system), source_(std::move(source)), destination_(std::move(destination)) {}
  bool published() const override { return false; }
  void finish() override { file_system_.copy_file(source_, destination_); }
  void withdraw() override {}

 private:
  FileSystem& file_system_;
  std::string source_;
  std::string destination_;
};

// A limit as a person reads it: whole MiB where it is some, else bytes.
std::string size_in_words(std::size_t bytes) {
  constexpr std::size_t mebibyte = std::size_t{1} << 20;
  if (bytes >= mebibyte && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

std::unique_ptr<PendingCopy> deferred_copy(FileSystem& file_system, const std::string& source,
                                           const std::string& destination) {
  return std::make_unique<DeferredCopy>(file_system, source, destination);
}

void raise_too_large(const std::string& path, std::size_t limit) {
  throw HostError(error_kind::io_error,
                  errno_prefix(EFBIG) + ": " + quoted_text(path),
                  SystemCause{EFBIG, path, "", "File too large (the most read of one file is " + size_in_words(limit) + ")"});
}

void raise_not_a_regular_file(const std::string& path, const char* what) {
  const std::string reason = std::string(what) + ", not a regular file";
  throw HostError(error_kind::io_error, "`" + path + "` is " + reason, SystemCause{0, path, "", "Is " + reason});
}

void FileSystem::use_copy_settings(const CopySettings& settings) {
  if (settings.link != LinkMode::copy || settings.sync) {
    throw HostError(error_kind::os_error, "only plain copies can be made here: --link and --sync are not available");
  }
}

}  // namespace parcelmix::native
