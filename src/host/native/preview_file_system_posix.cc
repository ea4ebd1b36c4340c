/*
 * Works out whether one mkdir or one copy would succeed by asking the disk with stat, lstat,
 * access and a read-only open, and records what would have been made in the planned sets. The sets
 * are consulted before the disk, because a planned entry need not exist there. A refusal is thrown
 * before anything is recorded, so a failed step leaves the sets as they were. Later steps build on
 * earlier ones, so operations must be planned in the order they would run.
 */
#include "host/native/preview_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/native/error_kinds.h"
#include "host/native/posix_path.h"

namespace parcelmix::native {

namespace {

// What stat() says of a path on the real disk: errno 0 when it is there.
struct RealStatus {
  int error_number = 0;
  struct stat info {};
};

// Follows links, so a dangling one counts as missing; info means something only while error_number
// is 0.
RealStatus real_status(const std::string& path) {
  RealStatus status;
  if (::stat(path.c_str(), &status.info) != 0) status.error_number = errno;
  return status;
}

bool is_named_pipe(const RealStatus& status) {
  return status.error_number == 0 && S_ISFIFO(status.info.st_mode);
}

// Whether a new entry could be made in folder on the real disk: errno 0, or
// what mkdir(2) or open(O_CREAT) would fail with.
int real_room_in(const std::string& folder) {
  const RealStatus status = real_status(folder);
  if (status.error_number != 0) return status.error_number;
  if (!S_ISDIR(status.info.st_mode)) return ENOTDIR;
  // Making an entry takes both write and search permission on the folder.
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace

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
  // False means the name is taken, by a folder or by anything else, and nothing is recorded.
  if (planned_folders_.count(folder) != 0 || planned_files_.count(folder) != 0 ||
      ::lstat(folder.c_str(), &link_info) == 0) {
    return false;
  }
  const std::string parent = parent_folder(folder);
  if (planned_files_.count(parent) != 0) raise_system_error(error_kind::os_error, ENOTDIR, folder);
  // A planned parent may not be on the disk yet, where asking would give ENOENT, so it is taken as
  // having room.
  if (planned_folders_.count(parent) == 0) {
    if (const int error_number = real_room_in(parent)) raise_system_error(error_kind::os_error, error_number, folder);
  }
  planned_folders_.insert(folder);
  return true;
}

// shutil.copy's tests in their order: the folder rule, the same file, the
// named pipes, the source's open, the destination's open.
void PreviewFileSystem::plan_copy(const std::string& source, const std::string& destination) {
  const std::string target = is_folder(destination) ? path_join(destination, path_basename(source)) : destination;
  const bool source_planned = planned_files_.count(source) != 0;
  const bool target_planned = planned_files_.count(target) != 0;
  // ENOENT stands in for a planned file, so that the tests below do not judge it by what the disk
  // holds now.
  const RealStatus source_status = source_planned ? RealStatus{ENOENT, {}} : real_status(source);
  const RealStatus target_status = target_planned ? RealStatus{ENOENT, {}} : real_status(target);

  // Device and inode together identify a file, so links and other spellings of one path are caught
  // too.
  if (source_status.error_number == 0 && target_status.error_number == 0 &&
      source_status.info.st_dev == target_status.info.st_dev &&
      source_status.info.st_ino == target_status.info.st_ino) {
    throw HostError(error_kind::shutil_error, "`" + source + "` and `" + target + "` are the same file");
  }
  if (is_named_pipe(source_status)) throw HostError(error_kind::special_file_error, "`" + source + "` is a named pipe");
  if (is_named_pipe(target_status)) throw HostError(error_kind::special_file_error, "`" + target + "` is a named pipe");

  if (!source_planned) {
    const int input = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (input < 0) raise_system_error(error_kind::io_error, errno, source);
    ::close(input);
    // A folder can be opened read-only without error, so it needs this test of its own.
    if (S_ISDIR(source_status.info.st_mode)) raise_system_error(error_kind::io_error, EISDIR, source);
  }

  if (!target_planned) {
    if (target_status.error_number == 0) {
      if (S_ISDIR(target_status.info.st_mode)) raise_system_error(error_kind::io_error, EISDIR, target);
      // Overwriting needs write permission on the file itself, not on its folder.
      if (::access(target.c_str(), W_OK) != 0) raise_system_error(error_kind::io_error, errno, target);
    } else {
      const std::string parent = parent_folder(target);
      if (planned_files_.count(parent) != 0) raise_system_error(error_kind::io_error, ENOTDIR, target);
      if (planned_folders_.count(parent) == 0) {
        if (const int error_number = real_room_in(parent)) raise_system_error(error_kind::io_error, error_number, target);
      }
    }
  }
  planned_files_.insert(target);
}

}  // namespace parcelmix::native
