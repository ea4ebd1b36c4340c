// The stand-alone command's options. They belong to the front end only: the
// job's argument vector is the program name followed by the positionals.
#ifndef PARCELMIX_CLI_OPTIONS_H
#define PARCELMIX_CLI_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "host/native/big_integer.h"
#include "host/native/file_system.h"

namespace parcelmix::cli {

enum class ExitStatus : int {
  success = 0,
  job_failed = 1,
  usage_error = 2,
  // The shell's statuses of a run ended by SIGINT and SIGTERM.
  interrupted = 130,
  terminated = 143,
};

enum class Action { run_job, show_help, show_version };

struct Options {
  Action action = Action::run_job;
  // The seed of the shuffle; none means the OS's entropy.
  std::optional<native::BigInteger> seed;
  // Copies side by side; 0 means the default (the cores, at most 8).
  unsigned jobs = 0;
  native::CopySettings copy;
  // argv[0] as invoked, then every positional in order.
  std::vector<std::string> job_argv;
};

struct ParsedOptions {
  Options options;
  // Set when the command line is unusable; the job does not start.
  std::optional<std::string> usage_error;
};

// Reads `parcelmix [--seed N] [--] IN_DIR OUT_DIR GROUPS [EXTRA ...]`.
// Options may stand anywhere before "--". A word that starts with "-" and a
// digit is a positional (a negative group count), as is a lone "-". The
// positionals are not checked here: the job reports what is wrong with them.
ParsedOptions parse_options(const std::vector<std::string>& arguments);

// The usage synopsis, one line.
std::string usage_line(const std::string& program);

// The text of --help.
std::string help_text(const std::string& program);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_OPTIONS_H
