#include "host/native/layers/listing_file.h"

namespace parcelmix::native {

namespace {

// Room for tens of millions of names; a file larger than this is not a
// listing.
constexpr std::size_t listing_limit = std::size_t{1} << 30;

}  // namespace

std::vector<std::string> names_of_listing(const std::string& contents) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::size_t line_end = end;
    if (line_end > start && contents[line_end - 1] == '\r') --line_end;
    if (line_end > start) names.emplace_back(contents, start, line_end - start);
    start = end + 1;
  }
  return names;
}

std::vector<std::string> ListingFile::list_folder(const std::string& folder) {
  if (folder != annotations_folder_) return inner().list_folder(folder);
  return names_of_listing(inner().read_input(listing_path_, listing_limit));
}

}  // namespace parcelmix::native
