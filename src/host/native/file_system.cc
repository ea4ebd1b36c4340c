// What every FileSystem offers through its four operations.
#include "host/native/file_system.h"

#include "host/native/error_kinds.h"
#include "host/native/host_error.h"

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

}  // namespace

std::unique_ptr<PendingCopy> FileSystem::start_copy(const std::string& source,
                                                    const std::string& destination) {
  return std::make_unique<DeferredCopy>(*this, source, destination);
}

void FileSystem::use_copy_settings(const CopySettings& settings) {
  if (settings.link != LinkMode::copy || settings.sync) {
    throw HostError(error_kind::os_error, "only plain copies can be made here: --link and --sync are not available");
  }
}

}  // namespace parcelmix::native
