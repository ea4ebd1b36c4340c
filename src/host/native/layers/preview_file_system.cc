// The part of the preview that is the same on every system: the plan's own
// bookkeeping, os.makedirs' walk over the parents, and a check's collecting.
#include "host/native/layers/preview_file_system.h"

#include <tuple>

#include "host/native/values/os_path.h"

namespace parcelmix::native {

std::vector<std::string> PreviewFileSystem::list_folder(const std::string& folder) {
  std::vector<std::string> names = inner().list_folder(folder);
  planned_.know_names(names);
  return names;
}

bool PreviewFileSystem::path_exists(const std::string& path) {
  return is_planned(path) || inner().path_exists(path);
}

bool PreviewFileSystem::is_folder(const std::string& path) {
  switch (planned_.kind_of(path)) {
    case PlannedPaths::Kind::folder:
      return true;
    case PlannedPaths::Kind::file:
      return false;
    case PlannedPaths::Kind::none:
      break;
  }
  return is_real_folder(path);
}

std::string PreviewFileSystem::parent_folder(const std::string& path) {
  const std::string head = os_path_split(path).first;
  return head.empty() ? std::string(".") : head;
}

void PreviewFileSystem::make_folders(const std::string& folder) {
  try {
    if (!plan_folder_tree(folder)) raise_already_there(folder);
  } catch (const HostError& error) {
    if (!collector_) throw;
    collector_(ForeseenProblem{folder, error});
    // Taken as made, so that the copies into it do not repeat the problem.
    plan_as_folder(folder);
  }
}

void PreviewFileSystem::copy_file(const std::string& source, const std::string& destination) {
  try {
    plan_copy(source, destination);
  } catch (const HostError& error) {
    if (!collector_) throw;
    collector_(ForeseenProblem{source, error});
  }
}

// os.makedirs: the missing parents first, then the folder itself.
bool PreviewFileSystem::plan_folder_tree(const std::string& folder) {
  auto [head, tail] = os_path_split(folder);
  if (tail.empty()) std::tie(head, tail) = os_path_split(head);
  if (!head.empty() && !tail.empty() && !path_exists(head)) {
    // A parent that exists when it is made is accepted.
    plan_folder_tree(head);
    if (tail == ".") return true;
  }
  return plan_folder(folder);
}

}  // namespace parcelmix::native
