// The copy engine on a file system that finishes its copies in a random
// order: the console lines, the failure report's step line and the files
// left in place must be those of a sequential run, for any number of jobs,
// also when the disk runs full, files run out, or two copies make one file.
// This is also the test the ThreadSanitizer build runs.
#include "host/native/layers/copy_engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/native/error_kinds.h"
#include "host/native/host_error.h"

namespace parcelmix::native {
namespace {

// What the fake file system starts with and where it runs short.
struct Disk {
  // Sources whose copies fail, for a reason no retry changes.
  std::set<std::string> failing;
  // Files there before the run: a copy to one replaces it in finish().
  std::set<std::string> existing;
  // Folders that are other paths to another folder, as a link makes them.
  std::map<std::string, std::string> aliases;
  // How many files the disk holds, whole or being made; ENOSPC beyond.
  std::size_t room = SIZE_MAX;
  // Files open at once, counted as a real copy holds them (two while it is
  // made, one while a replacement waits for its turn); EMFILE beyond.
  std::size_t open_file_limit = SIZE_MAX;
  // Folders there before the run. With none, folders are not kept apart
  // from paths: every folder is there, and none has an identity.
  std::set<std::string> folders;
  // Folders whose making fails.
  std::set<std::string> failing_folders;
  // How long a failing copy takes to fail, so that later steps are surely
  // under way by then.
  std::chrono::milliseconds failure_delay{0};
};

// Each file is known by its final name (aliases resolved) and holds the
// source that made it. A free name is taken as soon as the copy is made; a
// taken one is replaced by finish().
class ShufflingFileSystem final : public FileSystem {
 public:
  explicit ShufflingFileSystem(Disk disk)
      : disk_(std::move(disk)), used_(disk_.existing.size()), folders_(disk_.folders) {
    for (const std::string& name : disk_.existing) files_[name] = {"before the run", 0};
  }

