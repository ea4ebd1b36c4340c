// A file system that reads the real disk but changes nothing on it: folders
// and copies are only planned, and each is checked, as far as it can be
// without making it, for the failure the real operation would meet (a
// missing or unreadable source, a file standing where a folder or a copy
// must go, a folder that cannot be written, a link mode the file system
// refuses). Later operations see the plan: a planned folder exists, a
// planned copy can be read. The plan is kept compact (see
// preview_file_system_paths.h), so that a preview costs about the memory of
// the run it previews. On POSIX every question about what stands on the disk
// goes through PreviewDisk (preview_file_system_disk.h), so that the preview
// runs as well over a file system and a disk held in memory.
//
// A dry run lets a foreseen failure throw, exactly as the real operation
// would have thrown it. A check hands every foreseen failure to its
// collector instead, treats the operation as done and goes on, so that one
// pass finds every problem.
#ifndef PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_H
#define PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_H

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/native/host_error.h"
#include "host/native/layers/forwarding_file_system.h"
#include "host/native/layers/preview_file_system_disk.h"
#include "host/native/layers/preview_file_system_paths.h"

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
  // than being thrown. Copies are foreseen as the machine's file system
  // makes them this run, unless use_copy_settings says otherwise.
  explicit PreviewFileSystem(FileSystem& real, Collector collector = nullptr);
#ifndef _WIN32
  // The same, asking disk rather than the machine's disk what stands where
  // (a test's disk in memory, over a real file system in memory too).
  PreviewFileSystem(FileSystem& real, PreviewDisk& disk, Collector collector = nullptr)
      : ForwardingFileSystem(real), collector_(std::move(collector)), settings_(settings_in_use()), disk_(disk) {}
#endif

  // The listing, whose names the plan then keeps the files named after
  // compactly (preview_file_system_paths.h).
  std::vector<std::string> list_folder(const std::string& folder) override;
  bool path_exists(const std::string& path) override;
  void make_folders(const std::string& folder) override;
  void copy_file(const std::string& source, const std::string& destination) override;
  // A planned copy is planned whole, through copy_file; how the real run
  // would make the file does not change the plan, and nothing is flushed.
  std::unique_ptr<PendingCopy> start_copy(const std::string& source, const std::string& destination) override {
    return deferred_copy(*this, source, destination);
  }
  // The settings to foresee; nothing is handed on.
  void use_copy_settings(const CopySettings& settings) override { settings_ = settings; }
  void finish_copies() override {}
  // Planned folders are not made, so none is taken back, and no real one
  // may be (a preview runs on one job, which never makes a folder ahead).
  bool remove_folder(const std::string&) override { return false; }
  // The disk does not show planned folders.
  bool may_have_entry(const std::string& path) override { return FileSystem::may_have_entry(path); }

 private:
  // The settings the machine's file system runs with.
  static CopySettings settings_in_use();

  // os.makedirs on the plan (preview_file_system.cc). False when something
  // already stands at folder itself; any other failure throws.
  bool plan_folder_tree(const std::string& folder);
  bool is_folder(const std::string& path);

  // What the system's own calls would meet, in the order the file system of
  // that system makes them (preview_file_system_posix.cc, asking the disk
  // through PreviewDisk; _windows.cc, making the calls itself).
  // One mkdir of folder, its parents planned or there: false when something
  // already stands there, the error of any other failure thrown.
  bool plan_folder(const std::string& folder);
  // The mkdir failure of a folder that is already there.
  [[noreturn]] static void raise_already_there(const std::string& folder);
  // One copy_file.
  void plan_copy(const std::string& source, const std::string& destination);
  // Whether path is a folder on the real disk.
  bool is_real_folder(const std::string& path);
#ifndef _WIN32
  // The last of plan_copy's checks: the new file or link made beside the
  // target's name (file_at_name: a file, not a link, stands there as
  // at_name).
  void plan_making(const std::string& source, bool source_planned, const PreviewDisk::Entry& source_status,
                   const std::string& target, bool file_at_name, const PreviewDisk::Entry& at_name);
  // What a clone from source, on source_device, into a new file of folder
  // meets: 0 or the errno. Asked of the disk once per pair of devices.
  int clone_refusal(const std::string& source, unsigned long long source_device, const std::string& folder);
#endif

  bool is_planned_folder(const std::string& path) const {
    return planned_.kind_of(path) == PlannedPaths::Kind::folder;
  }
  bool is_planned_file(const std::string& path) const {
    return planned_.kind_of(path) == PlannedPaths::Kind::file;
  }
  bool is_planned(const std::string& path) const { return planned_.kind_of(path) != PlannedPaths::Kind::none; }
  void plan_as_folder(const std::string& path) { planned_.plan(path, PlannedPaths::Kind::folder); }
  void plan_as_file(const std::string& path) { planned_.plan(path, PlannedPaths::Kind::file); }

  // The folder a new entry at path goes into, as the system resolves it.
  static std::string parent_folder(const std::string& path);

  Collector collector_;
  CopySettings settings_;
  PlannedPaths planned_;
#ifndef _WIN32
  PreviewDisk& disk_;
  std::map<std::pair<unsigned long long, unsigned long long>, int> clone_refusals_;
#endif
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_H
