#include "cli/sample_intake_report.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/near_names.h"
#include "cli/plain_report.h"
#include "host/native/os/image_extensions.h"
#include "host/native/values/os_path.h"

namespace parcelmix::cli {

namespace {

// Lines that name one entry each stop here, and the rest are counted.
constexpr std::size_t entries_listed = 20;
// A warning line names this many entries, and counts the rest.
constexpr std::size_t entries_named = 5;
// More edits than this make another name, not a typo of it.
constexpr std::size_t typo_distance = 3;

std::string quoted_name(const std::string& bytes) { return "'" + shown_name(bytes) + "'"; }

// "'a.xml', 'b.xml' and 4 more".
std::string some_names(const std::vector<std::string>& names) {
  std::string text;
  const std::size_t shown = std::min(names.size(), entries_named);
  for (std::size_t index = 0; index < shown; ++index) {
    text += (index == 0 ? "" : ", ") + quoted_name(names[index]);
  }
  if (names.size() > shown) text += " and " + count_in_words(names.size() - shown) + " more";
  return text;
}

std::string plural(std::size_t count, const char* one, const char* many) {
  return count_in_words(count) + " " + (count == 1 ? one : many);
}

// Prints each line as "program: line", the first entries_listed of them,
// then how many more there were.
void print_listed(std::FILE* errors, const std::string& lead, const std::vector<std::string>& lines) {
  for (std::size_t index = 0; index < lines.size() && index < entries_listed; ++index) {
    std::fprintf(errors, "%s%s\n", lead.c_str(), lines[index].c_str());
  }
  if (lines.size() > entries_listed) {
    std::fprintf(errors, "%sand %s more\n", lead.c_str(), count_in_words(lines.size() - entries_listed).c_str());
  }
}

std::string lowered(std::string text) {
  for (char& character : text) character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  return text;
}

// Images the image folder holds under a near name: the same stem under
// another extension, or the same name in other letter case.
class NearImages {
 public:
  NearImages(native::FileSystem& files, const std::string& images_folder) {
    std::vector<std::string> entries;
    try {
      entries = files.list_folder(images_folder);
    } catch (const native::HostError&) {
      // No advice, then; the missing images are reported all the same.
    }
    for (std::string& entry : entries) {
      by_stem_.emplace(native::os_path_splitext(entry).first, entry);
      by_lowered_name_.emplace(lowered(entry), std::move(entry));
    }
  }

  // The image that was likely meant for the file name wanted, or nullptr.
  const std::string* near(const std::string& wanted) const {
    const auto same_stem = by_stem_.find(native::os_path_splitext(wanted).first);
    if (same_stem != by_stem_.end()) return &same_stem->second;
    const auto other_case = by_lowered_name_.find(lowered(wanted));
    return other_case != by_lowered_name_.end() ? &other_case->second : nullptr;
  }

