// A file system held in memory, for tests of what runs over a FileSystem
// (the planned job, the preview, the layers) without a disk: folders and
// files by path, listings in the order entries were made, and the
// interpreter's errors for the faults a test sets up (a missing source, a
// file where a folder must go). It records every folder made and file
// copied, in order.
#ifndef PARCELMIX_TESTS_UNIT_MEMORY_FILE_SYSTEM_H
#define PARCELMIX_TESTS_UNIT_MEMORY_FILE_SYSTEM_H

#include <cerrno>
#include <map>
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

  // Adds a file and every folder above it.
  void add_file(const std::string& path, const std::string& contents) {
    add_folder(os_path_split(path).first);
    if (files.count(path) == 0) order_[os_path_split(path).first].push_back(os_path_split(path).second);
    files[path] = contents;
  }
  void add_folder(const std::string& path) {
    if (path.empty() || folders.count(path) != 0) return;
    add_folder(os_path_split(path).first);
    folders.insert(path);
    order_[os_path_split(path).first].push_back(os_path_split(path).second);
  }

  std::vector<std::string> list_folder(const std::string& folder) override {
    if (folders.count(folder) == 0) {
      raise_system_error(error_kind::os_error, files.count(folder) != 0 ? ENOTDIR : ENOENT, folder);
    }
    return order_[folder];
  }
  bool path_exists(const std::string& path) override { return files.count(path) != 0 || folders.count(path) != 0; }
  bool is_regular_file(const std::string& path) override { return files.count(path) != 0; }
  std::string read_file(const std::string& path, std::size_t) override {
    const auto found = files.find(path);
    if (found == files.end()) raise_system_error(error_kind::io_error, ENOENT, path);
    return found->second;
  }

  // One os.makedirs: recorded once, its parents with it.
  void make_folders(const std::string& folder) override {
    make_tree(folder);
    made.push_back("mkdir " + folder);
  }

  void copy_file(const std::string& source, const std::string& destination) override {
    const auto found = files.find(source);
    if (found == files.end()) raise_system_error(error_kind::io_error, ENOENT, source);
    if (folders.count(os_path_split(destination).first) == 0) {
      raise_system_error(error_kind::io_error, ENOENT, destination);
    }
    add_file(destination, found->second);
    made.push_back("copy " + source + " -> " + destination);
  }

 private:
  void make_tree(const std::string& folder) {
    if (path_exists(folder)) raise_system_error(error_kind::os_error, EEXIST, folder);
    const std::string parent = os_path_split(folder).first;
    if (!parent.empty() && !path_exists(parent)) make_tree(parent);
    if (files.count(parent) != 0) raise_system_error(error_kind::os_error, ENOTDIR, folder);
    add_folder(folder);
  }

  // Each folder's entries in the order they were made.
  std::map<std::string, std::vector<std::string>> order_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_TESTS_UNIT_MEMORY_FILE_SYSTEM_H
