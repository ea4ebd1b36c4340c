// What a run made to go together: the units its keys and its duplicate
// clusters joined, and the sizes asked of its groups, which whole units
// may miss. The summary file records it and --summary shows the sizes.
#ifndef PARCELMIX_CLI_KEPT_TOGETHER_H
#define PARCELMIX_CLI_KEPT_TOGETHER_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "job/plan.h"

namespace parcelmix::cli {

// Each count is none where the run was not asked to gather such units;
// the JSON then says null rather than a count no one made.
struct KeptTogether {
  std::optional<std::size_t> keys;                // keys holding more than one sample
  std::optional<std::size_t> duplicate_clusters;  // clusters of duplicate images joined
  // Per group of the plan, the samples its size asks; empty where the run
  // keeps nothing together, and its sizes are those asked.
  std::vector<std::size_t> asked_sizes;
};

// The samples each group of plan holds.
std::vector<std::size_t> group_samples(const Plan& plan);

// For --summary, where the run keeps samples together, one line (with its
// line break) of each group's samples over or under its size asked, no
// wider than 100 columns; otherwise nothing.
std::string size_deviation_line(const Plan& plan, const KeptTogether& kept);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_KEPT_TOGETHER_H
