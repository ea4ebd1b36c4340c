// --summary-file FILE: the balance of a planned run as data (.json, .csv)
// or as a picture (.svg), chosen by FILE's extension. Each holds, for the
// whole dataset and for every group and view, its samples and objects and
// for each class the images holding it and its boxes, each also as a share
// of the destination's images and boxes; the JSON and the picture add the
// balance measures over the groups.
#ifndef PARCELMIX_CLI_SUMMARY_FILE_H
#define PARCELMIX_CLI_SUMMARY_FILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/kept_together.h"
#include "cli/whole_file.h"
#include "job/plan.h"
#include "plan/annotation_classes.h"
#include "plan/balance_measures.h"
#include "plan/split_parts.h"

namespace parcelmix::cli {

enum class SummaryFormat { json, csv, svg };

// The format FILE's extension names (.json, .csv, .svg, in any case), or none.
std::optional<SummaryFormat> summary_format_of(const std::string& path);

// Everything a summary file shows.
struct BalanceReport {
  std::vector<std::string> class_names;
  std::vector<std::string> destinations;  // the plan's groups, then its views
  std::size_t groups = 0;                 // how many of destinations are groups
  std::vector<double> wanted_shares;      // per group
  plan::DestinationCounts counts;
  plan::BalanceMeasures measures;
  KeptTogether kept_together;
};

// Each group's wanted share of the samples: its part's weight over all the
// weights for named parts, else an equal share of the plan's groups.
std::vector<double> wanted_shares(const Plan& plan, const std::vector<plan::Part>& parts);

BalanceReport balance_report(const Plan& plan, const plan::ClassTable& classes, const std::vector<double>& shares,
                             const KeptTogether& kept);

std::string summary_json(const BalanceReport& report);
std::string summary_csv(const BalanceReport& report);
std::string summary_svg(const BalanceReport& report);

// The report as the file at path, in the format its extension names (one
// of the three: the options refuse any other).
WholeFile summary_file(const std::string& path, const BalanceReport& report);

// Shared by the writers.
namespace summary_text {

// count over of, or none for an empty destination.
std::optional<double> share(std::size_t count, std::size_t of);

// The shortest decimal that reads back as value.
std::string decimal(double value);

// text with every byte sequence that is not UTF-8 replaced by U+FFFD: a
// part's name comes from the command line and may be in any encoding, and
// JSON and SVG are UTF-8.
std::string utf8(const std::string& text);

}  // namespace summary_text

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_SUMMARY_FILE_H
