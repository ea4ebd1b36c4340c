// A file system held in memory, for every unit test of what runs over a
// FileSystem (the planned job, the planner, the annotation readers, the
// preview, the layers) without a disk: folders and files by path, listings
// in the order entries were made, and the interpreter's errors for the
// faults a test sets up: a missing source, a file where a folder must go, a
// path refused, a disk that fills, a flush that fails, a file that changes
// while the run reads it. It records every folder made and file copied, in
// order. Nothing here reaches the machine's disk.
//
// read_file may be called from several threads at once, as the annotation
// readers call it; a test changes the files only while no run is under way,
// or from before_read.
#ifndef PARCELMIX_TESTS_UNIT_MEMORY_FILE_SYSTEM_H
#define PARCELMIX_TESTS_UNIT_MEMORY_FILE_SYSTEM_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/native/error_kinds.h"
#include "host/native/os/file_system.h"
#include "host/native/host_error.h"
#include "host/native/values/os_path.h"

namespace parcelmix::native {

class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  // What the run made, in order: "mkdir PATH" and "copy FROM -> TO".
  std::vector<std::string> made;

  // ---- faults ----
  // Paths refused with an errno, as a permission or an I/O error refuses
  // them: a folder listed or made there, a file read from or copied from
  // or to there.
  std::map<std::string, int> refusals;
  // Bytes the disk still takes: a copy that does not fit fails with ENOSPC
  // and leaves nothing, as the run's copies leave a full disk.
  std::size_t free_space = SIZE_MAX;
  // Under CopySettings::sync, every flush fails with EIO: a copy's before
  // it is published (nothing left at its name), and finish_copies' of the
  // folders.
  bool fsync_fails = false;
  // Called with the path before each read of a file (read_file, a copy's
  // source), on the reading thread and outside any lock: a test changes a
  // file under the run here, or holds one reader back behind another.
  std::function<void(const std::string&)> before_read;

  // Adds a file and every folder above it.
  void add_file(const std::string& path, const std::string& contents) {
    const std::lock_guard<std::mutex> lock(mutex_);
    put_file(path, contents);
  }
  void add_folder(const std::string& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    put_folder(path);
  }
  const CopySettings& copy_settings() const { return settings_; }

  std::vector<std::string> list_folder(const std::string& folder) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    refuse_if_set(error_kind::os_error, folder);
    if (folders.count(folder) == 0) {
      raise_system_error(error_kind::os_error, files.count(folder) != 0 ? ENOTDIR : ENOENT, folder);
    }
    return order_[folder];
  }
  bool path_exists(const std::string& path) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return exists(path);
  }
  bool is_regular_file(const std::string& path) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return files.count(path) != 0;
  }
  std::string read_file(const std::string& path, std::size_t limit) override {
    if (before_read) before_read(path);
    const std::lock_guard<std::mutex> lock(mutex_);
    refuse_if_set(error_kind::io_error, path);
    if (folders.count(path) != 0) raise_system_error(error_kind::io_error, EISDIR, path);
    const auto found = files.find(path);
    if (found == files.end()) raise_system_error(error_kind::io_error, ENOENT, path);
    if (found->second.size() > limit) raise_too_large(path, limit);
    return found->second;
  }

  // One os.makedirs: recorded once, its parents with it.
  void make_folders(const std::string& folder) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    make_tree(folder);
    made.push_back("mkdir " + folder);
  }

  void copy_file(const std::string& source, const std::string& destination) override {
    if (before_read) before_read(source);
    const std::lock_guard<std::mutex> lock(mutex_);
    refuse_if_set(error_kind::io_error, source);
    const auto found = files.find(source);
    if (found == files.end()) raise_system_error(error_kind::io_error, ENOENT, source);
    refuse_if_set(error_kind::io_error, destination);
    if (folders.count(os_path_split(destination).first) == 0) {
      raise_system_error(error_kind::io_error, ENOENT, destination);
    }
    const std::string contents = found->second;
    if (contents.size() > free_space) raise_system_error(error_kind::io_error, ENOSPC);
    if (settings_.sync && fsync_fails) raise_system_error(error_kind::io_error, EIO);
    free_space -= contents.size();
    put_file(destination, contents);
    made.push_back("copy " + source + " -> " + destination);
  }

  void use_copy_settings(const CopySettings& settings) override { settings_ = settings; }
  void finish_copies() override {
    if (settings_.sync && fsync_fails) raise_system_error(error_kind::os_error, EIO, ".");
  }

 private:
  bool exists(const std::string& path) const { return files.count(path) != 0 || folders.count(path) != 0; }

  void refuse_if_set(const char* type, const std::string& path) const {
    const auto refusal = refusals.find(path);
    if (refusal != refusals.end()) raise_system_error(type, refusal->second, path);
  }

  void put_file(const std::string& path, const std::string& contents) {
    const auto [folder, name] = os_path_split(path);
    put_folder(folder);
    if (files.count(path) == 0) order_[folder].push_back(name);
    files[path] = contents;
  }
  void put_folder(const std::string& path) {
    if (path.empty() || folders.count(path) != 0) return;
    const auto [parent, name] = os_path_split(path);
    put_folder(parent);
    folders.insert(path);
    order_[parent].push_back(name);
  }

  void make_tree(const std::string& folder) {
    if (exists(folder)) raise_system_error(error_kind::os_error, EEXIST, folder);
    refuse_if_set(error_kind::os_error, folder);
    const std::string parent = os_path_split(folder).first;
    if (!parent.empty() && !exists(parent)) make_tree(parent);
    if (files.count(parent) != 0) raise_system_error(error_kind::os_error, ENOTDIR, folder);
    put_folder(folder);
  }

  // A fixture is handed back by value; its copy starts with a lock of its
  // own.
  struct Lock : std::mutex {
    Lock() = default;
    Lock(const Lock&) : std::mutex() {}
    Lock& operator=(const Lock&) { return *this; }
  };

  Lock mutex_;
  CopySettings settings_;
  // Each folder's entries in the order they were made.
  std::map<std::string, std::vector<std::string>> order_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_TESTS_UNIT_MEMORY_FILE_SYSTEM_H