  // Each file with its source, each folder as "<folder>/".
  std::map<std::string, std::string> files() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::string, std::string> sources;
    for (const auto& [name, file] : files_) sources[name] = file.source;
    for (const std::string& folder : folders_) sources[folder + "/"] = "folder";
    return sources;
  }
  std::size_t folders_removed() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return folders_removed_;
  }
  std::size_t most_files_open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return most_open_;
  }

  std::vector<std::string> list_folder(const std::string&) override { return {}; }
  // The engine's copies read no file of their own.
  bool is_regular_file(const std::string&) override { return false; }
  std::string read_file(const std::string& path, std::size_t) override {
    raise_system_error(error_kind::io_error, ENOENT, path);
  }
  bool path_exists(const std::string& path) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(final_name(path)) != 0 || folders_.count(resolved(path)) != 0;
  }
  // A link stands at an alias whether or not its folder is there.
  bool may_have_entry(const std::string& path) override {
    if (disk_.aliases.count(path) != 0) return true;
    const std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(final_name(path)) != 0 || folders_.count(path) != 0;
  }
  // As os.makedirs: the missing parents, then the folder, which must not
  // be there yet; called from several threads at once, and slower than the
  // job's steps, so that a copy into the folder that does not wait for it
  // fails.
  void make_folders(const std::string& folder) override {
    random_delay(std::chrono::milliseconds(2));
    for (std::size_t slash = folder.find('/'); ; slash = folder.find('/', slash + 1)) {
      const std::string level = folder.substr(0, slash);
      const bool last = slash == std::string::npos;
      const std::lock_guard<std::mutex> lock(mutex_);
      if (folders_.count(resolved(level)) != 0 || disk_.aliases.count(level) != 0) {
        if (last) raise_system_error(error_kind::os_error, EEXIST, folder);
        continue;
      }
      if (disk_.failing_folders.count(level) != 0) raise_system_error(error_kind::os_error, EACCES, level);
      folders_.insert(level);
      if (last) return;
    }
  }
  std::string folder_identity(const std::string& folder) override {
    const auto alias = disk_.aliases.find(folder);
    const std::string identity = alias == disk_.aliases.end() ? folder : alias->second;
    const std::lock_guard<std::mutex> lock(mutex_);
    return folders_.count(identity) != 0 ? "folder " + identity : identity;
  }
  bool remove_folder(const std::string& folder) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto inside = files_.lower_bound(folder + "/");
    if (inside != files_.end() && inside->first.compare(0, folder.size() + 1, folder + "/") == 0) return false;
    if (folders_.erase(folder) == 0) return false;
    ++folders_removed_;
    return true;
  }
  void copy_file(const std::string& source, const std::string& destination) override {
    auto copy = start_copy(source, destination);
    if (!copy->published()) copy->finish();
  }

  std::unique_ptr<PendingCopy> start_copy(const std::string& source,
                                          const std::string& destination) override {
    if (disk_.failing.count(source) != 0) {
      std::this_thread::sleep_for(disk_.failure_delay);
      throw HostError(error_kind::io_error, "cannot read " + source);
    }
    const std::string name = final_name(destination);
    const std::string folder = destination.substr(0, destination.rfind('/'));
    bool free = false;
    std::uint64_t serial = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (open_ + 2 > disk_.open_file_limit) raise_system_error(error_kind::io_error, EMFILE, source);
      if (used_ + 1 > disk_.room) raise_system_error(error_kind::io_error, ENOSPC, destination);
      if (!disk_.folders.empty() && folders_.count(resolved(folder)) == 0) {
        raise_system_error(error_kind::io_error, ENOENT, destination);
      }
      ++used_;
      open_ += 2;
      most_open_ = std::max(most_open_, open_);
      serial = ++copies_made_;
      free = files_.count(name) == 0;
      if (free) files_[name] = {source, serial};
    }
    // A random time to make the data, so that later copies often finish
    // first.
    random_delay();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      open_ -= free ? 2 : 1;
    }
    return std::make_unique<Copy>(*this, name, source, serial, free);
  }

 private:
  static void random_delay(std::chrono::microseconds most = std::chrono::microseconds(300)) {
    thread_local std::mt19937 generator(std::random_device{}());
    std::this_thread::sleep_for(std::chrono::microseconds(generator() % most.count()));
  }

  struct File {
    std::string source;
    std::uint64_t serial;  // the copy that made it; 0 before the run
  };

  class Copy final : public PendingCopy {
   public:
    Copy(ShufflingFileSystem& disk, std::string name, std::string source, std::uint64_t serial, bool took_free_name)
        : disk_(disk), name_(std::move(name)), source_(std::move(source)), serial_(serial),
          published_(took_free_name), took_free_name_(took_free_name) {}
    // A replacement never put in place gives back its room and its file.
    ~Copy() override {
      if (published_) return;
      const std::lock_guard<std::mutex> lock(disk_.mutex_);
      --disk_.used_;
      if (!took_free_name_) --disk_.open_;
    }
    bool published() const override { return published_; }
    void finish() override {
      const std::lock_guard<std::mutex> lock(disk_.mutex_);
      disk_.files_[name_] = {source_, serial_};
      --disk_.used_;  // the file it replaced
      --disk_.open_;
      published_ = true;
    }
    void withdraw() override {
      if (!published_ || !took_free_name_) return;
      {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        const auto file = disk_.files_.find(name_);
        if (file != disk_.files_.end() && file->second.serial == serial_) disk_.files_.erase(file);
      }
      published_ = false;
    }

   private:
    ShufflingFileSystem& disk_;
    std::string name_;
    std::string source_;
    std::uint64_t serial_;
    bool published_;
    bool took_free_name_;
  };

  // A folder's alias resolved; folders are never reached through aliases.
  std::string resolved(const std::string& folder) const {
    const auto alias = disk_.aliases.find(folder);
    return alias == disk_.aliases.end() ? folder : alias->second;
  }
  std::string final_name(const std::string& path) const {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    return resolved(path.substr(0, slash)) + path.substr(slash);
  }

  const Disk disk_;
  std::mutex mutex_;
  std::map<std::string, File> files_;
  std::size_t used_;
  std::size_t open_ = 0;
  std::size_t most_open_ = 0;
  std::uint64_t copies_made_ = 0;
  std::set<std::string> folders_;
  std::size_t folders_removed_ = 0;
};

Disk with_failures(std::set<std::string> failing, std::set<std::string> existing) {
  Disk disk;
  disk.failing = std::move(failing);
  disk.existing = std::move(existing);
  return disk;
}

