// What a run finds wrong with its input before the job starts, and says on
// stderr: lines of a listing file that name no sample, --with folders that
// are not there, and, for a run that deals by a plan, the entries of the
// annotation folder that are no sample and the samples that lack a file.
// Each check gives the status the run ends with, or nullopt to go on.
#ifndef PARCELMIX_CLI_SAMPLE_INTAKE_REPORT_H
#define PARCELMIX_CLI_SAMPLE_INTAKE_REPORT_H

#include <cstdio>
#include <optional>

#include "cli/options.h"
#include "host/native/layers/listing_file.h"
#include "host/native/layers/sample_intake.h"
#include "host/native/os/file_system.h"

namespace parcelmix::cli {

// Lines of the listing file that are no file name: an error naming each
// line (the first 20), or with --skip-unpaired a warning for each. A file
// that cannot be read is left to the job's listing step, which reports it.
std::optional<ExitStatus> check_listed_names(const Options& options, native::ListingFile& listing,
                                             std::FILE* errors);

// A --with FOLDER that IN_DIR lacks: a usage error, with the near name IN_DIR
// holds, if any. An IN_DIR that is not there is left to the job's report.
std::optional<ExitStatus> check_companion_folders(const Options& options, native::FileSystem& files,
                                                  std::FILE* errors);

// The samples of a planned run, found through files before anything is
// made: entries that are no sample left out with one warning; samples that
// lack a file an error listing them with the advice that fits, or with
// --skip-unpaired left out with one warning; a run left without samples an
// error, and so is a --with folder that no sample finds its file in. Says
// how many samples each --with folder serves. On going on, samples holds
// the annotation folder's listing as the run must see it; an annotation
// folder that cannot be listed leaves it empty, for the job's listing step
// to report. The entries are looked at on up to jobs threads.
std::optional<ExitStatus> take_in_samples(const Options& options, native::FileSystem& files, unsigned jobs,
                                          std::optional<native::SampleListing>& samples, std::FILE* errors);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_SAMPLE_INTAKE_REPORT_H
