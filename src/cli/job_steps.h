// Runs the job's steps for the options: the job's own dealing, or a plan
// carried out by the same steps. One place, for the check and the run alike.
#ifndef PARCELMIX_CLI_JOB_STEPS_H
#define PARCELMIX_CLI_JOB_STEPS_H

#include <functional>

#include "cli/options.h"
#include "cli/run_planner.h"
#include "host/native/os/file_system.h"
#include "host/native/native_host.h"

namespace parcelmix::cli {

// What the options change in the host before the steps: the image
// extensions, looked up through lookups (the file system below any engine
// or preview, so that a lookup never waits for the copies under way).
void apply_job_options(native::NativeHost& host, const Options& options, native::FileSystem& lookups);

// What the run does with its plan once made, before anything is made.
using PlanMade = std::function<void(const Plan&)>;

// planner makes the plan where the options deal by one (see deals_by_plan),
// reading annotations through files; it is unused otherwise. plan_made, when
// given, sees that plan first.
void run_job_steps(native::NativeHost& host, const Options& options, RunPlanner& planner, native::FileSystem& files,
                   const PlanMade& plan_made = nullptr);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_JOB_STEPS_H