class LineConsole final : public Console {
 public:
  void write_line(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// Where a sample's two files go: folder/<sample><extension> each.
struct Layout {
  std::string image_folder = "out";
  std::string image_extension = ".jpg";
  std::string annotation_folder = "out";
  std::string annotation_extension = ".xml";
  // Each ten samples' files in a folder of their own, <folder>/<group>,
  // made when its test finds nothing there, as a group opening makes it.
  bool folder_per_group = false;
  // Or in two folders of a group's own, out/<group>/<image_folder> and
  // out/<group>/<annotation_folder>, each tested and made in turn, as the
  // job makes them: the first makes the group's folder too.
  bool group_subfolders = false;
};

struct Outcome {
  std::vector<std::string> lines;
  std::map<std::string, std::string> files;
  int failed_line = 0;  // 0: no failure
  std::string message;
  std::size_t most_files_open = 0;
  std::size_t folders_removed = 0;
};

// The pass of the job as the engine sees it: per sample an image copy
// (step 50), an annotation copy (54) and a line (56); every tenth sample an
// existence test (43) first, as a group opening makes, and the folder made
// (44) where it tests one.
Outcome run_samples(unsigned jobs, int samples, const Disk& disk, const Layout& layout = {},
                    std::size_t open_files = CopyEngine::open_files_for_copies()) {
  ShufflingFileSystem file_system(disk);
  LineConsole console;
  int line = 0;
  Outcome outcome;
  auto in_group = [&layout](const std::string& folder, int sample) {
    if (layout.group_subfolders) return "out/" + std::to_string(sample / 10) + "/" + folder;
    return layout.folder_per_group ? folder + "/" + std::to_string(sample / 10) : folder;
  };
  auto annotation_of = [&](int sample) {
    return in_group(layout.annotation_folder, sample) + "/" + std::to_string(sample) + layout.annotation_extension;
  };
  {
    CopyEngine engine(file_system, console, jobs, [&line] { return line; }, open_files);
    try {
      for (int sample = 0; sample < samples; ++sample) {
        const std::string stem = std::to_string(sample);
        if (sample % 10 == 0) {
          line = 43;
          if (layout.folder_per_group || layout.group_subfolders) {
            for (const std::string& kind : {layout.image_folder, layout.annotation_folder}) {
              line = 43;
              const std::string folder = in_group(kind, sample);
              if (!engine.path_exists(folder)) {
                line = 44;
                engine.make_folders(folder);
              }
              if (!layout.group_subfolders) break;
            }
          } else if (sample > 0) {
            // Everything before the test is in place when it looks.
            EXPECT_TRUE(engine.path_exists(annotation_of(sample - 1)));
          }
        }
        line = 50;
        engine.copy_file("in/" + stem + ".jpg",
                         in_group(layout.image_folder, sample) + "/" + stem + layout.image_extension);
        line = 54;
        engine.copy_file("in/" + stem + ".xml", annotation_of(sample));
        line = 56;
        engine.write_line("line " + stem);
      }
      engine.settle();
    } catch (const DeferredStepError& error) {
      outcome.failed_line = error.step_line();
      outcome.message = error.message();
    } catch (const HostError& error) {
      outcome.failed_line = line;
      outcome.message = error.message();
    }
  }
  outcome.lines = console.lines;
  outcome.files = file_system.files();
  outcome.most_files_open = file_system.most_files_open();
  outcome.folders_removed = file_system.folders_removed();
  return outcome;
}

// Runs with 2 and 8 jobs, three times each, against the sequential run.
void expect_sequential_outcome(const char* label, int samples, const Disk& disk, const Layout& layout = {},
                               std::size_t open_files = CopyEngine::open_files_for_copies()) {
  const Outcome sequential = run_samples(1, samples, disk, layout);
  for (unsigned jobs : {2u, 8u}) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      const Outcome parallel = run_samples(jobs, samples, disk, layout, open_files);
      EXPECT_EQ(parallel.lines, sequential.lines) << label << ", jobs " << jobs;
      EXPECT_EQ(parallel.files, sequential.files) << label << ", jobs " << jobs;
      EXPECT_EQ(parallel.failed_line, sequential.failed_line) << label << ", jobs " << jobs;
      EXPECT_EQ(parallel.message, sequential.message) << label << ", jobs " << jobs;
      EXPECT_LE(parallel.most_files_open, open_files) << label << ", jobs " << jobs;
    }
  }
}

