// A copy on POSIX made in two parts, for the engine that runs copies side
// by side: every check shutil.copy makes and the whole new file first, put
// under its name at once when the name is free; then, in the job's order,
// whatever cannot be taken back (replacing a file that stood at the name,
// writing into a device or into a file in place).
#include "host/native/os/pending_copy_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "host/native/os/copy_check_order.h"
#include "host/native/os/data_copy_posix.h"
#include "host/native/error_kinds.h"
#include "host/native/os/file_descriptor_posix.h"
#include "host/native/os/copy_rules_posix.h"
#include "host/native/host_error.h"
#include "host/native/values/posix_path.h"
#include "host/native/os/temporary_names_posix.h"

namespace parcelmix::native {

namespace {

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

// The same of name in a folder kept open: the path's folder and its name.
PathStatus stat_in(const OpenFolder& folder, const char* name) {
  PathStatus status;
  status.found = ::fstatat(folder.descriptor.get(), name, &status.info, 0) == 0;
  return status;
}

// Where the name in path starts, after its last '/'; null where the path
// ends in '/' and names no entry in a folder.
const char* name_in(const std::string& path) {
  const std::size_t start = path.rfind('/') + 1;  // 0 when there is no '/'
  return start < path.size() ? path.c_str() + start : nullptr;
}

PathStatus lstat_path(const std::string& path) {
  PathStatus status;
  status.found = ::lstat(path.c_str(), &status.info) == 0;
  return status;
}

bool is_named_pipe(const PathStatus& status) {
  return status.found && S_ISFIFO(status.info.st_mode);
}

// linkat() of an unnamed file's descriptor to a name, relative to folder
// (AT_FDCWD: the working folder). AT_EMPTY_PATH needs a privilege that
// /proc's link to the descriptor does not; whichever works first is kept.
int link_descriptor(int descriptor, int folder, const char* name) {
  static std::atomic<bool> through_proc{false};
  if (!through_proc.load(std::memory_order_relaxed)) {
    if (::linkat(descriptor, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
    through_proc.store(true, std::memory_order_relaxed);
  }
  const std::string proc_name = "/proc/self/fd/" + std::to_string(descriptor);
  return ::linkat(AT_FDCWD, proc_name.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Whether the process ran short of descriptors, which the kept folders may
// be holding.
bool short_of_descriptors(int error_number) { return error_number == EMFILE || error_number == ENFILE; }

// The last file system found unable to clone, so that plain copies onto it
// stop asking (one slot: a run writes to one output folder).
std::atomic<dev_t> device_without_clones{0};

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
  PosixPendingCopy(const CopySettings& settings, PublishedNames& names, OpenFolders& folders,
                   TakeBack take_back, std::string source, std::string target)
      : settings_(settings), names_(names), folders_(folders), take_back_(take_back),
        source_(std::move(source)), target_(std::move(target)) {}
  ~PosixPendingCopy() override {
    if (!hidden_name_.empty()) ::unlink(hidden_name_.c_str());
  }

  // Every test shutil makes, the new file made whole, and put under the
  // target's name if nothing stands there.
  void prepare(const std::string& destination);

  bool published() const override { return published_; }
  // What takes back this copy, once it stands at a name that was free and
  // nothing but a withdraw can follow; null otherwise.
  std::unique_ptr<PendingCopy> published_part();
  void finish() override;
  void withdraw() override;

 private:
  // Makes the object at name; 0, EEXIST when something stands there, or
  // another errno.
  int make_at(const std::string& name);
  // The common case, a plain copy of a regular source to a free name: the
  // file made and linked without a stat of the destination, since a free
  // name cannot be a folder, the source itself or a named pipe, so every
  // test shutil makes of it passes; the source opened in its folder kept
  // open (source_folder, when there is one), the file made and linked in
  // the destination's. False when something stands at the name, or when
  // any fault calls for the way with every test, which meets it in shutil's
  // order; the data made is kept for that way.
  // stat() of the source, by name in its folder kept open (set in folder)
  // where a name is given and the folder can be kept, else by its path.
  PathStatus stat_source(const char* name, std::shared_ptr<const OpenFolder>& folder);
  bool publish_at_free_name(const PathStatus& source_status, const OpenFolder* source_folder,
                            const char* source_name, const std::string& folder_path);
  bool publish_in_folder(const OpenFolder& folder, const std::string& folder_path, const char* name);
  void prepare_with_every_test(const std::string& destination, PathStatus source_status);
  // The new file or link, made beside the target's name; file_at_name when
  // a file (no link) stands there, as at_name shows it.
  void make_beside(bool file_at_name, const PathStatus& at_name);
  void publish_if_free();
  void took_free_name();
  void make_file_with_data(const struct stat& source_info, const OpenFolder* folder);
  // Opens the new file that the data goes into, in folder when one is
  // given, else in the target's folder by its path: 0, or the errno of the
  // refusal.
  int open_new_file(const OpenFolder* folder = nullptr);
  // Fills the new file made in folder (null: a folder known by its path
  // only) and gives it the source's mode.
  void fill_new_file(const struct stat& source_info, const OpenFolder* folder = nullptr);
  void discard_made();
  void write_into_target(const struct stat& source_info);
  [[noreturn]] void fail_at_target(int error_number) const;
  void after_publication();

  const CopySettings settings_;
  PublishedNames& names_;
  OpenFolders& folders_;
  const TakeBack take_back_;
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

[[noreturn]] void PosixPendingCopy::fail_at_target(int error_number) const {
  // Files are the interpreter's file objects' errors; links are os.link's
  // and os.symlink's.
  const bool as_link = making_ == Making::hard_link || making_ == Making::symbolic_link;
  raise_system_error(as_link ? error_kind::os_error : error_kind::io_error, error_number, target_);
}

void PosixPendingCopy::prepare(const std::string& destination) {
  // Before this run leaves a name of its own there, and before anything
  // counts the folder's entries again.
  const std::string folder = folder_of(target_);
  remove_stale_temporaries(folder);
  // A copy that may go the common way looks at its source in the source's
  // folder kept open, as it makes its file in the destination's.
  const bool plain = settings_.link == LinkMode::copy || settings_.link == LinkMode::reflink;
  const char* const source_name = plain ? name_in(source_) : nullptr;
  std::shared_ptr<const OpenFolder> source_folder;
  const PathStatus source_status = stat_source(source_name, source_folder);
  if (plain && publish_at_free_name(source_status, source_folder.get(), source_name, folder)) return;
  prepare_with_every_test(destination, source_status);
  publish_if_free();
}

PathStatus PosixPendingCopy::stat_source(const char* name, std::shared_ptr<const OpenFolder>& folder) {
  if (name == nullptr) return stat_path(source_);
  const std::string folder_path = folder_of(source_);
  folder = folders_.open(folder_path);
  if (!folder) return stat_path(source_);
  const PathStatus status = stat_in(*folder, name);
  if (status.found) return status;
  // A source the kept folder lacks is looked for by its path after all:
  // that folder may have been removed or replaced behind the run's back.
  folder = nullptr;
  const PathStatus by_path = stat_path(source_);
  if (by_path.found) folders_.forget(folder_path);
  return by_path;
}

bool PosixPendingCopy::publish_at_free_name(const PathStatus& source_status, const OpenFolder* source_folder,
                                            const char* source_name, const std::string& folder_path) {
  if (!source_status.found || !S_ISREG(source_status.info.st_mode)) return false;
  const char* const name = name_in(target_);
  if (name == nullptr) return false;
  constexpr int kSourceFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  input_ = FileDescriptor(source_folder != nullptr
                              ? ::openat(source_folder->descriptor.get(), source_name, kSourceFlags)
                              : ::open(source_.c_str(), kSourceFlags));
  if (!input_.is_open()) {
    if (short_of_descriptors(errno)) folders_.close_idle();
    return false;
  }
  source_info_ = source_status.info;
  const std::shared_ptr<const OpenFolder> folder = folders_.open(folder_path);
  if (!folder) return false;
  return publish_in_folder(*folder, folder_path, name);
}

bool PosixPendingCopy::publish_in_folder(const OpenFolder& folder, const std::string& folder_path,
                                         const char* name) {
  try {
    make_file_with_data(source_info_, &folder);
  } catch (const HostError& error) {
    const int error_number = error.cause() ? error.cause()->error_number : 0;
    if (short_of_descriptors(error_number)) folders_.close_idle();
    // A folder removed behind the run's back takes no file; its path may
    // name another by now.
    if (error_number == ENOENT) folders_.forget(folder_path);
    discard_made();
    return false;
  }
  const int error_number = making_ == Making::unnamed_file
                               ? link_descriptor(made_.get(), folder.descriptor.get(), name)
                               : make_at(target_);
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
  PathStatus target_status;
  PathStatus at_name;
  bool link_at_name = false;
  run_copy_checks([&](CopyCheck check) {
    switch (check) {
      case CopyCheck::folder_rule:
        target_status = stat_path(target_);
        if (target_status.found && S_ISDIR(target_status.info.st_mode)) {
          // The file goes into the folder: data made beside it is of no use.
          discard_made();
          target_ = path_join(destination, path_basename(source_));
          remove_stale_temporaries(destination);
          target_status = stat_path(target_);
        }
        // What stands at the name itself: a link there is replaced, not
        // followed.
        at_name = target_status.found ? lstat_path(target_) : PathStatus{};
        link_at_name = at_name.found && S_ISLNK(at_name.info.st_mode);
        return true;

      case CopyCheck::earlier_run:
        // A re-run with a link mode finds its own links: done, not the
        // same file.
        if (settings_.link == LinkMode::symbolic && link_at_name) link_text_ = symbolic_link_text(source_);
        if (source_status.found && at_name.found &&
            made_by_earlier_run(settings_.link, source_status.info, target_, at_name.info, link_text_)) {
          making_ = Making::nothing;
          return false;
        }
        return true;

      case CopyCheck::same_file:
        if (source_status.found && target_status.found && same_inode(source_status.info, target_status.info)) {
          raise_same_file_error(source_, target_);
        }
        return true;

      case CopyCheck::named_pipes:
        if (is_named_pipe(source_status)) raise_named_pipe_error(source_);
        if (is_named_pipe(target_status)) raise_named_pipe_error(target_);
        return true;

      case CopyCheck::source_open:
        // O_NONBLOCK changes nothing for a regular file, but a named pipe
        // put in the source's place since the test above opens at once
        // instead of waiting for a writer.
        input_ = FileDescriptor(::open(source_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!input_.is_open()) raise_system_error(error_kind::io_error, errno, source_);
        if (!source_status.found) {
          // The source appeared between the stat and the open; its mode is
          // needed.
          if (::fstat(input_.get(), &source_status.info) != 0) {
            raise_system_error(error_kind::os_error, errno, source_);
          }
        }
        // Python 2's open() opens a folder and then refuses it.
        if (S_ISDIR(source_status.info.st_mode)) raise_system_error(error_kind::io_error, EISDIR, source_);
        source_info_ = source_status.info;
        return true;

      case CopyCheck::destination_open:
        // What opening the destination for writing would refuse: a folder
        // (after the folder rule, a folder of the source's name inside it),
        // or a file its owner made read-only.
        if (target_status.found && !link_at_name) {
          if (S_ISDIR(target_status.info.st_mode)) raise_system_error(error_kind::io_error, EISDIR, target_);
          if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            raise_system_error(error_kind::io_error, errno, target_);
          }
          if (S_ISCHR(target_status.info.st_mode) || S_ISBLK(target_status.info.st_mode)) {
            discard_made();
            making_ = Making::device_write;
            return false;
          }
        }
        return true;

      case CopyCheck::making:
        make_beside(target_status.found && !link_at_name, at_name);
        return true;
    }
    return true;
  });
}

void PosixPendingCopy::make_beside(bool file_at_name, const PathStatus& at_name) {
  switch (settings_.link) {
    case LinkMode::hard:
      making_ = Making::hard_link;
      input_ = FileDescriptor(-1);
      break;
    case LinkMode::symbolic:
      making_ = Making::symbolic_link;
      if (link_text_.empty()) link_text_ = symbolic_link_text(source_);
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
        if (file_at_name && overwrites_in_place(settings_, refusal, at_name.info)) {
          making_ = Making::overwrite;
          return;
        }
        fail_at_target(refusal);
      }
      fill_new_file(source_info_);
      break;
  }
}

void PosixPendingCopy::make_file_with_data(const struct stat& source_info, const OpenFolder* folder) {
  if (const int refusal = open_new_file(folder)) fail_at_target(refusal);
  fill_new_file(source_info, folder);
}

int PosixPendingCopy::open_new_file(const OpenFolder* folder) {
  // The new file is born unnamed in the destination's folder, so that
  // neither a kill nor a full disk can leave part of it under a name.
  constexpr int kUnnamed = O_TMPFILE | O_WRONLY | O_CLOEXEC;
  making_ = Making::unnamed_file;
  made_ = FileDescriptor(folder != nullptr ? ::openat(folder->descriptor.get(), ".", kUnnamed, 0666)
                                           : ::open(folder_of(target_).c_str(), kUnnamed, 0666));
  if (made_.is_open()) return 0;
  // File systems without unnamed files refuse with one of these.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  making_ = Making::hidden_file;
  for (;;) {
    std::string name = temporary_name_beside(target_);
    made_ = FileDescriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (made_.is_open()) {
      hidden_name_ = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
}

void PosixPendingCopy::fill_new_file(const struct stat& source_info, const OpenFolder* folder) {
  // The new file's own mode, which its folder gives every file made there
  // alike, and its identity, which only taking it back needs (a withdraw(),
  // or a close that reports a late write error): a copy that is never taken
  // back, into a folder whose files' mode is known, has no call to make for
  // them.
  struct stat made_info {};
  const int known_mode = folder != nullptr ? folder->new_file_mode.load(std::memory_order_relaxed) : -1;
  if (known_mode >= 0 && take_back_ == TakeBack::never && !folder->close_may_fail) {
    made_info.st_mode = static_cast<mode_t>(known_mode);
  } else {
    if (::fstat(made_.get(), &made_info) != 0) raise_system_error(error_kind::io_error, errno);
    made_device_ = made_info.st_dev;
    made_inode_ = made_info.st_ino;
    if (folder != nullptr) folder->new_file_mode.store(made_info.st_mode & 07777, std::memory_order_relaxed);
  }
  // The clones' hint goes by the folder's device where it is known, so that
  // it is the same whether the file was looked at or not.
  made_info.st_dev = folder != nullptr ? folder->device : made_info.st_dev;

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
      return link_descriptor(made_.get(), AT_FDCWD, name.c_str());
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
  names_.note_new_name(target_);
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
      std::string name = temporary_name_beside(target_);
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

// Removes target while it still holds the file made as device and inode:
// one someone else put there since is theirs.
void remove_if_still_made(const std::string& target, dev_t device, ino_t inode) {
  struct stat now {};
  if (::lstat(target.c_str(), &now) == 0 && now.st_dev == device && now.st_ino == inode) {
    ::unlink(target.c_str());
  }
}

void PosixPendingCopy::withdraw() {
  if (!published_ || !owns_target_) return;
  remove_if_still_made(target_, made_device_, made_inode_);
  published_ = false;
}

// A copy in place at a name that was free, as it waits in the copy engine's
// window: only what takes it back, a small part of what making it needed.
class PublishedPosixCopy final : public PendingCopy {
 public:
  PublishedPosixCopy(std::string target, dev_t device, ino_t inode)
      : target_(std::move(target)), device_(device), inode_(inode) {}

  bool published() const override { return true; }
  void finish() override {}
  void withdraw() override {
    if (target_.empty()) return;
    remove_if_still_made(target_, device_, inode_);
    target_.clear();
  }

 private:
  std::string target_;
  dev_t device_;
  ino_t inode_;
};

std::unique_ptr<PendingCopy> PosixPendingCopy::published_part() {
  if (!published_ || !hidden_name_.empty() || input_.is_open() || made_.is_open()) return nullptr;
  published_ = false;
  // A name this copy did not make is no name to take back.
  if (!owns_target_) return std::make_unique<PublishedPosixCopy>(std::string(), 0, 0);
  return std::make_unique<PublishedPosixCopy>(std::move(target_), made_device_, made_inode_);
}

}  // namespace

std::unique_ptr<PendingCopy> start_posix_copy(const CopySettings& settings, PublishedNames& names,
                                              OpenFolders& folders, TakeBack take_back,
                                              const std::string& source, const std::string& destination) {
  auto copy = std::make_unique<PosixPendingCopy>(settings, names, folders, take_back, source, destination);
  copy->prepare(destination);
  if (take_back == TakeBack::possible) {
    if (auto published = copy->published_part()) return published;
  }
  return copy;
}

}  // namespace parcelmix::native
