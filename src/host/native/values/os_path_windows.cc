#include "host/native/values/os_path.h"

#include <windows.h>

#include <string>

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

std::string os_path_folder_key(std::string_view name) {
  std::string_view kept = name;
  while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) kept.remove_suffix(1);
  if (kept.empty()) return std::string(name);
  // Upper case as the file system folds it, code point by code point with no
  // regard to a language, on the UTF-16 form Windows keeps names in.
  const int wide_length = MultiByteToWideChar(CP_UTF8, 0, kept.data(), static_cast<int>(kept.size()), nullptr, 0);
  if (wide_length <= 0) return std::string(kept);
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, kept.data(), static_cast<int>(kept.size()), wide.data(), wide_length);
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), wide_length, upper.data(), wide_length,
                    nullptr, nullptr, 0) != wide_length) {
    upper = wide;
  }
  const int length = WideCharToMultiByte(CP_UTF8, 0, upper.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string key(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, upper.data(), wide_length, key.data(), length, nullptr, nullptr);
  return key;
}

}  // namespace parcelmix::native
