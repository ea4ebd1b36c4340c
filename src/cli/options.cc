#include "cli/options.h"

#include <cctype>

namespace parcelmix::cli {

namespace {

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
    } else if (word == "--seed") {
      if (index + 1 == arguments.size()) {
        fail("option --seed needs a value");
      } else {
        take_seed(arguments[++index]);
      }
    } else if (word.rfind("--seed=", 0) == 0) {
      take_seed(word.substr(7));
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
         "  --help       show this text and exit\n"
         "  --version    show the version and exit\n"
         "  --           end of options\n"
         "\n"
         "exit status: 0 done, 1 the job failed (report on stderr), 2 usage error\n";
}

}  // namespace parcelmix::cli
