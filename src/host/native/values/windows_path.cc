#include "host/native/values/windows_path.h"

namespace parcelmix::native {

namespace {

constexpr std::string_view kSeparators = "\\/";

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The byte-string lower() of the interpreter in the C locale: ASCII only.
std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

}  // namespace

std::pair<std::string, std::string> windows_path_splitdrive(std::string_view path) {
  const auto whole = std::pair<std::string, std::string>{std::string(), std::string(path)};
  if (path.size() < 2) return whole;
  if (is_separator(path[0]) && is_separator(path[1]) && !(path.size() > 2 && is_separator(path[2]))) {
    const std::size_t server_end = path.find_first_of(kSeparators, 2);
    if (server_end == std::string_view::npos) return whole;
    std::size_t share_end = path.find_first_of(kSeparators, server_end + 1);
    if (share_end == server_end + 1) return whole;
    if (share_end == std::string_view::npos) share_end = path.size();
    return {std::string(path.substr(0, share_end)), std::string(path.substr(share_end))};
  }
  if (path[1] == ':') return {std::string(path.substr(0, 2)), std::string(path.substr(2))};
  return whole;
}

std::string windows_path_join(std::string_view base, std::string_view part) {
  auto [drive, rest] = windows_path_splitdrive(base);
  auto [part_drive, part_rest] = windows_path_splitdrive(part);
  if (!part_rest.empty() && is_separator(part_rest.front())) {
    if (!part_drive.empty() || drive.empty()) drive = part_drive;
    rest = part_rest;
  } else if (!part_drive.empty() && part_drive != drive &&
             ascii_lower(part_drive) != ascii_lower(drive)) {
    drive = part_drive;
    rest = part_rest;
  } else {
    // The same drive, perhaps in another case: the part's spelling wins.
    if (!part_drive.empty()) drive = part_drive;
    if (!rest.empty() && !is_separator(rest.back())) rest += '\\';
    rest += part_rest;
  }
  // A UNC root and a relative rest need a separator between them.
  if (!rest.empty() && !is_separator(rest.front()) && !drive.empty() && drive.back() != ':') {
    return drive + '\\' + rest;
  }
  return drive + rest;
}

std::pair<std::string, std::string> windows_path_split(std::string_view path) {
  const auto [drive, rest] = windows_path_splitdrive(path);
  const std::size_t last = rest.find_last_of(kSeparators);
  const std::size_t tail_start = last == std::string::npos ? 0 : last + 1;
  std::string head = rest.substr(0, tail_start);
  const std::size_t kept = head.find_last_not_of(kSeparators);
  if (kept != std::string::npos) head.erase(kept + 1);
  return {drive + head, rest.substr(tail_start)};
}

std::string windows_path_basename(std::string_view path) { return windows_path_split(path).second; }

std::pair<std::string, std::string> windows_path_splitext(std::string_view path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  const std::size_t name_start = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && dot >= name_start &&
      path.substr(name_start, dot - name_start).find_first_not_of('.') != std::string_view::npos) {
    return {std::string(path.substr(0, dot)), std::string(path.substr(dot))};
  }
  return {std::string(path), std::string()};
}

}  // namespace parcelmix::native
