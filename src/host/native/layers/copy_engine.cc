#include "host/native/layers/copy_engine.h"
#include "host/native/layers/copy_engine_step.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <optional>
#include <string_view>

#include "host/native/host_error.h"
#include "host/native/os/open_file_limit.h"
#include "host/native/values/os_path.h"
#include "host/native/os/stop_signals.h"

namespace parcelmix::native {

namespace {

// Steps in flight per job: enough that a worker never waits for the job's
// thread, few enough that memory and open files stay flat.
constexpr std::size_t kStepsPerJob = 32;

// Measured on 15 cores: files of 8 KB and 100 KB gain nothing past 8
// threads (small ones lose, waiting for the folder's lock), files of 5 MB
// take 0.78 of the time with 15 threads as with 8.
constexpr std::uintmax_t kLargeFile = 1u << 20;
constexpr unsigned kMostJobsForSmallFiles = 8;
constexpr unsigned kMostJobsForLargeFiles = 16;

// How often a wait looks for a stop signal: a handler cannot wake a
// condition variable.
constexpr std::chrono::milliseconds kStopPoll{20};

// A copy under way holds its source, its new file and at times a folder;
// one waiting for its turn holds at most its new file.
constexpr std::size_t kFilesPerRunningCopy = 3;
constexpr std::size_t kFilesPerWaitingCopy = 1;

// What the run keeps open besides the copies: the standard streams, a
// manifest, a listing or an annotation being read, a folder being listed.
constexpr std::size_t kFilesForTheRest = 16;

// As many jobs as the open files allow, each with a waiting copy at least.
unsigned jobs_that_fit(unsigned jobs, std::size_t open_files) {
  const std::size_t fitting = open_files / (kFilesPerRunningCopy + kFilesPerWaitingCopy);
  return static_cast<unsigned>(std::clamp<std::size_t>(fitting, 1, std::max(jobs, 1u)));
}

// The steps in flight: kStepsPerJob a job, fewer where each copy among them
// could hold a file beyond what the jobs' running copies hold.
std::size_t window_that_fits(unsigned jobs, std::size_t open_files) {
  const std::size_t running = kFilesPerRunningCopy * jobs;
  const std::size_t for_waiting = open_files > running ? (open_files - running) / kFilesPerWaitingCopy : 0;
  return std::clamp<std::size_t>(for_waiting, jobs, kStepsPerJob * jobs);
}

// A failure that says the system ran short (of room on the disk, of inodes,
// of files, of memory): with copies side by side, those after the failing
// one may have taken what it lacked.
bool is_shortage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const StopRequested&) {
    return false;
  } catch (const HostError& error) {
    if (!error.cause()) return false;
    switch (error.cause()->error_number) {
      case ENOSPC:
      case ENFILE:
      case EMFILE:
      case ENOMEM:
#ifdef EDQUOT
      case EDQUOT:
#endif
        return true;
      default:
        return false;
    }
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

unsigned CopyEngine::default_jobs(std::uintmax_t sample_file_size) {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, sample_file_size >= kLargeFile ? kMostJobsForLargeFiles : kMostJobsForSmallFiles);
}

std::size_t CopyEngine::open_files_for_copies() {
  const std::size_t limit = open_file_limit();
  return limit > kFilesForTheRest ? limit - kFilesForTheRest : 0;
}

CopyEngine::CopyEngine(FileSystem& file_system, Console& console, unsigned jobs, std::function<int()> step_line,
                       std::size_t open_files)
    : file_system_(file_system),
      console_(console),
      jobs_(jobs_that_fit(jobs, open_files)),
      window_(window_that_fits(jobs_, open_files)),
      step_line_(std::move(step_line)) {
  if (jobs_ > 1) {
    workers_.reserve(jobs_);
    for (unsigned index = 0; index < jobs_; ++index) workers_.emplace_back([this] { work(); });
  }
}

CopyEngine::~CopyEngine() {
  drop_all();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void CopyEngine::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Step* step = queue_.front();
    queue_.pop_front();
    ++copies_running_;
    lock.unlock();
    std::unique_ptr<PendingCopy> pending;
    std::exception_ptr failure;
    try {
      pending = file_system_.start_copy(step->source_or_text, step->destination);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    step->pending = std::move(pending);
    step->failure = failure;
    step->done = true;
    --copies_running_;
    work_done_.notify_all();
  }
}

std::vector<std::string> CopyEngine::list_folder(const std::string& folder) {
  settle();
  stop_here_if_due();
  return file_system_.list_folder(folder);
}

bool CopyEngine::path_exists(const std::string& path) {
  if (!steps_.empty() && test_folder_ahead(path)) return false;
  settle();
  stop_here_if_due();
  standing_folders_.clear();
  return file_system_.path_exists(path);
}

void CopyEngine::make_folders(const std::string& folder) {
  if (!steps_.empty() && make_folders_ahead(folder)) return;
  settle();
  stop_here_if_due();
  // A folder made may stand where a link to another one stood before.
  folder_identities_.clear();
  standing_folders_.clear();
  file_system_.make_folders(folder);
}

void CopyEngine::use_copy_settings(const CopySettings& settings) {
  settle();
  file_system_.use_copy_settings(settings);
}

void CopyEngine::finish_copies() {
  settle();
  // A stop asked for after the last sample's line is reported all the
  // same: whoever sent it learns that it came too late to leave anything out.
  stop_here_if_due();
  file_system_.finish_copies();
}

void CopyEngine::copy_file(const std::string& source, const std::string& destination) {
  if (jobs_ == 1) {
    stop_here_if_due();
    file_system_.copy_file(source, destination);
    between_samples_ = false;
    return;
  }
  auto step = std::make_unique<Step>(step_line_(), Step::copy, source, destination);
  step->final_name = final_name_of(destination, step->into_known_folder);
  // Published first at a free name, this copy would be replaced by the
  // earlier one: it waits until that one is in place, then replaces it.
  while (copies_to_.count(step->final_name) != 0) complete_oldest(true);
  hand_over(std::move(step));
}

std::size_t CopyEngine::final_name_of(const std::string& destination, bool& into_known_folder) {
  // The job's own destinations: a folder, a separator, a name.
  std::size_t name_start = destination.size();
  while (name_start > 0 && !os_path_is_separator(destination[name_start - 1])) --name_start;
  const std::string_view folder(destination.data(), name_start > 0 ? name_start - 1 : 0);
  into_known_folder = identity_in(folder_identities_, folder).known;
  return key_of(folder_identities_, folder, std::string_view(destination).substr(name_start));
}

const CopyEngine::FolderIdentity& CopyEngine::identity_in(std::vector<FolderIdentity>& cache,
                                                          std::string_view folder) {
  if (folder.empty()) folder = ".";
  const auto known = std::find_if(cache.begin(), cache.end(),
                                  [folder](const FolderIdentity& entry) { return entry.path == folder; });
  if (known != cache.end()) return *known;
  std::string path(folder);
  const std::string identity = file_system_.folder_identity(path);
  const bool found = identity != path;
  cache.push_back(FolderIdentity{std::move(path), std::hash<std::string>()(identity), found});
  return cache.back();
}

std::size_t CopyEngine::key_of(std::vector<FolderIdentity>& cache, std::string_view folder, std::string_view name) {
  const std::size_t place = identity_in(cache, folder).hash;
  const std::size_t hash = std::hash<std::string_view>()(name);
  return place ^ (hash + 0x9e3779b97f4a7c15u + (place << 6) + (place >> 2));
}

void CopyEngine::write_line(const std::string& text) { print_in_turn(text, nullptr); }

void CopyEngine::write_sample_line(const std::string& text, const PlacedSample& sample) {
  print_in_turn(text, &sample);
}

void CopyEngine::print_in_turn(const std::string& text, const PlacedSample* sample) {
  if (steps_.empty()) {
    stop_here_if_due();
    print(text, sample);
    return;
  }
  auto step = std::make_unique<Step>(step_line_(), Step::line, text);
  if (sample != nullptr) step->sample = *sample;
  hand_over(std::move(step));
}

void CopyEngine::print(const std::string& text, const PlacedSample* sample) {
  if (sample != nullptr) {
    console_.write_sample_line(text, *sample);
  } else {
    console_.write_line(text);
  }
  between_samples_ = true;
}

void CopyEngine::hand_over(std::unique_ptr<Step> step) {
  make_room();
  push(std::move(step));
}

void CopyEngine::make_room() {
  while (!steps_.empty() && complete_oldest(false)) {
  }
  while (steps_.size() >= window_) complete_oldest(true);
  if (steps_.empty()) stop_here_if_due();
}

void CopyEngine::push(std::unique_ptr<Step> step) {
  Step* handed = step.get();
  steps_.push_back(std::move(step));
  if (handed->is_copy()) {
    ++copies_to_[handed->final_name];
    if (!handed->into_known_folder) ++copies_into_unknown_folders_;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(handed);
    }
    work_ready_.notify_one();
  }
}

