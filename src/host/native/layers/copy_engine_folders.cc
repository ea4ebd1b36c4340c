// The copy engine's folder steps made ahead of the copies in flight. A run
// into a new output folder tests and makes two folders a group; waiting for
// every earlier copy at each would drain the workers once a group.
#include <utility>

#include "host/native/layers/copy_engine.h"
#include "host/native/layers/copy_engine_step.h"
#include "host/native/values/os_path.h"

namespace parcelmix::native {

namespace {

// Identities of the folders above those made ahead: the output folder's few
// parents, and the group folder of the moment; more only when the output
// folder is deep, so a short search is kept short by starting again.
constexpr std::size_t kStandingFoldersKept = 16;

}  // namespace

bool CopyEngine::test_folder_ahead(const std::string& folder) {
  make_room();
  std::vector<std::string> missing;
  if (!missing_whatever_copies_do(folder, missing)) return false;
  // Nothing to do in turn but to be a step a stop can come at.
  push(std::make_unique<Step>(step_line_(), Step::folder_test, folder));
  return true;
}

bool CopyEngine::make_folders_ahead(const std::string& folder) {
  make_room();
  std::vector<std::string> missing;
  if (!missing_whatever_copies_do(folder, missing)) return false;
  auto step = std::make_unique<Step>(step_line_(), Step::folders_made, folder);
  try {
    file_system_.make_folders(folder);
  } catch (...) {
    // Made again in turn, it fails where and as a sequential run fails.
    remove_folders(missing);
    return false;
  }
  folder_identities_.clear();
  step->made_folders = std::move(missing);
  push(std::move(step));
  return true;
}

bool CopyEngine::missing_whatever_copies_do(const std::string& path, std::vector<std::string>& missing) {
  // A copy into a folder that was not there may succeed once the folder is
  // made, where in turn it would have failed.
  if (copies_into_unknown_folders_ != 0) return false;
  std::string current = path;
  while (!file_system_.path_exists(current)) {
    auto [head, tail] = os_path_split(current);
    // "x/." and "x/.." name what stands above; leave them to the plain way.
    if (tail.empty() || tail == "." || tail == "..") return false;
    missing.push_back(std::move(current));
    if (head.empty()) break;
    current = std::move(head);
  }
  if (missing.empty()) return false;
  if (standing_folders_.size() > kStandingFoldersKept) standing_folders_.clear();
  // Every copy in flight goes into a folder that stands, so only the
  // outermost missing name could be one it makes; one standing above could
  // be a link that a copy replaces by a file.
  std::string above = missing.back();
  for (;;) {
    auto [head, tail] = os_path_split(above);
    if (copies_to_.count(key_of(standing_folders_, head, tail)) != 0) return false;
    if (head.empty() || head.size() >= above.size()) return true;
    above = std::move(head);
  }
}

void CopyEngine::remove_folders(const std::vector<std::string>& folders) {
  // One that holds something not this run's stays, as a name someone else
  // replaced does.
  for (const std::string& folder : folders) file_system_.remove_folder(folder);
}

}  // namespace parcelmix::native
