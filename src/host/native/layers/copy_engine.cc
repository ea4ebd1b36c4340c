#include "host/native/layers/copy_engine.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "host/native/os/open_file_limit.h"
#include "host/native/os/stop_signals.h"

namespace parcelmix::native {

namespace {

// Measured on 15 cores, the default window: 8 KB, 100 KB and 5 MB files
// alike took 0.8 of the time with 12 to 16 threads as with 8.
constexpr unsigned kMostDefaultJobs = 16;
static_assert(kMostDefaultJobs <= CopyEngine::kMostJobs);

// What the run keeps open besides the copies: the standard streams, a
// manifest, a listing or an annotation being read, a folder being listed,
// and the 40 folders the file system keeps open for the copies.
constexpr std::size_t kFilesForTheRest = 56;

}  // namespace

unsigned CopyEngine::default_jobs() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostDefaultJobs);
}

std::size_t CopyEngine::open_files_for_copies() {
  const std::size_t limit = open_file_limit();
  return limit > kFilesForTheRest ? limit - kFilesForTheRest : 0;
}

CopyEngine::CopyEngine(FileSystem& file_system, Console& console, unsigned jobs, std::function<int()> step_line,
                       std::size_t open_files)
    : file_system_(file_system),
      console_(console),
      step_line_(std::move(step_line)),
      lanes_(file_system, jobs, open_files),
      folders_(file_system, *this),
      window_(file_system, console, lanes_, folders_) {}

CopyEngine::~CopyEngine() { window_.drop_all(); }

std::vector<std::string> CopyEngine::list_folder(const std::string& folder) {
  settle();
  window_.stop_here_if_due();
  std::vector<std::string> names = file_system_.list_folder(folder);
  std::size_t bytes = 0;
  for (const std::string& name : names) bytes += sizeof(std::string) + CopyWindow::heap_bytes_of(name);
  window_.listing_holds(bytes);
  return names;
}

bool CopyEngine::test_folder_ahead(const std::string& folder, std::vector<std::string>& missing,
                                   std::size_t& entry) {
  window_.make_room();
  if (!folders_.find_missing(folder, window_.in_flight(), missing, entry)) return false;
  // Nothing to do in turn but to be a step a stop can come at.
  window_.push(std::make_unique<CopyStep>(step_line_(), CopyStep::folder_test, folder));
  return true;
}

void CopyEngine::make_folders_ahead(const std::string& folder, std::vector<std::string> missing, std::size_t entry) {
  auto step = std::make_unique<CopyStep>(step_line_(), CopyStep::folders_made, folder);
  if (folder_step_context_) step->context = folder_step_context_();
  step->final_name = entry;
  folders_.schedule(*step, std::move(missing), window_.next_sequence());
  window_.push(std::move(step));
}

bool CopyEngine::path_exists_in_turn(const std::string& path) {
  settle();
  window_.stop_here_if_due();
  folders_.forget_standing_folders();
  return file_system_.path_exists(path);
}

void CopyEngine::make_folders_in_turn(const std::string& folder) {
  settle();
  window_.stop_here_if_due();
  folders_.forget_identities();
  file_system_.make_folders(folder);
}

bool CopyEngine::path_exists(const std::string& path) {
  std::vector<std::string> missing;
  std::size_t entry = 0;
  if (!window_.empty() && test_folder_ahead(path, missing, entry)) return false;
  return path_exists_in_turn(path);
}

void CopyEngine::make_folders(const std::string& folder) {
  if (!window_.empty()) {
    window_.make_room();
    std::vector<std::string> missing;
    std::size_t entry = 0;
    if (folders_.find_missing(folder, window_.in_flight(), missing, entry)) {
      make_folders_ahead(folder, std::move(missing), entry);
      return;
    }
  }
  make_folders_in_turn(folder);
}

bool CopyEngine::make_folder_if_missing(const std::string& folder, const std::function<void()>& before_make) {
  std::vector<std::string> missing;
  std::size_t entry = 0;
  if (window_.empty() || !test_folder_ahead(folder, missing, entry)) {
    if (path_exists_in_turn(folder)) return false;
    before_make();
    make_folders_in_turn(folder);
    return true;
  }
  before_make();
  // The make's own stop point, and room for its step; what the test found
  // missing stands, unless the window was taken back and made again in turn
  // meanwhile, which leaves the folders' identities to the disk.
  const std::uint64_t taken_back = window_.times_taken_back();
  window_.make_room();
  if (window_.times_taken_back() == taken_back) {
    make_folders_ahead(folder, std::move(missing), entry);
  } else {
    make_folders(folder);
  }
  return true;
}

void CopyEngine::use_copy_settings(const CopySettings& settings) {
  settle();
  file_system_.use_copy_settings(settings);
}

void CopyEngine::finish_copies() {
  settle();
  // A stop asked for after the last sample's line is reported all the
  // same: whoever sent it learns that it came too late to leave anything out.
  window_.stop_here_if_due();
  file_system_.finish_copies();
}

void CopyEngine::copy_file(const std::string& source, const std::string& destination) {
  if (lanes_.jobs() == 1) {
    window_.stop_here_if_due();
    file_system_.copy_file(source, destination);
    window_.file_placed();
    return;
  }
  auto step = std::make_unique<CopyStep>(step_line_(), CopyStep::copy, source, destination);
  for (;;) {
    folders_.name_copy(*step);
    const std::uint64_t forgotten = folders_.forgotten();
    // Published first at a free name, this copy would be replaced by the
    // earlier one: it waits until that one is in place, then replaces it.
    while (window_.makes(step->final_name)) window_.complete_oldest(true);
    window_.make_room();
    // Waiting may have completed, or taken back, every step that named its
    // folder as one made ahead: the folder is then known by the disk.
    if (step->scheduled_folder == nullptr || forgotten == folders_.forgotten()) break;
  }
  window_.push(std::move(step));
}

void CopyEngine::write_line(const std::string& text) { print_in_turn(text, nullptr); }

void CopyEngine::write_sample_line(const std::string& text, const PlacedSample& sample) {
  print_in_turn(text, &sample);
}

void CopyEngine::print_in_turn(const std::string& text, const PlacedSample* sample) {
  if (window_.empty()) {
    window_.stop_here_if_due();
    window_.print(text, sample);
    return;
  }
  auto step = std::make_unique<CopyStep>(step_line_(), CopyStep::line, text);
  if (sample != nullptr) step->sample = std::make_unique<PlacedSample>(*sample);
  window_.make_room();
  window_.push(std::move(step));
}

}  // namespace parcelmix::native
