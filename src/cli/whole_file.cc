#include "cli/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/native/os/command_files.h"
#include "host/native/host_error.h"

namespace parcelmix::cli {

std::string file_fault(const std::string& doing, const std::string& what, const std::string& path, int error_number) {
  return "cannot " + doing + " " + what + " '" + path + "': " + native::error_text(error_number);
}

std::optional<std::string> write_whole_file(const std::string& path, const std::string& contents,
                                            const std::string& what, bool* replaced) {
  const std::filesystem::path target = native::file_system_path(path);
  std::error_code error;
  if (target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return file_fault("make the folder of", what, path, error.value());
  }
  // Only a file is replaced, never a folder, a device or what a link names.
  const auto standing = std::filesystem::symlink_status(target, error).type();
  if (standing != std::filesystem::file_type::not_found && standing != std::filesystem::file_type::regular) {
    return what + " '" + path + "' exists and is not a regular file";
  }
  // A temporary name left by an interrupted run is made afresh, so that a
  // link put in its place is not written through.
  const std::string temporary = path + ".part";
  std::filesystem::remove(native::file_system_path(temporary), error);
  std::FILE* file = native::create_new_file(temporary);
  if (file == nullptr) return file_fault("write", what, temporary, errno);
  int write_error = 0;
  if (std::fwrite(contents.data(), 1, contents.size(), file) != contents.size()) write_error = errno != 0 ? errno : EIO;
  if (std::fclose(file) != 0 && write_error == 0) write_error = errno != 0 ? errno : EIO;
  if (write_error == 0) write_error = native::replace_file(temporary, path);
  if (write_error != 0) {
    std::filesystem::remove(native::file_system_path(temporary), error);
    return file_fault("write", what, path, write_error);
  }
  if (replaced != nullptr) *replaced = standing == std::filesystem::file_type::regular;
  return std::nullopt;
}

}  // namespace parcelmix::cli
