#include "plan/stratify_trades.h"

#include <algorithm>

namespace parcelmix::plan {
namespace {

// Products of an excess (up to samples squared) and two group sizes.
using Wide = __int128;

// Samples holding the same classes are alike to the balance, so trades are
// chosen between kinds, not samples; kinds are numbered in the order of
// their class lists, which keeps every choice independent of addresses.
// Sample numbers fit 32 bits (stratify refuses more), which halves what a
// large dataset costs here.
struct SampleKinds {
  std::vector<std::uint32_t> kind_of;                      // per sample
  std::vector<const std::vector<std::uint32_t>*> classes;  // per kind
};

SampleKinds kinds_of_samples(const std::vector<std::vector<std::uint32_t>>& held) {
  std::vector<std::uint32_t> order(held.size());
  for (std::size_t sample = 0; sample < order.size(); ++sample) order[sample] = static_cast<std::uint32_t>(sample);
  std::stable_sort(order.begin(), order.end(),
                   [&held](std::uint32_t left, std::uint32_t right) { return held[left] < held[right]; });
  SampleKinds kinds;
  kinds.kind_of.resize(held.size());
  for (std::size_t at = 0; at < order.size(); ++at) {
    if (at == 0 || held[order[at]] != held[order[at - 1]]) kinds.classes.push_back(&held[order[at]]);
    kinds.kind_of[order[at]] = static_cast<std::uint32_t>(kinds.classes.size() - 1);
  }
  return kinds;
}

std::size_t classes_in_common(const std::vector<std::uint32_t>& left, const std::vector<std::uint32_t>& right) {
  std::size_t common = 0;
  for (std::size_t l = 0, r = 0; l < left.size() && r < right.size();) {
    if (left[l] < right[r]) {
      ++l;
    } else if (right[r] < left[l]) {
      ++r;
    } else {
      ++common, ++l, ++r;
    }
  }
  return common;
}

// The distance the trades lower is the one the first placement grew least:
// over groups and classes, the squared excess of holders over the group's
// share, divided by the group's size. Excesses are kept multiplied by the
// sample count, as the shortfalls are, so that they are whole numbers.
class Trader {
 public:
  Trader(const std::vector<std::vector<std::uint32_t>>& held, std::size_t class_count,
         const std::vector<std::size_t>& sizes, std::vector<std::size_t>& group_of)
      : held_(held), class_count_(class_count), sizes_(sizes), group_of_(group_of), kinds_(kinds_of_samples(held)),
        kind_count_(kinds_.classes.size() * sizes.size()), excess_(sizes.size() * class_count) {
    const auto sample_count = static_cast<std::int64_t>(held.size());
    std::vector<std::int64_t> holder_count(class_count);
    for (std::size_t sample = 0; sample < held.size(); ++sample) {
      ++kind_count(kinds_.kind_of[sample], group_of[sample]);
      for (const std::uint32_t c : held[sample]) {
        ++holder_count[c];
        excess(group_of[sample], c) += sample_count;
      }
    }
    for (std::size_t group = 0; group < sizes.size(); ++group) {
      for (std::size_t c = 0; c < class_count; ++c) {
        excess(group, c) -= holder_count[c] * static_cast<std::int64_t>(sizes[group]);
      }
    }
  }

  // Every pair of groups trades while a trade helps, sweep after sweep
  // while any did. Each trade lowers the distance, so this ends; the cap
  // bounds the time where many small gains follow each other.
  void run() {
    constexpr int most_sweeps = 8;
    for (int sweep = 0; sweep < most_sweeps; ++sweep) {
      bool traded = false;
      for (std::size_t first = 0; first < sizes_.size(); ++first) {
        for (std::size_t second = first + 1; second < sizes_.size(); ++second) {
          while (trade_best(first, second)) traded = true;
        }
      }
      if (!traded) break;
    }
    move_samples();
  }

 private:
  struct Candidate {
    Wide gain;  // what sending one of the kind across gains, before the classes it shares with the other
    std::size_t kind;
  };

