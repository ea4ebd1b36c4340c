// The image of a sample when its images may carry one of several
// extensions (".jpg,.JPG,.png"): the first of them, in the order given,
// under which a file exists. The intake, the job's copies, the preview and
// the exported plan all ask here, so that they agree on every sample.
#ifndef PARCELMIX_HOST_NATIVE_IMAGE_EXTENSIONS_H
#define PARCELMIX_HOST_NATIVE_IMAGE_EXTENSIONS_H

#include <optional>
#include <string>
#include <vector>

#include "host/native/os/file_system.h"

namespace parcelmix::native {

// The extensions of a comma-separated list, in its order; empty items are
// kept (as "") for the caller to refuse.
std::vector<std::string> image_extension_list(const std::string& text);

// The list written back as the option takes it.
std::string image_extension_text(const std::vector<std::string>& extensions);

// The index of the first extension under which images_folder/stem exists
// (path_exists: a link is followed), or nullopt when none does.
std::optional<std::size_t> found_image_extension(FileSystem& files, const std::string& images_folder,
                                                 const std::string& stem,
                                                 const std::vector<std::string>& extensions);

// The extension a sample's image takes: the one found, else the first, so
// that a missing image fails under the name a single extension would give.
// One extension is taken as it is, without looking at the disk.
std::string image_extension_of(FileSystem& files, const std::string& images_folder, const std::string& stem,
                               const std::vector<std::string>& extensions);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_IMAGE_EXTENSIONS_H
