#include "host/native/values/posix_path.h"

#include <vector>

namespace parcelmix::native {

std::string path_join(std::string_view base, std::string_view part) {
  if (!part.empty() && part.front() == '/') return std::string(part);
  std::string joined(base);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += part;
  return joined;
}

SplitPoint path_split_point(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t tail_start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view head = path.substr(0, tail_start);
  const std::size_t last_kept = head.find_last_not_of('/');
  // A head of nothing but slashes stays as it is.
  return {last_kept == std::string_view::npos ? tail_start : last_kept + 1, tail_start};
}

std::pair<std::string, std::string> path_split(std::string_view path) {
  const SplitPoint point = path_split_point(path);
  return {std::string(path.substr(0, point.head_length)), std::string(path.substr(point.tail_start))};
}

std::string path_normalize(std::string_view path) {
  if (path.empty()) return ".";
  // Two leading slashes are kept, as POSIX leaves their meaning open; one or
  // three and more become one.
  std::size_t leading = path.front() == '/' ? 1 : 0;
  if (path.substr(0, 2) == "//" && path.substr(0, 3) != "///") leading = 2;
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (leading == 0) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string normal(leading, '/');
  for (std::size_t index = 0; index < parts.size(); ++index) {
    if (index > 0) normal += '/';
    normal += parts[index];
  }
  return normal.empty() ? "." : normal;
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
    for (std::size_t index = name_start; index < dot; ++index) {
      if (path[index] != '.') {
        return {std::string(path.substr(0, dot)), std::string(path.substr(dot))};
      }
    }
  }
  return {std::string(path), std::string()};
}

}  // namespace parcelmix::native
