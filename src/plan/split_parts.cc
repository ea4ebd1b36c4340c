#include "plan/split_parts.h"

#include <algorithm>
#include <optional>
#include <map>

#include "host/native/values/os_path.h"

namespace parcelmix::plan {

namespace {

// Enough digits for any ratio a person writes; the digits of a weight, as
// written, become its units, which then fit 64 bits (and its scale stays
// small enough for the shares to stay exact).
constexpr std::size_t most_weight_digits = 18;

struct WeightDigits {
  std::string digits;
  unsigned scale = 0;
};

// A plain decimal: digits, then optionally a point and more digits.
std::optional<WeightDigits> parse_decimal(const std::string& text) {
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  const std::string digits = whole + fraction;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return WeightDigits{digits, static_cast<unsigned>(fraction.size())};
}

}  // namespace

bool is_one_folder_name(const std::string& name) {
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  return std::none_of(name.begin(), name.end(),
                      [](char character) { return character == '/' || native::os_path_is_separator(character); });
}

std::variant<std::vector<Part>, std::string> parse_parts(const std::string& text) {
  const std::string context = "invalid --split value '" + text + "': ";
  std::vector<Part> parts;
  // Each part's folder as this system names it, with the part that has it.
  std::map<std::string, std::string> folders;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) return context + "each part is NAME=WEIGHT, not '" + item + "'";
    const std::string name = item.substr(0, equals);
    const std::string weight_text = item.substr(equals + 1);
    if (name.empty()) return context + "a part needs a name";
    if (!is_one_folder_name(name)) return context + "a part's name is one folder name, not '" + name + "'";
    const auto [folder, added] = folders.emplace(native::os_path_folder_key(name), name);
    if (!added && folder->second == name) return context + "part '" + name + "' is named twice";
    if (!added) {
      return context + "parts '" + folder->second + "' and '" + name +
             "' would be one folder on this system (names that differ only by case or by trailing dots or spaces are one)";
    }
    if (!weight_text.empty() && weight_text[0] == '-') {
      return context + "part '" + name + "' has a negative weight";
    }
    const std::optional<WeightDigits> decimal = parse_decimal(weight_text);
    if (!decimal) return context + "part '" + name + "' needs a weight such as 0.8 or 8, not '" + weight_text + "'";
    if (decimal->digits.size() > most_weight_digits) {
      return context + "part '" + name + "' has a weight of " + std::to_string(decimal->digits.size()) +
             " digits; a weight has at most " + std::to_string(most_weight_digits) + " digits";
    }
    parts.push_back(Part{name, Weight{std::stoull(decimal->digits), decimal->scale}});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (std::all_of(parts.begin(), parts.end(), [](const Part& part) { return part.weight.units == 0; })) {
    return context + "at least one part needs a weight above zero";
  }
  return parts;
}

}  // namespace parcelmix::plan
