// The sign of an earlier split in the output folder: group folders (named
// 1, 2, ... as the job names them) that already hold samples. A second
// split into the same folder leaves those in place, so a sample can end up
// in two groups; the command warns and goes on.
#ifndef PARCELMIX_CLI_EARLIER_SPLIT_H
#define PARCELMIX_CLI_EARLIER_SPLIT_H

#include <string>

#include "host/native/os/file_system.h"

namespace parcelmix::cli {

// Whether out_dir holds a group folder whose JPEGImages or Annotations
// folder has an entry. Unreadable folders count as empty.
bool holds_earlier_split(native::FileSystem& files, const std::string& out_dir);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_EARLIER_SPLIT_H
