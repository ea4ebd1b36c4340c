// --check: the whole run planned on a preview of the disk before anything is
// made, every foreseen failure collected instead of stopping at the first.
#ifndef PARCELMIX_CLI_CHECK_PASS_H
#define PARCELMIX_CLI_CHECK_PASS_H

#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run_planner.h"
#include "host/native/os/file_system.h"
#include "host/native/values/python_random.h"

namespace parcelmix::cli {

// The problems the run would meet on files, one line each: the sample's
// position and stem, which file or folder, and the error the run would
// report ("4/12 img7: image: IOError: [Errno 2] No such file or directory:
// 'data/JPEGImages/img7.jpg'"). random must be in the state the real run
// starts from, so that the plan deals the samples as the run will. A failure
// that does not concern a file or folder (a bad group count, a missing
// annotation folder) ends the pass where it stands; the run then reports it
// as it always does.
// planner makes the plan the run will carry out too.
std::vector<std::string> find_problems(const Options& options, const native::PythonRandom& random,
                                       native::FileSystem& files, RunPlanner& planner);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_CHECK_PASS_H
