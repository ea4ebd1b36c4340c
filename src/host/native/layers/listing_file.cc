#include "host/native/layers/listing_file.h"

#include <optional>

#include "host/native/values/os_path.h"

namespace parcelmix::native {

namespace {

// Room for tens of millions of names; a file larger than this is not a
// listing.
constexpr std::size_t listing_limit = std::size_t{1} << 30;

// Why a line cannot be a folder's entry, or nullopt for one that can.
std::optional<std::string> why_no_name(const std::string& line) {
  if (line.empty()) return std::string("an empty line");
  if (line == "." || line == "..") return std::string("names a folder, not a file");
  for (const char character : line) {
    if (character == '\0') return std::string("holds a NUL byte");
    if (os_path_is_separator(character)) return std::string("holds a '") + character + "'";
  }
  return std::nullopt;
}

}  // namespace

ListedNames names_of_listing(const std::string& contents) {
  ListedNames listed;
  std::size_t start = 0;
  std::size_t number = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::size_t line_end = end;
    if (line_end > start && contents[line_end - 1] == '\r') --line_end;
    std::string line(contents, start, line_end - start);
    ++number;
    if (auto reason = why_no_name(line)) {
      listed.refused.push_back(RefusedLine{number, std::move(line), std::move(*reason)});
    } else {
      listed.names.push_back(std::move(line));
    }
    start = end + 1;
  }
  return listed;
}

const ListedNames& ListingFile::listed() {
  if (!listed_) listed_ = names_of_listing(inner().read_input(listing_path_, listing_limit));
  return *listed_;
}

const std::vector<RefusedLine>& ListingFile::refused_lines() { return listed().refused; }

std::vector<std::string> ListingFile::list_folder(const std::string& folder) {
  if (folder != annotations_folder_) return inner().list_folder(folder);
  return listed().names;
}

}  // namespace parcelmix::native
