// A file system that reads the real disk but changes nothing on it: folders
// and copies are only planned, and each is checked, as far as it can be
// without making it, for the failure the real operation would meet (a
// missing or unreadable source, a file standing where a folder or a copy
// must go, a folder that cannot be written). Later operations see the plan:
// a planned folder exists, a planned copy can be read.
//
// A dry run lets a foreseen failure throw, exactly as the real operation
// would have thrown it. A check hands every foreseen failure to its
// collector instead, treats the operation as done and goes on, so that one
// pass finds every problem.
#ifndef PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_H
#define PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_H

#include <functional>
#include <set>
#include <string>

#include "host/native/forwarding_file_system.h"
#include "host/native/host_error.h"

namespace parcelmix::native {

// A failure a real run would meet.
struct ForeseenProblem {
  // The folder being made, or the source of the copy being made.
  std::string subject;
  HostError error;
};

class PreviewFileSystem final : public ForwardingFileSystem {
 public:
  using Collector = std::function<void(const ForeseenProblem&)>;

  // Reads through real; with a collector, foreseen failures go to it rather
  // than being thrown.
  explicit PreviewFileSystem(FileSystem& real, Collector collector = nullptr)
      : ForwardingFileSystem(real), collector_(std::move(collector)) {}

  bool path_exists(const std::string& path) override;
  void make_folders(const std::string& folder) override;
  void copy_file(const std::string& source, const std::string& destination) override;

 private:
  void plan_folder_tree(const std::string& folder);
  void plan_folder(const std::string& folder);
  void plan_copy(const std::string& source, const std::string& destination);
  bool is_folder(const std::string& path);

  Collector collector_;
  std::set<std::string> planned_folders_;
  std::set<std::string> planned_files_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_H
