#include "host/native/os/command_files.h"

#include <cerrno>

namespace parcelmix::native {

std::filesystem::path file_system_path(const std::string& path) { return path; }

std::FILE* create_new_file(const std::string& path) { return std::fopen(path.c_str(), "wbx"); }

int replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace parcelmix::native
