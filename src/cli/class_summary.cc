#include "cli/class_summary.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace parcelmix::cli {

namespace {

struct Row {
  std::string name;
  std::size_t samples = 0;
  std::size_t objects = 0;
  std::vector<std::size_t> holding;  // per class
};

void count_sample(Row& row, const plan::ClassTable& classes, std::size_t sample) {
  ++row.samples;
  row.objects += classes.objects[sample];
  for (const std::uint32_t held : classes.held[sample]) ++row.holding[held];
}

std::string cell(std::size_t count, std::size_t of) {
  char share[32];
  std::snprintf(share, sizeof share, " (%.1f%%)", of == 0 ? 0.0 : 100.0 * static_cast<double>(count) / of);
  return std::to_string(count) + share;
}

}  // namespace

std::string class_summary(const Plan& plan, const plan::ClassTable& classes) {
  const std::size_t class_count = classes.names.size();
  std::vector<Row> rows(1 + plan.groups.size() + plan.views.size());
  rows[0].name = "all";
  for (std::size_t group = 0; group < plan.groups.size(); ++group) rows[1 + group].name = plan.groups[group];
  for (std::size_t view = 0; view < plan.views.size(); ++view) rows[1 + plan.groups.size() + view].name = plan.views[view];
  for (Row& row : rows) row.holding.assign(class_count, 0);
  for (const Placement& placement : plan.placements) {
    count_sample(rows[0], classes, placement.sample);
    count_sample(rows[1 + placement.group], classes, placement.sample);
    for (const std::size_t view : placement.views) count_sample(rows[1 + plan.groups.size() + view], classes, placement.sample);
  }

  // Every row's cells as text, then each column as wide as its widest cell.
  std::vector<std::vector<std::string>> table;
  std::vector<std::string> header = {"group", "samples", "objects"};
  header.insert(header.end(), classes.names.begin(), classes.names.end());
  table.push_back(header);
  for (const Row& row : rows) {
    std::vector<std::string> cells = {row.name, std::to_string(row.samples), std::to_string(row.objects)};
    for (std::size_t held = 0; held < class_count; ++held) cells.push_back(cell(row.holding[held], row.samples));
    table.push_back(std::move(cells));
  }
  std::vector<std::size_t> widths(header.size(), 0);
  for (const auto& cells : table) {
    for (std::size_t column = 0; column < cells.size(); ++column) widths[column] = std::max(widths[column], cells[column].size());
  }
  std::string text;
  for (const auto& cells : table) {
    std::string line;
    for (std::size_t column = 0; column < cells.size(); ++column) {
      // The names left-aligned, the numbers right-aligned.
      const std::string padding(widths[column] - cells[column].size(), ' ');
      line += (column == 0 ? cells[column] + padding : padding + cells[column]);
      if (column + 1 < cells.size()) line += "  ";
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace parcelmix::cli
