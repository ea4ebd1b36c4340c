// A 64-bit DCT hash of a picture: the picture shrunk to 32x32 cells, its
// lowest 64 spatial frequencies but the mean, and for each whether it is
// above their median. It follows the picture's broad shape rather than its
// bytes: a copy saved at another quality or size, a little cropped or
// brightened differs in a few bits; different pictures in about half.
// (Measured against a difference hash on the same copies, it kept distinct
// pictures apart far better at the same recall: bench/README.md.)
#ifndef PARCELMIX_CLI_PERCEPTUAL_HASH_H
#define PARCELMIX_CLI_PERCEPTUAL_HASH_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "cli/reduced_image.h"

namespace parcelmix::cli {

// The side under which a picture has too few pixels to average into the
// hash's cells: the decoder need not give more than this.
inline constexpr std::size_t hash_least_side = 32;

// Bit i stands for the i-th frequency (u, v) in order of u + v, then of v,
// (0, 0) left out; set when its DCT coefficient is above the median of the
// 64. Half the bits, less one, are set. None for a picture whose cells all
// lie within two grey levels of one another (a blank frame, a flat colour):
// it has no shape to compare, and its coefficients, all near nothing, would
// be ordered by rounding alone, joining unrelated blank pictures at random.
std::optional<std::uint64_t> dct_hash(const GreyImage& image);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_PERCEPTUAL_HASH_H
