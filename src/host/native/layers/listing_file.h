// --listing FILE: the annotation folder's names read from a file, one per
// line, instead of from the folder, for a dataset kept where it cannot be
// listed (an object store). A line's trailing carriage return is dropped, so
// a list written on Windows reads the same.
//
// A listed name is joined to IN_DIR's folders and to the group folders, so
// it must be what a folder's listing could give: one file name. A line
// that is empty, ".", "..", or holds a path separator or a NUL byte would
// otherwise reach a file outside IN_DIR or make one outside OUT_DIR; such
// lines name no sample and are refused, each by its line number.
#ifndef PARCELMIX_HOST_NATIVE_LISTING_FILE_H
#define PARCELMIX_HOST_NATIVE_LISTING_FILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/native/layers/forwarding_file_system.h"

namespace parcelmix::native {

// A line that names no sample: its number (from 1), its bytes without the
// line end, and why ("holds a '/'").
struct RefusedLine {
  std::size_t number = 0;
  std::string text;
  std::string reason;
};

struct ListedNames {
  std::vector<std::string> names;
  std::vector<RefusedLine> refused;
};

// The names a listing file holds, and the lines refused. A file that ends
// with a line end has no empty line after it.
ListedNames names_of_listing(const std::string& contents);

class ListingFile final : public ForwardingFileSystem {
 public:
  // The listing of annotations_folder comes from listing_path.
  ListingFile(FileSystem& inner, std::string annotations_folder, std::string listing_path)
      : ForwardingFileSystem(inner),
        annotations_folder_(std::move(annotations_folder)),
        listing_path_(std::move(listing_path)) {}

  // The lines refused. Failure: as list_folder's.
  const std::vector<RefusedLine>& refused_lines();

  // The names, the refused lines left out. The file is read once, at the
  // first call of either, and kept: a pipe (--listing <(rclone lsf ...))
  // gives its lines only once, and the check and the run must deal the
  // same names. Failure: the file's read error, "IOError" "[Errno N] ...:
  // 'FILE'"; a file that could not be read is tried again at the next call.
  std::vector<std::string> list_folder(const std::string& folder) override;

 private:
  const ListedNames& listed();

  std::string annotations_folder_;
  std::string listing_path_;
  std::optional<ListedNames> listed_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_LISTING_FILE_H
