#include "cli/rclone_export.h"

#include "cli/whole_file.h"
#include "host/native/values/os_path.h"

namespace parcelmix::cli {

namespace {

// A word the shell reads back unchanged, whatever bytes it holds.
std::string shell_word(const std::string& word) {
  std::string quoted = "'";
  for (const char character : word) {
    if (character == '\'') {
      quoted += "'\\''";
    } else {
      quoted += character;
    }
  }
  return quoted + "'";
}

}  // namespace

std::vector<std::vector<std::string>> destination_files(const Plan& plan, const RcloneExport& settings,
                                                        native::FileSystem& files) {
  std::vector<std::vector<std::string>> listed(plan.groups.size() + plan.views.size());
  for (const Placement& placement : plan.placements) {
    // The sample's files once, for its group and every view it is in.
    const std::string stem = native::os_path_splitext(placement.name).first;
    std::vector<std::string> sample = {
        std::string(text_bytes(Text::jpeg_images)) + "/" + stem + settings.image_extension,
        std::string(text_bytes(Text::annotations)) + "/" + stem + text_bytes(Text::xml_extension)};
    for (const Companion& companion : settings.companions) {
      const std::string file_name = stem + companion.extension;
      if (files.path_exists(native::os_path_join(native::os_path_join(settings.in_dir, companion.folder), file_name))) {
        sample.push_back(companion.folder + "/" + file_name);
      }
    }
    auto add_to = [&listed, &sample](std::size_t destination) {
      listed[destination].insert(listed[destination].end(), sample.begin(), sample.end());
    };
    add_to(placement.group);
    for (const std::size_t view : placement.views) add_to(plan.groups.size() + view);
  }
  return listed;
}

std::string copy_script(const Plan& plan, const RcloneExport& settings) {
  std::string script =
      "#!/bin/sh\n"
      "# Copies each group of a parcelmix split with rclone, all groups at once:\n"
      "#   sh copy.sh [SOURCE [DEST]]\n"
      "# SOURCE and DEST are rclone paths; by default those of the run that wrote this.\n"
      "set -u\n"
      "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
      "source=${1:-" + shell_word(settings.in_dir) + "}\n"
      "dest=${2:-" + shell_word(settings.out_dir) + "}\n"
      "pids=\n";
  for (const std::string& name : destinations(plan)) {
    script += "rclone copy --files-from-raw \"$here\"/" + shell_word(flat_name(name) + ".files") +
              " \"$source\" \"$dest\"/" + shell_word(name) + " &\npids=\"$pids $!\"\n";
  }
  script +=
      "status=0\n"
      "for pid in $pids; do wait \"$pid\" || status=1; done\n"
      "exit $status\n";
  return script;
}

std::vector<WholeFile> rclone_plan_files(const Plan& plan, const RcloneExport& settings, native::FileSystem& files) {
  const std::vector<std::string> names = destinations(plan);
  const std::vector<std::vector<std::string>> listed = destination_files(plan, settings, files);
  std::vector<WholeFile> written;
  for (std::size_t destination = 0; destination < names.size(); ++destination) {
    std::string contents;
    for (const std::string& path : listed[destination]) contents += path + "\n";
    written.push_back({native::os_path_join(settings.folder, flat_name(names[destination]) + ".files"),
                       std::move(contents), "plan file"});
  }
  written.push_back({native::os_path_join(settings.folder, "copy.sh"), copy_script(plan, settings), "plan script"});
  return written;
}

}  // namespace parcelmix::cli
