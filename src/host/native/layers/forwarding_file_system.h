// A file system that hands every operation to another one: the base of the
// layers that change only some operations (a sorted listing, a preview).
#ifndef PARCELMIX_HOST_NATIVE_FORWARDING_FILE_SYSTEM_H
#define PARCELMIX_HOST_NATIVE_FORWARDING_FILE_SYSTEM_H

#include <memory>
#include <string>
#include <vector>

#include "host/native/os/file_system.h"

namespace parcelmix::native {

class ForwardingFileSystem : public FileSystem {
 public:
  // inner must outlive this file system.
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::vector<std::string> list_folder(const std::string& folder) override { return inner_.list_folder(folder); }
  bool path_exists(const std::string& path) override { return inner_.path_exists(path); }
  void make_folders(const std::string& folder) override { inner_.make_folders(folder); }
  std::string folder_identity(const std::string& folder) override { return inner_.folder_identity(folder); }
  bool may_have_entry(const std::string& path) override { return inner_.may_have_entry(path); }
  bool remove_folder(const std::string& folder) override { return inner_.remove_folder(folder); }
  bool is_regular_file(const std::string& path) override { return inner_.is_regular_file(path); }
  std::string read_file(const std::string& path, std::size_t limit) override {
    return inner_.read_file(path, limit);
  }
  std::string read_input(const std::string& path, std::size_t limit) override {
    return inner_.read_input(path, limit);
  }
  void copy_file(const std::string& source, const std::string& destination) override {
    inner_.copy_file(source, destination);
  }
  std::unique_ptr<PendingCopy> start_copy(const std::string& source, const std::string& destination) override {
    return inner_.start_copy(source, destination);
  }
  void use_copy_settings(const CopySettings& settings) override { inner_.use_copy_settings(settings); }
  void finish_copies() override { inner_.finish_copies(); }

 protected:
  FileSystem& inner() { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_FORWARDING_FILE_SYSTEM_H
