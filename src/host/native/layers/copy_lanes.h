// The copy engine's workers and the queue they take from: the only part of
// the engine that two threads touch, and the sole owner of its mutex.
//
// The copies waiting for a worker are kept by the folder they go into, in a
// lane each, oldest first; a worker takes from the oldest lane that no other
// worker copies into, so that workers write into folders of their own
// wherever the window spans several (a folder takes one new name at a time),
// and shares the oldest one only while the job's thread waits for a copy. A
// folder step made ahead leads the lane of the deepest folder it makes, and
// the copies into that folder wait behind it.
#ifndef PARCELMIX_HOST_NATIVE_COPY_LANES_H
#define PARCELMIX_HOST_NATIVE_COPY_LANES_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/native/layers/copy_step.h"
#include "host/native/os/mutex.h"
#include "host/native/os/file_system.h"
#include "host/native/os/thread_annotations.h"

namespace parcelmix::native {

class CopyLanes {
 public:
  // jobs workers, none for one job, making copies and folder steps on
  // file_system; at most open_files descriptors held by the copies at once.
  // file_system must outlive the lanes.
  CopyLanes(FileSystem& file_system, unsigned jobs, std::size_t open_files);
  // Lets every worker finish its step and joins them; drain() first.
  ~CopyLanes() EXCLUDES(mutex_);

  CopyLanes(const CopyLanes&) = delete;
  CopyLanes& operator=(const CopyLanes&) = delete;

  unsigned jobs() const { return jobs_; }

  // The rest is for the job's thread.

  // Hands over a copy or a folder step, which must stay until it is made
  // or drain() has returned.
  void queue(CopyStep& step) EXCLUDES(mutex_);
  // Makes step here if no worker has begun it, else waits until it is made.
  // stop_due is asked while it waits: false when it came true, and step
  // may then not be made yet.
  bool wait_until_made(CopyStep& step, const std::function<bool()>& stop_due) EXCLUDES(mutex_);
  // A made copy that held its new file until its turn holds it no more.
  void file_released() EXCLUDES(mutex_);
  // Forgets the steps no worker has begun and waits for those under way:
  // then no thread touches a step handed over, and what they made may be
  // taken back.
  void drain() EXCLUDES(mutex_);

  // Makes a copy or a folder step on the calling thread, without the lock.
  static void make(FileSystem& file_system, CopyStep& step, std::unique_ptr<PendingCopy>& pending,
                   std::exception_ptr& failure);

 private:
  struct Lane {
    std::deque<CopyStep*> queued;
    unsigned busy = 0;
    // A folder step leads it and is being made: the copies into the folder
    // wait for it.
    bool holding = false;
    // The key it is filed under in idle_lanes_ or shared_lanes_.
    std::uint64_t filed_at = 0;
    bool filed_idle = false;
    bool filed = false;
  };
  // The workers' lanes by their age: the sequence of their oldest step, and
  // the lane's key.
  using LanesByAge = std::set<std::pair<std::uint64_t, std::size_t>>;

  void work() EXCLUDES(mutex_);
  // Waits awake a while for a hand-over to the workers looking for work
  // awake, the lock let go: true when one came after seen.
  bool hand_over_seen_awake(std::uint64_t seen) const EXCLUDES(mutex_);
  // Wakes a worker that looks for work awake, if one does, without a
  // system call.
  bool claim_spinning_worker() REQUIRES(mutex_);
  // The copy or folder step to make next, taken out of its lane, or null
  // when none may start.
  CopyStep* take_step() REQUIRES(mutex_);
  void begin_in_lane(std::size_t key, Lane& lane, CopyStep& begun) REQUIRES(mutex_);
  void refile_lane(std::size_t key, Lane& lane) REQUIRES(mutex_);
  // Whether step still waits in its lane for a worker.
  bool is_queued(const CopyStep& step) REQUIRES(mutex_);
  // Records what a step made, as the last of its outcome: the job's thread
  // may free it once it sees it made.
  void step_made(CopyStep& step, std::unique_ptr<PendingCopy> pending, std::exception_ptr failure)
      REQUIRES(mutex_);

  FileSystem& file_system_;
  const unsigned jobs_;
  const std::size_t open_files_;
  // Where threads may spin (wait awake a while before they sleep): at most
  // this many workers look for work awake, and a lock is tried this many
  // times before a sleep; 0 where they may not.
  const unsigned most_spinning_;
  const unsigned lock_tries_;

  Mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::unordered_map<std::size_t, Lane> lanes_ GUARDED_BY(mutex_);
  // The lanes that hold steps to begin: those no worker copies into, and
  // those some worker does.
  LanesByAge idle_lanes_ GUARDED_BY(mutex_);
  LanesByAge shared_lanes_ GUARDED_BY(mutex_);
  std::size_t copies_running_ GUARDED_BY(mutex_) = 0;
  // Made copies that hold a file until their turn (a replacement).
  std::size_t copies_holding_files_ GUARDED_BY(mutex_) = 0;
  // Whether the job's thread waits for a copy, when workers may share a
  // folder; the step it waits for, or for no copy to be under way.
  bool job_waiting_ GUARDED_BY(mutex_) = false;
  const CopyStep* awaited_ GUARDED_BY(mutex_) = nullptr;
  bool awaiting_no_copies_ GUARDED_BY(mutex_) = false;
  bool closing_ GUARDED_BY(mutex_) = false;
  // Workers looking for work awake that no hand-over has claimed yet, and
  // the count of hand-overs to them, which they watch without the mutex.
  unsigned spinning_ GUARDED_BY(mutex_) = 0;
  std::atomic<std::uint64_t> work_queued_{0};
  std::vector<std::thread> workers_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_COPY_LANES_H
