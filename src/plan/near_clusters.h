// Clusters of 64-bit hashes within a Hamming distance of one another,
// joined transitively, found without comparing every pair: the hash is cut
// into distance + 1 blocks, and two hashes that differ in at most distance
// bits must agree on at least one block whole (pigeonhole), so only hashes
// sharing a block's value are compared.
#ifndef PARCELMIX_PLAN_NEAR_CLUSTERS_H
#define PARCELMIX_PLAN_NEAR_CLUSTERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace parcelmix::plan {

// The largest distance the blocks allow: one bit a block.
inline constexpr unsigned most_hash_distance = 63;

// The clusters of the indices of hashes, where two hashes within distance
// bits (distance at most most_hash_distance) are in one cluster, and so is
// a hash near any of a cluster's: each cluster two or more indices
// ascending, the clusters in the order of their first index.
std::vector<std::vector<std::size_t>> near_hash_clusters(const std::vector<std::uint64_t>& hashes, unsigned distance);

}  // namespace parcelmix::plan

#endif  // PARCELMIX_PLAN_NEAR_CLUSTERS_H
