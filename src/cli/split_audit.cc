#include "cli/split_audit.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/native/host_error.h"
#include "host/native/values/os_path.h"
#include "job/job_names.h"

namespace parcelmix::cli {

namespace {

// A list is read whole; a million stems of a dozen bytes take 13 MB.
constexpr std::size_t list_size_limit = std::size_t{1} << 30;
constexpr char list_extension[] = ".txt";

std::vector<std::string> sorted_entries(native::FileSystem& files, const std::string& folder) {
  std::vector<std::string> entries = files.list_folder(folder);
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool is_folder(native::FileSystem& files, const std::string& path) {
  try {
    files.list_folder(path);
    return true;
  } catch (const native::HostError&) {
    return false;
  }
}

// The first word of each line that has one; whether a line had a second
// (VOC's per-class lists: "000005 -1").
struct ListLines {
  std::vector<std::string> stems;
  bool two_columns = false;
};

ListLines list_lines(const std::string& contents) {
  ListLines lines;
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    const std::string line = contents.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos) {
      const std::size_t word_end = std::min(line.find_first_of(" \t\r", first), line.size());
      lines.stems.push_back(line.substr(first, word_end - first));
      if (line.find_first_not_of(" \t\r", word_end) != std::string::npos) lines.two_columns = true;
    }
    start = end + 1;
  }
  return lines;
}

// "fold1_train" is part "train" of fold "fold1"; "train" is in no fold.
std::pair<std::string, std::string> scope_and_name(const std::string& list_name) {
  const std::size_t underscore = list_name.rfind('_');
  if (underscore == std::string::npos) return {std::string(), list_name};
  return {list_name.substr(0, underscore), list_name.substr(underscore + 1)};
}

void leave_out_unions(AuditedSplit& split) {
  // A part named as two others of its scope run together (trainval of
  // train and val) holds them both again: it is their union, no part.
  std::vector<AuditedPart> kept;
  for (const AuditedPart& part : split.parts) {
    const std::string own = scope_and_name(part.name).second;
    std::string union_of;
    for (const AuditedPart& first : split.parts) {
      for (const AuditedPart& second : split.parts) {
        if (&first == &second || first.scope != part.scope || second.scope != part.scope) continue;
        if (scope_and_name(first.name).second + scope_and_name(second.name).second == own) {
          union_of = first.name + list_extension + "' and '" + second.name + list_extension;
        }
      }
    }
    if (union_of.empty()) {
      kept.push_back(part);
    } else {
      split.left_out.push_back("'" + part.name + list_extension + "', the union of '" + union_of + "'");
    }
  }
  split.parts = std::move(kept);
}

AuditedSplit read_lists(native::FileSystem& files, const std::string& folder) {
  AuditedSplit split;
  split.source = "the lists in '" + folder + "'";
  for (const std::string& entry : sorted_entries(files, folder)) {
    const std::string extension = native::os_path_splitext(entry).second;
    if (extension != list_extension) continue;
    const std::string path = native::os_path_join(folder, entry);
    if (!files.is_regular_file(path)) continue;
    ListLines lines = list_lines(files.read_file(path, list_size_limit));
    if (lines.two_columns) {
      split.left_out.push_back("'" + entry + "', a list of one class");
      continue;
    }
    const std::string name = native::os_path_splitext(entry).first;
    split.parts.push_back(AuditedPart{name, scope_and_name(name).first, std::move(lines.stems)});
  }
  leave_out_unions(split);
  return split;
}

// The stems of a part folder: its annotations' names less their extension.
std::vector<std::string> part_stems(native::FileSystem& files, const std::string& part_folder) {
  std::vector<std::string> stems;
  for (const std::string& entry :
       sorted_entries(files, native::os_path_join(part_folder, text_bytes(Text::annotations)))) {
    stems.push_back(native::os_path_splitext(entry).first);
  }
  return stems;
}

bool holds_annotations(native::FileSystem& files, const std::string& folder) {
  return is_folder(files, native::os_path_join(folder, text_bytes(Text::annotations)));
}

AuditedSplit read_part_folders(native::FileSystem& files, const std::string& folder) {
  AuditedSplit split;
  split.source = "the part folders in '" + folder + "'";
  for (const std::string& entry : sorted_entries(files, folder)) {
    const std::string path = native::os_path_join(folder, entry);
    if (holds_annotations(files, path)) {
      split.parts.push_back(AuditedPart{entry, std::string(), part_stems(files, path)});
      continue;
    }
    if (!is_folder(files, path)) continue;
    // A fold's folder holds its parts.
    for (const std::string& inner : sorted_entries(files, path)) {
      const std::string inner_path = native::os_path_join(path, inner);
      if (holds_annotations(files, inner_path)) {
        split.parts.push_back(AuditedPart{entry + "/" + inner, entry, part_stems(files, inner_path)});
      }
    }
  }
  return split;
}

}  // namespace

