// --listing FILE: the annotation folder's names read from a file, one per
// line, instead of from the folder, for a dataset kept where it cannot be
// listed (an object store). A line's trailing carriage return is dropped, so
// a list written on Windows reads the same; empty lines name nothing.
#ifndef PARCELMIX_HOST_NATIVE_LISTING_FILE_H
#define PARCELMIX_HOST_NATIVE_LISTING_FILE_H

#include <string>
#include <vector>

#include "host/native/layers/forwarding_file_system.h"

namespace parcelmix::native {

// The names a listing file holds.
std::vector<std::string> names_of_listing(const std::string& contents);

class ListingFile final : public ForwardingFileSystem {
 public:
  // The listing of annotations_folder comes from listing_path.
  ListingFile(FileSystem& inner, std::string annotations_folder, std::string listing_path)
      : ForwardingFileSystem(inner),
        annotations_folder_(std::move(annotations_folder)),
        listing_path_(std::move(listing_path)) {}

  // Failure: the file's read error, "IOError" "[Errno N] ...: 'FILE'".
  std::vector<std::string> list_folder(const std::string& folder) override;

 private:
  std::string annotations_folder_;
  std::string listing_path_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_LISTING_FILE_H