void CopyEngine::settle() {
  while (!steps_.empty()) complete_oldest(true);
}

bool CopyEngine::complete_oldest(bool wait) {
  Step& step = *steps_.front();
  auto stop_before_oldest = [this] {
    fail_oldest(std::make_exception_ptr(StopRequested(requested_stop_signal())));
  };
  if (stop_due()) stop_before_oldest();
  if (step.is_copy()) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!step.done) {
      if (!wait) return false;
      work_done_.wait_for(lock, kStopPoll);
      if (stop_due()) {
        lock.unlock();
        stop_before_oldest();
      }
    }
  }
  try {
    if (step.kind == Step::line) {
      print(step.source_or_text, step.sample ? &*step.sample : nullptr);
    } else if (!step.is_copy()) {
      // A folder step made ahead is in place already.
    } else if (step.failure) {
      std::rethrow_exception(step.failure);
    } else {
      if (!step.pending->published()) step.pending->finish();
      between_samples_ = false;
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!step.is_copy() || !is_shortage(failure)) fail_oldest(failure);
    redo_in_order();
    return true;
  }
  pop_oldest();
  return true;
}

void CopyEngine::pop_oldest() {
  const Step& step = *steps_.front();
  if (step.is_copy()) {
    const auto copies = copies_to_.find(step.final_name);
    if (--copies->second == 0) copies_to_.erase(copies);
    if (!step.into_known_folder) --copies_into_unknown_folders_;
  }
  steps_.pop_front();
}

