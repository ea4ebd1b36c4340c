// os.path as the interpreter has it on the system the command is built for:
// posixpath on POSIX (os_path_posix.cc), ntpath on Windows
// (os_path_windows.cc). The job's joins and splits go through here, so the
// progress lines and reports name paths as the interpreter on that system
// would.
#ifndef PARCELMIX_HOST_NATIVE_OS_PATH_H
#define PARCELMIX_HOST_NATIVE_OS_PATH_H

#include <string>
#include <string_view>
#include <utility>

namespace parcelmix::native {

// os.path.join(base, part).
std::string os_path_join(std::string_view base, std::string_view part);

// os.path.split(path): (head, tail).
std::pair<std::string, std::string> os_path_split(std::string_view path);

// os.path.splitext(path): (root, extension).
std::pair<std::string, std::string> os_path_splitext(std::string_view path);

// Whether the character separates a path's parts: os.sep or os.altsep.
bool os_path_is_separator(char character);

// The folder a name (one path component, UTF-8) stands for on this system:
// two names with the same key are one folder. On POSIX the name itself; on
// Windows, which drops trailing dots and spaces and compares names without
// case, the name without them, in upper case.
std::string os_path_folder_key(std::string_view name);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_OS_PATH_H
