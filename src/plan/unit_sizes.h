// Group sizes when groups are made of whole units: as near to the sizes
// asked as whole units allow.
#ifndef PARCELMIX_PLAN_UNIT_SIZES_H
#define PARCELMIX_PLAN_UNIT_SIZES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace parcelmix::plan {

// Gives each unit (sizes: its samples, units in their shuffled order) a
// group of targets (the samples each group should hold, summing to the
// samples): the largest units first (the earlier of equals), each into the
// group furthest below its target (the earlier of equals); then
// improve_unit_sizes. A group whose target is 0 receives nothing.
std::vector<std::size_t> assign_unit_sizes(const std::vector<std::uint32_t>& sizes,
                                           const std::vector<std::size_t>& targets);

// First, as weighted sizes lift an empty part: every group of positive
// target that holds no unit takes the smallest unit (the latest among
// equals) of the group furthest over its target among those holding two
// or more, while there is one. Then moves single units and exchanges pairs
// between groups while that lowers the sum over groups of the squared
// difference between a group's samples and its target, never taking the
// last unit out of a group of positive target; of the moves that lower it,
// the one that lowers it most (the earlier pair of groups, then the smaller
// units, among equals), and of a group's units of the chosen size the
// latest in shuffled order. unit_group is changed in place.
void improve_unit_sizes(const std::vector<std::uint32_t>& sizes, const std::vector<std::size_t>& targets,
                        std::vector<std::size_t>& unit_group);

}  // namespace parcelmix::plan

#endif  // PARCELMIX_PLAN_UNIT_SIZES_H
