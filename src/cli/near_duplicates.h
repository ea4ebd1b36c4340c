// Images that show the same picture, re-encoded, resized, a little cropped
// or brightened: each decoded small and reduced to a difference hash, and
// the hashes within a Hamming distance clustered.
#ifndef PARCELMIX_CLI_NEAR_DUPLICATES_H
#define PARCELMIX_CLI_NEAR_DUPLICATES_H

#include <cstdint>
#include <string>

#include "host/native/os/file_system.h"

namespace parcelmix::cli {

// The most bits two hashes may differ in for --near-distance, and the
// default, chosen by measurement (bench/near_duplicates_bench.py): it
// joins the copies of that bench and keeps its distinct pictures apart.
inline constexpr unsigned most_near_distance = 16;

// Whether this build can decode images (the Windows cross build has no
// libjpeg-turbo or libpng to link).
bool finds_near_duplicates();

// The difference hash of the image at path, read through files (a regular
// file only). The file system's error when it cannot be read; a
// "ValueError" naming path when it is no JPEG or PNG that decodes.
std::uint64_t image_hash(native::FileSystem& files, const std::string& path);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_NEAR_DUPLICATES_H
