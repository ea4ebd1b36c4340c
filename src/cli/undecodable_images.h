// With --duplicates near and --skip-unpaired, a sample whose image does not
// decode is left out with a warning naming it, as a sample without an
// image is: before the plan is made, so that the check, the preview and
// the run deal the very same samples. The hashes made on the way are given
// to the planner, which does not decode the images again.
#ifndef PARCELMIX_CLI_UNDECODABLE_IMAGES_H
#define PARCELMIX_CLI_UNDECODABLE_IMAGES_H

#include <cstdio>
#include <optional>

#include "cli/options.h"
#include "cli/run_planner.h"
#include "host/native/layers/sample_intake.h"

namespace parcelmix::cli {

// Leaves the undecodable samples out of samples (the intake's), reading
// their images on up to jobs threads; the status the run ends with where
// no sample is left, else nullopt. Does nothing unless the options ask for
// both.
std::optional<ExitStatus> leave_out_undecodable_images(const Options& options, unsigned jobs,
                                                       native::SampleListing& samples, RunPlanner& planner,
                                                       std::FILE* errors);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_UNDECODABLE_IMAGES_H
