#include "host/native/os/open_folders_posix.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

namespace parcelmix::native {

namespace {

// The input's two folders and those of the groups that copies in flight go
// into: the copy engine's window spans several groups, its workers one
// folder each, up to 16; within the descriptors the engine leaves for the
// rest of the run besides its copies.
constexpr std::size_t kFoldersKept = 40;

bool is_local_disk_file_system(int folder) {
  struct statfs info {};
  if (::fstatfs(folder, &info) != 0) return false;
  switch (info.f_type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// The last device found to hold such a file system, so that the folders of
// one output folder ask once (one slot: a run writes to one output folder).
std::atomic<dev_t> local_disk_device{0};

bool close_may_fail_in(int folder, dev_t device) {
  if (device != 0 && local_disk_device.load(std::memory_order_relaxed) == device) return false;
  if (!is_local_disk_file_system(folder)) return true;
  local_disk_device.store(device, std::memory_order_relaxed);
  return false;
}

}  // namespace

std::shared_ptr<const OpenFolder> OpenFolders::open(const std::string& path) {
  // Read before looking, so that a folder step made meanwhile has the
  // folder looked at again next time.
  const std::uint64_t folder_steps = folder_steps_.load(std::memory_order_acquire);
  const std::size_t path_hash = std::hash<std::string>()(path);
  std::shared_ptr<const OpenFolder> found;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto kept = find(path, path_hash);
    if (kept != kept_.end()) {
      kept->last_use = ++uses_;
      if (kept->checked_at == folder_steps) return kept->folder;
      found = kept->folder;
    }
  }
  if (found && still_names(path, *found)) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Kept& kept : kept_) {
      if (kept.folder == found) kept.checked_at = std::max(kept.checked_at, folder_steps);
    }
    return found;
  }
  return open_and_keep(path, path_hash, folder_steps);
}

std::vector<OpenFolders::Kept>::iterator OpenFolders::find(const std::string& path, std::size_t path_hash) {
  return std::find_if(kept_.begin(), kept_.end(), [&path, path_hash](const Kept& entry) {
    return entry.path_hash == path_hash && entry.path == path;
  });
}

std::shared_ptr<const OpenFolder> OpenFolders::open_and_keep(const std::string& path, std::size_t path_hash,
                                                              std::uint64_t folder_steps) {
  auto folder = std::make_shared<OpenFolder>();
  folder->descriptor = FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  const bool opened = folder->descriptor.is_open() && ::fstat(folder->descriptor.get(), &info) == 0;
  if (!opened) {
    if (errno == EMFILE || errno == ENFILE) close_idle();
    forget(path);
    return nullptr;
  }
  folder->device = info.st_dev;
  folder->inode = info.st_ino;
  folder->close_may_fail = close_may_fail_in(folder->descriptor.get(), folder->device);

  std::shared_ptr<const OpenFolder> dropped;  // closed after the lock is let go
  const std::lock_guard<std::mutex> lock(mutex_);
  auto kept = find(path, path_hash);
  if (kept == kept_.end()) {
    if (kept_.size() < kFoldersKept) {
      kept = kept_.insert(kept_.end(), Kept{path_hash, path, nullptr, 0, 0});
    } else {
      kept = std::min_element(kept_.begin(), kept_.end(),
                              [](const Kept& left, const Kept& right) { return left.last_use < right.last_use; });
      kept->path_hash = path_hash;
      kept->path = path;
    }
  } else if (kept->checked_at > folder_steps) {
    // Another copy opened it after a later folder step: that one stays.
    return folder;
  }
  dropped = std::exchange(kept->folder, folder);
  kept->checked_at = folder_steps;
  kept->last_use = ++uses_;
  return folder;
}

bool OpenFolders::still_names(const std::string& path, const OpenFolder& folder) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && info.st_dev == folder.device && info.st_ino == folder.inode;
}

void OpenFolders::forget(const std::string& path) {
  std::shared_ptr<const OpenFolder> dropped;
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto kept = find(path, std::hash<std::string>()(path));
  if (kept == kept_.end()) return;
  dropped = std::move(kept->folder);
  kept_.erase(kept);
}

void OpenFolders::close_idle() {
  std::vector<std::shared_ptr<const OpenFolder>> dropped;
  const std::lock_guard<std::mutex> lock(mutex_);
  for (auto kept = kept_.begin(); kept != kept_.end();) {
    if (kept->folder.use_count() == 1) {
      dropped.push_back(std::move(kept->folder));
      kept = kept_.erase(kept);
    } else {
      ++kept;
    }
  }
}

}  // namespace parcelmix::native
