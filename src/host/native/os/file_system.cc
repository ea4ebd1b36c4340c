// What every FileSystem offers through its four operations.
#include "host/native/os/file_system.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "host/native/os/command_files.h"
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

bool FileSystem::is_regular_file(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(file_system_path(path), ignored);
}

std::string FileSystem::read_file(const std::string& path, std::size_t limit) {
  std::ifstream input(file_system_path(path), std::ios::binary);
  if (!input) raise_system_error(error_kind::io_error, errno != 0 ? errno : ENOENT, path);
  std::string contents;
  char buffer[1 << 16];
  while (input.read(buffer, sizeof buffer) || input.gcount() > 0) {
    if (contents.size() + static_cast<std::size_t>(input.gcount()) > limit) {
      raise_system_error(error_kind::io_error, EFBIG, path);
    }
    contents.append(buffer, static_cast<std::size_t>(input.gcount()));
  }
  if (input.bad()) raise_system_error(error_kind::io_error, EIO, path);
  return contents;
}

void FileSystem::use_copy_settings(const CopySettings& settings) {
  if (settings.link != LinkMode::copy || settings.sync) {
    throw HostError(error_kind::os_error, "only plain copies can be made here: --link and --sync are not available");
  }
}

}  // namespace parcelmix::native
