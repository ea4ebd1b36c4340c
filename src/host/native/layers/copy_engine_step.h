// One step of the job in the copy engine's window, for the engine's own
// files only.
#ifndef PARCELMIX_HOST_NATIVE_COPY_ENGINE_STEP_H
#define PARCELMIX_HOST_NATIVE_COPY_ENGINE_STEP_H

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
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

  int step_line;
  Kind kind;
  // A copy's source, a line's text, a folder step's folder.
  std::string source_or_text;
  std::string destination;
  // A copy's key in copies_to_.
  std::size_t final_name = 0;
  bool into_known_folder = false;
  // What a folder step made ahead, the deepest first.
  std::vector<std::string> made_folders;
  // A progress line's sample, for the layers that record the samples placed.
  std::optional<PlacedSample> sample;
  // Set by the worker, under the mutex for done.
  bool done = false;
  std::unique_ptr<PendingCopy> pending;
  std::exception_ptr failure;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_COPY_ENGINE_STEP_H
