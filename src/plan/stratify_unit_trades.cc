#include "plan/stratify_unit_trades.h"

#include <algorithm>
#include <map>

namespace parcelmix::plan {
namespace {

using Wide = __int128;

class UnitTrader {
 public:
  UnitTrader(const std::vector<std::vector<UnitClass>>& classes, std::size_t class_count,
             const std::vector<std::uint32_t>& sizes, std::size_t groups, std::vector<std::size_t>& unit_group)
      : classes_(classes), class_count_(class_count), sizes_(sizes), unit_group_(unit_group), filled_(groups),
        members_(groups), excess_(groups * class_count) {
    std::vector<Wide> totals(class_count);
    for (std::size_t unit = 0; unit < classes.size(); ++unit) {
      samples_ += sizes[unit];
      filled_[unit_group[unit]] += sizes[unit];
      members_[unit_group[unit]].push_back(unit);
      for (const UnitClass& held : classes[unit]) totals[held.index] += held.holders;
    }
    for (std::size_t unit = 0; unit < classes.size(); ++unit) {
      for (const UnitClass& held : classes[unit]) excess(unit_group[unit], held.index) += samples_ * held.holders;
    }
    for (std::size_t group = 0; group < groups; ++group) {
      for (std::size_t c = 0; c < class_count; ++c) excess(group, c) -= totals[c] * filled_[group];
    }
    // Each unit is looked at a few dozen times at most over all trades.
    constexpr std::size_t visits_per_unit = 32;
    visits_left_ = visits_per_unit * std::max<std::size_t>(classes.size(), 1);
  }

  void run() {
    constexpr int most_sweeps = 8;
    for (int sweep = 0; sweep < most_sweeps; ++sweep) {
      bool traded = false;
      for (std::size_t first = 0; first < members_.size(); ++first) {
        for (std::size_t second = first + 1; second < members_.size(); ++second) {
          while (visits_left_ > 0 && trade_best(first, second)) traded = true;
        }
      }
      if (!traded) break;
    }
  }

 private:
  struct Candidate {
    Wide gain;
    std::size_t unit;
  };

  // As for samples: trading y_a in g for y_b in h lowers the distance
  // (times samples * size(g) * size(h)) by 2 (y_a - y_b) . pull -
  // weight |y_a - y_b|^2, pull = excess(g) size(h) - excess(h) size(g),
  // weight = samples (size(g) + size(h)); y counts what each unit holds.
  bool trade_best(std::size_t g, std::size_t h) {
    if (filled_[g] == 0 || filled_[h] == 0) return false;
    std::vector<Wide> pull(class_count_);
    for (std::size_t c = 0; c < class_count_; ++c) pull[c] = excess(g, c) * filled_[h] - excess(h, c) * filled_[g];
    const Wide weight = samples_ * (filled_[g] + filled_[h]);
    const auto from_g = best_to_send(g, pull, weight, 1);
    const auto from_h = best_to_send(h, pull, weight, -1);
    Wide best_gain = 0;
    std::size_t sent = 0, received = 0;
    bool found = false;
    for (const auto& [size, candidates] : from_g) {
      const auto other = from_h.find(size);
      if (other == from_h.end()) continue;
      for (const Candidate& a : candidates) {
        for (const Candidate& b : other->second) {
          const Wide gain = a.gain + b.gain + 2 * weight * common(a.unit, b.unit);
          if (gain > best_gain) best_gain = gain, sent = a.unit, received = b.unit, found = true;
        }
      }
    }
    if (!found) return false;
    move(sent, g, h);
    move(received, h, g);
    return true;
  }

  // Per unit size, the units of group whose sending gains most on their own
  // (sign 1: along pull, -1: against it), the best few of each size.
  std::map<std::uint32_t, std::vector<Candidate>> best_to_send(std::size_t group, const std::vector<Wide>& pull,
                                                              Wide weight, int sign) {
    constexpr std::size_t paired = 16;
    std::map<std::uint32_t, std::vector<Candidate>> by_size;
    for (const std::size_t unit : members_[group]) {
      Wide along = 0, square = 0;
      for (const UnitClass& held : classes_[unit]) {
        along += pull[held.index] * held.holders;
        square += static_cast<Wide>(held.holders) * held.holders;
      }
      by_size[sizes_[unit]].push_back({2 * sign * along - weight * square, unit});
    }
    visits_left_ -= std::min(visits_left_, members_[group].size());
    for (auto& [size, candidates] : by_size) {
      const std::size_t kept = std::min(candidates.size(), paired);
      std::partial_sort(candidates.begin(), candidates.begin() + kept, candidates.end(),
                        [](const Candidate& left, const Candidate& right) {
                          return left.gain > right.gain || (left.gain == right.gain && left.unit < right.unit);
                        });
      candidates.resize(kept);
    }
    return by_size;
  }

  // y_a . y_b: both lists ascend by class.
  Wide common(std::size_t a, std::size_t b) const {
    Wide product = 0;
    const auto& left = classes_[a];
    const auto& right = classes_[b];
    for (std::size_t l = 0, r = 0; l < left.size() && r < right.size();) {
      if (left[l].index < right[r].index) {
        ++l;
      } else if (right[r].index < left[l].index) {
        ++r;
      } else {
        product += static_cast<Wide>(left[l++].holders) * right[r++].holders;
      }
    }
    return product;
  }

  void move(std::size_t unit, std::size_t from, std::size_t to) {
    std::vector<std::size_t>& left = members_[from];
    left.erase(std::find(left.begin(), left.end(), unit));
    members_[to].push_back(unit);
    for (const UnitClass& held : classes_[unit]) {
      excess(from, held.index) -= samples_ * held.holders;
      excess(to, held.index) += samples_ * held.holders;
    }
    unit_group_[unit] = to;
  }

  Wide& excess(std::size_t group, std::size_t c) { return excess_[group * class_count_ + c]; }

  const std::vector<std::vector<UnitClass>>& classes_;
  std::size_t class_count_;
  const std::vector<std::uint32_t>& sizes_;
  std::vector<std::size_t>& unit_group_;
  Wide samples_ = 0;
  std::vector<Wide> filled_;
  std::vector<std::vector<std::size_t>> members_;  // per group, its units
  std::vector<Wide> excess_;                       // [group * class_count_ + c], times the samples
  std::size_t visits_left_ = 0;
};

}  // namespace

void trade_units_between_groups(const std::vector<std::vector<UnitClass>>& classes, std::size_t class_count,
                                const std::vector<std::uint32_t>& sizes, std::size_t groups,
                                std::vector<std::size_t>& unit_group) {
  UnitTrader(classes, class_count, sizes, groups, unit_group).run();
}

}  // namespace parcelmix::plan
