#include "cli/earlier_split.h"

#include <vector>

#include "host/native/host_error.h"
#include "host/native/values/os_path.h"
#include "job/job_names.h"

namespace parcelmix::cli {

namespace {

// str() of a group number: decimal digits, no leading zero.
bool is_group_name(const std::string& name) {
  return !name.empty() && name[0] != '0' && name.find_first_not_of("0123456789") == std::string::npos;
}

bool has_entries(native::FileSystem& files, const std::string& folder) {
  try {
    return !files.list_folder(folder).empty();
  } catch (const native::HostError&) {
    return false;
  }
}

}  // namespace

bool holds_earlier_split(native::FileSystem& files, const std::string& out_dir) {
  std::vector<std::string> entries;
  try {
    entries = files.list_folder(out_dir);
  } catch (const native::HostError&) {
    return false;
  }
  for (const std::string& entry : entries) {
    if (!is_group_name(entry)) continue;
    const std::string group = native::os_path_join(out_dir, entry);
    for (const Text folder : {Text::jpeg_images, Text::annotations}) {
      if (has_entries(files, native::os_path_join(group, text_bytes(folder)))) return true;
    }
  }
  return false;
}

}  // namespace parcelmix::cli
