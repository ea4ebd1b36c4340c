// How many jobs a run takes when --jobs does not say: what the copy engine
// gains from more threads depends on how large the files are, and the
// first image of the dataset tells.
#ifndef PARCELMIX_CLI_DEFAULT_JOBS_H
#define PARCELMIX_CLI_DEFAULT_JOBS_H

#include <string>

namespace parcelmix {

// The engine's default for a dataset whose images are as large as the
// first one IN_DIR/JPEGImages lists (none, or one that cannot be looked
// at, counts as small).
unsigned default_jobs_for(const std::string& in_dir);

}  // namespace parcelmix

#endif  // PARCELMIX_CLI_DEFAULT_JOBS_H
