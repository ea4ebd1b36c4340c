// parcelmix: split a Pascal VOC dataset into train/val/test parts, folds or
// numbered groups.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/output_paths.h"
#include "cli/plain_report.h"
#include "cli/run_job.h"
#include "cli/split_audit.h"
#include "host/native/os/command_process.h"

using parcelmix::cli::Action;
using parcelmix::cli::ExitStatus;

namespace {

// Worded as GNU tools word it; the holder and the licence are LICENSE's.
constexpr char version_text[] =
    "parcelmix " PARCELMIX_VERSION "\n"
    "Copyright (C) 2026 The parcelmix developers.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Console lines are buffered by the C stream, so a write error can surface
// only when it is flushed at exit; a run whose lines were lost must not
// report success.
int finish(ExitStatus status) {
  if (std::fflush(stdout) != 0 && status == ExitStatus::success) {
    std::fputs(parcelmix::cli::unwritten_output_report(errno).c_str(), stderr);
    status = ExitStatus::job_failed;
  }
  return static_cast<int>(status);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = parcelmix::native::command_arguments(argc, argv);
  const auto parsed = parcelmix::cli::parse_options(arguments);
  const std::string program = arguments.empty() ? "parcelmix" : arguments.front();

  if (parsed.usage_error) {
    std::fputs(parcelmix::cli::usage_error_text(program, *parsed.usage_error, parsed.planned_synopsis).c_str(), stderr);
    return static_cast<int>(ExitStatus::usage_error);
  }
  switch (parsed.options.action) {
    case Action::show_help:
      std::fputs(parcelmix::cli::help_text(program).c_str(), stdout);
      return finish(ExitStatus::success);
    case Action::show_version:
      std::fputs(version_text, stdout);
      return finish(ExitStatus::success);
    case Action::audit_split:
      return finish(parcelmix::cli::run_audit(parsed.options, stdout, stderr));
    case Action::run_job:
      break;
  }

  // Where the run would write, once the whole command line is read.
  const auto paths = parcelmix::cli::check_output_paths(parsed.options);
  if (paths.usage_error) {
    std::fputs(parcelmix::cli::usage_error_text(program, *paths.usage_error, parsed.planned_synopsis).c_str(), stderr);
    return static_cast<int>(ExitStatus::usage_error);
  }

  parcelmix::native::prepare_console_streams();
  for (const std::string& warning : paths.warnings) {
    std::fprintf(stderr, "%s: warning: %s\n", program.c_str(), warning.c_str());
  }
  return finish(parcelmix::cli::run_job(parsed.options, stdout, stderr));
}
