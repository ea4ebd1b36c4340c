// Folder listings in bytewise order instead of the directory's own, so that
// the same seed shuffles the same list on every machine and file system.
#ifndef PARCELMIX_HOST_NATIVE_SORTED_LISTING_H
#define PARCELMIX_HOST_NATIVE_SORTED_LISTING_H

#include <algorithm>
#include <string>
#include <vector>

#include "host/native/layers/forwarding_file_system.h"

namespace parcelmix::native {

class SortedListing final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  // std::string compares as unsigned bytes, as Python 2 sorts byte strings.
  std::vector<std::string> list_folder(const std::string& folder) override {
    std::vector<std::string> names = inner().list_folder(folder);
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_SORTED_LISTING_H
