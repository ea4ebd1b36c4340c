#include "host/native/values/os_path.h"

#include "host/native/values/posix_path.h"

namespace parcelmix::native {

std::string os_path_join(std::string_view base, std::string_view part) { return path_join(base, part); }

std::pair<std::string, std::string> os_path_split(std::string_view path) { return path_split(path); }

std::pair<std::string, std::string> os_path_splitext(std::string_view path) {
  return path_splitext(path);
}

bool os_path_is_separator(char character) { return character == '/'; }

std::string os_path_folder_key(std::string_view name) { return std::string(name); }

}  // namespace parcelmix::native
