// Runs the split job on the native host and turns its failure into the
// command's report: its own words, or the interpreter's traceback.
#ifndef PARCELMIX_CLI_RUN_JOB_H
#define PARCELMIX_CLI_RUN_JOB_H

#include <cstdio>
#include <string>

#include "cli/options.h"
#include "host/native/native_host.h"

namespace parcelmix::cli {

// The report of a failed step, as the interpreter prints a failed import of
// the module: the traceback header, the record that names the step line,
// and the error line ("IOError: [Errno 2] ...", or the type alone when the
// message is empty).
std::string failure_report(int step_line, const std::string& error_type, const std::string& message);

// Runs the job with options.job_argv; console lines go to console; a
// failure report, the progress line and warnings to errors.
ExitStatus run_job(const Options& options, std::FILE* console, std::FILE* errors);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_RUN_JOB_H
