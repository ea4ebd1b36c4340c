#include "cli/run_job.h"

#include <new>

#include "host/native/host_error.h"
#include "host/native/native_host.h"
#include "host/native/python_random.h"
#include "job/failure_record.h"
#include "job/split_job.h"

namespace parcelmix::cli {

std::string failure_report(int step_line, const std::string& error_type, const std::string& message) {
  std::string report = "Traceback (most recent call last):\n";
  report += std::string("  File \"") + record_file_name + "\", line " + std::to_string(step_line) + ", in " +
            record_function_name + "\n";
  report += error_type;
  if (!message.empty()) report += ": " + message;
  report += '\n';
  return report;
}

ExitStatus run_job(const Options& options, std::FILE* console, std::FILE* errors) {
  const native::PythonRandom random =
      options.seed ? native::PythonRandom(*options.seed) : native::PythonRandom();
  native::NativeHost host(options.job_argv, random, console);

  std::string report;
  try {
    run_split_job(host);
    return ExitStatus::success;
  } catch (const native::HostError& error) {
    report = failure_report(host.line(), error.type(), error.message());
  } catch (const std::bad_alloc&) {
    report = failure_report(host.line(), "MemoryError", "");
  }
  std::fputs(report.c_str(), errors);
  return ExitStatus::job_failed;
}

}  // namespace parcelmix::cli