  // Trading a sample holding y_a in group g for one holding y_b in group h
  // lowers the distance (times samples * size(g) * size(h)) by
  //   2 (y_a - y_b) . pull - weight * |y_a - y_b|^2,
  // pull = excess(g) * size(h) - excess(h) * size(g), weight = samples * (size(g) + size(h)).
  // |y_a - y_b|^2 = |y_a| + |y_b| - 2 |y_a and y_b|: a part for each side
  // and a bonus for the classes both hold.
  bool trade_best(std::size_t g, std::size_t h) {
    if (sizes_[g] == 0 || sizes_[h] == 0) return false;
    std::vector<Wide> pull(class_count_);
    for (std::size_t c = 0; c < class_count_; ++c) {
      pull[c] = static_cast<Wide>(excess(g, c)) * static_cast<Wide>(sizes_[h]) -
                static_cast<Wide>(excess(h, c)) * static_cast<Wide>(sizes_[g]);
    }
    const Wide weight = static_cast<Wide>(held_.size()) * static_cast<Wide>(sizes_[g] + sizes_[h]);
    const std::vector<Candidate> from_g = best_to_send(g, pull, weight, 1);
    const std::vector<Candidate> from_h = best_to_send(h, pull, weight, -1);
    Wide best_gain = 0;
    const Candidate* best_from_g = nullptr;
    const Candidate* best_from_h = nullptr;
    for (const Candidate& sent : from_g) {
      for (const Candidate& received : from_h) {
        if (sent.kind == received.kind) continue;
        const Wide common =
            static_cast<Wide>(classes_in_common(*kinds_.classes[sent.kind], *kinds_.classes[received.kind]));
        const Wide gain = sent.gain + received.gain + 2 * weight * common;
        if (gain > best_gain) {
          best_gain = gain;
          best_from_g = &sent;
          best_from_h = &received;
        }
      }
    }
    if (best_from_g == nullptr) return false;
    move(best_from_g->kind, g, h);
    move(best_from_h->kind, h, g);
    return true;
  }

  // The kinds in group whose sending away gains most on their own (sign 1:
  // along pull, from g; -1: against it, from h). Only the best few are
  // paired up: the classes two kinds share can add to a pair's gain, but
  // a pair far down both lists seldom overtakes the best.
  std::vector<Candidate> best_to_send(std::size_t group, const std::vector<Wide>& pull, Wide weight, int sign) const {
    constexpr std::size_t kinds_paired = 16;
    std::vector<Candidate> candidates;
    for (std::size_t kind = 0; kind < kinds_.classes.size(); ++kind) {
      if (kind_count_[kind * sizes_.size() + group] == 0) continue;
      Wide along_pull = 0;
      for (const std::uint32_t c : *kinds_.classes[kind]) along_pull += pull[c];
      candidates.push_back({2 * sign * along_pull - weight * static_cast<Wide>(kinds_.classes[kind]->size()), kind});
    }
    const std::size_t kept = std::min(candidates.size(), kinds_paired);
    std::partial_sort(candidates.begin(), candidates.begin() + kept, candidates.end(),
                      [](const Candidate& left, const Candidate& right) {
                        return left.gain > right.gain || (left.gain == right.gain && left.kind < right.kind);
                      });
    candidates.resize(kept);
    return candidates;
  }

  // The trades move counts, not samples: a kind's samples are alike, so
  // which of them moves is settled once, at the end.
  void move(std::size_t kind, std::size_t from, std::size_t to) {
    --kind_count(kind, from);
    ++kind_count(kind, to);
    const auto sample_count = static_cast<std::int64_t>(held_.size());
    for (const std::uint32_t c : *kinds_.classes[kind]) {
      excess(from, c) -= sample_count;
      excess(to, c) += sample_count;
    }
  }

  // Each kind's group counts as traded to, with as few samples moved as
  // that takes: the latest samples of a group with more of the kind than
  // it keeps go to the first group that lacks some.
  void move_samples() {
    std::vector<std::int64_t> surplus(kind_count_.size());
    for (std::size_t sample = 0; sample < held_.size(); ++sample) {
      ++surplus[kinds_.kind_of[sample] * sizes_.size() + group_of_[sample]];
    }
    for (std::size_t at = 0; at < surplus.size(); ++at) surplus[at] -= kind_count_[at];
    for (std::size_t sample = held_.size(); sample-- > 0;) {
      const std::size_t row = kinds_.kind_of[sample] * sizes_.size();
      if (surplus[row + group_of_[sample]] <= 0) continue;
      std::size_t to = 0;
      while (surplus[row + to] >= 0) ++to;
      --surplus[row + group_of_[sample]];
      ++surplus[row + to];
      group_of_[sample] = to;
    }
  }

  std::uint32_t& kind_count(std::size_t kind, std::size_t group) { return kind_count_[kind * sizes_.size() + group]; }
  std::int64_t& excess(std::size_t group, std::size_t c) { return excess_[group * class_count_ + c]; }
  std::int64_t excess(std::size_t group, std::size_t c) const { return excess_[group * class_count_ + c]; }

  const std::vector<std::vector<std::uint32_t>>& held_;
  std::size_t class_count_;
  const std::vector<std::size_t>& sizes_;
  std::vector<std::size_t>& group_of_;
  SampleKinds kinds_;
  std::vector<std::uint32_t> kind_count_;  // [kind * groups + group]: how many of the kind the group holds
  std::vector<std::int64_t> excess_;    // [group * class_count_ + c]
};

}  // namespace

void trade_samples_between_groups(const std::vector<std::vector<std::uint32_t>>& held, std::size_t class_count,
                                  const std::vector<std::size_t>& sizes, std::vector<std::size_t>& group_of) {
  Trader(held, class_count, sizes, group_of).run();
}

}  // namespace parcelmix::plan
