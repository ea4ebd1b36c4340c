// The copy engine's window: the steps handed over and not yet complete, in
// job order, and what completes them. The job's thread alone touches it.
//
// A step is complete when what it did is in place for good: a copy's file
// under its name, a line printed (once the copies before it are), a folder
// step made. When a copy fails, its failure is reported when its turn
// comes, at its own step line, with exactly the lines before it printed:
// every step after it is dropped and the new names they made are taken
// back. A copy that fails for want of room, files or memory, or a folder
// made ahead that fails, may have failed only because the steps after it
// held some or made some: then every step after it is taken back too, and
// the steps from it on are made again one at a time, as a sequential run
// makes them, so that the run fails where that one would, or goes on. A
// stop signal is handled the same way, but only between samples: a sample
// with a file in place is finished, up to its line, and the stop comes at
// the first step after that line.
#ifndef PARCELMIX_HOST_NATIVE_COPY_WINDOW_H
#define PARCELMIX_HOST_NATIVE_COPY_WINDOW_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>

#include "host/native/console.h"
#include "host/native/layers/copy_lanes.h"
#include "host/native/layers/copy_step.h"
#include "host/native/layers/folders_ahead.h"
#include "host/native/layers/name_counts.h"
#include "host/native/os/file_system.h"

namespace parcelmix::native {

class CopyWindow {
 public:
  // Everything given must outlive the window; drop_all() before lanes and
  // folders go.
  CopyWindow(FileSystem& file_system, Console& console, CopyLanes& lanes, FoldersAhead& folders)
      : file_system_(file_system), console_(console), lanes_(lanes), folders_(folders) {}

  bool empty() const { return steps_.empty(); }
  // The sequence the next step pushed gets.
  std::uint64_t next_sequence() const { return next_sequence_; }
  StepsInFlight in_flight() const { return {steps_making_, copies_into_unknown_folders_}; }
  // Whether a step in the window makes the name of key.
  bool makes(std::size_t key) const { return steps_making_.count(key) != 0; }
  // The window and the job's listings share one budget: the largest
  // listing holds this many bytes.
  void listing_holds(std::size_t bytes) { listing_bytes_ = std::max(listing_bytes_, bytes); }

  // Completes what is done, and waits until the window has room for a step.
  void make_room();
  // Appends a step in job order; one a worker makes goes to its lane.
  void push(std::unique_ptr<CopyStep> step);
  // Completes the oldest step; with wait false, only when it is made.
  bool complete_oldest(bool wait);
  // Puts in place and prints everything handed over so far, in order.
  // Throws the first failure among them as a DeferredStepError.
  void settle();
  // Until step is made, by a worker or on this thread; a stop due meanwhile
  // is thrown at the oldest step.
  void wait_until_made(CopyStep& step);
  // Drops whatever was not yet in place, taking back the new names it made.
  void drop_all();
  // Counts the times the window was taken back, to be made again in turn or
  // dropped.
  std::uint64_t times_taken_back() const { return times_taken_back_; }

  // Prints now; the window must be empty, or this is its oldest line.
  void print(const std::string& text, const PlacedSample* sample);
  // A file of a sample was put in place outside the window (with one job).
  void file_placed() { between_samples_ = false; }
  // What a text holds on the heap, as the window counts it.
  static std::size_t heap_bytes_of(const std::string& text);
  // Whether a stop was asked for and what is in place ends with a sample's
  // line (or holds no sample yet), so that the run may stop here.
  bool stop_due() const;
  // Throws the stop at the step running now when it is due.
  void stop_here_if_due() const;

 private:
  bool full() const;
  // What a step holds while it waits in the window, as the window counts it.
  static std::size_t footprint_of(const CopyStep& step);
  void pop_oldest();
  [[noreturn]] void stop_at_oldest();
  [[noreturn]] void fail_oldest(const std::exception_ptr& failure);
  // Makes every step handed over again, in order, on this thread.
  void redo_in_order();
  // Waits for the steps under way, forgets those not begun, and takes back
  // what every step handed over made, the newest first.
  void take_back_all();

  FileSystem& file_system_;
  Console& console_;
  CopyLanes& lanes_;
  FoldersAhead& folders_;
  // False from the first file of a sample put in place until its line is
  // printed.
  bool between_samples_ = true;
  std::deque<std::unique_ptr<CopyStep>> steps_;
  std::size_t window_bytes_ = 0;
  std::size_t listing_bytes_ = 0;
  std::uint64_t next_sequence_ = 0;
  // How many of the steps make each final name: copies, and folder steps
  // ahead, each the name its outermost folder takes.
  NameCounts steps_making_;
  std::size_t copies_into_unknown_folders_ = 0;
  std::uint64_t times_taken_back_ = 0;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_COPY_WINDOW_H
