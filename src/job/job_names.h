// The names the split job uses: its module variables, the attributes it
// reads, and the literal texts it hands to the host. The job refers to them
// by enum so that each host can make its own representation once (the
// interpreter host keeps one interned string per entry) and index it cheaply.
#ifndef PARCELMIX_JOB_JOB_NAMES_H
#define PARCELMIX_JOB_JOB_NAMES_H

#include <cstddef>

namespace parcelmix {

// Module variables, in the order the job first stores them.
enum class Var : int {
  sys,
  os,
  shutil,
  random,
  in_dir,
  out_dir,
  groups,
  jpg_in_dir,
  xml_in_dir,
  names,
  total_num,
  group_num,
  group_idx,
  group_name,
  jpg_out_dir,
  xml_out_dir,
  i,
  name,
  basename,
  ext,
  from_file,
  to_file,
};
inline constexpr std::size_t var_count = static_cast<std::size_t>(Var::to_file) + 1;

// The texts the job passes to host operations as values.
enum class Text : int {
  jpeg_images,        // "JPEGImages"
  annotations,        // "Annotations"
  jpg_extension,      // ".jpg"
  xml_extension,      // ".xml"
  progress_template,  // "{}/{} {} {}"
};
inline constexpr std::size_t text_count = static_cast<std::size_t>(Text::progress_template) + 1;

// The spelling of a module variable, as the namespace and name errors show it.
constexpr const char* var_name(Var var) {
  constexpr const char* spellings[var_count] = {
      "sys",       "os",          "shutil",      "random",   "in_dir",    "out_dir",
      "groups",    "jpg_in_dir",  "xml_in_dir",  "names",    "total_num", "group_num",
      "group_idx", "group_name",  "jpg_out_dir", "xml_out_dir", "i",      "name",
      "basename",  "ext",         "from_file",   "to_file",
  };
  return spellings[static_cast<std::size_t>(var)];
}

// The exact bytes of a literal text.
constexpr const char* text_bytes(Text text) {
  constexpr const char* bytes[text_count] = {
      "JPEGImages", "Annotations", ".jpg", ".xml", "{}/{} {} {}",
  };
  return bytes[static_cast<std::size_t>(text)];
}

}  // namespace parcelmix

#endif  // PARCELMIX_JOB_JOB_NAMES_H