TEST(CopyEngine, AnyNumberOfJobsGivesTheSequentialRunsLinesReportAndNames) {
  const struct {
    const char* label;
    std::set<std::string> failing;
    std::set<std::string> existing;
  } cases[] = {
      {"no failure", {}, {"out/5.jpg", "out/77.xml"}},
      {"an image late in the run", {"in/150.jpg"}, {}},
      {"an annotation", {"in/42.xml"}, {"out/41.jpg"}},
      {"the first image", {"in/0.jpg"}, {}},
      {"two failures, the earlier wins", {"in/120.jpg", "in/90.xml"}, {"out/100.jpg"}},
  };
  for (const auto& c : cases) expect_sequential_outcome(c.label, 200, with_failures(c.failing, c.existing));
  // The sequential run itself stops where the job would.
  const Outcome annotation = run_samples(1, 200, with_failures({"in/42.xml"}, {}));
  EXPECT_EQ(annotation.failed_line, 54);
  EXPECT_EQ(annotation.lines.size(), 42u);
  EXPECT_EQ(annotation.files.count("out/42.jpg"), 1u);
  EXPECT_EQ(annotation.files.count("out/43.jpg"), 0u);
}

// Copies made side by side hold room and files that a sequential run has
// not taken yet at the same step: the engine makes the steps from the
// earliest shortage again one at a time, so the run fails where the
// sequential one fails, or finishes as it does.
TEST(CopyEngine, AShortageEndsTheRunWhereOneJobWouldMeetIt) {
  Disk full_at_an_image;
  full_at_an_image.room = 150;  // copy 151: sample 75's image
  Disk full_at_an_annotation;
  full_at_an_annotation.room = 151;
  Disk full_with_replacements_waiting;
  full_with_replacements_waiting.existing = {"out/60.jpg", "out/61.xml", "out/62.jpg", "out/80.xml"};
  full_with_replacements_waiting.room = 170;
  Disk few_files_open;  // never met by one job, which holds two at most
  few_files_open.open_file_limit = 3;
  Disk short_after_a_failure;  // the earlier failure is the one reported
  short_after_a_failure.failing = {"in/70.xml"};
  short_after_a_failure.room = 150;
  const struct {
    const char* label;
    Disk disk;
    int failed_line;
    std::size_t lines;
  } cases[] = {
      {"the disk full at an image", full_at_an_image, 50, 75},
      {"the disk full at an annotation", full_at_an_annotation, 54, 75},
      {"the disk full with replacements waiting", full_with_replacements_waiting, 50, 85},
      {"few files may be open", few_files_open, 0, 200},
      {"a failure before the disk is full", short_after_a_failure, 54, 70},
  };
  for (const auto& c : cases) {
    const Outcome sequential = run_samples(1, 200, c.disk);
    EXPECT_EQ(sequential.failed_line, c.failed_line) << c.label;
    EXPECT_EQ(sequential.lines.size(), c.lines) << c.label;
    expect_sequential_outcome(c.label, 200, c.disk);
  }
}

// Replacements waiting for their turn each hold their new file open: the
// engine keeps no more of them than the open files it is allowed.
TEST(CopyEngine, CopiesHoldNoMoreFilesOpenThanAllowed) {
  Disk every_file_replaced;
  for (int sample = 0; sample < 200; ++sample) {
    every_file_replaced.existing.insert("out/" + std::to_string(sample) + ".jpg");
    every_file_replaced.existing.insert("out/" + std::to_string(sample) + ".xml");
  }
  for (std::size_t open_files : {40u, 9u, 3u}) {
    expect_sequential_outcome(("open files " + std::to_string(open_files)).c_str(), 200, every_file_replaced, {},
                              open_files);
  }
}

// Two copies of one run that make one file leave the later one's bytes, as
// a sequential run does, whether they name it by one path or by two.
TEST(CopyEngine, TwoCopiesToOneFileLeaveTheLatersBytes) {
  Layout one_path;
  one_path.image_extension = ".xml";
  Layout through_a_link;
  through_a_link.image_folder = "out/JPEGImages";
  through_a_link.image_extension = ".xml";
  through_a_link.annotation_folder = "out/Annotations";
  Disk linked;
  linked.aliases = {{"out/Annotations", "out/JPEGImages"}};
  const struct {
    const char* label;
    Layout layout;
    Disk disk;
    std::string folder;
  } cases[] = {
      {"one path", one_path, {}, "out"},
      {"two paths to one folder", through_a_link, linked, "out/JPEGImages"},
  };
  for (const auto& c : cases) {
    const Outcome sequential = run_samples(1, 200, c.disk, c.layout);
    ASSERT_EQ(sequential.files.size(), 200u) << c.label;
    for (int sample = 0; sample < 200; ++sample) {
      const std::string stem = std::to_string(sample);
      EXPECT_EQ(sequential.files.at(c.folder + "/" + stem + ".xml"), "in/" + stem + ".xml") << c.label;
    }
    expect_sequential_outcome(c.label, 200, c.disk, c.layout);
  }
}

