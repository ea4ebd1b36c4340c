#include "host/native/layers/name_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace parcelmix::native {
namespace {

// Against a plain map, over a key space small enough that keys come back
// while others still stand, so that removals in the middle of a run of
// occupied slots, and runs that wrap past the table's end, are met many
// times; the table also grows while full of such runs.
TEST(NameCounts, AgreesWithAMapThroughAddsAndRemoves) {
  for (const std::uint64_t key_space : {std::uint64_t{7}, std::uint64_t{200}, std::uint64_t{5000}}) {
    std::mt19937_64 random(key_space);
    NameCounts counts;
    std::map<std::uint64_t, std::size_t> expected;
    std::vector<std::uint64_t> standing;
    for (int round = 0; round < 40000; ++round) {
      // Keys that differ in their high bits only, and in their low bits only.
      const std::uint64_t key = random() % key_space;
      const std::uint64_t spread = round % 2 == 0 ? key << 40 : key;
      if (standing.empty() || random() % 5 < 3) {
        counts.add(spread);
        ++expected[spread];
        standing.push_back(spread);
      } else {
        const std::size_t index = random() % standing.size();
        const std::uint64_t gone = standing[index];
        standing[index] = standing.back();
        standing.pop_back();
        counts.remove(gone);
        if (--expected[gone] == 0) expected.erase(gone);
      }
      const std::size_t want = expected.count(spread) != 0 ? expected[spread] : 0;
      ASSERT_EQ(counts.count(spread), want) << "key space " << key_space << ", round " << round;
      if (round % 1000 == 0) {
        for (const auto& [standing_key, count] : expected) ASSERT_EQ(counts.count(standing_key), count);
      }
    }
    counts.clear();
    for (const auto& [key, count] : expected) EXPECT_EQ(counts.count(key), 0u) << key;
  }
}

}  // namespace
}  // namespace parcelmix::native