 private:
  std::unordered_map<std::string, std::string> by_stem_;
  std::unordered_map<std::string, std::string> by_lowered_name_;
};

// What the samples that lack a file say, and what would find their images.
struct UnpairedWords {
  std::vector<std::string> lines;
  // Extensions the image folder holds the missing images under, in the
  // order first met, beyond the ones given.
  std::vector<std::string> further_extensions;
};

UnpairedWords unpaired_words(const Options& options, native::FileSystem& files,
                             const std::vector<native::UnpairedSample>& unpaired) {
  using Lack = native::UnpairedSample::Lack;
  UnpairedWords words;
  const bool images_missing = std::any_of(unpaired.begin(), unpaired.end(),
                                          [](const native::UnpairedSample& sample) { return sample.lack == Lack::image; });
  std::optional<NearImages> near_images;
  if (images_missing) near_images.emplace(files, input_folder(options, Text::jpeg_images));
  for (const native::UnpairedSample& sample : unpaired) {
    std::string line = quoted_name(sample.entry) + ": ";
    switch (sample.lack) {
      case Lack::annotation:
        line += "no annotation " + quoted_name(sample.path);
        break;
      case Lack::irregular_image:
        line += quoted_name(sample.path) + " is not a regular file";
        break;
      case Lack::image: {
        line += "no image " + quoted_name(sample.path);
        const std::string wanted = native::os_path_split(sample.path).second;
        if (const std::string* found = near_images->near(wanted)) {
          line += "; " + quoted_name(*found) + " is there";
          const std::string extension = native::os_path_splitext(*found).second;
          const auto& given = options.image_extensions;
          const auto& further = words.further_extensions;
          if (!extension.empty() && std::find(given.begin(), given.end(), extension) == given.end() &&
              std::find(further.begin(), further.end(), extension) == further.end()) {
            words.further_extensions.push_back(extension);
          }
        }
        break;
      }
    }
    words.lines.push_back(std::move(line));
  }
  return words;
}

// The advice that would find the images under the extensions they have.
void advise_image_extensions(std::FILE* errors, const std::string& lead, const Options& options,
                             const UnpairedWords& words) {
  if (words.further_extensions.empty()) return;
  std::vector<std::string> extensions = options.image_extensions;
  extensions.insert(extensions.end(), words.further_extensions.begin(), words.further_extensions.end());
  std::fprintf(errors, "%sfor images of several extensions, try --image-ext %s (the first found is taken)\n",
               lead.c_str(), shown_name(native::image_extension_text(extensions)).c_str());
}

// The extensions of the files a folder holds, sorted: ".jpg, .png".
std::string extensions_held(native::FileSystem& files, const std::string& folder, std::set<std::string>& found) {
  try {
    for (const std::string& entry : files.list_folder(folder)) found.insert(native::os_path_splitext(entry).second);
  } catch (const native::HostError&) {
  }
  std::string text;
  for (const std::string& extension : found) {
    text += (text.empty() ? "" : ", ") + (extension.empty() ? std::string("no extension") : shown_name(extension));
  }
  return text;
}

// Says how many samples each --with folder serves; a folder that serves
// none is an error (its EXT is most likely wrong).
std::optional<ExitStatus> report_companions(const Options& options, native::FileSystem& files,
                                            const native::Intake& intake, std::FILE* errors) {
  const std::string& program = options.job_argv.front();
  const std::size_t samples = intake.samples.size();
  for (std::size_t index = 0; index < options.companions.size(); ++index) {
    const Companion& companion = options.companions[index];
    const std::string folder = native::os_path_join(options.job_argv[1], companion.folder);
    const std::size_t served = intake.companions_served[index];
    std::fprintf(errors, "%s: %s: %s of %s\n", program.c_str(), shown_name(companion.folder).c_str(),
                 count_in_words(served).c_str(), plural(samples, "sample", "samples").c_str());
    // With no sample at all there is nothing a folder could serve.
    if (served > 0 || samples == 0) continue;
    std::set<std::string> found;
    const std::string held = extensions_held(files, folder, found);
    std::fprintf(errors, "%s: no sample has its %s file in %s; %s; nothing was made\n", program.c_str(),
                 shown_name(companion.extension).c_str(), quoted_name(folder).c_str(),
                 held.empty() ? "the folder is empty" : ("the folder holds " + held).c_str());
    if (found.size() == 1 && !found.begin()->empty()) {
      std::fprintf(errors, "%s: try --with %s\n", program.c_str(),
                   shown_name(companion.folder + ":" + *found.begin()).c_str());
    }
    return ExitStatus::job_failed;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ExitStatus> check_listed_names(const Options& options, native::ListingFile& listing,
                                             std::FILE* errors) {
  std::vector<native::RefusedLine> refused;
  try {
    refused = listing.refused_lines();
  } catch (const native::HostError&) {
    return std::nullopt;
  }
  if (refused.empty()) return std::nullopt;
  const std::string& program = options.job_argv.front();
  const std::string file = quoted_name(*options.listing);
  std::vector<std::string> lines;
  for (const native::RefusedLine& line : refused) {
    const std::string what = line.text.empty() ? line.reason : quoted_name(line.text) + " " + line.reason;
    lines.push_back("line " + std::to_string(line.number) + " of " + file + ": " + what);
  }
  if (options.skip_unpaired) {
    print_listed(errors, program + ": warning: left out ", lines);
    return std::nullopt;
  }
  print_listed(errors, program + ": ", lines);
  std::fprintf(errors,
               "%s: a listed name is one file name of the annotations folder (no '/', not '..', no empty "
               "line); nothing was made\n",
               program.c_str());
  return ExitStatus::job_failed;
}

std::optional<ExitStatus> check_companion_folders(const Options& options, native::FileSystem& files,
                                                  std::FILE* errors) {
  const std::string& in_dir = options.job_argv[1];
  if (options.companions.empty() || !files.path_exists(in_dir)) return std::nullopt;
  for (const Companion& companion : options.companions) {
    const std::string folder = native::os_path_join(in_dir, companion.folder);
    if (files.path_exists(folder)) continue;
    std::string fault = "--with " + shown_name(companion.folder) + ": no folder " + quoted_name(folder);
    std::vector<std::string> entries;
    try {
      entries = files.list_folder(in_dir);
    } catch (const native::HostError&) {
    }
    if (const auto near = nearest_name(companion.folder, entries, typo_distance)) {
      fault += "; did you mean " + quoted_name(*near) + "?";
    }
    // The synopsis of --split and --folds for a run that gives one.
    std::fputs(usage_error_text(options.job_argv.front(), fault, !takes_group_count(options)).c_str(), errors);
    return ExitStatus::usage_error;
  }
  return std::nullopt;
}

std::optional<ExitStatus> take_in_samples(const Options& options, native::FileSystem& files, unsigned jobs,
                                          std::optional<native::SampleListing>& samples, std::FILE* errors) {
  native::IntakeFolders folders{input_folder(options, Text::annotations), input_folder(options, Text::jpeg_images),
                                options.image_extensions, {}};
  for (const Companion& companion : options.companions) {
    folders.companions.push_back({native::os_path_join(options.job_argv[1], companion.folder), companion.extension});
  }
  // Names read from a listing file may be those of a dataset this machine
  // does not hold (an exported plan runs on the remote it names): with no
  // annotation folder here, only the names can be judged.
  folders.files_here = !options.listing || files.path_exists(folders.annotations);
  std::vector<std::string> entries;
  try {
    entries = files.list_folder(folders.annotations);
  } catch (const native::HostError&) {
    return std::nullopt;
  }
  native::Intake intake = native::take_in(files, folders, std::move(entries), jobs);
  const std::string& program = options.job_argv.front();
  if (!intake.not_samples.empty()) {
    std::fprintf(errors, "%s: warning: left out %s of %s that %s no sample: %s\n", program.c_str(),
                 plural(intake.not_samples.size(), "entry", "entries").c_str(),
                 quoted_name(folders.annotations).c_str(), intake.not_samples.size() == 1 ? "is" : "are",
                 some_names(intake.not_samples).c_str());
  }
  if (!intake.unpaired.empty()) {
    const UnpairedWords words = unpaired_words(options, files, intake.unpaired);
    if (!options.skip_unpaired) {
      print_listed(errors, program + ": ", words.lines);
      std::fprintf(errors, "%s: %s a file; nothing was made\n", program.c_str(),
                   plural(intake.unpaired.size(), "sample lacks", "samples lack").c_str());
      advise_image_extensions(errors, program + ": ", options, words);
      std::fprintf(errors, "%s: to leave such samples out, try --skip-unpaired\n", program.c_str());
      return ExitStatus::job_failed;
    }
    std::vector<std::string> names;
    for (const native::UnpairedSample& sample : intake.unpaired) names.push_back(sample.entry);
    std::fprintf(errors, "%s: warning: left out %s a file: %s\n", program.c_str(),
                 plural(intake.unpaired.size(), "sample that lacks", "samples that lack").c_str(),
                 some_names(names).c_str());
    advise_image_extensions(errors, program + ": warning: ", options, words);
  }
  // An empty annotation folder deals no sample, as the job's own rule does;
  // a folder whose every entry was left out is a mistake to say.
  if (intake.samples.empty() && (!intake.not_samples.empty() || !intake.unpaired.empty())) {
    std::fprintf(errors, "%s: no sample is left in %s; nothing was made\n", program.c_str(),
                 quoted_name(folders.annotations).c_str());
    return ExitStatus::job_failed;
  }
  if (folders.files_here) {
    if (const auto stop = report_companions(options, files, intake, errors)) return stop;
  }
  samples.emplace(files, folders.annotations, std::move(intake.samples));
  return std::nullopt;
}

}  // namespace parcelmix::cli
