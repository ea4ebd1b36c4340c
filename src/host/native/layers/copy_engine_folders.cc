// The copy engine's folder steps made ahead of the copies in flight. A run
// into a new output folder tests and makes two folders a group; waiting for
// every earlier copy at each would drain the workers once a group, and
// making them on the job's thread would make it the bound of a run of many
// small groups, so a worker makes them.
#include <algorithm>
#include <functional>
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
  std::size_t entry = 0;
  if (!missing_whatever_copies_do(folder, missing, entry)) return false;
  // Nothing to do in turn but to be a step a stop can come at.
  push(std::make_unique<Step>(step_line_(), Step::folder_test, folder));
  last_test_path_ = folder;
  last_test_missing_ = std::move(missing);
  last_test_entry_ = entry;
  last_test_sequence_ = next_sequence_ - 1;
  return true;
}

bool CopyEngine::make_folders_ahead(const std::string& folder) {
  make_room();
  std::vector<std::string> missing;
  std::size_t entry = 0;
  // A group's folder is made right after its test, which found what is
  // missing; nothing but copies finishing came between.
  if (last_test_sequence_ + 1 == next_sequence_ && last_test_path_ == folder) {
    missing = std::move(last_test_missing_);
    entry = last_test_entry_;
  } else if (!missing_whatever_copies_do(folder, missing, entry)) {
    return false;
  }
  last_test_sequence_ = UINT64_MAX;
  auto step = std::make_unique<Step>(step_line_(), Step::folders_made, folder);
  if (folder_step_context_) step->context = folder_step_context_();
  // Each folder it makes has an identity of its own until the steps that
  // name it are complete, and the copies into the deepest one wait behind
  // it in its lane.
  for (std::size_t index = 0; index < missing.size(); ++index) {
    const std::string identity = "\1made ahead " + std::to_string(next_sequence_) + "/" + std::to_string(index);
    ScheduledFolder& scheduled = scheduled_folders_[missing[index]];
    scheduled.identity = FolderIdentity{missing[index], std::hash<std::string>()(identity), true, &scheduled};
    scheduled.uses = 1;
    scheduled.outermost = index + 1 == missing.size();
  }
  step->folder = scheduled_folders_.at(missing.front()).identity.hash;
  step->final_name = entry;
  step->made_folders = std::move(missing);
  // Copies that looked for these folders before found none.
  folder_identities_.clear();
  folder_steps_unmade_.push_back(step.get());
  push(std::move(step));
  return true;
}

bool CopyEngine::missing_whatever_copies_do(const std::string& path, std::vector<std::string>& missing,
                                           std::size_t& entry) {
  // A copy into a folder that was not there may succeed once the folder is
  // made, where in turn it would have failed.
  if (copies_into_unknown_folders_ != 0) return false;
  auto standing = [this](const std::string& folder) {
    return std::any_of(standing_folders_.begin(), standing_folders_.end(),
                       [&folder](const FolderIdentity& entry) { return entry.known && entry.path == folder; });
  };
  while (!folder_steps_unmade_.empty() && folder_steps_unmade_.front()->done.load(std::memory_order_acquire)) {
    folder_steps_unmade_.pop_front();
  }
  // A name that nothing stands at, not even a link, stays missing whatever
  // the folders made ahead: each is a name of its own, which the test of
  // the outermost name below tells apart from this one. Anything else is
  // looked at once they are all made.
  bool folders_made = folder_steps_unmade_.empty();
  std::string current = path;
  for (;;) {
    if (scheduled_folders_.count(current) != 0 || standing(current)) break;
    auto [head, tail] = os_path_split(current);
    // "x/." and "x/.." name what stands above; leave them to the plain way.
    const bool plain_name = !tail.empty() && tail != "." && tail != "..";
    const auto above = scheduled_folders_.find(head);
    if (above != scheduled_folders_.end() && above->second.maker_in_window) {
      // A folder made ahead holds only what the steps after its own put
      // in it: folders scheduled too, and files that copies in flight make.
      if (!plain_name) return false;
      missing.push_back(std::move(current));
      break;
    }
    if (folders_made) {
      if (file_system_.path_exists(current)) break;
    } else if (file_system_.may_have_entry(current)) {
      wait_for_folders_made();
      folders_made = true;
      missing.clear();
      current = path;
      continue;
    }
    if (!plain_name) return false;
    missing.push_back(std::move(current));
    if (head.empty()) break;
    current = std::move(head);
  }
  if (missing.empty()) return false;
  if (standing_folders_.size() > kStandingFoldersKept) standing_folders_.clear();
  // Every copy in flight goes into a folder that stands, so only the
  // outermost missing name could be one it makes, or a folder step ahead
  // by another path; one standing above could be a link that a copy
  // replaces by a file. A folder made ahead above is made by its own step.
  std::string above = missing.back();
  bool outermost = true;
  for (;;) {
    auto [head, tail] = os_path_split(above);
    const std::size_t key = key_of(standing_folders_, head, tail);
    if (outermost) entry = key;
    const auto scheduled = outermost ? scheduled_folders_.end() : scheduled_folders_.find(above);
    const std::size_t own_step = scheduled != scheduled_folders_.end() && scheduled->second.outermost ? 1 : 0;
    outermost = false;
    if (steps_making_.count(key) > own_step) return false;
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
