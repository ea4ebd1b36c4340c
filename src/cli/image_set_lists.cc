#include "cli/image_set_lists.h"

#include "cli/whole_file.h"
#include "host/native/values/os_path.h"

namespace parcelmix::cli {

namespace {

constexpr const char* image_sets_folder = "ImageSets";
constexpr const char* main_folder = "Main";

std::string list_folder_of(const std::string& root) {
  return native::os_path_join(native::os_path_join(root, image_sets_folder), main_folder);
}


std::string last_component(const std::string& group) { return group.substr(group.rfind('/') + 1); }

}  // namespace

std::vector<ImageSetList> image_set_lists(const Plan& plan, const std::string& out_dir, bool inside_groups) {
  std::vector<ImageSetList> lists;
  for (const std::string& folder : destinations(plan)) {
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
    std::string contents;
    for (const std::string& stem : list.stems) contents += stem + "\n";
    bool replaced = false;
    if (auto fault = write_whole_file(list.path, contents, "list", &replaced)) return fault;
    if (replaced) std::fprintf(errors, "%s: replaced the existing list '%s'\n", program.c_str(), list.path.c_str());
  }
  return std::nullopt;
}

}  // namespace parcelmix::cli