std::variant<AuditedSplit, std::string> read_split(native::FileSystem& files, const std::string& folder) {
  const std::string lists = native::os_path_join(native::os_path_join(folder, "ImageSets"), "Main");
  AuditedSplit split;
  try {
    // IN_DIR itself holds Annotations: its lists are the split, never its
    // own folders.
    split = is_folder(files, lists) ? read_lists(files, lists) : read_part_folders(files, folder);
  } catch (const native::HostError& error) {
    return "cannot read the split in '" + folder + "': " + error.message();
  }
  if (split.parts.empty()) {
    return "no split found in '" + folder + "': no list in '" + lists + "' and no folder holding '" +
           text_bytes(Text::annotations) + "'";
  }
  return split;
}

std::vector<Crossing> crossings(const AuditedSplit& split, const KeyOf& key_of) {
  struct Unit {
    std::size_t first_seen;
    std::set<std::string> stems;
    std::vector<std::size_t> parts;  // ascending
  };
  // Per scope and key.
  std::map<std::pair<std::string, std::string>, Unit> units;
  std::size_t seen = 0;
  for (std::size_t index = 0; index < split.parts.size(); ++index) {
    const AuditedPart& part = split.parts[index];
    for (const std::string& stem : part.stems) {
      auto found = units.try_emplace({part.scope, key_of(stem)}, Unit{seen++, {}, {}}).first;
      Unit& unit = found->second;
      unit.stems.insert(stem);
      if (unit.parts.empty() || unit.parts.back() != index) unit.parts.push_back(index);
    }
  }
  std::vector<std::pair<std::size_t, Crossing>> found;
  for (const auto& [scope_and_key, unit] : units) {
    if (unit.parts.size() < 2) continue;
    Crossing crossing{scope_and_key.second, {unit.stems.begin(), unit.stems.end()}, {}};
    for (const std::size_t index : unit.parts) crossing.parts.push_back(split.parts[index].name);
    found.emplace_back(unit.first_seen, std::move(crossing));
  }
  std::sort(found.begin(), found.end(), [](const auto& one, const auto& other) { return one.first < other.first; });
  std::vector<Crossing> ordered;
  for (auto& entry : found) ordered.push_back(std::move(entry.second));
  return ordered;
}

namespace {

std::string joined(const std::vector<std::string>& words, const char* between) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
  return text;
}

// Where samples are kept together by a key, this is where it names each
// sample's key; until then a sample is a unit of its own.
std::string sample_itself(const std::string& stem) { return stem; }

}  // namespace

ExitStatus run_audit(const Options& options, std::FILE* console, std::FILE* errors) {
  const std::string& program = options.job_argv.front();
  const auto read = read_split(native::local_file_system(), options.job_argv[1]);
  if (const auto* fault = std::get_if<std::string>(&read)) {
    std::fprintf(errors, "%s: %s\n", program.c_str(), fault->c_str());
    return ExitStatus::job_failed;
  }
  const AuditedSplit& split = std::get<AuditedSplit>(read);
  for (const std::string& left_out : split.left_out) {
    std::fprintf(errors, "%s: audit: left out %s\n", program.c_str(), left_out.c_str());
  }
  const std::vector<Crossing> found = crossings(split, sample_itself);
  for (const Crossing& crossing : found) {
    // A sample alone is named by its stem; a key by itself and its stems.
    const bool alone = crossing.stems.size() == 1 && crossing.stems.front() == crossing.key;
    const std::string unit = alone ? crossing.key : "key " + crossing.key + " (" + joined(crossing.stems, " ") + ")";
    std::fprintf(console, "%s: %s\n", unit.c_str(), joined(crossing.parts, ", ").c_str());
  }
  std::vector<std::string> part_sizes;
  for (const AuditedPart& part : split.parts) part_sizes.push_back(part.name + " " + std::to_string(part.stems.size()));
  std::fprintf(console, "%zu in more than one part, of %s (%s)\n", found.size(), split.source.c_str(),
               joined(part_sizes, ", ").c_str());
  return found.empty() ? ExitStatus::success : ExitStatus::job_failed;
}

}  // namespace parcelmix::cli
