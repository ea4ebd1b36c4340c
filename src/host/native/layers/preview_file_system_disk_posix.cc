// The machine's disk as the POSIX preview asks it: the calls the run makes,
// less those that would make or change something. A clone is tried into
// an unnamed file, which vanishes when closed.
#include "host/native/layers/preview_file_system_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/native/os/data_copy_posix.h"
#include "host/native/os/copy_rules_posix.h"

namespace parcelmix::native {

namespace {

PreviewDisk::Type type_of(mode_t mode) {
  if (S_ISREG(mode)) return PreviewDisk::Type::file;
  if (S_ISDIR(mode)) return PreviewDisk::Type::folder;
  if (S_ISFIFO(mode)) return PreviewDisk::Type::pipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PreviewDisk::Type::device;
  if (S_ISLNK(mode)) return PreviewDisk::Type::link;
  return PreviewDisk::Type::other;
}

PreviewDisk::Entry entry_of(int result, const struct stat& info) {
  if (result != 0) return PreviewDisk::Entry{errno};
  return PreviewDisk::Entry{0, type_of(info.st_mode), static_cast<unsigned long long>(info.st_dev),
                            static_cast<unsigned long long>(info.st_ino)};
}

class PosixPreviewDisk final : public PreviewDisk {
 public:
  Entry status(const std::string& path) override {
    struct stat info {};
    return entry_of(::stat(path.c_str(), &info), info);
  }

  Entry entry_at(const std::string& path) override {
    struct stat info {};
    return entry_of(::lstat(path.c_str(), &info), info);
  }

  int read_refusal(const std::string& path) override {
    const int input = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (input < 0) return errno;
    ::close(input);
    return 0;
  }

  int write_refusal(const std::string& path) override {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  }

  int room_in(const std::string& folder) override {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
  }

  // The run's own rule, on what stands there now.
  bool made_by_earlier_run(LinkMode mode, const std::string& source, const std::string& target) override {
    struct stat source_info {};
    struct stat at_name {};
    if (::stat(source.c_str(), &source_info) != 0 || ::lstat(target.c_str(), &at_name) != 0) return false;
    const bool reads_link = mode == LinkMode::symbolic && S_ISLNK(at_name.st_mode);
    return native::made_by_earlier_run(mode, source_info, target, at_name,
                                       reads_link ? symbolic_link_text(source) : "");
  }

  int clone_refusal(const std::string& source, const std::string& folder) override {
    const int input = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (input < 0) return 0;
    // Where the file system has no unnamed files the run's clone tells.
    const int probe = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const int refusal = probe >= 0 ? clone_contents(input, probe) : 0;
    if (probe >= 0) ::close(probe);
    ::close(input);
    return refusal;
  }
};

}  // namespace

PreviewDisk& local_preview_disk() {
  static PosixPreviewDisk disk;
  return disk;
}

}  // namespace parcelmix::native
