#include "host/native/layers/unpaired_filter.h"

#include "host/native/layers/sample_intake.h"
#include "host/native/os/image_extensions.h"
#include "host/native/values/os_path.h"

namespace parcelmix::native {

UnpairedFilter::UnpairedFilter(FileSystem& inner, std::string annotations_folder, std::string images_folder,
                               std::vector<std::string> image_extensions, Warn warn)
    : ForwardingFileSystem(inner),
      annotations_folder_(std::move(annotations_folder)),
      images_folder_(std::move(images_folder)),
      image_extensions_(std::move(image_extensions)),
      warn_(std::move(warn)) {}

std::vector<std::string> UnpairedFilter::list_folder(const std::string& folder) {
  if (folder != annotations_folder_) return inner().list_folder(folder);
  if (kept_) return *kept_;
  std::vector<std::string> kept;
  for (std::string& entry : inner().list_folder(folder)) {
    if (!has_annotation_extension(entry) || !inner().is_regular_file(os_path_join(folder, entry))) {
      ++left_out_;
      warn_(entry, "not a regular .xml file");
      continue;
    }
    const std::string stem = os_path_splitext(entry).first;
    if (!found_image_extension(inner(), images_folder_, stem, image_extensions_)) {
      ++left_out_;
      warn_(entry, "no image '" + os_path_join(images_folder_, stem + image_extensions_.front()) + "'");
      continue;
    }
    kept.push_back(std::move(entry));
  }
  kept_ = std::move(kept);
  return *kept_;
}

}  // namespace parcelmix::native
