// Images that show the same picture, re-encoded, resized, a little cropped
// or brightened: each decoded small and reduced to a DCT hash, and the
// hashes within a Hamming distance clustered transitively.
#ifndef PARCELMIX_CLI_NEAR_DUPLICATES_H
#define PARCELMIX_CLI_NEAR_DUPLICATES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/native/os/file_system.h"

namespace parcelmix::cli {

// The bounds of --near-distance, and its default, chosen by measurement
// (bench/near_duplicates_bench.py): at 12 bits the bench's copies were
// joined with their pictures 99.0-99.4% of the time and 0-0.3% of its
// distinct pictures with another; at 14, a few per cent of them were, at
// 16 a quarter. Further still joins unrelated pictures wholesale, and the
// multi-index's blocks grow too short to sort anything apart.
inline constexpr unsigned most_near_distance = 16;
inline constexpr unsigned default_near_distance = 12;

// Whether this build can decode images (the Windows cross build has no
// libjpeg-turbo or libpng to link).
bool finds_near_duplicates();

// The DCT hash of the image at path, read through files (a regular file
// only), or none for a picture without contrast (see dct_hash). The file
// system's error when it cannot be read; a "ValueError" naming path when
// it is no JPEG or PNG that decodes.
std::optional<std::uint64_t> image_hash(native::FileSystem& files, const std::string& path);

// The clusters of samples whose images (image_of(i) for sample i below
// count, read through files) have hashes within distance bits, joined
// transitively (a picture without contrast joins none): each cluster two or
// more samples ascending, clusters in
// the order of their first sample. The images are hashed on up to jobs
// threads, fewer where the open-file limit is low; image_of is called from
// them. The failure of the first sample (in order) whose image cannot be
// read or decoded is thrown, a DuplicateImageError naming its path.
std::vector<std::vector<std::size_t>> near_duplicate_clusters(native::FileSystem& files, std::size_t count,
                                                              const std::function<std::string(std::size_t)>& image_of,
                                                              unsigned jobs, unsigned distance);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_NEAR_DUPLICATES_H
