#include "cli/image_set_lists.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/native/command_files.h"
#include "host/native/os_path.h"

namespace parcelmix::cli {

namespace {

constexpr const char* image_sets_folder = "ImageSets";
constexpr const char* main_folder = "Main";

std::string list_folder_of(const std::string& root) {
  return native::os_path_join(native::os_path_join(root, image_sets_folder), main_folder);
}

std::string flat_name(std::string group) {
  for (char& character : group) {
    if (character == '/') character = '_';
  }
  return group;
}

std::string last_component(const std::string& group) { return group.substr(group.rfind('/') + 1); }

std::string system_fault(const std::string& doing, const std::string& path, int error_number) {
  return "cannot " + doing + " list '" + path + "': " + std::strerror(error_number);
}

std::optional<std::string> write_list(const ImageSetList& list, const std::string& program, std::FILE* errors) {
  const std::filesystem::path path = native::file_system_path(list.path);
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return system_fault("make the folder of", list.path, error.value());

  // Only a file is replaced, never a folder, a device or what a link names.
  const auto standing = std::filesystem::symlink_status(path, error).type();
  if (standing != std::filesystem::file_type::not_found && standing != std::filesystem::file_type::regular) {
    return "list '" + list.path + "' exists and is not a regular file";
  }
  // A temporary name left by an interrupted run is made afresh, so that a
  // link put in its place is not written through.
  const std::string temporary = list.path + ".part";
  std::filesystem::remove(native::file_system_path(temporary), error);
  std::FILE* file = native::create_new_file(temporary);
  if (file == nullptr) return system_fault("write", temporary, errno);
  int write_error = 0;
  for (const std::string& stem : list.stems) {
    if ((std::fwrite(stem.data(), 1, stem.size(), file) != stem.size() || std::fputc('\n', file) == EOF) &&
        write_error == 0) {
      write_error = errno != 0 ? errno : EIO;
    }
  }
  if (std::fclose(file) != 0 && write_error == 0) write_error = errno != 0 ? errno : EIO;
  if (write_error != 0) {
    std::filesystem::remove(native::file_system_path(temporary), error);
    return system_fault("write", temporary, write_error);
  }
  if (const int error_number = native::replace_file(temporary, list.path)) {
    std::filesystem::remove(native::file_system_path(temporary), error);
    return system_fault("keep", list.path, error_number);
  }
  if (standing == std::filesystem::file_type::regular) {
    std::fprintf(errors, "%s: replaced the existing list '%s'\n", program.c_str(), list.path.c_str());
  }
  return std::nullopt;
}

}  // namespace

std::vector<ImageSetList> image_set_lists(const Plan& plan, const std::string& out_dir, bool inside_groups) {
  std::vector<std::string> folders = plan.groups;
  folders.insert(folders.end(), plan.views.begin(), plan.views.end());
  std::vector<ImageSetList> lists;
  for (const std::string& folder : folders) {
    const std::string root = inside_groups ? native::os_path_join(out_dir, folder) : out_dir;
    const std::string name = inside_groups ? last_component(folder) : flat_name(folder);
    lists.push_back(ImageSetList{native::os_path_join(list_folder_of(root), name + ".txt"), {}});
  }
  for (const Placement& placement : plan.placements) {
    const std::string stem = native::os_path_splitext(placement.name).first;
    lists[placement.group].stems.push_back(stem);
    for (const std::size_t view : placement.views) lists[plan.groups.size() + view].stems.push_back(stem);
  }
  return lists;
}

std::optional<std::string> write_image_set_lists(const std::vector<ImageSetList>& lists, const std::string& program,
                                                 std::FILE* errors) {
  for (const ImageSetList& list : lists) {
    if (auto fault = write_list(list, program, errors)) return fault;
  }
  return std::nullopt;
}

}  // namespace parcelmix::cli
