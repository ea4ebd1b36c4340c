#include "plan/group_sizes.h"

#include <algorithm>
#include <stdexcept>

#include "plan/wide_unsigned.h"

namespace parcelmix::plan {

std::vector<std::size_t> job_rule_sizes(std::size_t samples, std::size_t groups) {
  if (groups == 0) throw std::logic_error("plan: the job's rule needs a group count of 1 or more");
  const std::size_t per_group = samples / groups;
  if (samples == 0) return {0};
  if (per_group == 0) {
    std::vector<std::size_t> sizes(samples + 1, 1);
    sizes[0] = 0;
    return sizes;
  }
  std::vector<std::size_t> sizes(samples / per_group, per_group);
  if (samples % per_group != 0) sizes.push_back(samples % per_group);
  return sizes;
}

std::vector<std::size_t> balanced_sizes(std::size_t samples, std::size_t groups) {
  if (groups == 0) throw std::logic_error("plan: balanced groups need a count of 1 or more");
  const std::size_t count = std::max<std::size_t>(1, std::min(samples, groups));
  std::vector<std::size_t> sizes(count, samples / count);
  for (std::size_t group = 0; group < samples % count; ++group) ++sizes[group];
  return sizes;
}

std::vector<std::size_t> weighted_sizes(std::size_t samples, const std::vector<Weight>& weights) {
  // Every weight on the finest scale given, so that shares compare exactly:
  // 0.8, 0.1 and 0.1 are 8, 1 and 1 tenths, never a float's near miss. A
  // weight of 18 digits on a scale of 18 more is 36 digits, and a share is
  // that times the sample count: beyond 128 bits, hence the wide numbers.
  unsigned scale = 0;
  for (const Weight& weight : weights) scale = std::max(scale, weight.scale);
  std::vector<WideUnsigned> units;
  WideUnsigned total;
  for (const Weight& weight : weights) {
    WideUnsigned scaled(weight.units);
    for (unsigned step = weight.scale; step < scale; ++step) scaled = scaled.times(10);
    units.push_back(scaled);
    total = total + scaled;
  }
  if (total.is_zero()) throw std::logic_error("plan: the weights are all zero");

  std::vector<std::size_t> sizes(weights.size());
  std::vector<WideUnsigned> remainders(weights.size());
  std::size_t dealt = 0;
  for (std::size_t part = 0; part < weights.size(); ++part) {
    const WideUnsigned share = units[part].times(samples);
    sizes[part] = static_cast<std::size_t>(narrow_quotient(share, total));
    remainders[part] = share - total.times(sizes[part]);
    dealt += sizes[part];
  }
  // The samples left go to the largest remainders; a stable sort keeps the
  // earlier part first among equals.
  std::vector<std::size_t> order(weights.size());
  for (std::size_t part = 0; part < order.size(); ++part) order[part] = part;
  std::stable_sort(order.begin(), order.end(),
                   [&remainders](std::size_t left, std::size_t right) { return remainders[left] > remainders[right]; });
  for (std::size_t rank = 0; dealt < samples; ++rank, ++dealt) ++sizes[order[rank]];

  const auto positive = static_cast<std::size_t>(
      std::count_if(units.begin(), units.end(), [](const WideUnsigned& unit) { return !unit.is_zero(); }));
  if (samples < positive) return sizes;
  for (std::size_t part = 0; part < sizes.size(); ++part) {
    if (units[part].is_zero() || sizes[part] != 0) continue;
    const auto largest = std::max_element(sizes.begin(), sizes.end());
    --*largest;
    ++sizes[part];
  }
  return sizes;
}

}  // namespace parcelmix::plan
