#include "cli/class_summary.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "plan/balance_measures.h"

namespace parcelmix::cli {

namespace {

struct Row {
  std::string name;
  const plan::ClassCounts& counts;
};

std::string cell(std::size_t count, std::size_t of) {
  char share[32];
  std::snprintf(share, sizeof share, " (%.1f%%)", of == 0 ? 0.0 : 100.0 * static_cast<double>(count) / of);
  return std::to_string(count) + share;
}

using Table = std::vector<std::vector<std::string>>;

// The widest line a summary prints, so that it reads in a terminal and in a
// log without wrapping.
constexpr std::size_t widest_line = 100;
constexpr std::string_view column_gap = "  ";

Table table_by_group(const std::vector<Row>& rows, const std::vector<std::string>& class_names) {
  Table table;
  std::vector<std::string> header = {"group", "samples", "objects"};
  header.insert(header.end(), class_names.begin(), class_names.end());
  table.push_back(header);
  for (const Row& row : rows) {
    std::vector<std::string> cells = {row.name, std::to_string(row.counts.samples), std::to_string(row.counts.objects)};
    for (std::size_t held = 0; held < class_names.size(); ++held) cells.push_back(cell(row.counts.images[held], row.counts.samples));
    table.push_back(std::move(cells));
  }
  return table;
}

Table table_by_class(const std::vector<Row>& rows, const std::vector<std::string>& class_names) {
  Table table(3 + class_names.size());
  table[0] = {"class"};
  table[1] = {"samples"};
  table[2] = {"objects"};
  for (std::size_t held = 0; held < class_names.size(); ++held) table[3 + held] = {class_names[held]};
  for (const Row& row : rows) {
    table[0].push_back(row.name);
    table[1].push_back(std::to_string(row.counts.samples));
    table[2].push_back(std::to_string(row.counts.objects));
    for (std::size_t held = 0; held < class_names.size(); ++held) {
      table[3 + held].push_back(cell(row.counts.images[held], row.counts.samples));
    }
  }
  return table;
}

std::vector<std::size_t> column_widths(const Table& table) {
  std::vector<std::size_t> widths(table.front().size(), 0);
  for (const auto& cells : table) {
    for (std::size_t column = 0; column < cells.size(); ++column) {
      widths[column] = std::max(widths[column], cells[column].size());
    }
  }
  return widths;
}

// The first column after first that starts the next block: as many columns
// as fit beside the names in the widest line, and at least one.
std::size_t block_end(const std::vector<std::size_t>& widths, std::size_t first) {
  std::size_t width = widths[0];
  std::size_t end = first;
  while (end < widths.size() && (end == first || width + column_gap.size() + widths[end] <= widest_line)) {
    width += column_gap.size() + widths[end++];
  }
  return end;
}

bool fits_one_block(const Table& table) {
  const std::vector<std::size_t> widths = column_widths(table);
  return widths.size() < 2 || block_end(widths, 1) == widths.size();
}

// The table in blocks of columns that fit the widest line, each block with
// the names again, a blank line between blocks. The names are
// left-aligned, the numbers right-aligned.
std::string rendered(const Table& table) {
  const std::vector<std::size_t> widths = column_widths(table);
  std::string text;
  std::size_t first = 1;
  do {
    const std::size_t end = block_end(widths, first);
    if (first != 1) text += "\n";
    for (const auto& cells : table) {
      std::string line = cells[0] + std::string(widths[0] - cells[0].size(), ' ');
      for (std::size_t column = first; column < end; ++column) {
        line.append(column_gap).append(widths[column] - cells[column].size(), ' ').append(cells[column]);
      }
      text += line + "\n";
    }
    first = end;
  } while (first < widths.size());
  return text;
}

}  // namespace

std::string class_summary(const Plan& plan, const plan::ClassTable& classes) {
  // Counted as the summary file counts them.
  const plan::DestinationCounts counts = plan::count_destinations(plan, classes);
  const std::vector<std::string> names = destinations(plan);
  std::vector<Row> rows = {{"all", counts.whole}};
  for (std::size_t index = 0; index < names.size(); ++index) rows.push_back({names[index], counts.destinations[index]});

  // Groups as rows and classes as columns reads best, while it fits; with
  // many classes, classes as rows and groups as columns.
  const Table by_group = table_by_group(rows, classes.names);
  if (fits_one_block(by_group)) return rendered(by_group);
  return rendered(table_by_class(rows, classes.names));
}

}  // namespace parcelmix::cli
