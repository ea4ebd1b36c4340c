#include "host/native/layers/folders_ahead.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "host/native/values/os_path.h"

namespace parcelmix::native {

namespace {

// Identities of the folders above those made ahead: the output folder's few
// parents, and the group folder of the moment; more only when the output
// folder is deep, so a short search is kept short by starting again.
constexpr std::size_t kStandingFoldersKept = 16;

// The job's own destinations: a folder, a separator, a name.
std::size_t name_start_of(const std::string& destination) {
  std::size_t name_start = destination.size();
  while (name_start > 0 && !os_path_is_separator(destination[name_start - 1])) --name_start;
  return name_start;
}

std::string_view folder_of(const std::string& destination) {
  const std::size_t name_start = name_start_of(destination);
  const std::string_view folder(destination.data(), name_start > 0 ? name_start - 1 : 0);
  return folder.empty() ? std::string_view(".") : folder;
}

}  // namespace

bool FoldersAhead::is_standing(const std::string& folder) const {
  return std::any_of(standing_.begin(), standing_.end(),
                     [&folder](const FolderIdentity& entry) { return entry.known && entry.path == folder; });
}

bool FoldersAhead::find_missing(const std::string& path, const StepsInFlight& in_flight,
                                std::vector<std::string>& missing, std::size_t& entry) {
  // A copy into a folder that was not there may succeed once the folder is
  // made, where in turn it would have failed.
  if (in_flight.copies_into_unknown_folders != 0) return false;
  while (!unmade_.empty() && unmade_.front()->outcome.made()) unmade_.pop_front();
  // A name that nothing stands at, not even a link, stays missing whatever
  // the folders made ahead: each is a name of its own, which the test of
  // the outermost name below tells apart from this one. Anything else is
  // looked at once they are all made.
  bool folders_made = unmade_.empty();
  std::string current = path;
  for (;;) {
    if (scheduled_.count(current) != 0 || is_standing(current)) break;
    auto [head, tail] = os_path_split(current);
    // "x/." and "x/.." name what stands above; leave them to the plain way.
    const bool plain_name = !tail.empty() && tail != "." && tail != "..";
    const auto above = scheduled_.find(head);
    if (above != scheduled_.end() && above->second.maker_in_window) {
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
  if (standing_.size() > kStandingFoldersKept) standing_.clear();
  // Every copy in flight goes into a folder that stands, so only the
  // outermost missing name could be one it makes, or a folder step ahead
  // by another path; one standing above could be a link that a copy
  // replaces by a file. A folder made ahead above is made by its own step.
  std::string above = missing.back();
  bool outermost = true;
  for (;;) {
    auto [head, tail] = os_path_split(above);
    const std::size_t key = key_in(identity_in(standing_, head).hash, tail);
    if (outermost) entry = key;
    const auto scheduled = outermost ? scheduled_.end() : scheduled_.find(above);
    const std::size_t own_step = scheduled != scheduled_.end() && scheduled->second.outermost ? 1 : 0;
    outermost = false;
    if (in_flight.making.count(key) > own_step) return false;
    if (head.empty() || head.size() >= above.size()) return true;
    above = std::move(head);
  }
}

void FoldersAhead::schedule(CopyStep& step, std::vector<std::string> missing, std::uint64_t sequence) {
  // Each folder it makes has an identity of its own until the steps that
  // name it are complete, and the copies into the deepest one wait behind
  // it in its lane.
  for (std::size_t index = 0; index < missing.size(); ++index) {
    const std::string identity = "\1made ahead " + std::to_string(sequence) + "/" + std::to_string(index);
    ScheduledFolder& scheduled = scheduled_[missing[index]];
    scheduled.identity = FolderIdentity{missing[index], std::hash<std::string>()(identity), true, &scheduled};
    scheduled.uses = 1;
    scheduled.outermost = index + 1 == missing.size();
  }
  step.folder = scheduled_.at(missing.front()).identity.hash;
  step.made_folders = std::move(missing);
  // Copies that looked for these folders before found none.
  identities_.clear();
  unmade_.push_back(&step);
}

void FoldersAhead::name_copy(CopyStep& step) {
  const std::string_view folder = folder_of(step.destination);
  const FolderIdentity& identity = identity_in(identities_, folder);
  step.into_known_folder = identity.known;
  step.scheduled_folder = identity.scheduled;
  step.folder = identity.hash;
  step.final_name = key_in(identity.hash, std::string_view(step.destination).substr(name_start_of(step.destination)));
}

const FolderIdentity& FoldersAhead::identity_in(std::vector<FolderIdentity>& cache, std::string_view folder) {
  if (folder.empty()) folder = ".";
  // A scheduled folder's identity is kept here too until it is forgotten.
  const auto known = std::find_if(cache.begin(), cache.end(),
                                  [folder](const FolderIdentity& entry) { return entry.path == folder; });
  if (known != cache.end()) return *known;
  std::string path(folder);
  const bool any_scheduled = !scheduled_.empty();
  if (any_scheduled) {
    const auto scheduled = scheduled_.find(path);
    if (scheduled != scheduled_.end()) {
      cache.push_back(scheduled->second.identity);
      return cache.back();
    }
    // Once made, a scheduled folder may be reached by another path too, a
    // link's: then copies by the two paths must share the folder's key,
    // which only the disk can give both, once everything before is in place.
    wait_for_folders_made();
  }
  const std::string identity = file_system_.folder_identity(path);
  if (any_scheduled && identity != path && is_scheduled_folder(identity)) waits_.settle();
  const bool found = identity != path;
  cache.push_back(FolderIdentity{std::move(path), std::hash<std::string>()(identity), found});
  return cache.back();
}

bool FoldersAhead::is_scheduled_folder(const std::string& identity) {
  for (auto& [path, scheduled] : scheduled_) {
    if (scheduled.found_as.empty()) scheduled.found_as = file_system_.folder_identity(path);
    if (scheduled.found_as == identity) return true;
  }
  return false;
}

void FoldersAhead::step_handed_over(const CopyStep& step) {
  if (step.scheduled_folder != nullptr) ++step.scheduled_folder->uses;
}

void FoldersAhead::step_completed(const CopyStep& step) {
  if (step.scheduled_folder != nullptr) release(*step.scheduled_folder);
  if (step.kind != CopyStep::folders_made) return;
  if (!unmade_.empty() && unmade_.front() == &step) unmade_.pop_front();
  for (const std::string& folder : step.made_folders) {
    const auto scheduled = scheduled_.find(folder);
    if (scheduled == scheduled_.end()) continue;
    scheduled->second.maker_in_window = false;
    release(scheduled->second);
  }
}

void FoldersAhead::release(ScheduledFolder& folder) {
  if (--folder.uses != 0) return;
  forget_identities_of(&folder);
  scheduled_.erase(scheduled_.find(folder.identity.path));
}

void FoldersAhead::forget_identities_of(const ScheduledFolder* folder) {
  for (std::vector<FolderIdentity>* cache : {&identities_, &standing_}) {
    cache->erase(std::remove_if(cache->begin(), cache->end(),
                                [folder](const FolderIdentity& entry) {
                                  return entry.scheduled != nullptr && (folder == nullptr || entry.scheduled == folder);
                                }),
                 cache->end());
  }
  ++forgotten_;
}

void FoldersAhead::wait_for_folders_made() {
  // Each leads its lane while queued, so the job's thread may make it.
  while (!unmade_.empty()) {
    waits_.wait_until_made(*unmade_.front());
    unmade_.pop_front();
  }
}

void FoldersAhead::forget_scheduled() {
  // Made again, in turn, every folder is looked at on the disk.
  forget_identities_of(nullptr);
  scheduled_.clear();
  unmade_.clear();
}

void FoldersAhead::remove_folders(const std::vector<std::string>& folders) {
  // One that holds something not this run's stays, as a name someone else
  // replaced does.
  for (const std::string& folder : folders) file_system_.remove_folder(folder);
  // Made again, they are other folders.
  forget_identities();
}

std::size_t FoldersAhead::key_in(std::size_t place, std::string_view name) {
  const std::size_t hash = std::hash<std::string_view>()(name);
  return place ^ (hash + 0x9e3779b97f4a7c15u + (place << 6) + (place >> 2));
}

}  // namespace parcelmix::native
