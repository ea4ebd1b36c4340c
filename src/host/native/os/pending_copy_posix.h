// The POSIX file system's copies, split as the copy engine needs them (see
// PendingCopy): start_posix_copy makes every check and the whole new file
// on the calling thread, and publishes it at once where its name is free.
#ifndef PARCELMIX_HOST_NATIVE_PENDING_COPY_POSIX_H
#define PARCELMIX_HOST_NATIVE_PENDING_COPY_POSIX_H

#include <memory>
#include <string>

#include "host/native/os/file_system.h"
#include "host/native/os/open_folders_posix.h"

namespace parcelmix::native {

// Told of every name a copy puts in place, so that --sync can flush the
// folders that received one. Called from the copying threads at once.
class PublishedNames {
 public:
  virtual void note_new_name(const std::string& target) = 0;

 protected:
  ~PublishedNames() = default;
};

// Whether PendingCopy::withdraw may be called once the copy is published
// (an engine's copies), which needs the new file's identity, or never (a
// copy made whole at once), which spares a call per file.
enum class TakeBack { possible, never };

// shutil.copy(source, destination) as FileSystem::start_copy describes it,
// made with settings, into the destination's folder as folders keeps it
// open. names and folders must outlive the copy.
std::unique_ptr<PendingCopy> start_posix_copy(const CopySettings& settings, PublishedNames& names,
                                              OpenFolders& folders, TakeBack take_back,
                                              const std::string& source, const std::string& destination);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_PENDING_COPY_POSIX_H
