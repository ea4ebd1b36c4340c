#include "cli/run_job.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <csignal>
#include <exception>
#include <optional>

#include "cli/check_pass.h"
#include "cli/earlier_split.h"
#include "cli/manifest.h"
#include "cli/progress_meter.h"
#include "host/native/command_process.h"
#include "host/native/copy_engine.h"
#include "host/native/host_error.h"
#include "host/native/preview_file_system.h"
#include "host/native/python_random.h"
#include "host/native/sorted_listing.h"
#include "host/native/stop_signals.h"
#include "job/failure_record.h"
#include "job/split_job.h"

namespace parcelmix::cli {

namespace {

// More problems than this are counted, not listed.
constexpr std::size_t problems_listed = 50;

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return ::isatty(::fileno(stream)) != 0;
#endif
}

// The meter is for a person watching a run whose lines go elsewhere.
bool shows_progress(const Options& options, std::FILE* console, std::FILE* errors) {
  return options.progress.value_or(is_terminal(errors) && !is_terminal(console));
}

// The seed given, or, for a run whose manifest must tell how to repeat it,
// one drawn from the OS's entropy (106 bits, from two 53-bit draws).
std::optional<native::BigInteger> seed_of_run(const Options& options) {
  if (options.seed || !options.manifest) return options.seed;
  native::PythonRandom entropy;
  constexpr long long draw_range = 1LL << 53;
  auto draw = [&entropy] { return native::BigInteger(static_cast<long long>(entropy.random() * draw_range)); };
  const native::BigInteger high = draw();
  return high * native::BigInteger(draw_range) + draw();
}

// The command line that deals the same samples into the same groups again.
std::string repeat_command(const Options& options, const native::BigInteger& seed) {
  std::string command = "parcelmix --seed " + seed.decimal();
  if (options.sort) command += " --sort";
  if (options.balanced) command += " --balanced";
  if (options.image_extension != text_bytes(Text::jpg_extension)) {
    command += " --image-ext " + native::command_line_word(options.image_extension);
  }
  command += " --";
  for (std::size_t index = 1; index < options.job_argv.size(); ++index) {
    command += " " + native::command_line_word(options.job_argv[index]);
  }
  return command;
}

void report_problems(const std::string& program, const std::vector<std::string>& problems, std::FILE* errors) {
  for (std::size_t index = 0; index < problems.size() && index < problems_listed; ++index) {
    std::fprintf(errors, "%s: check: %s\n", program.c_str(), problems[index].c_str());
  }
  if (problems.size() > problems_listed) {
    std::fprintf(errors, "%s: check: and %zu more\n", program.c_str(), problems.size() - problems_listed);
  }
  std::fprintf(errors, "%s: check: %zu problem%s found; nothing was made\n", program.c_str(), problems.size(),
               problems.size() == 1 ? "" : "s");
}

// What the report of a failure says and the status it ends with: the step
// line of the failing step (a deferred copy's own) or else that of the step
// running when it arose. Every exception has one.
struct Failure {
  ExitStatus status = ExitStatus::job_failed;
  std::string report;
};

Failure describe_failure(const std::exception_ptr& failure, int line_now) {
  Failure described;
  int step_line = line_now;
  try {
    std::rethrow_exception(failure);
  } catch (const native::StopRequested& stop) {
    if (stop.step_line() != 0) step_line = stop.step_line();
    described.status = stop.signal_number() == SIGINT ? ExitStatus::interrupted : ExitStatus::terminated;
  } catch (const native::DeferredStepError& error) {
    step_line = error.step_line();
  } catch (...) {
  }
  const native::HostError error = native::host_error_of(failure);
  described.report = failure_report(step_line, error.type(), error.message());
  return described;
}

}  // namespace

std::string failure_report(int step_line, const std::string& error_type, const std::string& message) {
  std::string report = "Traceback (most recent call last):\n";
  report += std::string("  File \"") + record_file_name + "\", line " + std::to_string(step_line) + ", in " +
            record_function_name + "\n";
  report += error_type;
  if (!message.empty()) report += ": " + message;
  report += '\n';
  return report;
}

void apply_job_options(native::NativeHost& host, const Options& options) {
  host.use_image_extension(options.image_extension);
  if (options.balanced) host.use_balanced_groups();
}

ExitStatus run_job(const Options& options, std::FILE* console, std::FILE* errors) {
  const std::string& program = options.job_argv.front();
  const std::optional<native::BigInteger> seed = seed_of_run(options);
  // One generator state for the check and the run, so both deal alike.
  const native::PythonRandom random = seed ? native::PythonRandom(*seed) : native::PythonRandom();

  native::FileSystem* files = &native::local_file_system();
  std::optional<native::SortedListing> sorted;
  if (options.sort) files = &sorted.emplace(*files);
  // A way of making files that this system lacks is refused before anything
  // is looked at or made.
  try {
    files->use_copy_settings(options.copy);
  } catch (const native::HostError& refusal) {
    std::fprintf(errors, "%s: %s\n", program.c_str(), refusal.message().c_str());
    return ExitStatus::usage_error;
  }

  // Whether a group folder holds anything needs no sorted listing.
  if (holds_earlier_split(native::local_file_system(), options.job_argv[2])) {
    std::fprintf(errors,
                 "%s: warning: '%s' already holds groups of an earlier split; their samples stay there, "
                 "so a sample can end up in two groups\n",
                 program.c_str(), options.job_argv[2].c_str());
  }
  if (options.check) {
    const std::vector<std::string> problems = find_problems(options, random, *files);
    if (!problems.empty()) {
      report_problems(program, problems, errors);
      return ExitStatus::job_failed;
    }
  }
  std::optional<native::PreviewFileSystem> preview;
  if (options.dry_run) files = &preview.emplace(*files);

  native::StreamConsole stream(console);
  native::Console* lines = &stream;
  std::optional<ManifestConsole> manifest;
  if (options.manifest) {
    manifest.emplace(*lines, *options.manifest);
    if (const auto fault = manifest->start(repeat_command(options, *seed))) {
      std::fprintf(errors, "%s: %s\n", program.c_str(), fault->c_str());
      return ExitStatus::job_failed;
    }
    lines = &*manifest;
  }
  std::optional<ProgressMeter> meter;
  if (shows_progress(options, console, errors)) lines = &meter.emplace(*lines, errors);

  // The engine stands between the host and both the files and the lines. A
  // preview keeps its plan on one thread: it runs with one job.
  const unsigned jobs = options.dry_run ? 1 : options.jobs != 0 ? options.jobs : native::CopyEngine::default_jobs();
  native::NativeHost* running_host = nullptr;
  native::CopyEngine engine(*files, *lines, jobs, [&running_host] { return running_host->line(); });
  native::NativeHost host(options.job_argv, random, engine, engine);
  running_host = &host;
  apply_job_options(host, options);
  native::watch_stop_signals();

  Failure failure{ExitStatus::success, {}};
  try {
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
  } catch (...) {
    failure = describe_failure(std::current_exception(), host.line());
  }
  if (meter) meter->clear();
  std::fputs(failure.report.c_str(), errors);
  ExitStatus status = failure.status;
  if (manifest) {
    if (const auto fault = manifest->finish()) {
      std::fprintf(errors, "%s: %s\n", program.c_str(), fault->c_str());
      if (status == ExitStatus::success) status = ExitStatus::job_failed;
    }
  }
  return status;
}

}  // namespace parcelmix::cli
