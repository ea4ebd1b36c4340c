#include "plan/keys.h"

namespace parcelmix::plan {

std::variant<StemPattern, std::string> StemPattern::compile(const std::string& pattern) {
  try {
    return StemPattern(std::regex(pattern, std::regex::ECMAScript));
  } catch (const std::regex_error& error) {
    return "invalid --keep-together pattern '" + pattern + "': " + error.what();
  }
}

std::optional<std::string> StemPattern::key_of(const std::string& stem) const {
  std::smatch match;
  if (!std::regex_search(stem, match, regex_)) return std::nullopt;
  const std::size_t group = match.size() > 1 ? 1 : 0;
  if (!match[group].matched) return std::nullopt;
  return match[group].str();
}

std::variant<KeyTable, std::string> parse_key_file(const std::string& text) {
  KeyTable keys;
  std::size_t start = 0;
  for (std::size_t line = 1; start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string row = text.substr(start, end - start);
    start = end + 1;
    const std::size_t tab = row.find('\t');
    const std::string where = "line " + std::to_string(line) + ": ";
    if (tab == std::string::npos) return where + "a line is STEM<TAB>KEY, not '" + row + "'";
    const std::string stem = row.substr(0, tab);
    const std::string key = row.substr(tab + 1);
    if (stem.empty()) return where + "the stem is empty";
    if (key.empty()) return where + "the key of '" + stem + "' is empty";
    if (!keys.emplace(stem, key).second) return where + "'" + stem + "' is given a key twice";
  }
  return keys;
}

}  // namespace parcelmix::plan
