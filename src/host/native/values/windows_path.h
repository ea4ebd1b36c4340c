// Path joining and splitting exactly as Python 2.7's ntpath does them, on
// byte strings: "\" is the separator, "/" is accepted wherever "\" is, a
// path may start with a drive ("C:") or a UNC root ("\\server\share"); no
// normalisation, no file-system access.
#ifndef PARCELMIX_HOST_NATIVE_WINDOWS_PATH_H
#define PARCELMIX_HOST_NATIVE_WINDOWS_PATH_H

#include <string>
#include <string_view>
#include <utility>

namespace parcelmix::native {

// ntpath.splitdrive: (drive or UNC root, rest), the two adding up to path.
// "C:x" gives ("C:", "x"); "\\server\share\x" gives ("\\server\share", "\x");
// a root with a missing share or a doubled separator after the server is no
// UNC root.
std::pair<std::string, std::string> windows_path_splitdrive(std::string_view path);

// ntpath.join(base, part): a part with a root replaces the path but keeps
// base's drive unless it has its own; a part on another drive (letters
// compared without case) replaces everything; otherwise one "\" goes
// between unless the path so far is empty or ends in a separator.
std::string windows_path_join(std::string_view base, std::string_view part);

// ntpath.split: (head, tail) around the last separator after the drive;
// trailing separators are stripped from head unless it is nothing but
// separators; the drive stays with head.
std::pair<std::string, std::string> windows_path_split(std::string_view path);

// ntpath.basename: the tail of windows_path_split.
std::string windows_path_basename(std::string_view path);

// ntpath.splitext: (root, extension), as posixpath's but with "\" and "/"
// both ending a component. (The drive's colon does not.)
std::pair<std::string, std::string> windows_path_splitext(std::string_view path);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_WINDOWS_PATH_H
