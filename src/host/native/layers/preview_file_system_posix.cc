#include "host/native/layers/preview_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/native/os/data_copy_posix.h"
#include "host/native/error_kinds.h"
#include "host/native/os/file_system_posix.h"
#include "host/native/values/posix_path.h"

namespace parcelmix::native {

namespace {

// What stat() says of a path on the real disk: errno 0 when it is there.
struct RealStatus {
  int error_number = 0;
  struct stat info {};
};

RealStatus real_status(const std::string& path) {
  RealStatus status;
  if (::stat(path.c_str(), &status.info) != 0) status.error_number = errno;
  return status;
}

bool is_named_pipe(const RealStatus& status) {
  return status.error_number == 0 && S_ISFIFO(status.info.st_mode);
}

// Whether a new entry could be made in folder on the real disk: errno 0, or
// what mkdir(2), open(O_CREAT), link(2) or rename(2) would fail with.
int real_room_in(const std::string& folder) {
  const RealStatus status = real_status(folder);
  if (status.error_number != 0) return status.error_number;
  if (!S_ISDIR(status.info.st_mode)) return ENOTDIR;
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The failures of making a link are os.link's and os.symlink's; those of
// making a file, the interpreter's file objects'.
const char* making_error_kind(LinkMode mode) {
  return mode == LinkMode::hard || mode == LinkMode::symbolic ? error_kind::os_error : error_kind::io_error;
}

// Where a new entry of a folder lands: the folder itself when it is on the
// disk, else, for a folder only planned, the nearest one above it that is.
// An empty path and device 0 when none is.
struct FolderOnDisk {
  std::string path;
  dev_t device = 0;
};

FolderOnDisk folder_on_disk(std::string folder) {
  for (;;) {
    const RealStatus status = real_status(folder);
    if (status.error_number == 0 && S_ISDIR(status.info.st_mode)) return FolderOnDisk{folder, status.info.st_dev};
    std::string parent = path_split(folder).first;
    if (parent.empty()) parent = ".";
    if (parent == folder) return FolderOnDisk{};
    folder = std::move(parent);
  }
}

}  // namespace

CopySettings PreviewFileSystem::settings_in_use() { return local_copy_settings(); }

bool PreviewFileSystem::is_real_folder(const std::string& path) {
  const RealStatus status = real_status(path);
  return status.error_number == 0 && S_ISDIR(status.info.st_mode);
}

void PreviewFileSystem::raise_already_there(const std::string& folder) {
  raise_system_error(error_kind::os_error, EEXIST, folder);
}

// One mkdir(2).
bool PreviewFileSystem::plan_folder(const std::string& folder) {
  // A planned entry, or anything on the disk, a dangling link included.
  struct stat link_info {};
  if (is_planned(folder) || ::lstat(folder.c_str(), &link_info) == 0) return false;
  const std::string parent = parent_folder(folder);
  if (is_planned_file(parent)) raise_system_error(error_kind::os_error, ENOTDIR, folder);
  if (!is_planned_folder(parent)) {
    if (const int error_number = real_room_in(parent)) raise_system_error(error_kind::os_error, error_number, folder);
  }
  plan_as_folder(folder);
  return true;
}

int PreviewFileSystem::clone_refusal(int source, unsigned long long source_device, const std::string& folder) {
  const FolderOnDisk landing = folder_on_disk(folder);
  const auto pair = std::make_pair(source_device, static_cast<unsigned long long>(landing.device));
  const auto known = clone_refusals_.find(pair);
  if (known != clone_refusals_.end()) return known->second;
  // An unnamed file in the folder, or in the nearest one on the disk above
  // it for a planned folder, vanishes when closed. Where the file system
  // has no unnamed files the run's own clone is left to tell.
  int refusal = 0;
  const int probe = ::open(landing.path.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe >= 0) {
    refusal = clone_contents(source, probe);
    ::close(probe);
  }
  clone_refusals_.emplace(pair, refusal);
  return refusal;
}

// shutil.copy's tests in their order (the folder rule, the same file, the
// named pipes, the source's open, the destination's open), with the file
// system's answers to the way the run makes each file: links an earlier
// run made, a name replaced by a rename in its folder, a hard link across
// devices, a clone the file system refuses.
void PreviewFileSystem::plan_copy(const std::string& source, const std::string& destination) {
  const std::string target = is_folder(destination) ? path_join(destination, path_basename(source)) : destination;
  const bool source_planned = is_planned_file(source);
  const bool target_planned = is_planned_file(target);
  const RealStatus source_status = source_planned ? RealStatus{ENOENT, {}} : real_status(source);
  const RealStatus target_status = target_planned ? RealStatus{ENOENT, {}} : real_status(target);
  // What stands at the name itself: a link there is replaced, not followed.
  struct stat at_name {};
  const bool name_taken = target_status.error_number == 0 && ::lstat(target.c_str(), &at_name) == 0;
  const bool link_at_name = name_taken && S_ISLNK(at_name.st_mode);

  if (name_taken && source_status.error_number == 0 &&
      made_by_earlier_run(settings_.link, source_status.info, target, at_name,
                          settings_.link == LinkMode::symbolic && link_at_name ? symbolic_link_text(source) : "")) {
    plan_as_file(target);
    return;
  }
  if (source_status.error_number == 0 && target_status.error_number == 0 &&
      source_status.info.st_dev == target_status.info.st_dev &&
      source_status.info.st_ino == target_status.info.st_ino) {
    throw HostError(error_kind::shutil_error, "`" + source + "` and `" + target + "` are the same file");
  }
  if (is_named_pipe(source_status)) throw HostError(error_kind::special_file_error, "`" + source + "` is a named pipe");
  if (is_named_pipe(target_status)) throw HostError(error_kind::special_file_error, "`" + target + "` is a named pipe");

  int input = -1;
  struct Closer {
    int& descriptor;
    ~Closer() {
      if (descriptor >= 0) ::close(descriptor);
    }
  } closer{input};
  if (!source_planned) {
    input = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (input < 0) raise_system_error(error_kind::io_error, errno, source);
    if (S_ISDIR(source_status.info.st_mode)) raise_system_error(error_kind::io_error, EISDIR, source);
  }
  if (target_planned) {
    plan_as_file(target);
    return;
  }

  const std::string parent = parent_folder(target);
  if (name_taken && !link_at_name) {
    if (S_ISDIR(target_status.info.st_mode)) raise_system_error(error_kind::io_error, EISDIR, target);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) raise_system_error(error_kind::io_error, errno, target);
    // A device is written into, whatever the mode.
    if (S_ISCHR(target_status.info.st_mode) || S_ISBLK(target_status.info.st_mode)) {
      plan_as_file(target);
      return;
    }
  }
  if (is_planned_file(parent)) raise_system_error(making_error_kind(settings_.link), ENOTDIR, target);
  // The new file or link is made in the folder, and put over what stands
  // at the name by a rename there: the folder's permissions count, not
  // those of a link's target.
  const int room = is_planned_folder(parent) ? 0 : real_room_in(parent);
  if (room == ENOENT || room == ENOTDIR) raise_system_error(making_error_kind(settings_.link), room, target);
  if (settings_.link == LinkMode::hard && source_status.error_number == 0 &&
      folder_on_disk(parent).device != source_status.info.st_dev) {
    raise_system_error(error_kind::os_error, EXDEV, target);
  }
  if (room != 0) {
    if (!(name_taken && !link_at_name && overwrites_in_place(settings_, room, at_name))) {
      raise_system_error(making_error_kind(settings_.link), room, target);
    }
    // The run writes over the file in place, and says so once.
    if (!collector_) warn_of_overwrite_in_place(parent);
  } else if (settings_.link == LinkMode::reflink && input >= 0) {
    if (const int refusal = clone_refusal(input, source_status.info.st_dev, parent)) {
      raise_system_error(error_kind::io_error, refusal, target);
    }
  }
  plan_as_file(target);
}

}  // namespace parcelmix::native
