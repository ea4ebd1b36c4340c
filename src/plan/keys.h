// The keys that say which samples go together: from a pattern over each
// stem (--keep-together) and from a file of stems and keys
// (--keep-together-file). A sample without a key is a unit of its own.
#ifndef PARCELMIX_PLAN_KEYS_H
#define PARCELMIX_PLAN_KEYS_H

#include <optional>
#include <regex>
#include <string>
#include <unordered_map>
#include <variant>

namespace parcelmix::plan {

// An ECMAScript regular expression (std::regex) searched for in a stem:
// the key is what its first capture group matched, or the whole match
// where it has no group. A stem it does not match, or whose group took
// no part in the match, has no key.
class StemPattern {
 public:
  // The pattern, or the fault of a pattern std::regex refuses.
  static std::variant<StemPattern, std::string> compile(const std::string& pattern);

  std::optional<std::string> key_of(const std::string& stem) const;

 private:
  explicit StemPattern(std::regex regex) : regex_(std::move(regex)) {}
  std::regex regex_;
};

// Stem to key, as a key file gives them.
using KeyTable = std::unordered_map<std::string, std::string>;

// The lines of a key file: "stem<TAB>key", a final line break optional.
// The fault names the 1-based line: one with no tab, an empty stem or key,
// a stem given twice.
std::variant<KeyTable, std::string> parse_key_file(const std::string& text);

}  // namespace parcelmix::plan

#endif  // PARCELMIX_PLAN_KEYS_H
