// One step of the job in the copy engine's window: a copy, a printed line,
// or a folder step, in job order. The job's thread makes it and owns it
// from hand-over to completion; the one thing another thread writes is its
// outcome, once, when a worker makes it.
#ifndef PARCELMIX_HOST_NATIVE_COPY_STEP_H
#define PARCELMIX_HOST_NATIVE_COPY_STEP_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/native/console.h"
#include "host/native/os/file_system.h"

namespace parcelmix::native {

struct ScheduledFolder;

// What making a copy or a folder step gave: the copy's file, or why it
// failed. Set once, by the thread that made the step, and read by the job's
// thread only once it has seen made(), so that it needs no lock: made is
// stored last.
class StepOutcome {
 public:
  bool made() const { return made_.load(std::memory_order_acquire); }

  void set(std::unique_ptr<PendingCopy> pending, std::exception_ptr failure) {
    pending_ = std::move(pending);
    failure_ = std::move(failure);
    made_.store(true, std::memory_order_release);
  }

  // Once made(), or once no thread may make the step any more.
  PendingCopy* pending() const { return pending_.get(); }
  const std::exception_ptr& failure() const { return failure_; }
  // What publication made taken back; once no thread may make the step.
  void take_back() {
    if (!pending_) return;
    pending_->withdraw();
    pending_.reset();
  }

 private:
  std::atomic<bool> made_{false};
  std::unique_ptr<PendingCopy> pending_;
  std::exception_ptr failure_;
};

struct CopyStep {
  enum Kind { copy, line, folder_test, folders_made };

  CopyStep(int line, Kind step_kind, std::string first, std::string second = std::string())
      : step_line(line), kind(step_kind), source_or_text(std::move(first)), destination(std::move(second)) {}

  bool is_copy() const { return kind == copy; }
  // Made by a worker (or by the job's thread in its stead).
  bool made_by_worker() const { return kind == copy || kind == folders_made; }

  int step_line;
  Kind kind;
  // A copy's source, a line's text, a folder step's folder.
  std::string source_or_text;
  std::string destination;
  // The name a copy makes, or a folder step's outermost folder, as the
  // window counts the names its steps make; a copy's folder, or a folder
  // step's deepest, the lane it waits in.
  std::size_t final_name = 0;
  std::size_t folder = 0;
  // The job's order, for the lanes.
  std::uint64_t sequence = 0;
  bool into_known_folder = false;
  // A copy into a folder that a folder step ahead makes.
  ScheduledFolder* scheduled_folder = nullptr;
  // What a folder step ahead makes, the deepest first, and what the job
  // told of it.
  std::vector<std::string> made_folders;
  std::string context;
  // A progress line's sample, for the layers that record the samples placed;
  // apart, since most runs record none and the window holds many lines.
  std::unique_ptr<PlacedSample> sample;
  StepOutcome outcome;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_COPY_STEP_H
