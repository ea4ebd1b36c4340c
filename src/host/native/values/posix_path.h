// Path joining and splitting exactly as Python 2.7's posixpath does them, on
// byte strings: no normalisation, no file-system access.
#ifndef PARCELMIX_HOST_NATIVE_POSIX_PATH_H
#define PARCELMIX_HOST_NATIVE_POSIX_PATH_H

#include <string>
#include <string_view>
#include <utility>

namespace parcelmix::native {

// posixpath.join(base, part): an absolute part replaces what came before;
// otherwise one "/" goes between unless base is empty or ends in "/".
std::string path_join(std::string_view base, std::string_view part);

// posixpath.split: (head, tail) around the last "/"; trailing slashes are
// stripped from head unless head is nothing but slashes.
std::pair<std::string, std::string> path_split(std::string_view path);

// Where path_split cuts: the head is path[0, head_length), the tail
// path[tail_start, end). Both pieces are slices of the path, so a walk up a
// long path's parents need not copy it.
struct SplitPoint {
  std::size_t head_length;
  std::size_t tail_start;
};
SplitPoint path_split_point(std::string_view path);

// posixpath.normpath: "." and empty components dropped, ".." taken back
// where it can be, without looking at the file system.
std::string path_normalize(std::string_view path);

// posixpath.basename: everything after the last "/".
std::string path_basename(std::string_view path);

// posixpath.splitext: (root, extension); the extension starts at the last
// dot of the last component, unless only dots precede it there, so leading
// dots (".profile") belong to the root.
std::pair<std::string, std::string> path_splitext(std::string_view path);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_POSIX_PATH_H
