// One step of the job in the copy engine's window, for the engine's own
// files only.
#ifndef PARCELMIX_HOST_NATIVE_COPY_ENGINE_STEP_H
#define PARCELMIX_HOST_NATIVE_COPY_ENGINE_STEP_H

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/native/layers/copy_engine.h"

namespace parcelmix::native {

struct CopyEngine::Step {
  enum Kind { copy, line, folder_test, folders_made };

  Step(int line, Kind step_kind, std::string first, std::string second = std::string())
      : step_line(line), kind(step_kind), source_or_text(std::move(first)),
        destination(std::move(second)) {}

  bool is_copy() const { return kind == copy; }
  // Made by a worker (or by the job's thread in its stead).
  bool made_by_worker() const { return kind == copy || kind == folders_made; }

  int step_line;
  Kind kind;
  // A copy's source, a line's text, a folder step's folder.
  std::string source_or_text;
  std::string destination;
  // The name a copy makes, or a folder step's outermost folder, as
  // steps_making_ keys it; a copy's folder, or a folder step's deepest, the
  // lane it waits in.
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
  // Set under the mutex: queued while in its lane; holds a file while a
  // made copy waits for finish() to put it in place; done once made, after
  // pending and failure, so that the job's thread may read it alone.
  bool queued = false;
  bool holds_file = false;
  std::atomic<bool> done{false};
  std::unique_ptr<PendingCopy> pending;
  std::exception_ptr failure;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_COPY_ENGINE_STEP_H
