// The file system on POSIX: the system calls behind the interpreter's os and
// shutil, made the same way, with the same errors.
#include "host/native/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "host/native/host_error.h"
#include "host/native/posix_path.h"

namespace parcelmix::native {

namespace {

// Closes the descriptor it holds unless the holder closed it first.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return descriptor_; }
  bool is_open() const { return descriptor_ >= 0; }

  // close(2)'s own result, for the one descriptor whose closing can report
  // a late write error.
  int close() { return ::close(std::exchange(descriptor_, -1)); }

 private:
  int descriptor_;
};

// ---- listing ----------------------------------------------------------------

// Big enough that a folder of a few hundred thousand entries is read in a
// few dozen calls, where readdir's own buffer would take hundreds.
constexpr size_t kDirectoryBufferSize = 256 * 1024;

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// ---- copying ----------------------------------------------------------------

// What one kernel copy call is asked for; the kernel caps it (at just under
// 2 GiB) and the loop goes on until the end of the source.
constexpr size_t kKernelCopyRequest = size_t{1} << 30;

// The read/write loop's buffer, on the stack: that loop serves the files the
// kernel cannot copy by itself, and empty files, so it must cost no
// allocation.
constexpr size_t kReadWriteBufferSize = 128 * 1024;

// The errors with which a kernel copy call says it cannot serve this pair of
// files, rather than that the data cannot be moved. Falling back is safe
// either way: the next method meets any real fault and reports it.
bool kernel_refuses(int error_number) {
  switch (error_number) {
    case EXDEV:
    case ENOSYS:
    case EOPNOTSUPP:
    case EINVAL:
    case EPERM:
    case EBADF:
      return true;
    default:
      return false;
  }
}

// Moves data from source's file offset to destination's with one kernel
// call, repeated until the end of the source: until a call finds nothing
// more, or as soon as the size that stat gave has moved, since a file that
// is not growing ends there and a further call would only say so. Returns
// true when the end is reached after data moved. Returns false when the
// call refuses, or finds nothing at the start (files such as /proc's report
// no size and some calls then copy nothing); the offsets then stand where
// the next method must go on. Any other error is the interpreter's pathless
// IOError of a failed read or write.
template <class KernelCopy>
bool copy_in_kernel(int source, int destination, off_t size, KernelCopy kernel_copy) {
  off_t moved = 0;
  for (;;) {
    const ssize_t count = kernel_copy(source, destination);
    if (count > 0) {
      moved += count;
      if (moved == size) return true;
    } else if (count == 0) {
      return moved > 0;
    } else if (errno != EINTR) {
      if (kernel_refuses(errno)) return false;
      raise_system_error("IOError", errno);
    }
  }
}

void write_all(int destination, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(destination, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      raise_system_error("IOError", errno);
    }
    // A regular file that takes nothing is full, as write(2) would say.
    if (count == 0) raise_system_error("IOError", ENOSPC);
    data += count;
    size -= static_cast<size_t>(count);
  }
}

void copy_by_read_write(int source, int destination) {
  char buffer[kReadWriteBufferSize];
  for (;;) {
    const ssize_t count = ::read(source, buffer, sizeof buffer);
    if (count == 0) return;
    if (count < 0) {
      if (errno == EINTR) continue;
      raise_system_error("IOError", errno);
    }
    write_all(destination, buffer, static_cast<size_t>(count));
  }
}

// Copies from source's offset to destination's until the end of the source,
// the fastest way the kernel allows. size_hint is the source's stat size;
// 0 goes straight to one read that confirms the end (or finds data that
// stat did not count).
void copy_contents(int source, int destination, off_t size_hint) {
  if (size_hint > 0) {
    if (copy_in_kernel(source, destination, size_hint, [](int in, int out) {
          return ::copy_file_range(in, nullptr, out, nullptr, kKernelCopyRequest, 0);
        })) {
      return;
    }
    if (copy_in_kernel(source, destination, size_hint, [](int in, int out) {
          return ::sendfile(out, in, nullptr, kKernelCopyRequest);
        })) {
      return;
    }
  }
  copy_by_read_write(source, destination);
}

// One stat() of a path, following links, kept for every test made on it.
struct PathStatus {
  bool found = false;
  struct stat info {};
};

PathStatus stat_path(const std::string& path) {
  PathStatus status;
  status.found = ::stat(path.c_str(), &status.info) == 0;
  return status;
}

bool is_named_pipe(const PathStatus& status) {
  return status.found && S_ISFIFO(status.info.st_mode);
}

bool posix_path_exists(const std::string& path);

// os.makedirs with the failing mkdir's errno returned (and its path stored)
// instead of raised, so that a parent's EEXIST can be let pass as the
// interpreter lets it pass. 0 when the folders are made.
int make_folder_tree(const std::string& folder, std::string& failed_path) {
  std::pair<std::string, std::string> parts = path_split(folder);
  if (parts.second.empty()) parts = path_split(parts.first);
  const auto& [head, tail] = parts;
  if (!head.empty() && !tail.empty() && !posix_path_exists(head)) {
    const int parent_error = make_folder_tree(head, failed_path);
    if (parent_error != 0 && parent_error != EEXIST) return parent_error;
    // "parent/." names the parent, which now exists.
    if (tail == ".") return 0;
  }
  if (::mkdir(folder.c_str(), 0777) != 0) {
    failed_path = folder;
    return errno;
  }
  return 0;
}

