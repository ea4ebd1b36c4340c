#include "host/native/values/os_path.h"

#include "host/native/values/windows_path.h"

namespace parcelmix::native {

std::string os_path_join(std::string_view base, std::string_view part) {
  return windows_path_join(base, part);
}

std::pair<std::string, std::string> os_path_split(std::string_view path) { return windows_path_split(path); }

std::pair<std::string, std::string> os_path_splitext(std::string_view path) {
  return windows_path_splitext(path);
}

bool os_path_is_separator(char character) { return character == '\\' || character == '/'; }

}  // namespace parcelmix::native
