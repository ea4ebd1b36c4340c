// Clusters of pictures whose 64-bit hashes lie within a Hamming distance
// of one another, joined transitively, found without comparing every pair:
// the hash pairs are looked up by is cut into distance + 1 blocks, and two
// hashes that differ in at most distance bits must agree on at least one
// block whole (pigeonhole), so only hashes sharing a block's value are
// compared. A second hash of each picture confirms a pair, so that two
// unrelated pictures must meet by chance twice over to be joined.
#ifndef PARCELMIX_PLAN_NEAR_CLUSTERS_H
#define PARCELMIX_PLAN_NEAR_CLUSTERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace parcelmix::plan {

// The largest distance the blocks allow: one bit a block.
inline constexpr unsigned most_hash_distance = 63;

struct PictureHashes {
  // The hash pairs are found by.
  std::uint64_t looked_up;
  // The hash that must agree as well.
  std::uint64_t confirming;
};

// The clusters of the indices of hashes, where two pictures whose looked-up
// hashes are within distance bits (at most most_hash_distance) and whose
// confirming ones are within confirming_distance bits are in one cluster,
// and so is a picture joined so with any of a cluster's: each cluster two
// or more indices ascending, the clusters in the order of their first.
std::vector<std::vector<std::size_t>> near_hash_clusters(const std::vector<PictureHashes>& hashes, unsigned distance,
                                                         unsigned confirming_distance);

}  // namespace parcelmix::plan

#endif  // PARCELMIX_PLAN_NEAR_CLUSTERS_H
