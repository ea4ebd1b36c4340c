#include "host/native/layers/copy_engine.h"
#include "host/native/layers/copy_engine_step.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <string_view>

#include "host/native/host_error.h"
#include "host/native/os/open_file_limit.h"
#include "host/native/values/os_path.h"
#include "host/native/os/stop_signals.h"

namespace parcelmix::native {

namespace {

// What the steps waiting in the window may hold, as footprint_of counts it:
// a wide window spans several groups' folders of a dataset of small groups,
// so that workers need not share a folder (a folder takes one new name at a
// time). The window and the job's listing share one budget, so that a
// dataset of millions of names, whose listing is most of the run's memory,
// gets a shorter window and the run's memory stays flat.
constexpr std::size_t kWindowAndListingBytes = std::size_t{24} << 20;
constexpr std::size_t kMostWindowBytes = std::size_t{16} << 20;
constexpr std::size_t kLeastWindowBytes = std::size_t{1} << 20;
// A made copy waiting in the window keeps what can take it back (its name
// and the file's identity), and each allocation costs the allocator's own
// few bytes.
constexpr std::size_t kPendingCopyBytes = 160;
constexpr std::size_t kAllocationBytes = 16;

// Measured on 15 cores, the default window: 8 KB, 100 KB and 5 MB files
// alike took 0.8 of the time with 12 to 16 threads as with 8.
constexpr unsigned kMostJobs = 16;

// Waiting awake, by spinning: a sleep and a wake cost some ten
// microseconds, more than the copy of a small file, and far more than the
// engine's lock is held at a time. Only where the machine has cores to
// spare for it, though: on two, a thread that spins holds back the one it
// waits for.
constexpr unsigned kLeastCoresForSpinning = 4;
// A thread that finds the lock taken tries again this many times before it
// sleeps for it.
constexpr unsigned kLockTries = 1000;
// A worker that found nothing to do looks for work this long before it
// sleeps, so that the job's thread, which hands over a small file's copy
// every few microseconds, need not wake it; this many workers at once.
constexpr std::chrono::microseconds kLookingForWork{50};
constexpr unsigned kMostSpinning = 2;

void pause_a_moment() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// How often a wait looks for a stop signal: a handler cannot wake a
// condition variable.
constexpr std::chrono::milliseconds kStopPoll{20};

// A copy under way holds its source, its new file and at times a folder;
// one waiting for its turn holds at most its new file.
constexpr std::size_t kFilesPerRunningCopy = 3;
constexpr std::size_t kFilesPerWaitingCopy = 1;

// What the run keeps open besides the copies: the standard streams, a
// manifest, a listing or an annotation being read, a folder being listed,
// and the 40 folders the file system keeps open for the copies.
constexpr std::size_t kFilesForTheRest = 56;

// As many jobs as the open files allow, each with a waiting copy at least.
unsigned jobs_that_fit(unsigned jobs, std::size_t open_files) {
  const std::size_t fitting = open_files / (kFilesPerRunningCopy + kFilesPerWaitingCopy);
  return static_cast<unsigned>(std::clamp<std::size_t>(fitting, 1, std::max(jobs, 1u)));
}

std::size_t heap_bytes_of(const std::string& text) {
  // A short text lives inside the string itself.
  return text.capacity() > 15 ? text.capacity() + 1 + kAllocationBytes : 0;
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

unsigned CopyEngine::default_jobs() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMostJobs); }

std::size_t CopyEngine::open_files_for_copies() {
  const std::size_t limit = open_file_limit();
  return limit > kFilesForTheRest ? limit - kFilesForTheRest : 0;
}

CopyEngine::CopyEngine(FileSystem& file_system, Console& console, unsigned jobs, std::function<int()> step_line,
                       std::size_t open_files)
    : file_system_(file_system),
      console_(console),
      jobs_(jobs_that_fit(jobs, open_files)),
      open_files_(open_files),
      step_line_(std::move(step_line)),
      may_spin_(std::thread::hardware_concurrency() >= kLeastCoresForSpinning),
      most_spinning_(may_spin_ ? std::min(kMostSpinning, jobs_ - 1) : 0) {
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
  bool may_spin = true;
  for (;;) {
    if (closing_) return;
    Step* step = take_copy();
    if (step == nullptr) {
      // A worker that just found work looks for more a while before it
      // sleeps: the job's thread then hands it over without a wake, which
      // costs more than the copy of a small file.
      if (may_spin && spinning_ < most_spinning_) {
        may_spin = look_for_work_awake(lock);
      } else {
        work_ready_.wait(lock);
        may_spin = true;
      }
      continue;
    }
    may_spin = true;
    ++copies_running_;
    lock.unlock();
    MadeStep made = make_step(*step);
    lock_soon(lock);
    --copies_running_;
    step_made(*step, std::move(made));
    if (copies_running_ == 0 && awaiting_no_copies_) work_done_.notify_all();
  }
}

void CopyEngine::lock_soon(std::unique_lock<std::mutex>& lock) const {
  if (may_spin_) {
    for (unsigned tries = 0; tries < kLockTries; ++tries) {
      if (lock.try_lock()) return;
      pause_a_moment();
    }
  }
  lock.lock();
}

bool CopyEngine::look_for_work_awake(std::unique_lock<std::mutex>& lock) {
  ++spinning_;
  const std::uint64_t seen = work_queued_.load(std::memory_order_relaxed);
  lock.unlock();
  bool queued = false;
  const auto until = std::chrono::steady_clock::now() + kLookingForWork;
  for (unsigned round = 1; !queued; ++round) {
    queued = work_queued_.load(std::memory_order_relaxed) != seen;
    if (round % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
    pause_a_moment();
  }
  lock.lock();
  // Unless a hand-over claimed it, it is counted no more.
  if (spinning_ > 0) --spinning_;
  return queued;
}

bool CopyEngine::claim_spinning_worker() {
  if (spinning_ == 0) return false;
  --spinning_;
  work_queued_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

CopyEngine::Step* CopyEngine::take_copy() {
  // Room for this copy's files, for those of the copies under way, for one
  // the job's thread may make, and for every made copy waiting its turn.
  if (kFilesPerRunningCopy * (copies_running_ + 2) + kFilesPerWaitingCopy * copies_holding_files_ > open_files_) {
    return nullptr;
  }
  auto& lanes = idle_lanes_.empty() ? shared_lanes_ : idle_lanes_;
  if (lanes.empty()) return nullptr;
  // A folder is shared only while the job's thread waits for a copy: the
  // window may then grow no further (or the job is done), and the copies it
  // holds go faster side by side than one at a time.
  if (&lanes == &shared_lanes_ && !job_waiting_) return nullptr;
  const std::size_t key = lanes.begin()->second;
  Lane& lane = lanes_.at(key);
  Step* step = lane.queued.front();
  begin_in_lane(key, lane, *step);
  return step;
}

void CopyEngine::begin_in_lane(std::size_t key, Lane& lane, Step& begun) {
  // The lane's first, but for a folder of another identity that shares its
  // hash.
  lane.queued.erase(std::find(lane.queued.begin(), lane.queued.end(), &begun));
  begun.queued = false;
  ++lane.busy;
  lane.holding = begun.kind == Step::folders_made;
  refile_lane(key, lane);
}

void CopyEngine::refile_lane(std::size_t key, Lane& lane) {
  if (lane.filed) (lane.filed_idle ? idle_lanes_ : shared_lanes_).erase({lane.filed_at, key});
  lane.filed = !lane.queued.empty() && !lane.holding;
  if (lane.filed) {
    lane.filed_at = lane.queued.front()->sequence;
    lane.filed_idle = lane.busy == 0;
    (lane.filed_idle ? idle_lanes_ : shared_lanes_).insert({lane.filed_at, key});
  } else if (lane.queued.empty() && lane.busy == 0) {
    lanes_.erase(key);
  }
}

bool CopyEngine::queue_copy(Step* step) {
  Lane& lane = lanes_[step->folder];
  lane.queued.push_back(step);
  step->queued = true;
  if (lane.queued.size() == 1) refile_lane(step->folder, lane);
  // A lane that no worker copies into wants one; a worker in a lane goes on
  // with its next copy itself.
  return lane.busy == 0 && lane.queued.size() == 1;
}

void CopyEngine::unqueue_leading(Step& step) { begin_in_lane(step.folder, lanes_.at(step.folder), step); }

void CopyEngine::step_made(Step& step, MadeStep made) {
  Lane& lane = lanes_.at(step.folder);
  --lane.busy;
  // Copies queued behind a folder step woke no worker. (A lane left empty
  // is gone once refiled.)
  const bool wake = lane.holding && !lane.queued.empty();
  lane.holding = false;
  refile_lane(step.folder, lane);
  if (wake && !claim_spinning_worker()) work_ready_.notify_one();
  step.holds_file = made.pending != nullptr && !made.pending->published();
  if (step.holds_file) ++copies_holding_files_;
  step.pending = std::move(made.pending);
  step.failure = std::move(made.failure);
  // Last: the job's thread may complete the step, and free it, as soon as
  // it sees it done.
  step.done.store(true, std::memory_order_release);
  // A worker goes on to the next copy itself, so only the job's thread is
  // woken, and only for the step it waits for.
  if (&step == awaited_) work_done_.notify_all();
}

CopyEngine::MadeStep CopyEngine::make_step(const Step& step) {
  MadeStep made;
  try {
    if (step.kind == Step::folders_made) {
      file_system_.make_folders(step.source_or_text);
    } else {
      made.pending = file_system_.start_copy(step.source_or_text, step.destination);
    }
  } catch (...) {
    made.failure = std::current_exception();
  }
  return made;
}

std::vector<std::string> CopyEngine::list_folder(const std::string& folder) {
  settle();
  stop_here_if_due();
  std::vector<std::string> names = file_system_.list_folder(folder);
  std::size_t bytes = 0;
  for (const std::string& name : names) bytes += sizeof(std::string) + heap_bytes_of(name);
  listing_bytes_ = std::max(listing_bytes_, bytes);
  return names;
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
  for (;;) {
    name_copy(*step);
    const std::uint64_t forgotten = scheduled_folders_forgotten_;
    // Published first at a free name, this copy would be replaced by the
    // earlier one: it waits until that one is in place, then replaces it.
    while (steps_making_.count(step->final_name) != 0) complete_oldest(true);
    make_room();
    // Waiting may have completed, or taken back, every step that named its
    // folder as one made ahead: the folder is then known by the disk.
    if (step->scheduled_folder == nullptr || forgotten == scheduled_folders_forgotten_) break;
  }
  push(std::move(step));
}

void CopyEngine::name_copy(Step& step) {
  const std::string_view folder = folder_of(step.destination);
  const FolderIdentity& identity = identity_in(folder_identities_, folder);
  step.into_known_folder = identity.known;
  step.scheduled_folder = identity.scheduled;
  step.folder = identity.hash;
  step.final_name = key_in(identity.hash, std::string_view(step.destination).substr(name_start_of(step.destination)));
}

const CopyEngine::FolderIdentity& CopyEngine::identity_in(std::vector<FolderIdentity>& cache,
                                                          std::string_view folder) {
  if (folder.empty()) folder = ".";
  // A scheduled folder's identity is kept here too until it is forgotten.
  const auto known = std::find_if(cache.begin(), cache.end(),
                                  [folder](const FolderIdentity& entry) { return entry.path == folder; });
  if (known != cache.end()) return *known;
  std::string path(folder);
  const bool any_scheduled = !scheduled_folders_.empty();
  if (any_scheduled) {
    const auto scheduled = scheduled_folders_.find(path);
    if (scheduled != scheduled_folders_.end()) {
      cache.push_back(scheduled->second.identity);
      return cache.back();
    }
    // Once made, a scheduled folder may be reached by another path too, a
    // link's: then copies by the two paths must share the folder's key,
    // which only the disk can give both, once everything before is in place.
    wait_for_folders_made();
  }
  const std::string identity = file_system_.folder_identity(path);
  if (any_scheduled && identity != path && is_scheduled_folder(identity)) settle();
  const bool found = identity != path;
  cache.push_back(FolderIdentity{std::move(path), std::hash<std::string>()(identity), found});
  return cache.back();
}

bool CopyEngine::is_scheduled_folder(const std::string& identity) {
  for (auto& [path, scheduled] : scheduled_folders_) {
    if (scheduled.found_as.empty()) scheduled.found_as = file_system_.folder_identity(path);
    if (scheduled.found_as == identity) return true;
  }
  return false;
}

void CopyEngine::release_scheduled(ScheduledFolder& folder) {
  if (--folder.uses != 0) return;
  forget_identities_of(&folder);
  scheduled_folders_.erase(scheduled_folders_.find(folder.identity.path));
}

void CopyEngine::forget_identities_of(const ScheduledFolder* folder) {
  for (std::vector<FolderIdentity>* cache : {&folder_identities_, &standing_folders_}) {
    cache->erase(std::remove_if(cache->begin(), cache->end(),
                                [folder](const FolderIdentity& entry) {
                                  return entry.scheduled != nullptr && (folder == nullptr || entry.scheduled == folder);
                                }),
                 cache->end());
  }
  ++scheduled_folders_forgotten_;
}

std::size_t CopyEngine::key_of(std::vector<FolderIdentity>& cache, std::string_view folder, std::string_view name) {
  return key_in(identity_in(cache, folder).hash, name);
}

std::size_t CopyEngine::key_in(std::size_t place, std::string_view name) {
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
  if (sample != nullptr) step->sample = std::make_unique<PlacedSample>(*sample);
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
  while (window_full()) complete_oldest(true);
  if (steps_.empty()) stop_here_if_due();
}

bool CopyEngine::window_full() const {
  // A few steps a job at least, whatever their size, so that no worker
  // waits for the job's thread.
  const std::size_t budget =
      listing_bytes_ < kWindowAndListingBytes - kLeastWindowBytes ? kWindowAndListingBytes - listing_bytes_ : 0;
  return steps_.size() >= jobs_ && window_bytes_ >= std::clamp(budget, kLeastWindowBytes, kMostWindowBytes);
}

std::size_t CopyEngine::footprint_of(const Step& step) {
  std::size_t bytes =
      sizeof(Step) + kAllocationBytes + heap_bytes_of(step.source_or_text) + heap_bytes_of(step.destination);
  if (step.is_copy()) bytes += kPendingCopyBytes;
  // A recorded sample: its eight texts, mostly paths, and its further files.
  if (step.sample) bytes += sizeof(PlacedSample) + 512;
  return bytes;
}

void CopyEngine::push(std::unique_ptr<Step> step) {
  Step* handed = step.get();
  handed->sequence = next_sequence_++;
  window_bytes_ += footprint_of(*handed);
  steps_.push_back(std::move(step));
  if (handed->is_copy()) {
    if (!handed->into_known_folder) ++copies_into_unknown_folders_;
    if (handed->scheduled_folder != nullptr) ++handed->scheduled_folder->uses;
  }
  if (handed->made_by_worker()) {
    steps_making_.add(handed->final_name);
    bool wake = false;
    {
      std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
      lock_soon(lock);
      wake = queue_copy(handed) && !claim_spinning_worker();
    }
    // Woken under the lock, the worker would wait for it at once.
    if (wake) work_ready_.notify_one();
  }
}

void CopyEngine::settle() {
  while (!steps_.empty()) complete_oldest(true);
}

bool CopyEngine::complete_oldest(bool wait) {
  Step& step = *steps_.front();
  if (stop_due()) stop_at_oldest();
  // A step's done is set last, after what it made, so a step seen done
  // needs no lock.
  if (step.made_by_worker() && !step.done.load(std::memory_order_acquire)) {
    if (!wait) return false;
    wait_until_made(step);
  }
  try {
    if (step.kind == Step::line) {
      print(step.source_or_text, step.sample.get());
    } else if (step.failure) {
      std::rethrow_exception(step.failure);
    } else if (step.is_copy()) {
      if (!step.pending->published()) step.pending->finish();
      release_file_of(step);
      between_samples_ = false;
    }
  } catch (...) {
    // Folders made ahead, and a copy that ran short, may have failed only
    // for what the steps after them did: made again in turn, they fail
    // where a sequential run fails, or go on.
    const std::exception_ptr failure = std::current_exception();
    const bool may_differ_in_turn =
        step.kind == Step::folders_made || (step.is_copy() && is_shortage(failure));
    if (!may_differ_in_turn) fail_oldest(failure);
    redo_in_order();
    return true;
  }
  pop_oldest();
  return true;
}

void CopyEngine::wait_until_made(Step& step) {
  if (step.done.load(std::memory_order_acquire)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (step.queued) {
    // No worker has begun it, and the job can go no further without it.
    unqueue_leading(step);
    lock.unlock();
    MadeStep made = make_step(step);
    lock.lock();
    step_made(step, std::move(made));
  }
  if (!step.done.load(std::memory_order_relaxed)) {
    job_waiting_ = true;
    work_ready_.notify_all();
  }
  awaited_ = &step;
  while (!step.done.load(std::memory_order_relaxed)) {
    work_done_.wait_for(lock, kStopPoll);
    if (stop_due()) {
      job_waiting_ = false;
      awaited_ = nullptr;
      lock.unlock();
      stop_at_oldest();
    }
  }
  awaited_ = nullptr;
  job_waiting_ = false;
}

void CopyEngine::wait_for_folders_made() {
  // Each leads its lane while queued, so the job's thread may make it.
  while (!folder_steps_unmade_.empty()) {
    wait_until_made(*folder_steps_unmade_.front());
    folder_steps_unmade_.pop_front();
  }
}

void CopyEngine::stop_at_oldest() { fail_oldest(std::make_exception_ptr(StopRequested(requested_stop_signal()))); }

void CopyEngine::release_file_of(Step& step) {
  if (!step.holds_file) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    step.holds_file = false;
    --copies_holding_files_;
  }
  work_ready_.notify_all();
}

void CopyEngine::pop_oldest() {
  const Step& step = *steps_.front();
  window_bytes_ -= footprint_of(step);
  if (step.made_by_worker()) steps_making_.remove(step.final_name);
  if (step.is_copy()) {
    if (!step.into_known_folder) --copies_into_unknown_folders_;
    if (step.scheduled_folder != nullptr) release_scheduled(*step.scheduled_folder);
  } else if (step.kind == Step::folders_made) {
    if (!folder_steps_unmade_.empty() && folder_steps_unmade_.front() == &step) folder_steps_unmade_.pop_front();
    for (const std::string& folder : step.made_folders) {
      const auto scheduled = scheduled_folders_.find(folder);
      if (scheduled == scheduled_folders_.end()) continue;
      scheduled->second.maker_in_window = false;
      release_scheduled(scheduled->second);
    }
  }
  steps_.pop_front();
}

void CopyEngine::redo_in_order() {
  take_back_all();
  while (!steps_.empty()) {
    const Step& step = *steps_.front();
    if (stop_due()) stop_at_oldest();
    try {
      if (step.is_copy()) {
        file_system_.copy_file(step.source_or_text, step.destination);
        between_samples_ = false;
      } else if (step.kind == Step::line) {
        print(step.source_or_text, step.sample.get());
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
  const std::string context = steps_.front()->context;
  drop_all();
  try {
    std::rethrow_exception(failure);
  } catch (const StopRequested& stop) {
    throw StopRequested(stop.signal_number(), step_line);
  } catch (...) {
    throw DeferredStepError(host_error_of(std::current_exception()), step_line, context);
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
    for (auto& [key, lane] : lanes_) {
      for (Step* step : lane.queued) step->queued = false;
      lane.queued.clear();
    }
    idle_lanes_.clear();
    shared_lanes_.clear();
    awaiting_no_copies_ = true;
    work_done_.wait(lock, [this] { return copies_running_ == 0; });
    awaiting_no_copies_ = false;
    lanes_.clear();
    copies_holding_files_ = 0;
  }
  // Made again, in turn, every folder is looked at on the disk.
  forget_identities_of(nullptr);
  scheduled_folders_.clear();
  folder_steps_unmade_.clear();
  last_test_sequence_ = UINT64_MAX;
  // The newest first, so that a name two steps made is left as the older
  // one had it.
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if ((*step)->pending) {
      (*step)->pending->withdraw();
      (*step)->pending.reset();
    }
    (*step)->holds_file = false;
    (*step)->scheduled_folder = nullptr;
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
  window_bytes_ = 0;
  steps_making_.clear();
  copies_into_unknown_folders_ = 0;
}

}  // namespace parcelmix::native
