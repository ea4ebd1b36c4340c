// The manifest: one CSV row for every sample placed, written as its progress
// line is written, so that it lists exactly the samples a run (or, with
// --dry-run, its plan) put in place, in their order. It grows under a
// temporary name beside its own and takes its name when the run ends,
// whether the run succeeded or not.
#ifndef PARCELMIX_CLI_MANIFEST_H
#define PARCELMIX_CLI_MANIFEST_H

#include <cstdio>
#include <optional>
#include <string>

#include "host/native/console.h"

namespace parcelmix::cli {

class ManifestConsole final : public native::ForwardingConsole {
 public:
  ManifestConsole(native::Console& inner, std::string path);
  ~ManifestConsole() override;
  ManifestConsole(const ManifestConsole&) = delete;
  ManifestConsole& operator=(const ManifestConsole&) = delete;

  // Creates the temporary file with its first lines: a comment holding
  // repeat_command, the command line that makes the same split again, then
  // the header. With further_files, every row ends with the sources and the
  // destinations of the sample's further files (companions, views), one per
  // line inside each cell. Gives the error to report when it cannot be made.
  std::optional<std::string> start(const std::string& repeat_command, bool further_files = false);

  void write_sample_line(const std::string& text, const native::PlacedSample& sample) override;
  bool records_samples() const override { return true; }

  // Closes the temporary file and renames it to the manifest's name. Gives
  // the error to report when a row could not be written or the file kept.
  std::optional<std::string> finish();

 private:
  // Writes text to the temporary file, keeping the first write error.
  void append(const std::string& text);

  std::string path_;
  std::string temporary_path_;
  std::FILE* file_ = nullptr;
  int write_error_ = 0;
  bool further_files_ = false;
};

// One CSV field: as it is, or in double quotes with inner quotes doubled
// when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& text);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_MANIFEST_H
