#include "plan/unit_sizes.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>
#include <set>

namespace parcelmix::plan {
namespace {

using Wide = __int128;

// Each group's units by size, so that a move is chosen between sizes, not
// units: a group holds few distinct sizes however many units it holds.
class GroupContents {
 public:
  GroupContents(const std::vector<std::uint32_t>& sizes, std::size_t groups, const std::vector<std::size_t>& unit_group)
      : by_size_(groups), filled_(groups) {
    for (std::size_t unit = 0; unit < sizes.size(); ++unit) add(unit, sizes[unit], unit_group[unit]);
  }

  void add(std::size_t unit, std::uint32_t size, std::size_t group) {
    by_size_[group][size].insert(unit);
    filled_[group] += size;
  }

  // The latest unit of size in group, taken out of it.
  std::size_t take(std::uint32_t size, std::size_t group) {
    auto found = by_size_[group].find(size);
    std::set<std::size_t>& units = found->second;
    const std::size_t unit = *units.rbegin();
    units.erase(std::prev(units.end()));
    if (units.empty()) by_size_[group].erase(found);
    filled_[group] -= size;
    return unit;
  }

  // The sizes a group can send: 0 (nothing, for a one-way move) and each
  // size it holds.
  std::vector<std::uint32_t> sizes_sent(std::size_t group) const {
    std::vector<std::uint32_t> sent{0};
    for (const auto& entry : by_size_[group]) sent.push_back(entry.first);
    return sent;
  }

  Wide filled(std::size_t group) const { return static_cast<Wide>(filled_[group]); }
  std::size_t units(std::size_t group) const {
    std::size_t count = 0;
    for (const auto& entry : by_size_[group]) count += entry.second.size();
    return count;
  }
  // The smallest size group holds; group holds at least one unit.
  std::uint32_t smallest(std::size_t group) const { return by_size_[group].begin()->first; }

 private:
  std::vector<std::map<std::uint32_t, std::set<std::size_t>>> by_size_;
  std::vector<std::size_t> filled_;
};

// As weighted sizes give every part of positive weight a sample when there
// are enough: every group of positive target that holds no unit takes the
// smallest unit of the group furthest over its target among those holding
// two or more (the earlier of equals), while there is such a group.
void fill_empty_groups(const std::vector<std::size_t>& targets, std::vector<std::size_t>& unit_group,
                       GroupContents& contents) {
  for (std::size_t empty = 0; empty < targets.size(); ++empty) {
    if (targets[empty] == 0 || contents.units(empty) != 0) continue;
    std::size_t donor = targets.size();
    for (std::size_t group = 0; group < targets.size(); ++group) {
      if (contents.units(group) < 2) continue;
      const Wide over = contents.filled(group) - static_cast<Wide>(targets[group]);
      if (donor == targets.size() || over > contents.filled(donor) - static_cast<Wide>(targets[donor])) donor = group;
    }
    if (donor == targets.size()) return;
    const std::uint32_t size = contents.smallest(donor);
    const std::size_t unit = contents.take(size, donor);
    unit_group[unit] = empty;
    contents.add(unit, size, empty);
  }
}

}  // namespace

std::vector<std::size_t> assign_unit_sizes(const std::vector<std::uint32_t>& sizes,
                                           const std::vector<std::size_t>& targets) {
  std::vector<std::size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&sizes](std::size_t left, std::size_t right) { return sizes[left] > sizes[right]; });
  std::vector<Wide> below(targets.begin(), targets.end());
  std::vector<std::size_t> unit_group(sizes.size(), 0);
  for (const std::size_t unit : order) {
    std::size_t best = targets.size();
    for (std::size_t group = 0; group < targets.size(); ++group) {
      if (targets[group] == 0) continue;
      if (best == targets.size() || below[group] > below[best]) best = group;
    }
    // All targets 0 means there are no samples, so no units either.
    if (best == targets.size()) best = 0;
    unit_group[unit] = best;
    below[best] -= sizes[unit];
  }
  improve_unit_sizes(sizes, targets, unit_group);
  return unit_group;
}

void improve_unit_sizes(const std::vector<std::uint32_t>& sizes, const std::vector<std::size_t>& targets,
                        std::vector<std::size_t>& unit_group) {
  GroupContents contents(sizes, targets.size(), unit_group);
  fill_empty_groups(targets, unit_group, contents);
  for (;;) {
    // With d = excess(from) - excess(to) and t = a - b samples sent net
    // from one to the other (a unit of a one way, one of b or nothing
    // back), the sum of squares changes by 2t^2 - 2td: below zero for
    // 0 < t < d, lowest for t nearest d / 2. Each move lowers a whole
    // number, so the loop ends.
    Wide best_change = 0;
    std::size_t best_from = 0, best_to = 0;
    std::uint32_t best_sent = 0, best_returned = 0;
    for (std::size_t from = 0; from < targets.size(); ++from) {
      for (std::size_t to = 0; to < targets.size(); ++to) {
        if (from == to || targets[to] == 0) continue;
        const Wide d = (contents.filled(from) - static_cast<Wide>(targets[from])) -
                       (contents.filled(to) - static_cast<Wide>(targets[to]));
        if (d <= 1) continue;
        // A part that holds anything keeps something.
        const bool may_empty = targets[from] == 0 || contents.units(from) > 1;
        const std::vector<std::uint32_t> sent = contents.sizes_sent(from);
        const std::vector<std::uint32_t> returned = contents.sizes_sent(to);
        for (const std::uint32_t a : sent) {
          if (a == 0) continue;
          for (const std::uint32_t b : returned) {
            if (b == 0 && !may_empty) continue;
            const Wide t = static_cast<Wide>(a) - static_cast<Wide>(b);
            if (t <= 0 || t >= d) continue;
            const Wide change = 2 * t * t - 2 * t * d;
            if (change < best_change) {
              best_change = change;
              best_from = from, best_to = to, best_sent = a, best_returned = b;
            }
          }
        }
      }
    }
    if (best_change == 0) return;
    const std::size_t sent_unit = contents.take(best_sent, best_from);
    if (best_returned != 0) {
      const std::size_t returned_unit = contents.take(best_returned, best_to);
      unit_group[returned_unit] = best_from;
      contents.add(returned_unit, best_returned, best_from);
    }
    unit_group[sent_unit] = best_to;
    contents.add(sent_unit, best_sent, best_to);
  }
}

}  // namespace parcelmix::plan
