// The balance as JSON: one object, written by hand since it is small and
// flat, with every name escaped as RFC 8259 asks.
#include <cstdio>

#include "cli/summary_file.h"

namespace parcelmix::cli {

namespace {

using summary_text::decimal;
using summary_text::share;

std::string quoted(const std::string& text) {
  std::string json = "\"";
  for (const char character : summary_text::utf8(text)) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == '"' || character == '\\') {
      json += '\\';
      json += character;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += character;
    }
  }
  return json + "\"";
}

std::string number_or_null(const std::optional<double>& value) { return value ? decimal(*value) : "null"; }

std::string count_or_null(const std::optional<std::size_t>& value) { return value ? std::to_string(*value) : "null"; }

// samples, objects and the classes of one destination; indent is that of
// the object's own keys.
std::string counts_members(const BalanceReport& report, const plan::ClassCounts& counts, const std::string& indent) {
  std::string json = indent + "\"samples\": " + std::to_string(counts.samples) + ",\n" + indent +
                     "\"objects\": " + std::to_string(counts.objects) + ",\n" + indent + "\"classes\": {";
  for (std::size_t c = 0; c < report.class_names.size(); ++c) {
    json += c == 0 ? "\n" : ",\n";
    json += indent + "  " + quoted(report.class_names[c]) + ": {\"images\": " + std::to_string(counts.images[c]) +
            ", \"image_share\": " + number_or_null(share(counts.images[c], counts.samples)) +
            ", \"boxes\": " + std::to_string(counts.boxes[c]) +
            ", \"box_share\": " + number_or_null(share(counts.boxes[c], counts.objects)) + "}";
  }
  json += report.class_names.empty() ? "}" : "\n" + indent + "}";
  return json;
}

// Each group's samples against the size asked of it, or null where the
// run kept nothing together and the sizes are those asked.
std::string size_deviation(const BalanceReport& report) {
  const std::vector<std::size_t>& asked = report.kept_together.asked_sizes;
  if (asked.size() != report.groups) return "null";
  std::string json = "[";
  for (std::size_t group = 0; group < report.groups; ++group) {
    const std::size_t samples = report.counts.destinations[group].samples;
    const long long deviation = static_cast<long long>(samples) - static_cast<long long>(asked[group]);
    json += group == 0 ? "\n" : ",\n";
    json += "      {\"name\": " + quoted(report.destinations[group]) + ", \"asked\": " + std::to_string(asked[group]) +
            ", \"samples\": " + std::to_string(samples) + ", \"deviation\": " + std::to_string(deviation) + "}";
  }
  return json + (report.groups == 0 ? "]" : "\n    ]");
}

}  // namespace

std::string summary_json(const BalanceReport& report) {
  std::string json = "{\n  \"classes\": [";
  for (std::size_t c = 0; c < report.class_names.size(); ++c) {
    json += (c == 0 ? "" : ", ") + quoted(report.class_names[c]);
  }
  json += "],\n  \"whole\": {\n" + counts_members(report, report.counts.whole, "    ") + "\n  },\n  \"parts\": [";
  for (std::size_t index = 0; index < report.destinations.size(); ++index) {
    const bool group = index < report.groups;
    json += index == 0 ? "\n" : ",\n";
    json += "    {\n      \"name\": " + quoted(report.destinations[index]) +
            ",\n      \"kind\": " + (group ? "\"group\"" : "\"view\"") + ",\n";
    if (group) json += "      \"wanted_share\": " + decimal(report.wanted_shares[index]) + ",\n";
    json += counts_members(report, report.counts.destinations[index], "      ") + "\n    }";
  }
  const plan::BalanceMeasures& measures = report.measures;
  json += "\n  ],\n  \"measures\": {\n";
  json += "    \"LD\": " + number_or_null(measures.label_distribution) + ",\n";
  json += "    \"ED\": " + decimal(measures.examples_distribution) + ",\n";
  json += "    \"FZ\": " + std::to_string(measures.groups_missing_a_class) + ",\n";
  json += "    \"LPD\": " + number_or_null(measures.label_pair_distribution) + ",\n";
  json += "    \"label_pairs\": " + std::to_string(measures.label_pairs) + "\n  },\n";
  const KeptTogether& kept = report.kept_together;
  json += "  \"kept_together\": {\n    \"keys\": " + count_or_null(kept.keys) +
          ",\n    \"duplicate_clusters\": " + count_or_null(kept.duplicate_clusters) +
          ",\n    \"size_deviation\": " + size_deviation(report) + "\n  }\n}\n";
  return json;
}

}  // namespace parcelmix::cli
