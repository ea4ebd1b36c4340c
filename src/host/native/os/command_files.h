// The files the command writes for itself beside the job's tree (the
// manifest), by the system's own calls: command_files_posix.cc and
// command_files_windows.cc. Paths are the host's byte strings; on Windows
// they are UTF-8 and go to the wide calls, so that any name is kept whole.
#ifndef PARCELMIX_HOST_NATIVE_COMMAND_FILES_H
#define PARCELMIX_HOST_NATIVE_COMMAND_FILES_H

#include <cstdio>
#include <filesystem>
#include <string>

namespace parcelmix::native {

// path as std::filesystem names it on this system.
std::filesystem::path file_system_path(const std::string& path);

// A new file at path, opened for writing bytes unchanged; fails when
// anything, a link included, stands at path. nullptr with errno set on
// failure.
std::FILE* create_new_file(const std::string& path);

// rename(from, to), replacing a file standing at to, as POSIX rename does.
// 0, or the errno of the failure.
int replace_file(const std::string& from, const std::string& to);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_COMMAND_FILES_H
