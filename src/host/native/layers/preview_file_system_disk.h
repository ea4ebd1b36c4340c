// What the POSIX preview asks of the disk, and nothing more: what stands at
// a path, whether a folder takes a new entry, whether a file may be read or
// written, whether a link there is an earlier run's, whether a clone can be
// made. The preview's rules (preview_file_system_posix.cc) ask only this;
// the machine's disk answers through the system's calls
// (preview_file_system_disk_posix.cc), a test's from memory. Every answer is
// an errno, 0 for none, as the call the run makes would give it.
#ifndef PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_DISK_H
#define PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_DISK_H

#include <string>

#include "host/native/os/file_system.h"

namespace parcelmix::native {

class PreviewDisk {
 public:
  enum class Type { file, folder, pipe, device, link, other };

  // What stands at a path: error_number 0 when something does, else the
  // errno of looking (ENOENT, ENOTDIR, EACCES); its type and the device and
  // inode it is on.
  struct Entry {
    int error_number = 0;
    Type type = Type::other;
    unsigned long long device = 0;
    unsigned long long inode = 0;

    bool there() const { return error_number == 0; }
    bool is(Type wanted) const { return there() && type == wanted; }
  };

  virtual ~PreviewDisk() = default;

  // stat(2): links followed, never Type::link.
  virtual Entry status(const std::string& path) = 0;
  // lstat(2): the entry at the name itself, a link as Type::link.
  virtual Entry entry_at(const std::string& path) = 0;
  // What opening path for reading meets (open(2), without blocking on a
  // named pipe).
  virtual int read_refusal(const std::string& path) = 0;
  // What writing the file at path meets, by the user's effective ids.
  virtual int write_refusal(const std::string& path) = 0;
  // What a new entry in folder meets as the run makes it, under a name of
  // its own then renamed: ENOENT or ENOTDIR where no folder stands there,
  // else the folder's refusal to be written and searched.
  virtual int room_in(const std::string& folder) = 0;
  // Whether what stands at target is what a copy of source in mode makes,
  // left by an earlier run (copy_rules_posix.h), which a run counts as done.
  virtual bool made_by_earlier_run(LinkMode mode, const std::string& source, const std::string& target) = 0;
  // What a clone of source into a new file of folder (a folder on the disk)
  // meets; 0 also where the file system cannot be asked without leaving a
  // file behind, so that the run's own clone tells.
  virtual int clone_refusal(const std::string& source, const std::string& folder) = 0;
};

// The machine's disk, for every preview that is given no other (POSIX
// only: the Windows preview makes its own calls).
PreviewDisk& local_preview_disk();

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_DISK_H
