// --skip-unpaired: the annotation folder's listing without the entries that
// are no sample: anything but a regular file ending in ".xml" (a .DS_Store,
// a Thumbs.db, a folder), and annotations whose image is missing. Each is
// named once, through the warning callback, the first time the folder is
// listed; later listings give the same names without looking again, so the
// check and the run deal the very same samples.
#ifndef PARCELMIX_HOST_NATIVE_UNPAIRED_FILTER_H
#define PARCELMIX_HOST_NATIVE_UNPAIRED_FILTER_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/native/layers/forwarding_file_system.h"

namespace parcelmix::native {

class UnpairedFilter final : public ForwardingFileSystem {
 public:
  // Why an entry was left out: "not a regular .xml file", "no image
  // 'data/JPEGImages/a.jpg'".
  using Warn = std::function<void(const std::string& entry, const std::string& reason)>;

  // Filters the listing of annotations_folder; the image of stem s is
  // images_folder/s + the first of image_extensions found. warn is called
  // after the entry is counted.
  UnpairedFilter(FileSystem& inner, std::string annotations_folder, std::string images_folder,
                 std::vector<std::string> image_extensions, Warn warn);

  std::vector<std::string> list_folder(const std::string& folder) override;

  // How many entries were left out.
  std::size_t left_out() const { return left_out_; }

 private:
  std::string annotations_folder_;
  std::string images_folder_;
  std::vector<std::string> image_extensions_;
  Warn warn_;
  std::optional<std::vector<std::string>> kept_;
  std::size_t left_out_ = 0;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_UNPAIRED_FILTER_H
