// Descriptors of the folders that copies read from and write into, kept
// open from one copy to the next, so that a copy looks at and opens its
// source, and makes its new file and links it into place, relative to
// their folders instead of walking the folders' paths four times.
//
// Between two folder steps (a test of a path, a listing, folders made or
// removed: the points where the run looks at its tree by path) the run
// only copies files, and a copy never replaces what a path resolves to as
// a folder, so a kept folder is still the one its path names. After a
// folder step, which may have met a folder removed, replaced or renamed,
// made again or put behind a link, each kept folder is looked at again by
// its path before its next copy, and kept only while the path still
// reaches the same folder (the descriptor held keeps its inode from being
// given to another folder). Relative paths go from the working folder,
// which the run never changes.
//
// Shared by the copying threads: a lookup takes a lock for a few string
// comparisons, and every system call is made outside it.
#ifndef PARCELMIX_HOST_NATIVE_OPEN_FOLDERS_POSIX_H
#define PARCELMIX_HOST_NATIVE_OPEN_FOLDERS_POSIX_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/native/os/file_descriptor_posix.h"

namespace parcelmix::native {

// One folder opened by its path (O_PATH: it needs no permission of its own
// beyond what the path's walk needs).
struct OpenFolder {
  FileDescriptor descriptor{-1};
  dev_t device = 0;
  ino_t inode = 0;
  // Whether close(2) of a file written here can report a write that failed
  // late (network file systems, FUSE): true but on the local disks' own
  // file systems, whose writes fail at the write or at fsync.
  bool close_may_fail = true;
  // The permission bits of a file made here with mode 0666 (the umask, or
  // the folder's default ACL, decides them alike for every such file),
  // learnt from the first one; -1 until then.
  mutable std::atomic<int> new_file_mode{-1};
};

class OpenFolders {
 public:
  // The folder that path names now: kept from an earlier copy, or opened
  // here; null when it cannot be opened as a folder, and the copy then goes
  // by its path, meeting whatever fault there is in its own way.
  std::shared_ptr<const OpenFolder> open(const std::string& path);

  // Called as each folder step ends: what a kept path names is looked at
  // again before its next copy.
  void after_folder_step() { folder_steps_.fetch_add(1, std::memory_order_release); }

  // Closes every kept folder that no copy is using, when the process runs
  // short of descriptors.
  void close_idle();

  // Drops what is kept for a path whose folder took no file: it is opened
  // again by its path next time.
  void forget(const std::string& path);

 private:
  struct Kept {
    std::size_t path_hash;  // compared first: kept paths differ late (".../12/JPEGImages")
    std::string path;
    std::shared_ptr<const OpenFolder> folder;
    std::uint64_t checked_at;  // the count of folder steps when last found right
    std::uint64_t last_use;
  };

  std::shared_ptr<const OpenFolder> open_and_keep(const std::string& path, std::size_t path_hash,
                                                  std::uint64_t folder_steps);
  // The entry kept for path, or the end; under the lock.
  std::vector<Kept>::iterator find(const std::string& path, std::size_t path_hash);
  // Whether path still reaches folder, by one stat() of the path.
  static bool still_names(const std::string& path, const OpenFolder& folder);

  std::atomic<std::uint64_t> folder_steps_{0};
  std::mutex mutex_;
  std::vector<Kept> kept_;
  std::uint64_t uses_ = 0;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_OPEN_FOLDERS_POSIX_H
