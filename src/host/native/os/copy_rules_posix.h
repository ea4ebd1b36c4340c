// What the POSIX copies decide that their preview must decide the same way:
// whether a destination is a link an earlier run made, whether a folder
// that takes no new file lets the file at the name be written over, and the
// warning of that; the order of the checks is copy_check_order.h's.
#ifndef PARCELMIX_HOST_NATIVE_COPY_RULES_POSIX_H
#define PARCELMIX_HOST_NATIVE_COPY_RULES_POSIX_H

#include <sys/stat.h>

#include <string>

#include "host/native/os/file_system.h"

namespace parcelmix::native {

// The folder a path's name lives in ("." for a bare name), where the files
// made for a destination go beside it.
std::string folder_of(const std::string& path);

inline bool same_inode(const struct stat& left, const struct stat& right) {
  return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

// os.path.abspath of source: what a symbolic link to it holds.
std::string symbolic_link_text(const std::string& source);

// Whether what stands at target (at_name, its lstat) is what a copy of
// source in mode makes, left by an earlier run with that mode: a hard link
// to the source's inode, or a symbolic link holding link_text. A re-run
// counts it as done instead of refusing it as the same file.
bool made_by_earlier_run(LinkMode mode, const struct stat& source_info, const std::string& target,
                         const struct stat& at_name, const std::string& link_text);

// Whether a copy whose folder refuses new entries with error_number may
// write over the file standing at its name instead, as shutil.copy would:
// a plain copy onto a regular file (not a link) that the user may write.
bool overwrites_in_place(const CopySettings& settings, int error_number, const struct stat& at_name);

// Says once per run, on stderr, that files in folder are overwritten in
// place rather than replaced whole.
void warn_of_overwrite_in_place(const std::string& folder);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_COPY_RULES_POSIX_H
