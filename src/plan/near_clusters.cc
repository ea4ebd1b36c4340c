#include "plan/near_clusters.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "plan/units.h"

namespace parcelmix::plan {

namespace {

unsigned bits_apart(std::uint64_t a, std::uint64_t b) { return static_cast<unsigned>(std::bitset<64>(a ^ b).count()); }

}  // namespace

std::vector<std::vector<std::size_t>> near_hash_clusters(const std::vector<PictureHashes>& hashes, unsigned distance,
                                                         unsigned confirming_distance) {
  if (distance > most_hash_distance) throw std::invalid_argument("a hash distance above 63");
  UnitJoiner joiner(hashes.size());
  // Pictures of equal hashes are joined at once and compared as one: a
  // folder of one scene's frames would otherwise fill a bucket with pairs.
  const auto key = [&hashes](std::size_t index) {
    return std::make_tuple(hashes[index].looked_up, hashes[index].confirming, index);
  };
  std::vector<std::size_t> by_hash(hashes.size());
  std::iota(by_hash.begin(), by_hash.end(), 0);
  std::sort(by_hash.begin(), by_hash.end(), [&key](std::size_t a, std::size_t b) { return key(a) < key(b); });
  const auto equal = [&hashes](std::size_t a, std::size_t b) {
    return hashes[a].looked_up == hashes[b].looked_up && hashes[a].confirming == hashes[b].confirming;
  };
  std::vector<std::size_t> distinct;
  for (std::size_t at = 0; at < by_hash.size(); ++at) {
    if (at > 0 && equal(by_hash[at], by_hash[at - 1])) {
      joiner.join(by_hash[at - 1], by_hash[at]);
    } else {
      distinct.push_back(by_hash[at]);
    }
  }
  const unsigned blocks = distance + 1;
  // (block value, index), sorted: each run of one value is a bucket.
  std::vector<std::pair<std::uint64_t, std::size_t>> bucketed(distinct.size());
  for (unsigned block = 0; block < blocks; ++block) {
    const unsigned first_bit = block * 64 / blocks;
    const unsigned width = (block + 1) * 64 / blocks - first_bit;
    const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    for (std::size_t at = 0; at < distinct.size(); ++at) {
      bucketed[at] = {(hashes[distinct[at]].looked_up >> first_bit) & mask, distinct[at]};
    }
    std::sort(bucketed.begin(), bucketed.end());
    for (std::size_t start = 0; start < bucketed.size();) {
      std::size_t past = start + 1;
      while (past < bucketed.size() && bucketed[past].first == bucketed[start].first) ++past;
      for (std::size_t left = start; left < past; ++left) {
        for (std::size_t right = left + 1; right < past; ++right) {
          const std::size_t a = bucketed[left].second, b = bucketed[right].second;
          if (bits_apart(hashes[a].looked_up, hashes[b].looked_up) <= distance &&
              bits_apart(hashes[a].confirming, hashes[b].confirming) <= confirming_distance) {
            joiner.join(a, b);
          }
        }
      }
      start = past;
    }
  }
  // Units are numbered in the order of their first index, and so are the
  // clusters made of them.
  const Units units = joiner.units();
  std::vector<std::vector<std::size_t>> clusters(units.count());
  for (std::size_t index = 0; index < hashes.size(); ++index) clusters[units.unit_of[index]].push_back(index);
  clusters.erase(std::remove_if(clusters.begin(), clusters.end(),
                                [](const std::vector<std::size_t>& cluster) { return cluster.size() < 2; }),
                 clusters.end());
  return clusters;
}

}  // namespace parcelmix::plan
