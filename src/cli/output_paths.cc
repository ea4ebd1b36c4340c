#include "cli/output_paths.h"

#include <filesystem>
#include <system_error>

#include "host/native/os/command_files.h"
#include "host/native/values/os_path.h"

namespace parcelmix::cli {

namespace {

namespace fs = std::filesystem;

// The path as the system reaches it: the part that stands resolved, the
// rest as written.
fs::path resolved(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::weakly_canonical(fs::absolute(native::file_system_path(path), error), error);
  if (error) return fs::absolute(native::file_system_path(path), error).lexically_normal();
  return absolute;
}

// Whether inner is folder or lies under it, component by component.
bool lies_in(const fs::path& inner, const fs::path& folder) {
  auto walk = inner.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++walk) {
    // A trailing separator is an empty last component.
    if (part->empty() && std::next(part) == folder.end()) break;
    if (walk == inner.end() || *walk != *part) return false;
  }
  return true;
}

// The sample folder of IN_DIR that path lies in, as the run joins it.
std::optional<std::string> sample_folder_holding(const Options& options, const std::string& path) {
  std::vector<std::string> folders = {input_folder(options, Text::annotations),
                                      input_folder(options, Text::jpeg_images)};
  for (const Companion& companion : options.companions) {
    folders.push_back(native::os_path_join(options.job_argv[1], companion.folder));
  }
  const fs::path written = resolved(path);
  for (const std::string& folder : folders) {
    if (lies_in(written, resolved(folder))) return folder;
  }
  return std::nullopt;
}

std::string written_into(const std::string& subject, const std::string& folder) {
  return subject + " would be written into '" + folder + "', which the run reads";
}

// The folder a file is written in: "." for a bare name.
std::string folder_of_file(const std::string& path) {
  const std::string head = native::os_path_split(path).first;
  return head.empty() ? std::string(".") : head;
}

}  // namespace

OutputPathCheck check_output_paths(const Options& options) {
  OutputPathCheck check;
  if (options.job_argv.size() < 3) return check;
  if (options.manifest) {
    if (auto folder = sample_folder_holding(options, folder_of_file(*options.manifest))) {
      check.usage_error = written_into("--manifest '" + *options.manifest + "'", *folder);
      return check;
    }
  }
  if (options.summary_file) {
    if (auto folder = sample_folder_holding(options, folder_of_file(*options.summary_file))) {
      check.usage_error = written_into("--summary-file '" + *options.summary_file + "'", *folder);
      return check;
    }
  }
  if (options.rclone_plan) {
    if (auto folder = sample_folder_holding(options, *options.rclone_plan)) {
      check.usage_error = written_into("--export-plan folder '" + *options.rclone_plan + "'", *folder);
      return check;
    }
  }
  const std::string& out_dir = options.job_argv[2];
  if (auto folder = sample_folder_holding(options, out_dir)) {
    const std::string fault = written_into("OUT_DIR '" + out_dir + "'", *folder);
    if (deals_by_plan(options)) {
      check.usage_error = fault;
    } else {
      check.warnings.push_back(fault + "; the next run takes what this one makes there for samples");
    }
  }
  return check;
}

}  // namespace parcelmix::cli
