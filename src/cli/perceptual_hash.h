// The two 64-bit hashes of a picture that near duplicates are found by.
// Both follow the picture's broad shape rather than its bytes: a copy
// saved at another quality or size, a little cropped or brightened differs
// in a few bits of each; different pictures in about half.
// - A DCT hash: the picture shrunk to 32x32 cells, its lowest 64 spatial
//   frequencies but the mean, and for each whether it is above their
//   median. Pairs are found by it.
// - A difference hash: the picture shrunk to 9x8 cells, and for each cell
//   but the last of a row whether the next one is brighter. It confirms a
//   pair: unrelated pictures close in one hash are seldom close in both.
// (Measured on the same copies, the DCT hash alone kept distinct pictures
// apart far better than the difference hash alone, and the two together
// better still: bench/README.md.)
#ifndef PARCELMIX_CLI_PERCEPTUAL_HASH_H
#define PARCELMIX_CLI_PERCEPTUAL_HASH_H

#include <cstddef>
#include <optional>

#include "cli/reduced_image.h"
#include "plan/near_clusters.h"

namespace parcelmix::cli {

// The side under which a picture has too few pixels to average into the
// hash's cells: the decoder need not give more than this.
inline constexpr std::size_t hash_least_side = 32;

// The DCT hash (looked up) and the difference hash (confirming). In the
// DCT hash bit i stands for the i-th frequency (u, v) in order of u + v,
// then of v, (0, 0) left out; half its bits, less one, are set. In the
// difference hash bit 8 * row + column says whether cell (row, column + 1)
// is brighter than cell (row, column). None for a picture whose 32x32 cells
// all lie within two grey levels of one another (a blank frame, a flat
// colour): it has no shape to compare, and its coefficients, all near
// nothing, would be ordered by rounding alone, joining unrelated blank
// pictures at random.
std::optional<plan::PictureHashes> picture_hashes(const GreyImage& image);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_PERCEPTUAL_HASH_H
