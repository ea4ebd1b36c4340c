// The file system on POSIX: the system calls behind the interpreter's os and
// shutil, made the same way, with the same errors.
#include "host/native/file_system.h"
#include "host/native/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "host/native/data_copy_posix.h"
#include "host/native/error_kinds.h"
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
    if (error_number != 0 && (index == 0 || error_number != EEXIST)) {
      failed_path = folder.substr(0, level.length);
      return error_number;
    }
  }
  return 0;
}

// ---- copying ----------------------------------------------------------------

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

PathStatus lstat_path(const std::string& path) {
  PathStatus status;
  status.found = ::lstat(path.c_str(), &status.info) == 0;
  return status;
}

bool is_named_pipe(const PathStatus& status) {
  return status.found && S_ISFIFO(status.info.st_mode);
}

bool same_inode(const struct stat& left, const struct stat& right) {
  return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

// The folder a destination's name lives in, for the files made beside it.
std::string folder_of(const std::string& path) {
  const std::string head = path_split(path).first;
  return head.empty() ? "." : head;
}

// A name in the destination's folder that no one else uses: a leading dot
// keeps it out of plain listings, and the process id and a counter keep it
// apart from other runs' (a name left by a killed run is skipped).
std::string hidden_name_beside(const std::string& target) {
  static std::atomic<unsigned long> counter{0};
  return path_join(path_split(target).first,
                   ".parcelmix-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
}

// os.path.abspath: what a symbolic link made from another folder must hold.
std::string absolute_path(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path_normalize(path);
  std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
  if (!here) raise_system_error(error_kind::os_error, errno);
  return path_normalize(path_join(here.get(), path));
}

// linkat() of an unnamed file's descriptor to a name. AT_EMPTY_PATH needs a
// privilege that /proc's link to the descriptor does not; whichever works
// first is kept.
int link_descriptor(int descriptor, const std::string& name) {
  static std::atomic<bool> through_proc{false};
  if (!through_proc.load(std::memory_order_relaxed)) {
    if (::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
    through_proc.store(true, std::memory_order_relaxed);
  }
  const std::string proc_name = "/proc/self/fd/" + std::to_string(descriptor);
  return ::linkat(AT_FDCWD, proc_name.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The last file system found unable to clone, so that plain copies onto it
// stop asking (one slot: a run writes to one output folder).
std::atomic<dev_t> device_without_clones{0};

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
  if (error_number != 0) raise_system_error(error_kind::os_error, error_number, failed_path);
}

// Gives a file just filled the source's permission bits, as shutil's
// copymode does, only when they differ (a file made under the usual umask
// has them already, and leaving it be saves an inode update a file).
// made_mode is the file's own mode as fstat gave it.
void give_source_mode(int output, mode_t made_mode, const struct stat& source_info,
                      const std::string& target) {
  const mode_t wanted = source_info.st_mode & 07777;
  if ((made_mode & 07777) != wanted && ::fchmod(output, wanted) != 0) {
    raise_system_error(error_kind::os_error, errno, target);
  }
}

class PosixFileSystem;

// What a copy puts at its destination, made ahead of its publication.
enum class Making {
  unnamed_file,     // data in an O_TMPFILE file, linked into place
  hidden_file,      // data in a file under a hidden name, renamed into place
  hard_link,        // the source's own inode
  symbolic_link,    // a link holding the source's absolute path
  device_write,     // a device at the destination, written into at finish()
  overwrite,        // the file at the destination, written into at finish(),
                    // as its folder takes no new file
  nothing,          // the destination already is what the mode makes
};

class PosixPendingCopy final : public PendingCopy {
 public:
  PosixPendingCopy(const CopySettings& settings, PosixFileSystem& file_system, std::string source,
                   std::string target)
      : settings_(settings), file_system_(file_system), source_(std::move(source)),
        target_(std::move(target)) {}
  ~PosixPendingCopy() override {
    if (!hidden_name_.empty()) ::unlink(hidden_name_.c_str());
  }

  // Every test shutil makes, the new file made whole, and put under the
  // target's name if nothing stands there.
  void prepare(const std::string& destination);

  bool published() const override { return published_; }
  void finish() override;
  void withdraw() override;

 private:
  // Makes the object at name; 0, EEXIST when something stands there, or
  // another errno.
  int make_at(const std::string& name);
  // The common case, a regular source and a free name: the file made and
  // linked without a stat of the destination, since a free name cannot be
  // a folder, the source itself or a named pipe, so every test shutil makes
  // of it passes. False when something stands at the name, or when any
  // fault calls for the way with every test, which meets it in shutil's
  // order; the data made is kept for that way.
  bool publish_at_free_name(const PathStatus& source_status);
  void prepare_with_every_test(const std::string& destination, PathStatus source_status);
  void publish_if_free();
  void took_free_name();
  void make_file_with_data(const struct stat& source_info);
  // Opens the new file that the data goes into: 0, or the errno of the
  // refusal.
  int open_new_file();
  void fill_new_file(const struct stat& source_info);
  void discard_made();
  void write_into_target(const struct stat& source_info);
  [[noreturn]] void fail_at_target(int error_number) const;
  void after_publication();

  const CopySettings settings_;
  PosixFileSystem& file_system_;
  std::string source_;
  std::string target_;
  Making making_ = Making::nothing;
  FileDescriptor input_{-1};
  FileDescriptor made_{-1};
  struct stat source_info_ {};
  std::string hidden_name_;
  std::string link_text_;
  bool published_ = false;
  // The inode publication put at the target, which withdraw() may remove.
  bool owns_target_ = false;
  dev_t made_device_ = 0;
  ino_t made_inode_ = 0;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::vector<std::string> list_folder(const std::string& folder) override {
    return posix_list_folder(folder);
  }
  bool path_exists(const std::string& path) override { return posix_path_exists(path); }
  void make_folders(const std::string& folder) override { posix_make_folders(folder); }

  void copy_file(const std::string& source, const std::string& destination) override {
    std::unique_ptr<PendingCopy> copy = start_copy(source, destination);
    if (!copy->published()) copy->finish();
  }

  std::unique_ptr<PendingCopy> start_copy(const std::string& source,
                                          const std::string& destination) override {
    auto copy = std::make_unique<PosixPendingCopy>(settings_, *this, source, destination);
    copy->prepare(destination);
    return copy;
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
  void note_new_name(const std::string& target) {
    if (!settings_.sync) return;
    std::string folder = folder_of(target);
    const std::lock_guard<std::mutex> lock(folders_mutex_);
    folders_to_sync_.insert(std::move(folder));
  }

 private:
  CopySettings settings_;
  std::mutex folders_mutex_;
  std::set<std::string> folders_to_sync_;
};

[[noreturn]] void PosixPendingCopy::fail_at_target(int error_number) const {
  // Files are the interpreter's file objects' errors; links are os.link's
  // and os.symlink's.
  const bool as_link = making_ == Making::hard_link || making_ == Making::symbolic_link;
  raise_system_error(as_link ? error_kind::os_error : error_kind::io_error, error_number, target_);
}

void PosixPendingCopy::prepare(const std::string& destination) {
  const PathStatus source_status = stat_path(source_);
  if (publish_at_free_name(source_status)) return;
  prepare_with_every_test(destination, source_status);
  publish_if_free();
}

bool PosixPendingCopy::publish_at_free_name(const PathStatus& source_status) {
  if (settings_.link == LinkMode::hard || settings_.link == LinkMode::symbolic) return false;
  if (!source_status.found || !S_ISREG(source_status.info.st_mode)) return false;
  input_ = FileDescriptor(::open(source_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!input_.is_open()) return false;
  source_info_ = source_status.info;
  try {
    make_file_with_data(source_info_);
  } catch (const HostError&) {
    discard_made();
    return false;
  }
  const int error_number = make_at(target_);
  if (error_number != 0) {
    if (error_number != EEXIST) discard_made();
    return false;
  }
  took_free_name();
  return true;
}

void PosixPendingCopy::discard_made() {
  made_ = FileDescriptor(-1);
  if (!hidden_name_.empty()) ::unlink(hidden_name_.c_str());
  hidden_name_.clear();
  making_ = Making::nothing;
}

void PosixPendingCopy::prepare_with_every_test(const std::string& destination,
                                               PathStatus source_status) {
  // shutil.copy stats the destination for the folder rule and again, with
  // the source, for the same-file and named-pipe tests, and stats the source
  // once more for its mode; one stat of each serves all of them here.
  PathStatus target_status = stat_path(target_);
  if (target_status.found && S_ISDIR(target_status.info.st_mode)) {
    // The file goes into the folder: data made beside it is of no use.
    discard_made();
    target_ = path_join(destination, path_basename(source_));
    target_status = stat_path(target_);
  }
  // What stands at the name itself: a link there is replaced, not followed.
  const PathStatus at_name = target_status.found ? lstat_path(target_) : PathStatus{};
  const bool link_at_name = at_name.found && S_ISLNK(at_name.info.st_mode);

  // A re-run with a link mode finds its own links: done, not the same file.
  if (settings_.link == LinkMode::symbolic && link_at_name) link_text_ = symbolic_link_text(source_);
  if (source_status.found && at_name.found &&
      made_by_earlier_run(settings_.link, source_status.info, target_, at_name.info, link_text_)) {
    making_ = Making::nothing;
    return;
  }

  if (source_status.found && target_status.found && same_inode(source_status.info, target_status.info)) {
    throw HostError(error_kind::shutil_error, "`" + source_ + "` and `" + target_ + "` are the same file");
  }
  if (is_named_pipe(source_status)) {
    throw HostError(error_kind::special_file_error, "`" + source_ + "` is a named pipe");
  }
  if (is_named_pipe(target_status)) {
    throw HostError(error_kind::special_file_error, "`" + target_ + "` is a named pipe");
  }

  // O_NONBLOCK changes nothing for a regular file, but a named pipe put in
  // the source's place since the test above opens at once instead of
  // waiting for a writer.
  input_ = FileDescriptor(::open(source_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!input_.is_open()) raise_system_error(error_kind::io_error, errno, source_);
  if (!source_status.found) {
    // The source appeared between the stat and the open; its mode is needed.
    if (::fstat(input_.get(), &source_status.info) != 0) raise_system_error(error_kind::os_error, errno, source_);
  }
  // Python 2's open() opens a folder and then refuses it.
  if (S_ISDIR(source_status.info.st_mode)) raise_system_error(error_kind::io_error, EISDIR, source_);
  source_info_ = source_status.info;

  // What opening the destination for writing would refuse: a folder (after
  // the folder rule, a folder of the source's name inside it), or a file
  // its owner made read-only.
  if (target_status.found && !link_at_name) {
    if (S_ISDIR(target_status.info.st_mode)) raise_system_error(error_kind::io_error, EISDIR, target_);
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      raise_system_error(error_kind::io_error, errno, target_);
    }
    if (S_ISCHR(target_status.info.st_mode) || S_ISBLK(target_status.info.st_mode)) {
      discard_made();
      making_ = Making::device_write;
      return;
    }
  }

  switch (settings_.link) {
    case LinkMode::hard:
      making_ = Making::hard_link;
      input_ = FileDescriptor(-1);
      break;
    case LinkMode::symbolic:
      making_ = Making::symbolic_link;
      if (link_text_.empty()) link_text_ = absolute_path(source_);
      input_ = FileDescriptor(-1);
      break;
    case LinkMode::copy:
    case LinkMode::reflink:
      if (made_.is_open()) {
        input_ = FileDescriptor(-1);
        break;
      }
      if (const int refusal = open_new_file()) {
        // A folder that takes no new file still lets the file standing at
        // the name be written, as the interpreter writes it.
        if (target_status.found && !link_at_name && overwrites_in_place(settings_, refusal, at_name.info)) {
          making_ = Making::overwrite;
          return;
        }
        fail_at_target(refusal);
      }
      fill_new_file(source_info_);
      break;
  }
}

void PosixPendingCopy::make_file_with_data(const struct stat& source_info) {
  if (const int refusal = open_new_file()) fail_at_target(refusal);
  fill_new_file(source_info);
}

int PosixPendingCopy::open_new_file() {
  // The new file is born unnamed in the destination's folder, so that
  // neither a kill nor a full disk can leave part of it under a name.
  const std::string folder = folder_of(target_);
  making_ = Making::unnamed_file;
  made_ = FileDescriptor(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (made_.is_open()) return 0;
  // File systems without unnamed files refuse with one of these.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  making_ = Making::hidden_file;
  for (;;) {
    std::string name = hidden_name_beside(target_);
    made_ = FileDescriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (made_.is_open()) {
      hidden_name_ = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
}

void PosixPendingCopy::fill_new_file(const struct stat& source_info) {
  struct stat made_info {};
  if (::fstat(made_.get(), &made_info) != 0) raise_system_error(error_kind::io_error, errno);
  made_device_ = made_info.st_dev;
  made_inode_ = made_info.st_ino;

  // A clone costs no data where the file system shares extents; where it
  // cannot, a plain copy says nothing of it and copies.
  bool cloned = false;
  if (settings_.link == LinkMode::reflink) {
    const int refusal = clone_contents(input_.get(), made_.get());
    if (refusal != 0) fail_at_target(refusal);
    cloned = true;
  } else if (source_info.st_size > 0 && device_without_clones.load(std::memory_order_relaxed) !=
                                            made_info.st_dev) {
    const int refusal = clone_contents(input_.get(), made_.get());
    cloned = refusal == 0;
    if (refusal == EOPNOTSUPP || refusal == ENOTTY || refusal == ENOSYS) {
      device_without_clones.store(made_info.st_dev, std::memory_order_relaxed);
    }
  }
  if (!cloned) copy_contents(input_.get(), made_.get(), source_info.st_size);
  input_ = FileDescriptor(-1);
  give_source_mode(made_.get(), made_info.st_mode, source_info, target_);
  if (settings_.sync && ::fsync(made_.get()) != 0) raise_system_error(error_kind::io_error, errno);
}

int PosixPendingCopy::make_at(const std::string& name) {
  switch (making_) {
    case Making::unnamed_file:
      return link_descriptor(made_.get(), name);
    case Making::hidden_file:
      return ::link(hidden_name_.c_str(), name.c_str()) == 0 ? 0 : errno;
    case Making::hard_link:
      return ::link(source_.c_str(), name.c_str()) == 0 ? 0 : errno;
    case Making::symbolic_link:
      return ::symlink(link_text_.c_str(), name.c_str()) == 0 ? 0 : errno;
    case Making::device_write:
    case Making::overwrite:
    case Making::nothing:
      break;
  }
  return 0;
}

void PosixPendingCopy::after_publication() {
  published_ = true;
  file_system_.note_new_name(target_);
  if (!hidden_name_.empty()) {
    ::unlink(hidden_name_.c_str());
    hidden_name_.clear();
  }
  // close(2) can report a late write error (network file systems); the
  // name is then taken back, as no whole file stands behind it.
  if (made_.is_open() && made_.close() != 0) {
    const int error_number = errno;
    withdraw();
    published_ = false;
    raise_system_error(error_kind::io_error, error_number);
  }
}

void PosixPendingCopy::publish_if_free() {
  if (making_ == Making::nothing) {
    published_ = true;
    return;
  }
  if (making_ == Making::device_write || making_ == Making::overwrite) return;
  const int error_number = make_at(target_);
  if (error_number == EEXIST) return;
  if (error_number != 0) fail_at_target(error_number);
  took_free_name();
}

void PosixPendingCopy::took_free_name() {
  owns_target_ = true;
  if (making_ == Making::hard_link) {
    made_device_ = source_info_.st_dev;
    made_inode_ = source_info_.st_ino;
  } else if (making_ == Making::symbolic_link) {
    struct stat made_info {};
    if (::lstat(target_.c_str(), &made_info) == 0) {
      made_device_ = made_info.st_dev;
      made_inode_ = made_info.st_ino;
    } else {
      owns_target_ = false;
    }
  }
  after_publication();
}

void PosixPendingCopy::finish() {
  if (published_) return;
  if (making_ == Making::device_write || making_ == Making::overwrite) {
    if (making_ == Making::overwrite) warn_of_overwrite_in_place(folder_of(target_));
    write_into_target(source_info_);
    published_ = true;
    return;
  }
  // Something stands at the name: the new object goes under a hidden name
  // beside it, then over it in one rename, so the name holds the old file
  // or the new one and a link there is replaced rather than followed.
  if (hidden_name_.empty()) {
    for (;;) {
      std::string name = hidden_name_beside(target_);
      const int error_number = make_at(name);
      if (error_number == 0) {
        hidden_name_ = std::move(name);
        break;
      }
      if (error_number != EEXIST) fail_at_target(error_number);
    }
  }
  if (::rename(hidden_name_.c_str(), target_.c_str()) != 0) fail_at_target(errno);
  hidden_name_.clear();
  after_publication();
}

void PosixPendingCopy::write_into_target(const struct stat& source_info) {
  FileDescriptor output(::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!output.is_open()) raise_system_error(error_kind::io_error, errno, target_);
  copy_contents(input_.get(), output.get(), source_info.st_size);
  struct stat made_info {};
  if (::fstat(output.get(), &made_info) != 0) raise_system_error(error_kind::io_error, errno);
  give_source_mode(output.get(), made_info.st_mode, source_info, target_);
  // A device takes no flush; a file written in place is the file itself.
  if (making_ == Making::overwrite && settings_.sync && ::fsync(output.get()) != 0) {
    raise_system_error(error_kind::io_error, errno);
  }
  if (output.close() != 0) raise_system_error(error_kind::io_error, errno);
}

void PosixPendingCopy::withdraw() {
  if (!published_ || !owns_target_) return;
  struct stat now {};
  if (::lstat(target_.c_str(), &now) == 0 && now.st_dev == made_device_ && now.st_ino == made_inode_) {
    ::unlink(target_.c_str());
  }
  published_ = false;
}

PosixFileSystem& posix_file_system() {
  // One for the whole process; never destroyed, so that it outlives
  // whatever still copies at exit.
  static PosixFileSystem* const file_system = new PosixFileSystem;
  return *file_system;
}

}  // namespace

FileSystem& local_file_system() { return posix_file_system(); }

CopySettings local_copy_settings() { return posix_file_system().copy_settings(); }

std::string symbolic_link_text(const std::string& source) { return absolute_path(source); }

bool made_by_earlier_run(LinkMode mode, const struct stat& source_info, const std::string& target,
                         const struct stat& at_name, const std::string& link_text) {
  if (mode == LinkMode::hard) return !S_ISLNK(at_name.st_mode) && same_inode(source_info, at_name);
  if (mode != LinkMode::symbolic || !S_ISLNK(at_name.st_mode)) return false;
  std::string held(static_cast<size_t>(at_name.st_size) + 1, '\0');
  const ssize_t length = ::readlink(target.c_str(), held.data(), held.size());
  return length >= 0 && static_cast<size_t>(length) == link_text.size() &&
         held.compare(0, static_cast<size_t>(length), link_text) == 0;
}

bool overwrites_in_place(const CopySettings& settings, int error_number, const struct stat& at_name) {
  return settings.link == LinkMode::copy && (error_number == EACCES || error_number == EPERM) &&
         S_ISREG(at_name.st_mode);
}

void warn_of_overwrite_in_place(const std::string& folder) {
  static std::atomic<bool> warned{false};
  if (warned.exchange(true)) return;
  // The program's name as invoked, as the command's other warnings give it.
  std::fprintf(stderr,
               "%s: warning: '%s' takes no new file; the files already there are written over in place, "
               "not replaced whole\n",
               program_invocation_name, folder.c_str());
}

}  // namespace parcelmix::native
