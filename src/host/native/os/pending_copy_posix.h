// The POSIX file system's copies, split as the copy engine needs them (see
// PendingCopy): start_posix_copy makes every check and the whole new file
// on the calling thread, and publishes it at once where its name is free.
#ifndef PARCELMIX_HOST_NATIVE_PENDING_COPY_POSIX_H
#define PARCELMIX_HOST_NATIVE_PENDING_COPY_POSIX_H

#include <memory>
#include <string>

#include "host/native/os/file_system.h"

namespace parcelmix::native {

// Told of every name a copy puts in place, so that --sync can flush the
// folders that received one. Called from the copying threads at once.
class PublishedNames {
 public:
  virtual void note_new_name(const std::string& target) = 0;

 protected:
  ~PublishedNames() = default;
};

// shutil.copy(source, destination) as FileSystem::start_copy describes it,
// made with settings. names must outlive the copy.
std::unique_ptr<PendingCopy> start_posix_copy(const CopySettings& settings, PublishedNames& names,
                                              const std::string& source, const std::string& destination);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_PENDING_COPY_POSIX_H
