// Where a run may write, checked once the command line is read and before
// anything is looked at or made (the parser itself never asks the disk).
// Nothing the run writes may land in a folder it reads its samples from
// (IN_DIR's JPEGImages, Annotations, each --with folder): the next run
// would take it for a sample, or this one might. Paths are compared as the
// system resolves them (links followed), a part not made yet as written.
#ifndef PARCELMIX_CLI_OUTPUT_PATHS_H
#define PARCELMIX_CLI_OUTPUT_PATHS_H

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"

namespace parcelmix::cli {

struct OutputPathCheck {
  // The run must not start: a usage error.
  std::optional<std::string> usage_error;
  // Said on stderr before the run, which goes on.
  std::vector<std::string> warnings;
};

// --manifest FILE, --summary-file FILE and --export-plan rclone DIR in a sample folder are
// usage errors for every run, and so is OUT_DIR in one for a planned run
// (deals_by_plan). The job's own run keeps the interpreter's behaviour
// there and only warns; OUT_DIR equal to IN_DIR is no fault.
OutputPathCheck check_output_paths(const Options& options);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_OUTPUT_PATHS_H
