// How many samples each group of a plan holds, for every way of dealing.
// Pure arithmetic on the sample count: each result sums to it.
#ifndef PARCELMIX_PLAN_GROUP_SIZES_H
#define PARCELMIX_PLAN_GROUP_SIZES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace parcelmix::plan {

// The job's own rule for a group count of 1 or more: groups of
// samples // groups each, the rest in one more, smaller group; with more
// groups than samples, group 1 stays empty and every sample has a group of
// its own. Always at least group 1.
std::vector<std::size_t> job_rule_sizes(std::size_t samples, std::size_t groups);

// Exactly groups groups (one per sample when there are fewer samples), sizes
// differing by at most one, the larger ones first. Always at least group 1.
std::vector<std::size_t> balanced_sizes(std::size_t samples, std::size_t groups);

// A part's weight as an exact decimal: units / 10^scale.
struct Weight {
  std::uint64_t units = 0;
  unsigned scale = 0;
};

// Sizes in proportion to the weights by largest remainder, ties to the
// earlier part; then every part of positive weight that got none takes one
// from the largest part (the earlier of equals), as long as there are
// samples enough for each. The weights are not all zero.
std::vector<std::size_t> weighted_sizes(std::size_t samples, const std::vector<Weight>& weights);

}  // namespace parcelmix::plan

#endif  // PARCELMIX_PLAN_GROUP_SIZES_H