void CopyEngine::redo_in_order() {
  take_back_all();
  while (!steps_.empty()) {
    const Step& step = *steps_.front();
    if (stop_due()) fail_oldest(std::make_exception_ptr(StopRequested(requested_stop_signal())));
    try {
      if (step.is_copy()) {
        file_system_.copy_file(step.source_or_text, step.destination);
        between_samples_ = false;
      } else if (step.kind == Step::line) {
        print(step.source_or_text, step.sample ? &*step.sample : nullptr);
      } else if (step.kind == Step::folders_made) {
        file_system_.make_folders(step.source_or_text);
      }
    } catch (...) {
      fail_oldest(std::current_exception());
    }
    pop_oldest();
  }
}

void CopyEngine::fail_oldest(const std::exception_ptr& failure) {
  const int step_line = steps_.front()->step_line;
  drop_all();
  try {
    std::rethrow_exception(failure);
  } catch (const StopRequested& stop) {
    throw StopRequested(stop.signal_number(), step_line);
  } catch (...) {
    throw DeferredStepError(host_error_of(std::current_exception()), step_line);
  }
}

bool CopyEngine::stop_due() const { return between_samples_ && requested_stop_signal() != 0; }

void CopyEngine::stop_here_if_due() const {
  if (stop_due()) stop_if_requested();
}

void CopyEngine::take_back_all() {
  {
    // Copies no worker has begun are simply forgotten; those under way are
    // waited for, so that what they made can be taken back.
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.clear();
    work_done_.wait(lock, [this] { return copies_running_ == 0; });
  }
  // The newest first, so that a name two steps made is left as the older
  // one had it.
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if ((*step)->pending) {
      (*step)->pending->withdraw();
      (*step)->pending.reset();
    }
    if (!(*step)->made_folders.empty()) {
      remove_folders((*step)->made_folders);
      (*step)->made_folders.clear();
      // Made again, they are other folders.
      folder_identities_.clear();
      standing_folders_.clear();
    }
  }
}

void CopyEngine::drop_all() {
  take_back_all();
  steps_.clear();
  copies_to_.clear();
  copies_into_unknown_folders_ = 0;
}

}  // namespace parcelmix::native
