#include "host/native/layers/copy_window.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "host/native/host_error.h"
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

std::size_t CopyWindow::heap_bytes_of(const std::string& text) {
  // A short text lives inside the string itself.
  return text.capacity() > 15 ? text.capacity() + 1 + kAllocationBytes : 0;
}

void CopyWindow::make_room() {
  while (!steps_.empty() && complete_oldest(false)) {
  }
  while (full()) complete_oldest(true);
  if (steps_.empty()) stop_here_if_due();
}

bool CopyWindow::full() const {
  // A few steps a job at least, whatever their size, so that no worker
  // waits for the job's thread.
  const std::size_t budget =
      listing_bytes_ < kWindowAndListingBytes - kLeastWindowBytes ? kWindowAndListingBytes - listing_bytes_ : 0;
  return steps_.size() >= lanes_.jobs() &&
         window_bytes_ >= std::clamp(budget, kLeastWindowBytes, kMostWindowBytes);
}

std::size_t CopyWindow::footprint_of(const CopyStep& step) {
  std::size_t bytes =
      sizeof(CopyStep) + kAllocationBytes + heap_bytes_of(step.source_or_text) + heap_bytes_of(step.destination);
  if (step.is_copy()) bytes += kPendingCopyBytes;
  // A recorded sample: its eight texts, mostly paths, and its further files.
  if (step.sample) bytes += sizeof(PlacedSample) + 512;
  return bytes;
}

void CopyWindow::push(std::unique_ptr<CopyStep> step) {
  CopyStep& handed = *step;
  handed.sequence = next_sequence_++;
  window_bytes_ += footprint_of(handed);
  steps_.push_back(std::move(step));
  if (handed.is_copy() && !handed.into_known_folder) ++copies_into_unknown_folders_;
  folders_.step_handed_over(handed);
  if (handed.made_by_worker()) {
    steps_making_.add(handed.final_name);
    lanes_.queue(handed);
  }
}

void CopyWindow::settle() {
  while (!steps_.empty()) complete_oldest(true);
}

void CopyWindow::wait_until_made(CopyStep& step) {
  if (!lanes_.wait_until_made(step, [this] { return stop_due(); })) stop_at_oldest();
}

bool CopyWindow::complete_oldest(bool wait) {
  CopyStep& step = *steps_.front();
  if (stop_due()) stop_at_oldest();
  if (step.made_by_worker() && !step.outcome.made()) {
    if (!wait) return false;
    wait_until_made(step);
  }
  try {
    if (step.kind == CopyStep::line) {
      print(step.source_or_text, step.sample.get());
    } else if (step.outcome.failure()) {
      std::rethrow_exception(step.outcome.failure());
    } else if (step.is_copy()) {
      PendingCopy& pending = *step.outcome.pending();
      if (!pending.published()) {
        // A replacement held its new file until its turn.
        pending.finish();
        lanes_.file_released();
      }
      between_samples_ = false;
    }
  } catch (...) {
    // Folders made ahead, and a copy that ran short, may have failed only
    // for what the steps after them did: made again in turn, they fail
    // where a sequential run fails, or go on.
    const std::exception_ptr failure = std::current_exception();
    const bool may_differ_in_turn =
        step.kind == CopyStep::folders_made || (step.is_copy() && is_shortage(failure));
    if (!may_differ_in_turn) fail_oldest(failure);
    redo_in_order();
    return true;
  }
  pop_oldest();
  return true;
}

void CopyWindow::stop_at_oldest() { fail_oldest(std::make_exception_ptr(StopRequested(requested_stop_signal()))); }

void CopyWindow::pop_oldest() {
  const CopyStep& step = *steps_.front();
  window_bytes_ -= footprint_of(step);
  if (step.made_by_worker()) steps_making_.remove(step.final_name);
  if (step.is_copy() && !step.into_known_folder) --copies_into_unknown_folders_;
  folders_.step_completed(step);
  steps_.pop_front();
}

void CopyWindow::redo_in_order() {
  take_back_all();
  while (!steps_.empty()) {
    const CopyStep& step = *steps_.front();
    if (stop_due()) stop_at_oldest();
    try {
      if (step.is_copy()) {
        file_system_.copy_file(step.source_or_text, step.destination);
        between_samples_ = false;
      } else if (step.kind == CopyStep::line) {
        print(step.source_or_text, step.sample.get());
      } else if (step.kind == CopyStep::folders_made) {
        file_system_.make_folders(step.source_or_text);
      }
    } catch (...) {
      fail_oldest(std::current_exception());
    }
    pop_oldest();
  }
}

void CopyWindow::fail_oldest(const std::exception_ptr& failure) {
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

void CopyWindow::print(const std::string& text, const PlacedSample* sample) {
  if (sample != nullptr) {
    console_.write_sample_line(text, *sample);
  } else {
    console_.write_line(text);
  }
  between_samples_ = true;
}

bool CopyWindow::stop_due() const { return between_samples_ && requested_stop_signal() != 0; }

void CopyWindow::stop_here_if_due() const {
  if (stop_due()) stop_if_requested();
}

void CopyWindow::take_back_all() {
  // From here no other thread touches a step.
  lanes_.drain();
  ++times_taken_back_;
  folders_.forget_scheduled();
  // The newest first, so that a name two steps made is left as the older
  // one had it.
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    (*step)->outcome.take_back();
    (*step)->scheduled_folder = nullptr;
    if (!(*step)->made_folders.empty()) {
      folders_.remove_folders((*step)->made_folders);
      (*step)->made_folders.clear();
    }
  }
}

void CopyWindow::drop_all() {
  take_back_all();
  steps_.clear();
  window_bytes_ = 0;
  steps_making_.clear();
  copies_into_unknown_folders_ = 0;
}

}  // namespace parcelmix::native
