#include "cli/near_duplicates.h"

#include "cli/perceptual_hash.h"
#include "cli/reduced_image.h"
#include "host/native/error_kinds.h"
#include "host/native/host_error.h"

namespace parcelmix::cli {

#if PARCELMIX_DECODES_IMAGES

namespace {

// Room for any photo a dataset holds; a larger file is not read into
// memory to be hashed.
constexpr std::size_t image_file_limit = std::size_t{1} << 30;

}  // namespace

bool finds_near_duplicates() { return true; }

std::uint64_t image_hash(native::FileSystem& files, const std::string& path) {
  const GreyImage image = reduced_grey_image(files.read_file(path, image_file_limit), path, hash_least_side);
  return dct_hash(image);
}

#else

bool finds_near_duplicates() { return false; }

std::uint64_t image_hash(native::FileSystem&, const std::string&) {
  throw native::HostError(native::error_kind::system_error, "this build cannot decode images");
}

#endif

}  // namespace parcelmix::cli
