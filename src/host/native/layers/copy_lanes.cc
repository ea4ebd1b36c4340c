#include "host/native/layers/copy_lanes.h"

#include <algorithm>
#include <chrono>

namespace parcelmix::native {

namespace {

// Waiting awake, by spinning: a sleep and a wake cost some ten
// microseconds, more than the copy of a small file, and far more than the
// lanes' lock is held at a time. Only where the machine has cores to spare
// for it, though: on two, a thread that spins holds back the one it waits
// for.
constexpr unsigned kLeastCoresForSpinning = 4;
// A thread that finds the lock taken tries again this many times before it
// sleeps for it.
constexpr unsigned kLockTries = 1000;
// A worker that found nothing to do looks for work this long before it
// sleeps, so that the job's thread, which hands over a small file's copy
// every few microseconds, need not wake it; this many workers at once.
constexpr std::chrono::microseconds kLookingForWork{50};
constexpr unsigned kMostSpinning = 2;

// How often a wait looks for a stop signal: a handler cannot wake a
// condition variable.
constexpr std::chrono::milliseconds kStopPoll{20};

// A copy under way holds its source, its new file and at times a folder;
// one waiting for its turn holds at most its new file.
constexpr std::size_t kFilesPerRunningCopy = 3;
constexpr std::size_t kFilesPerWaitingCopy = 1;

// As many jobs as the open files allow, each with a waiting copy at least.
unsigned jobs_that_fit(unsigned jobs, std::size_t open_files) {
  const std::size_t fitting = open_files / (kFilesPerRunningCopy + kFilesPerWaitingCopy);
  return static_cast<unsigned>(std::clamp<std::size_t>(fitting, 1, std::max(jobs, 1u)));
}

// Threads wait awake a while (spin) before they sleep only where the
// machine has cores to spare.
bool may_spin() { return std::thread::hardware_concurrency() >= kLeastCoresForSpinning; }

}  // namespace

CopyLanes::CopyLanes(FileSystem& file_system, unsigned jobs, std::size_t open_files)
    : file_system_(file_system),
      jobs_(jobs_that_fit(jobs, open_files)),
      open_files_(open_files),
      most_spinning_(may_spin() ? std::min(kMostSpinning, jobs_ - 1) : 0),
      lock_tries_(may_spin() ? kLockTries : 0) {
  if (jobs_ > 1) {
    workers_.reserve(jobs_);
    for (unsigned index = 0; index < jobs_; ++index) workers_.emplace_back([this] { work(); });
  }
}

CopyLanes::~CopyLanes() {
  {
    const MutexLock lock(mutex_);
    closing_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void CopyLanes::make(FileSystem& file_system, CopyStep& step, std::unique_ptr<PendingCopy>& pending,
                     std::exception_ptr& failure) {
  try {
    if (step.kind == CopyStep::folders_made) {
      file_system.make_folders(step.source_or_text);
    } else {
      pending = file_system.start_copy(step.source_or_text, step.destination);
    }
  } catch (...) {
    failure = std::current_exception();
  }
}

void CopyLanes::work() {
  MutexLock lock(mutex_);
  bool may_spin = true;
  for (;;) {
    if (closing_) return;
    CopyStep* step = take_step();
    if (step == nullptr) {
      // A worker that just found work looks for more a while before it
      // sleeps: the job's thread then hands it over without a wake, which
      // costs more than the copy of a small file.
      if (may_spin && spinning_ < most_spinning_) {
        ++spinning_;
        const std::uint64_t seen = work_queued_.load(std::memory_order_relaxed);
        lock.unlock();
        may_spin = hand_over_seen_awake(seen);
        lock.lock();
        // Unless a hand-over claimed it, it is counted no more.
        if (spinning_ > 0) --spinning_;
      } else {
        lock.wait(work_ready_);
        may_spin = true;
      }
      continue;
    }
    may_spin = true;
    ++copies_running_;
    lock.unlock();
    std::unique_ptr<PendingCopy> pending;
    std::exception_ptr failure;
    make(file_system_, *step, pending, failure);
    lock.lock(lock_tries_);
    --copies_running_;
    step_made(*step, std::move(pending), std::move(failure));
    if (copies_running_ == 0 && awaiting_no_copies_) work_done_.notify_all();
  }
}

bool CopyLanes::hand_over_seen_awake(std::uint64_t seen) const {
  const auto until = std::chrono::steady_clock::now() + kLookingForWork;
  for (unsigned round = 1;; ++round) {
    if (work_queued_.load(std::memory_order_relaxed) != seen) return true;
    if (round % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
    MutexLock::pause_a_moment();
  }
}

bool CopyLanes::claim_spinning_worker() {
  if (spinning_ == 0) return false;
  --spinning_;
  work_queued_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

CopyStep* CopyLanes::take_step() {
  // Room for this copy's files, for those of the copies under way, for one
  // the job's thread may make, and for every made copy waiting its turn.
  if (kFilesPerRunningCopy * (copies_running_ + 2) + kFilesPerWaitingCopy * copies_holding_files_ > open_files_) {
    return nullptr;
  }
  LanesByAge& lanes = idle_lanes_.empty() ? shared_lanes_ : idle_lanes_;
  if (lanes.empty()) return nullptr;
  // A folder is shared only while the job's thread waits for a copy: the
  // window may then grow no further (or the job is done), and the copies it
  // holds go faster side by side than one at a time.
  if (&lanes == &shared_lanes_ && !job_waiting_) return nullptr;
  const std::size_t key = lanes.begin()->second;
  Lane& lane = lanes_.at(key);
  CopyStep* step = lane.queued.front();
  begin_in_lane(key, lane, *step);
  return step;
}

void CopyLanes::begin_in_lane(std::size_t key, Lane& lane, CopyStep& begun) {
  // The lane's first, but for a folder of another identity that shares its
  // hash.
  lane.queued.erase(std::find(lane.queued.begin(), lane.queued.end(), &begun));
  ++lane.busy;
  lane.holding = begun.kind == CopyStep::folders_made;
  refile_lane(key, lane);
}

void CopyLanes::refile_lane(std::size_t key, Lane& lane) {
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

bool CopyLanes::is_queued(const CopyStep& step) {
  const auto lane = lanes_.find(step.folder);
  if (lane == lanes_.end()) return false;
  // A lane is in job order: the search ends at the first later step.
  for (const CopyStep* queued : lane->second.queued) {
    if (queued == &step) return true;
    if (queued->sequence > step.sequence) return false;
  }
  return false;
}

void CopyLanes::queue(CopyStep& step) {
  bool wake = false;
  {
    const MutexLock lock(mutex_, lock_tries_);
    Lane& lane = lanes_[step.folder];
    lane.queued.push_back(&step);
    if (lane.queued.size() == 1) refile_lane(step.folder, lane);
    // A lane that no worker copies into wants one; a worker in a lane goes
    // on with its next copy itself.
    wake = lane.busy == 0 && lane.queued.size() == 1 && !claim_spinning_worker();
  }
  // Woken under the lock, the worker would wait for it at once.
  if (wake) work_ready_.notify_one();
}

void CopyLanes::step_made(CopyStep& step, std::unique_ptr<PendingCopy> pending, std::exception_ptr failure) {
  Lane& lane = lanes_.at(step.folder);
  --lane.busy;
  // Copies queued behind a folder step woke no worker. (A lane left empty
  // is gone once refiled.)
  const bool wake = lane.holding && !lane.queued.empty();
  lane.holding = false;
  refile_lane(step.folder, lane);
  if (wake && !claim_spinning_worker()) work_ready_.notify_one();
  if (pending != nullptr && !pending->published()) ++copies_holding_files_;
  // Last: the job's thread may complete the step, and free it, as soon as
  // it sees it made.
  step.outcome.set(std::move(pending), std::move(failure));
  // A worker goes on to the next copy itself, so only the job's thread is
  // woken, and only for the step it waits for.
  if (&step == awaited_) work_done_.notify_all();
}

bool CopyLanes::wait_until_made(CopyStep& step, const std::function<bool()>& stop_due) {
  if (step.outcome.made()) return true;
  MutexLock lock(mutex_);
  if (is_queued(step)) {
    // No worker has begun it, and the job can go no further without it.
    begin_in_lane(step.folder, lanes_.at(step.folder), step);
    lock.unlock();
    std::unique_ptr<PendingCopy> pending;
    std::exception_ptr failure;
    make(file_system_, step, pending, failure);
    lock.lock();
    step_made(step, std::move(pending), std::move(failure));
    return true;
  }
  job_waiting_ = true;
  work_ready_.notify_all();
  awaited_ = &step;
  bool stopped = false;
  while (!step.outcome.made()) {
    lock.wait_for(work_done_, kStopPoll);
    if (stop_due()) {
      stopped = true;
      break;
    }
  }
  awaited_ = nullptr;
  job_waiting_ = false;
  return !stopped;
}

void CopyLanes::file_released() {
  {
    const MutexLock lock(mutex_);
    --copies_holding_files_;
  }
  work_ready_.notify_all();
}

void CopyLanes::drain() {
  MutexLock lock(mutex_);
  // Steps no worker has begun are simply forgotten; those under way are
  // waited for, so that what they made can be taken back.
  idle_lanes_.clear();
  shared_lanes_.clear();
  for (auto& [key, lane] : lanes_) {
    lane.queued.clear();
    lane.filed = false;
  }
  awaiting_no_copies_ = true;
  while (copies_running_ != 0) lock.wait(work_done_);
  awaiting_no_copies_ = false;
  lanes_.clear();
  copies_holding_files_ = 0;
}

}  // namespace parcelmix::native
