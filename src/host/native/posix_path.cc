/*
 * Joins and takes apart slash-separated paths as plain text, without touching the disk.
 */
#include "host/native/posix_path.h"

namespace parcelmix::native {

std::string path_join(std::string_view base, std::string_view part) {
  // An absolute part replaces base: "/a" and "/b" give "/b".
  if (!part.empty() && part.front() == '/') return std::string(part);
  std::string joined(base);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += part;
  return joined;
}

std::pair<std::string, std::string> path_split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t tail_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view head = path.substr(0, tail_start);
  // Trailing slashes go unless the head is nothing but slashes, so "/a//b" gives "/a" and "b",
  // while "/b" keeps "/" as its head.
  if (head.find_first_not_of('/') != std::string_view::npos) {
    head.remove_suffix(head.size() - (head.find_last_not_of('/') + 1));
  }
  return {std::string(head), std::string(path.substr(tail_start))};
}

std::string path_basename(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::pair<std::string, std::string> path_splitext(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    // Leading dots belong to the name, so a dot counts only with another character before it:
    // ".rc" has no extension, "a.tar.gz" splits into "a.tar" and ".gz".
    for (std::size_t index = name_start; index < dot; ++index) {
      if (path[index] != '.') {
        return {std::string(path.substr(0, dot)), std::string(path.substr(dot))};
      }
    }
  }
  return {std::string(path), std::string()};
}

}  // namespace parcelmix::native