// A group's folders are made by the workers while the copies before them
// are still under way, and copies into them wait for them; when an earlier
// copy fails, or the disk runs full, the folders made after it are taken
// back (or made again in turn), and a folder that cannot be made fails at
// its own step: the run leaves what a sequential run leaves.
TEST(CopyEngine, AFolderMadeAheadIsTakenBackWhenAnEarlierCopyFails) {
  Layout grouped;
  grouped.folder_per_group = true;
  Layout subfolders;
  subfolders.group_subfolders = true;
  subfolders.image_folder = "JPEGImages";
  subfolders.annotation_folder = "Annotations";
  Disk group_folder_refused;
  group_folder_refused.folders = {"out"};
  group_folder_refused.failing_folders = {"out/12"};
  Disk subfolder_refused;
  subfolder_refused.folders = {"out"};
  subfolder_refused.failing_folders = {"out/12/Annotations"};
  Disk late_failure;
  late_failure.folders = {"out"};
  late_failure.failing = {"in/150.jpg"};
  late_failure.failure_delay = std::chrono::milliseconds(50);
  Disk folder_refused;
  folder_refused.folders = {"out"};
  folder_refused.failing_folders = {"out/12"};
  Disk full;
  full.folders = {"out"};
  full.room = 150;
  Disk no_failure;
  no_failure.folders = {"out"};
  const struct {
    const char* label;
    Layout layout;
    Disk disk;
    int failed_line;
    std::size_t folders;  // "out" and the groups' made
  } cases[] = {
      {"a late image fails", grouped, late_failure, 50, 17},
      {"a folder cannot be made", grouped, folder_refused, 44, 13},
      {"the disk full", grouped, full, 50, 9},
      {"two folders a group", subfolders, no_failure, 0, 61},
      {"two folders a group, a late image fails", subfolders, late_failure, 50, 49},
      {"a group's folder cannot be made", subfolders, group_folder_refused, 44, 37},
      {"a group's second folder cannot be made", subfolders, subfolder_refused, 44, 39},
      {"two folders a group, the disk full", subfolders, full, 50, 25},
  };
  for (const auto& c : cases) {
    const Outcome sequential = run_samples(1, 200, c.disk, c.layout);
    EXPECT_EQ(sequential.failed_line, c.failed_line) << c.label;
    std::size_t folders = 0;
    for (const auto& [name, source] : sequential.files) folders += source == "folder" ? 1 : 0;
    EXPECT_EQ(folders, c.folders) << c.label;
    expect_sequential_outcome(c.label, 200, c.disk, c.layout);
  }
  // By the time the slow failure is met, later groups' folders were made.
  EXPECT_GT(run_samples(8, 200, late_failure, grouped).folders_removed, 0u);
  EXPECT_GT(run_samples(8, 200, late_failure, subfolders).folders_removed, 0u);
  // With two groups, the workers soon share the last group's folders while
  // the job's thread waits: copies still wait for their folder.
  for (int repeat = 0; repeat < 10; ++repeat) expect_sequential_outcome("two groups", 20, no_failure, subfolders);
}

// A group's folder that holds a link to its other folder before a worker
// makes that one: the test of the link must see the folder there, as a
// sequential run does, and the copies by either path must leave the later
// one's bytes.
TEST(CopyEngine, ALinkToAFolderMadeAheadReachesIt) {
  Layout subfolders;
  subfolders.group_subfolders = true;
  subfolders.image_folder = "JPEGImages";
  subfolders.image_extension = ".xml";
  subfolders.annotation_folder = "Annotations";
  Disk linked;
  linked.folders = {"out", "out/3"};
  linked.aliases = {{"out/3/Annotations", "out/3/JPEGImages"}};
  const Outcome sequential = run_samples(1, 200, linked, subfolders);
  EXPECT_EQ(sequential.failed_line, 0);
  for (int sample = 30; sample < 40; ++sample) {
    const std::string stem = std::to_string(sample);
    EXPECT_EQ(sequential.files.at("out/3/JPEGImages/" + stem + ".xml"), "in/" + stem + ".xml");
  }
  EXPECT_EQ(sequential.files.count("out/3/Annotations/"), 0u);
  expect_sequential_outcome("a link to a folder made ahead", 200, linked, subfolders);
}

}  // namespace
}  // namespace parcelmix::native
