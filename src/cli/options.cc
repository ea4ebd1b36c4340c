#include "cli/options.h"

#include <cctype>
#include <functional>
#include <utility>

namespace parcelmix::cli {

namespace {

// More threads than this only queue on the folders' locks.
constexpr unsigned kMostJobs = 64;

bool is_positional(const std::string& word) {
  return word.size() < 2 || word[0] != '-' ||
         std::isdigit(static_cast<unsigned char>(word[1])) != 0;
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& options = parsed.options;
  options.job_argv.push_back(arguments.empty() ? std::string("parcelmix") : arguments.front());

  auto fail = [&parsed](std::string message) {
    if (!parsed.usage_error) parsed.usage_error = std::move(message);
  };
  auto take_seed = [&](const std::string& text) {
    if (auto seed = native::BigInteger::parse(text)) {
      options.seed = std::move(*seed);
    } else {
      fail("invalid --seed value '" + text + "': a whole decimal number is needed");
    }
  };
  auto take_jobs = [&](const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 3 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    const unsigned jobs = digits ? static_cast<unsigned>(std::stoul(text)) : 0;
    if (jobs < 1 || jobs > kMostJobs) {
      fail("invalid --jobs value '" + text + "': a number from 1 to " + std::to_string(kMostJobs) +
           " is needed");
    } else {
      options.jobs = jobs;
    }
  };
  auto take_link = [&](const std::string& text) {
    static const std::pair<const char*, native::LinkMode> modes[] = {
        {"copy", native::LinkMode::copy},
        {"reflink", native::LinkMode::reflink},
        {"hard", native::LinkMode::hard},
        {"symbolic", native::LinkMode::symbolic},
    };
    for (const auto& [name, mode] : modes) {
      if (text == name) {
        options.copy.link = mode;
        return;
      }
    }
    fail("invalid --link value '" + text + "': copy, reflink, hard or symbolic is needed");
  };
  // "--name value" or "--name=value".
  const std::pair<std::string, std::function<void(const std::string&)>> valued[] = {
      {"--seed", take_seed}, {"--jobs", take_jobs}, {"--link", take_link}};
  auto take_valued = [&](const std::string& word, std::size_t& index) {
    for (const auto& [name, take] : valued) {
      if (word == name) {
        if (index + 1 == arguments.size()) {
          fail("option " + name + " needs a value");
        } else {
          take(arguments[++index]);
        }
        return true;
      }
      if (word.rfind(name + "=", 0) == 0) {
        take(word.substr(name.size() + 1));
        return true;
      }
    }
    return false;
  };

  bool options_ended = false;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& word = arguments[index];
    if (options_ended || is_positional(word)) {
      options.job_argv.push_back(word);
    } else if (word == "--") {
      options_ended = true;
    } else if (word == "--help" || word == "-h") {
      options.action = Action::show_help;
    } else if (word == "--version") {
      options.action = Action::show_version;
    } else if (word == "--sync") {
      options.copy.sync = true;
    } else if (take_valued(word, index)) {
    } else {
      fail("unknown option '" + word + "'");
    }
  }
  return parsed;
}

std::string usage_line(const std::string& program) {
  return "usage: " + program + " [--seed N] [--] IN_DIR OUT_DIR GROUPS [EXTRA ...]";
}

std::string help_text(const std::string& program) {
  return usage_line(program) +
         "\n"
         "\n"
         "Splits the Pascal VOC dataset in IN_DIR (JPEGImages/<stem>.jpg and\n"
         "Annotations/<stem>.xml) into numbered groups under OUT_DIR, in random\n"
         "order. Each group gets (samples // GROUPS) samples; the remainder fills\n"
         "further groups. Every entry of IN_DIR/Annotations is a sample.\n"
         "\n"
         "options:\n"
         "  --seed N     shuffle as Python 2.7 does after random.seed(N)\n"
         "  --jobs N     copy N files side by side (default: the cores, at most 8);\n"
         "               the output, report and tree are those of --jobs 1\n"
         "  --link MODE  how each file is made: copy (default; a clone where the\n"
         "               file system shares extents, else a full copy), reflink\n"
         "               (a clone or an error), hard (a hard link to the source),\n"
         "               symbolic (a link to the source's absolute path)\n"
         "  --sync       flush each file to the device before it is put in place,\n"
         "               and the folders at the end\n"
         "  --help       show this text and exit\n"
         "  --version    show the version and exit\n"
         "  --           end of options\n"
         "\n"
         "Every file appears under its name only when whole; an existing one is\n"
         "replaced in one step, and a link at its name is replaced, not followed.\n"
         "\n"
         "exit status: 0 done, 1 the job failed (report on stderr), 2 usage error,\n"
         "130 stopped by SIGINT, 143 by SIGTERM (the report names the step)\n";
}

}  // namespace parcelmix::cli
