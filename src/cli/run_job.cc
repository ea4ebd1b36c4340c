#include "cli/run_job.h"

#include <csignal>
#include <exception>

#include "host/native/copy_engine.h"
#include "host/native/host_error.h"
#include "host/native/native_host.h"
#include "host/native/python_random.h"
#include "host/native/stop_signals.h"
#include "job/split_job.h"

namespace parcelmix::cli {

std::string failure_report(int step_line, const std::string& error_type, const std::string& message) {
  std::string report = "Traceback (most recent call last):\n";
  report += "  File \"parcelmix.py\", line " + std::to_string(step_line) + ", in init parcelmix\n";
  report += error_type;
  if (!message.empty()) report += ": " + message;
  report += '\n';
  return report;
}

namespace {

// The one catch boundary of the run: every failure becomes a report with a
// step line, that of the failing step (a deferred copy's own) or else the
// step running when it arose.
ExitStatus report_failure(const std::exception_ptr& failure, int line_now, std::FILE* errors) {
  int step_line = line_now;
  ExitStatus status = ExitStatus::job_failed;
  try {
    std::rethrow_exception(failure);
  } catch (const native::StopRequested& stop) {
    if (stop.step_line() != 0) step_line = stop.step_line();
    status = stop.signal_number() == SIGINT ? ExitStatus::interrupted : ExitStatus::terminated;
  } catch (const native::DeferredStepError& error) {
    step_line = error.step_line();
  } catch (...) {
  }
  const native::HostError error = native::host_error_of(failure);
  std::fputs(failure_report(step_line, error.type(), error.message()).c_str(), errors);
  return status;
}

}  // namespace

ExitStatus run_job(const Options& options, std::FILE* console, std::FILE* errors) {
  const native::PythonRandom random =
      options.seed ? native::PythonRandom(*options.seed) : native::PythonRandom();
  native::StreamConsole console_lines(console);
  native::NativeHost* running_host = nullptr;
  native::CopyEngine engine(native::local_file_system(), console_lines,
                            options.jobs != 0 ? options.jobs : native::CopyEngine::default_jobs(),
                            [&running_host] { return running_host->line(); });
  native::NativeHost host(options.job_argv, random, engine, engine);
  running_host = &host;
  native::watch_stop_signals();

  try {
    engine.use_copy_settings(options.copy);
    try {
      run_split_job(host);
    } catch (...) {
      // The copies handed over before the failing step come first: one of
      // them may have failed earlier in job order.
      engine.settle();
      throw;
    }
    // Success only once the last file is in place.
    engine.finish_copies();
    return ExitStatus::success;
  } catch (...) {
    return report_failure(std::current_exception(), host.line(), errors);
  }
}

}  // namespace parcelmix::cli
