#include "cli/command_name.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "host/native/os/command_files.h"

namespace parcelmix::cli {

namespace {

#ifdef _WIN32
constexpr char path_list_separator = ';';
#else
constexpr char path_list_separator = ':';
#endif

bool names_a_path(const std::string& argv0) {
#ifdef _WIN32
  return argv0.find_first_of("/\\:") != std::string::npos;
#else
  return argv0.find('/') != std::string::npos;
#endif
}

bool is_runnable(const std::filesystem::path& candidate) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(candidate, error)) return false;
#ifdef _WIN32
  return true;
#else
  return ::access(candidate.c_str(), X_OK) == 0;
#endif
}

// Whether the shell's search would find name in a folder that means the
// same from anywhere. An empty or relative entry of PATH is the working
// folder, or one below it: the name would not run from elsewhere.
bool found_on_path(const std::string& name, const char* path_variable) {
  if (path_variable == nullptr) return false;
  const std::string folders = path_variable;
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(path_list_separator, start), folders.size());
    const std::filesystem::path folder = native::file_system_path(folders.substr(start, end - start));
    if (folder.is_absolute() && is_runnable(folder / native::file_system_path(name))) return true;
    start = end + 1;
  }
  return false;
}

// The running program's own file, where the system says it; else empty.
std::string running_program() {
#ifdef __linux__
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return program.u8string();
#endif
  return {};
}

}  // namespace

std::string command_name_to_repeat(const std::string& argv0, const char* path_variable) {
  if (!names_a_path(argv0)) {
    if (argv0.empty() || found_on_path(argv0, path_variable)) return argv0;
    const std::string program = running_program();
    return program.empty() ? argv0 : program;
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(native::file_system_path(argv0), error);
  return error ? argv0 : absolute.lexically_normal().u8string();
}

}  // namespace parcelmix::cli
