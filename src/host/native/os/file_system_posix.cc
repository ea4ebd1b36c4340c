// The file system on POSIX: the system calls behind the interpreter's os and
// shutil, made the same way, with the same errors.
#include "host/native/os/file_system.h"
#include "host/native/os/copy_rules_posix.h"
#include "host/native/os/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "host/native/error_kinds.h"
#include "host/native/os/file_descriptor_posix.h"
#include "host/native/host_error.h"
#include "host/native/os/pending_copy_posix.h"
#include "host/native/values/posix_path.h"
#include "host/native/os/temporary_names_posix.h"

namespace parcelmix::native {

namespace {

// ---- listing ----------------------------------------------------------------

// Big enough that a folder of a few hundred thousand entries is read in a
// few dozen calls, where readdir's own buffer would take hundreds.
constexpr size_t kDirectoryBufferSize = 256 * 1024;

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// ---- folders ----------------------------------------------------------------

// stat() of path[0, length), the string cut short in place for the call and
// mended after it, so that walking up a long path's parents copies nothing.
bool prefix_exists(std::string& path, size_t length) {
  const char kept = path[length];
  path[length] = '\0';
  struct stat info;
  const bool found = ::stat(path.c_str(), &info) == 0;
  path[length] = kept;
  return found;
}

int make_folder_at_prefix(std::string& path, size_t length) {
  const char kept = path[length];
  path[length] = '\0';
  const int result = ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
  path[length] = kept;
  return result;
}

// One call of os.makedirs' recursion: the prefix it makes, whether it went
// on to its parent first, and whether its tail is ".".
struct FolderLevel {
  size_t length;
  bool made_parent_first;
  bool dot_tail;
};

// os.makedirs with the failing mkdir's errno returned (and its path stored)
// instead of raised. The interpreter recurses once per missing parent; the
// same calls are made here from a list of the levels, so that a path of
// tens of thousands of components costs a few bytes a level, not a stack
// frame and a copy of the path. 0 when the folders are made.
int make_folder_tree(const std::string& folder, std::string& failed_path) {
  std::string path = folder;
  std::vector<FolderLevel> levels;
  for (size_t length = path.size();;) {
    const std::string_view whole(path.data(), length);
    SplitPoint point = path_split_point(whole);
    size_t head_length = point.head_length;
    std::string_view tail = whole.substr(point.tail_start);
    if (tail.empty()) {
      const std::string_view head = whole.substr(0, head_length);
      point = path_split_point(head);
      head_length = point.head_length;
      tail = head.substr(point.tail_start);
    }
    const bool parent_first = head_length > 0 && !tail.empty() && !prefix_exists(path, head_length);
    levels.push_back({length, parent_first, tail == "."});
    if (!parent_first) break;
    length = head_length;
  }

  // The outermost missing parent first. A parent's EEXIST is let pass, as
  // the interpreter lets it pass; "parent/." names the parent just made.
  for (size_t index = levels.size(); index-- > 0;) {
    const FolderLevel& level = levels[index];
    if (level.made_parent_first && level.dot_tail) continue;
    const int error_number = make_folder_at_prefix(path, level.length);
    if (error_number == 0) note_folder_made(folder.substr(0, level.length));
    if (error_number != 0 && (index == 0 || error_number != EEXIST)) {
      failed_path = folder.substr(0, level.length);
      return error_number;
    }
  }
  return 0;
}

std::vector<std::string> posix_list_folder(const std::string& folder) {
  // The flags opendir(3) uses: O_DIRECTORY refuses anything but a folder
  // before it is opened for reading, so a named pipe cannot block the open.
  FileDescriptor directory(
      ::open(folder.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) raise_system_error(error_kind::os_error, errno, folder);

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
      raise_system_error(error_kind::os_error, errno, folder);
    }
    for (ssize_t offset = 0; offset < filled;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + offset);
      // A file this program is still making, or one a killed run left, is
      // none of the user's: it is never a sample, nor a sign of one.
      if (!is_dot_or_dot_dot(entry->d_name) && !is_temporary_name(entry->d_name)) {
        names.emplace_back(entry->d_name);
      }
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
  if (error_number != 0) raise_system_error(error_kind::os_error, error_number, failed_path);
}

bool posix_is_regular_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The rest of a file open for reading, at most limit bytes; size is a guess
// of its length (0 where it has none), good until the file changes under the
// read: the limit holds whatever it grows to.
std::string read_to_end(int input, const std::string& path, std::size_t limit, std::size_t size) {
  std::string contents;
  contents.reserve(std::min(size, limit));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(input, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      raise_system_error(error_kind::io_error, errno, path);
    }
    if (contents.size() + static_cast<std::size_t>(got) > limit) raise_too_large(path, limit);
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return contents;
}

// The file at path opened for reading, with what fstat finds of it; a
// folder refused as reading it would fail.
FileDescriptor open_to_read(const std::string& path, int flags, struct stat& info) {
  FileDescriptor input(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
  if (!input.is_open()) raise_system_error(error_kind::io_error, errno, path);
  if (::fstat(input.get(), &info) != 0) raise_system_error(error_kind::io_error, errno, path);
  if (S_ISDIR(info.st_mode)) raise_system_error(error_kind::io_error, EISDIR, path);
  return input;
}

// O_NONBLOCK: a named pipe or a terminal opens at once instead of waiting
// for the other end (with no writer, for ever, and a stop could not end
// it); what the open found is then looked at before anything is read.
std::string posix_read_file(const std::string& path, std::size_t limit) {
  struct stat info {};
  const FileDescriptor input = open_to_read(path, O_NONBLOCK, info);
  if (S_ISFIFO(info.st_mode)) raise_not_a_regular_file(path, "a named pipe");
  if (S_ISSOCK(info.st_mode)) raise_not_a_regular_file(path, "a socket");
  if (!S_ISREG(info.st_mode)) raise_not_a_regular_file(path, "a device");
  if (static_cast<unsigned long long>(info.st_size) > limit) raise_too_large(path, limit);
  return read_to_end(input.get(), path, limit, static_cast<std::size_t>(info.st_size));
}

// A file the user named: a pipe is waited on, as the user who gave one
// means it to be.
std::string posix_read_input(const std::string& path, std::size_t limit) {
  struct stat info {};
  const FileDescriptor input = open_to_read(path, 0, info);
  const std::size_t size = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
  return read_to_end(input.get(), path, limit, size);
}

// The folder's device and inode, which no path holds (a path has no NUL
// byte); a folder that cannot be looked at is known by its path.
std::string posix_folder_identity(const std::string& folder) {
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return folder;
  return std::string(1, '\0') + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// Marks a folder step as the call returns or throws: a copy that starts
// after it has seen what the step saw or changed.
class FolderStep {
 public:
  explicit FolderStep(OpenFolders& folders) : folders_(folders) {}
  ~FolderStep() { folders_.after_folder_step(); }
  FolderStep(const FolderStep&) = delete;
  FolderStep& operator=(const FolderStep&) = delete;

 private:
  OpenFolders& folders_;
};

class PosixFileSystem final : public FileSystem, private PublishedNames {
 public:
  // The folder steps: after each, copies look at their kept folders again.
  std::vector<std::string> list_folder(const std::string& folder) override {
    const FolderStep step(open_folders_);
    return posix_list_folder(folder);
  }
  bool path_exists(const std::string& path) override {
    const FolderStep step(open_folders_);
    return posix_path_exists(path);
  }
  void make_folders(const std::string& folder) override {
    const FolderStep step(open_folders_);
    posix_make_folders(folder);
  }
  bool remove_folder(const std::string& folder) override {
    const FolderStep step(open_folders_);
    if (::rmdir(folder.c_str()) != 0) return false;
    // Kept open, a removed folder would keep its inode, which a disk out of
    // inodes counts against the copies after it.
    open_folders_.forget(folder);
    return true;
  }
  std::string folder_identity(const std::string& folder) override { return posix_folder_identity(folder); }
  // Reads of the dataset, which change nothing: no folder step.
  bool is_regular_file(const std::string& path) override { return posix_is_regular_file(path); }
  std::string read_file(const std::string& path, std::size_t limit) override { return posix_read_file(path, limit); }
  std::string read_input(const std::string& path, std::size_t limit) override { return posix_read_input(path, limit); }
  bool may_have_entry(const std::string& path) override {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
  }

  void copy_file(const std::string& source, const std::string& destination) override {
    std::unique_ptr<PendingCopy> copy =
        start_posix_copy(settings_, *this, open_folders_, TakeBack::never, source, destination);
    if (!copy->published()) copy->finish();
  }

  std::unique_ptr<PendingCopy> start_copy(const std::string& source,
                                          const std::string& destination) override {
    return start_posix_copy(settings_, *this, open_folders_, TakeBack::possible, source, destination);
  }

  void use_copy_settings(const CopySettings& settings) override { settings_ = settings; }
  const CopySettings& copy_settings() const { return settings_; }

  void finish_copies() override {
    std::set<std::string> folders;
    {
      const std::lock_guard<std::mutex> lock(folders_mutex_);
      folders.swap(folders_to_sync_);
    }
    for (const std::string& folder : folders) {
      FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!directory.is_open() || ::fsync(directory.get()) != 0) {
        raise_system_error(error_kind::os_error, errno, folder);
      }
    }
  }

  // A folder that received a name, for finish_copies() under --sync.
  void note_new_name(const std::string& target) override {
    if (!settings_.sync) return;
    std::string folder = folder_of(target);
    const std::lock_guard<std::mutex> lock(folders_mutex_);
    folders_to_sync_.insert(std::move(folder));
  }

 private:
  CopySettings settings_;
  OpenFolders open_folders_;
  std::mutex folders_mutex_;
  std::set<std::string> folders_to_sync_;
};

PosixFileSystem& posix_file_system() {
  // One for the whole process; never destroyed, so that it outlives
  // whatever still copies at exit.
  static PosixFileSystem* const file_system = new PosixFileSystem;
  return *file_system;
}

}  // namespace

FileSystem& local_file_system() { return posix_file_system(); }

CopySettings local_copy_settings() { return posix_file_system().copy_settings(); }

}  // namespace parcelmix::native
