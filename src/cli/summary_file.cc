#include "cli/summary_file.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace parcelmix::cli {

namespace summary_text {

std::optional<double> share(std::size_t count, std::size_t of) {
  if (of == 0) return std::nullopt;
  return static_cast<double>(count) / static_cast<double>(of);
}

std::string decimal(double value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

namespace {

// The length of the UTF-8 sequence starting at text[at], or 0 where none
// does (a stray continuation byte, an overlong form, a surrogate, a value
// past U+10FFFF, a sequence cut short).
std::size_t sequence_length(const std::string& text, std::size_t at) {
  const auto byte = [&text](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned long value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t index = at + 1; index < at + length; ++index) {
    if ((byte(index) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(index) & 0x3F);
  }
  const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string utf8(const std::string& text) {
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequence_length(text, at);
    if (length == 0) {
      valid += "\xEF\xBF\xBD";
      ++at;
    } else {
      valid.append(text, at, length);
      at += length;
    }
  }
  return valid;
}

}  // namespace summary_text

std::optional<SummaryFormat> summary_format_of(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t separator = path.find_last_of("/\\");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return std::nullopt;
  std::string extension = path.substr(dot + 1);
  for (char& character : extension) character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  if (extension == "json") return SummaryFormat::json;
  if (extension == "csv") return SummaryFormat::csv;
  if (extension == "svg") return SummaryFormat::svg;
  return std::nullopt;
}

std::vector<double> wanted_shares(const Plan& plan, const std::vector<plan::Part>& parts) {
  const std::size_t group_count = plan.groups.size();
  if (parts.size() != group_count) return std::vector<double>(group_count, 1.0 / static_cast<double>(group_count));
  // Weights are exact decimals of their own scales: brought to one scale as
  // doubles, their sum is exact enough for a share.
  std::vector<double> weights;
  double total = 0;
  for (const plan::Part& part : parts) {
    weights.push_back(static_cast<double>(part.weight.units) / std::pow(10.0, part.weight.scale));
    total += weights.back();
  }
  for (double& weight : weights) weight /= total;
  return weights;
}

BalanceReport balance_report(const Plan& plan, const plan::ClassTable& classes, const std::vector<double>& shares,
                             const KeptTogether& kept) {
  BalanceReport report;
  report.class_names = classes.names;
  report.destinations = destinations(plan);
  report.groups = plan.groups.size();
  report.wanted_shares = shares;
  report.counts = plan::count_destinations(plan, classes);
  report.measures = plan::balance_measures(plan, classes, shares);
  report.kept_together = kept;
  return report;
}

WholeFile summary_file(const std::string& path, const BalanceReport& report) {
  WholeFile file{path, std::string(), "summary file", false};
  switch (summary_format_of(path).value_or(SummaryFormat::json)) {
    case SummaryFormat::json:
      file.contents = summary_json(report);
      break;
    case SummaryFormat::csv:
      file.contents = summary_csv(report);
      break;
    case SummaryFormat::svg:
      file.contents = summary_svg(report);
      break;
  }
  return file;
}

}  // namespace parcelmix::cli
