#include "cli/run_planner.h"

#include <algorithm>
#include <limits>

#include "host/native/layers/copy_engine.h"
#include "host/native/os/stop_signals.h"
#include "host/native/values/os_path.h"

namespace parcelmix::cli {

namespace {

// GROUPS as a count of groups. A run that deals by a plan has a whole
// number of 1 or more there (the options check it, or step 11 stops the run
// first); other runs never use the count. A count beyond any listing means
// a group per sample.
std::size_t group_count(const Options& options) {
  const auto groups = options.job_argv.size() > 3 ? native::BigInteger::parse(options.job_argv[3]) : std::nullopt;
  if (!groups || !(native::BigInteger(0) < *groups)) return 0;
  const auto count = groups->to_int64();
  if (!count || static_cast<unsigned long long>(*count) > std::numeric_limits<std::size_t>::max()) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(*count);
}

// FNV-1a over the names, each followed by a byte no name holds.
std::uint64_t hash_of(const std::vector<std::string>& names) {
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
  for (const std::string& name : names) {
    for (const char character : name) mix(static_cast<unsigned char>(character));
    mix(0);
  }
  return hash;
}

plan::Grouping grouping_of(const Options& options) {
  plan::Grouping grouping;
  if (!options.split.empty()) {
    grouping.kind = plan::Grouping::Kind::parts;
    grouping.parts = options.split;
  } else if (options.folds != 0) {
    grouping.kind = plan::Grouping::Kind::folds;
    grouping.count = options.folds;
  } else {
    grouping.kind = options.balanced ? plan::Grouping::Kind::balanced : plan::Grouping::Kind::job_rule;
    grouping.count = group_count(options);
  }
  return grouping;
}

}  // namespace

RunPlanner::RunPlanner(const Options& options, const native::PythonRandom& random, unsigned jobs)
    : grouping_(grouping_of(options)),
      random_(random),
      jobs_(jobs),
      reads_classes_(options.stratify || options.summary || options.summary_file),
      stratifies_(options.stratify),
      box_counts_(options.summary_file ? plan::BoxCounts::counted : plan::BoxCounts::left_out),
      annotations_folder_(input_folder(options, Text::annotations)) {}

const Plan& RunPlanner::plan_for(native::FileSystem& files, const std::vector<std::string>& names) {
  const std::uint64_t hash = hash_of(names);
  if (plan_ && names.size() == listing_size_ && hash == listing_hash_) return *plan_;
  listing_size_ = names.size();
  listing_hash_ = hash;
  plan_.reset();
  std::vector<std::string> order = names;
  // Class balance is a pure function of the seed and the dataset: the same
  // on every file system, whatever order its folder lists the names in.
  if (stratifies_) std::sort(order.begin(), order.end());
  native::PythonRandom random = random_;
  random.shuffle(order);

  classes_.reset();
  if (reads_classes_) {
    // The annotation a sample's step copies: its stem + ".xml".
    classes_ = plan::read_class_table(
        files, order.size(),
        [this, &order](std::size_t index) {
          return native::os_path_join(annotations_folder_,
                                      native::os_path_splitext(order[index]).first + text_bytes(Text::xml_extension));
        },
        // Each reader holds a file open: as many as the open files allow,
        // as the engine fits its copies.
        plan::readers_that_fit(jobs_, native::CopyEngine::open_files_for_copies()), box_counts_,
        // A stop is honoured while the annotations are read, as it is
        // between two samples.
        native::requested_stop_signal);
  }
  plan_ = plan::deal(grouping_, std::move(order), stratifies_ ? &*classes_ : nullptr);
  return *plan_;
}

}  // namespace parcelmix::cli