std::vector<std::string> posix_list_folder(const std::string& folder) {
  // The flags opendir(3) uses: O_DIRECTORY refuses anything but a folder
  // before it is opened for reading, so a named pipe cannot block the open.
  FileDescriptor directory(
      ::open(folder.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) raise_system_error("OSError", errno, folder);

  std::vector<std::string> names;
  // The folder's size is a fair guess at its entry count (tmpfs counts 20
  // bytes an entry, ext4 a little more); reserved room that is never filled
  // is never touched, so guessing high costs little.
  struct stat info {};
  if (::fstat(directory.get(), &info) == 0 && info.st_size > 0) {
    names.reserve(std::min<size_t>(static_cast<size_t>(info.st_size) / 16, size_t{1} << 22));
  }

  const std::unique_ptr<char[]> buffer(new char[kDirectoryBufferSize]);
  for (;;) {
    const ssize_t filled = ::getdents64(directory.get(), buffer.get(), kDirectoryBufferSize);
    if (filled == 0) break;
    if (filled < 0) {
      if (errno == EINTR) continue;
      raise_system_error("OSError", errno, folder);
    }
    for (ssize_t offset = 0; offset < filled;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + offset);
      if (!is_dot_or_dot_dot(entry->d_name)) names.emplace_back(entry->d_name);
      offset += entry->d_reclen;
    }
  }
  return names;
}

bool posix_path_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

void posix_make_folders(const std::string& folder) {
  std::string failed_path;
  const int error_number = make_folder_tree(folder, failed_path);
  if (error_number != 0) raise_system_error("OSError", error_number, failed_path);
}

// Fills the open destination from the open source and gives it the source's
// permission bits, as shutil's copyfile and copymode do, then closes it.
void fill_destination(int input, FileDescriptor& output, const struct stat& source_info,
                      const std::string& target) {
  copy_contents(input, output.get(), source_info.st_size);

  // copymode's os.chmod, on the open file, and only when the bits differ:
  // a file just made under the usual umask has them already, and leaving it
  // be saves an inode update a file. The check comes after the data, which
  // may have cleared set-id bits. shutil closes the file before its chmod;
  // a late write error reported by close(2) (network file systems)
  // therefore comes here after the mode is set, not before.
  const mode_t wanted = source_info.st_mode & 07777;
  struct stat made {};
  if (::fstat(output.get(), &made) != 0 || (made.st_mode & 07777) != wanted) {
    if (::fchmod(output.get(), wanted) != 0) raise_system_error("OSError", errno, target);
  }
  if (output.close() != 0) raise_system_error("IOError", errno);
}

// shutil.copy with every test it makes, in its order: the folder rule, the
// same file, the named pipes, the source's open, the destination's open.
// source_status is the source's stat, already taken.
void copy_with_every_test(const std::string& source, const std::string& destination,
                          PathStatus source_status) {
  // shutil.copy stats the destination for the folder rule and again, with
  // the source, for the same-file and named-pipe tests, and stats the source
  // once more for its mode; one stat of each serves all of them here.
  std::string target = destination;
  PathStatus target_status = stat_path(target);
  if (target_status.found && S_ISDIR(target_status.info.st_mode)) {
    target = path_join(target, path_basename(source));
    target_status = stat_path(target);
  }

  if (source_status.found && target_status.found &&
      source_status.info.st_dev == target_status.info.st_dev &&
      source_status.info.st_ino == target_status.info.st_ino) {
    throw HostError("shutil.Error", "`" + source + "` and `" + target + "` are the same file");
  }
  if (is_named_pipe(source_status)) {
    throw HostError("shutil.SpecialFileError", "`" + source + "` is a named pipe");
  }
  if (is_named_pipe(target_status)) {
    throw HostError("shutil.SpecialFileError", "`" + target + "` is a named pipe");
  }

  // O_NONBLOCK changes nothing for a regular file, but a named pipe put in
  // the source's place since the test above opens at once instead of
  // waiting for a writer.
  FileDescriptor input(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!input.is_open()) raise_system_error("IOError", errno, source);
  if (!source_status.found) {
    // The source appeared between the stat and the open; its mode is needed.
    if (::fstat(input.get(), &source_status.info) != 0) {
      raise_system_error("OSError", errno, source);
    }
  }
  // Python 2's open() opens a folder and then refuses it.
  if (S_ISDIR(source_status.info.st_mode)) raise_system_error("IOError", EISDIR, source);

  FileDescriptor output(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!output.is_open()) raise_system_error("IOError", errno, target);
  fill_destination(input.get(), output, source_status.info, target);
}

void posix_copy_file(const std::string& source, const std::string& destination) {
  const PathStatus source_status = stat_path(source);

  // The common case: a regular source and nothing at the destination yet.
  // Nothing there cannot be a folder, the source itself or a named pipe, so
  // every test shutil makes of the destination passes, and creating it
  // exclusively proves it absent without a stat of its own. The source is
  // opened first, as shutil does, so that a source that cannot be read
  // leaves nothing made. Anything else, a failed open included, takes the
  // way with every test, which meets the failure as the interpreter does.
  if (source_status.found && S_ISREG(source_status.info.st_mode)) {
    FileDescriptor input(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (input.is_open()) {
      FileDescriptor output(
          ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (output.is_open()) {
        fill_destination(input.get(), output, source_status.info, destination);
        return;
      }
    }
  }
  copy_with_every_test(source, destination, source_status);
}

class PosixFileSystem final : public FileSystem {
 public:
  std::vector<std::string> list_folder(const std::string& folder) override {
    return posix_list_folder(folder);
  }
  bool path_exists(const std::string& path) override { return posix_path_exists(path); }
  void make_folders(const std::string& folder) override { posix_make_folders(folder); }
  void copy_file(const std::string& source, const std::string& destination) override {
    posix_copy_file(source, destination);
  }
};

}  // namespace

FileSystem& local_file_system() {
  // Stateless, so one for the whole process; never destroyed, so that it
  // outlives whatever still copies at exit.
  static PosixFileSystem* const file_system = new PosixFileSystem;
  return *file_system;
}

}  // namespace parcelmix::native
