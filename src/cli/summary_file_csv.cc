// The balance as CSV: one row per destination and class, the whole dataset
// first, for a spreadsheet or a data frame.
#include "cli/manifest.h"
#include "cli/summary_file.h"

namespace parcelmix::cli {

namespace {

std::string share_field(const std::optional<double>& value) {
  // An empty destination has no shares: an empty field, as spreadsheets
  // read a missing value.
  return value ? summary_text::decimal(*value) : std::string();
}

void add_rows(std::string& csv, const BalanceReport& report, const std::string& name, const char* kind,
              const plan::ClassCounts& counts) {
  for (std::size_t c = 0; c < report.class_names.size(); ++c) {
    csv += csv_field(name) + "," + kind + "," + csv_field(report.class_names[c]) + "," +
           std::to_string(counts.samples) + "," + std::to_string(counts.objects) + "," +
           std::to_string(counts.images[c]) + "," + share_field(summary_text::share(counts.images[c], counts.samples)) +
           "," + std::to_string(counts.boxes[c]) + "," +
           share_field(summary_text::share(counts.boxes[c], counts.objects)) + "\n";
  }
}

}  // namespace

std::string summary_csv(const BalanceReport& report) {
  std::string csv = "part,kind,class,samples,objects,images,image_share,boxes,box_share\n";
  add_rows(csv, report, "all", "whole", report.counts.whole);
  for (std::size_t index = 0; index < report.destinations.size(); ++index) {
    add_rows(csv, report, report.destinations[index], index < report.groups ? "group" : "view",
             report.counts.destinations[index]);
  }
  return csv;
}

}  // namespace parcelmix::cli
