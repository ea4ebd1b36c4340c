// The POSIX preview's main predictions, on a file system and a disk both in
// memory: for each fault, the dry run throws the error the run would meet
// and the check collects it and goes on with the next copy. (The Windows
// preview makes its own calls; tests/windows runs it under Wine.)
#ifndef _WIN32

#include "host/native/layers/preview_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/native/error_kinds.h"
#include "memory_file_system.h"

namespace parcelmix::native {
namespace {

// The disk under a MemoryFileSystem: its files and folders, on device 1
// unless set otherwise, each its own inode, every one readable and
// writable unless set otherwise.
class MemoryDisk final : public PreviewDisk {
 public:
  explicit MemoryDisk(const MemoryFileSystem& files) : files_(files) {}

  std::set<std::string> pipes;
  // Folders that refuse new entries, files that refuse writing.
  std::set<std::string> unwritable;
  // The device of a path and of everything under it.
  std::map<std::string, unsigned long long> devices;
  // A path that is a hard link to another.
  std::map<std::string, std::string> hard_links;
  // Devices whose files cannot be cloned.
  std::set<unsigned long long> without_clones;

  Entry status(const std::string& path) override {
    const auto link = hard_links.find(path);
    if (link != hard_links.end()) return status(link->second);
    for (std::string above = os_path_split(path).first; !above.empty(); above = os_path_split(above).first) {
      if (files_.files.count(above) != 0) return Entry{ENOTDIR};
    }
    Entry entry{0, Type::other, device_of(path), std::hash<std::string>{}(path)};
    if (pipes.count(path) != 0) {
      entry.type = Type::pipe;
    } else if (files_.files.count(path) != 0) {
      entry.type = Type::file;
    } else if (path == "." || files_.folders.count(path) != 0) {
      entry.type = Type::folder;
    } else {
      return Entry{ENOENT};
    }
    return entry;
  }
  // No symbolic links here.
  Entry entry_at(const std::string& path) override { return status(path); }
  int read_refusal(const std::string& path) override { return status(path).error_number; }
  int write_refusal(const std::string& path) override { return unwritable.count(path) != 0 ? EACCES : 0; }
  int room_in(const std::string& folder) override {
    const Entry entry = status(folder);
    if (!entry.there()) return entry.error_number;
    if (entry.type != Type::folder) return ENOTDIR;
    return write_refusal(folder);
  }
  bool made_by_earlier_run(LinkMode mode, const std::string& source, const std::string& target) override {
    const auto link = hard_links.find(target);
    return mode == LinkMode::hard && link != hard_links.end() && link->second == source;
  }
  int clone_refusal(const std::string& source, const std::string&) override {
    return without_clones.count(status(source).device) != 0 ? EOPNOTSUPP : 0;
  }

 private:
  unsigned long long device_of(const std::string& path) const {
    for (std::string above = path; !above.empty(); above = os_path_split(above).first) {
      const auto found = devices.find(above);
      if (found != devices.end()) return found->second;
    }
    return 1;
  }

  const MemoryFileSystem& files_;
};

// A problem as the check collects it: what was being made, the error's
// type, its errno and its path.
struct Problem {
  std::string subject;
  std::string type;
  int error_number;
  std::string path;

  bool operator==(const Problem& other) const {
    return subject == other.subject && type == other.type && error_number == other.error_number &&
           path == other.path;
  }
};

std::ostream& operator<<(std::ostream& out, const Problem& problem) {
  return out << problem.subject << ": " << problem.type << " " << problem.error_number << " " << problem.path;
}

Problem problem_of(const std::string& subject, const HostError& error) {
  return Problem{subject, error.type(), error.cause() ? error.cause()->error_number : -1,
                 error.cause() ? error.cause()->path : ""};
}

// The job's steps for one group of two samples.
const std::vector<std::pair<std::string, std::string>> kCopies = {{"data/a.jpg", "out/1/a.jpg"},
                                                                   {"data/b.jpg", "out/1/b.jpg"}};

void run_job(FileSystem& files) {
  if (!files.path_exists("out/1")) files.make_folders("out/1");
  for (const auto& [source, target] : kCopies) files.copy_file(source, target);
}

struct Case {
  const char* name;
  LinkMode link;
  std::function<void(MemoryFileSystem&, MemoryDisk&)> fault;
  // What the check collects, in order; the dry run throws the first.
  std::vector<Problem> problems;
};

const std::vector<Case> kCases = {
    {"a clean run", LinkMode::copy, [](MemoryFileSystem&, MemoryDisk&) {}, {}},
    {"a missing source", LinkMode::copy,
     [](MemoryFileSystem& files, MemoryDisk&) { files.files.erase("data/a.jpg"); },
     {{"data/a.jpg", error_kind::io_error, ENOENT, "data/a.jpg"}}},
    {"a named pipe as source", LinkMode::copy,
     [](MemoryFileSystem&, MemoryDisk& disk) { disk.pipes.insert("data/a.jpg"); },
     {{"data/a.jpg", error_kind::special_file_error, 0, "data/a.jpg"}}},
    // Taken as made by the check, so that the copies into it go on.
    {"a file where a folder must go", LinkMode::copy,
     [](MemoryFileSystem& files, MemoryDisk&) { files.add_file("out", "in the way"); },
     {{"out/1", error_kind::os_error, ENOTDIR, "out/1"}}},
    {"a folder that cannot be written", LinkMode::copy,
     [](MemoryFileSystem& files, MemoryDisk& disk) {
       files.add_folder("out/1");
       disk.unwritable.insert("out/1");
     },
     {{"data/a.jpg", error_kind::io_error, EACCES, "out/1/a.jpg"},
      {"data/b.jpg", error_kind::io_error, EACCES, "out/1/b.jpg"}}},
    // The planned folder lands on the device of ".", the nearest folder on
    // the disk.
    {"a hard link across devices", LinkMode::hard,
     [](MemoryFileSystem&, MemoryDisk& disk) { disk.devices["data/a.jpg"] = 2; },
     {{"data/a.jpg", error_kind::os_error, EXDEV, "out/1/a.jpg"}}},
    {"a clone where none can be made", LinkMode::reflink,
     [](MemoryFileSystem&, MemoryDisk& disk) {
       disk.devices["data/a.jpg"] = 2;
       disk.without_clones.insert(2);
     },
     {{"data/a.jpg", error_kind::io_error, EOPNOTSUPP, "out/1/a.jpg"}}},
    // The same file twice unless the mode is the one that made it.
    {"a link from an earlier link-mode run, counted as done", LinkMode::hard,
     [](MemoryFileSystem& files, MemoryDisk& disk) {
       files.add_file("out/1/a.jpg", "a");
       disk.hard_links["out/1/a.jpg"] = "data/a.jpg";
     },
     {}},
    {"that link in a copy run", LinkMode::copy,
     [](MemoryFileSystem& files, MemoryDisk& disk) {
       files.add_file("out/1/a.jpg", "a");
       disk.hard_links["out/1/a.jpg"] = "data/a.jpg";
     },
     {{"data/a.jpg", error_kind::shutil_error, 0, "data/a.jpg"}}},
    // The checks in shutil's order: with two faults, the first checked is
    // the one met.
    {"a folder as source", LinkMode::copy,
     [](MemoryFileSystem& files, MemoryDisk&) {
       files.files.erase("data/a.jpg");
       files.add_folder("data/a.jpg");
     },
     {{"data/a.jpg", error_kind::io_error, EISDIR, "data/a.jpg"}}},
    {"a missing source and a file at the name that may not be written", LinkMode::copy,
     [](MemoryFileSystem& files, MemoryDisk& disk) {
       files.files.erase("data/a.jpg");
       files.add_file("out/1/a.jpg", "old");
       disk.unwritable.insert("out/1/a.jpg");
     },
     {{"data/a.jpg", error_kind::io_error, ENOENT, "data/a.jpg"}}},
    {"a named pipe at the name and a missing source", LinkMode::copy,
     [](MemoryFileSystem& files, MemoryDisk& disk) {
       files.files.erase("data/a.jpg");
       disk.pipes.insert("out/1/a.jpg");
     },
     {{"data/a.jpg", error_kind::special_file_error, 0, "out/1/a.jpg"}}},
    {"a file at the name that may not be written", LinkMode::copy,
     [](MemoryFileSystem& files, MemoryDisk& disk) {
       files.add_file("out/1/b.jpg", "old");
       disk.unwritable.insert("out/1/b.jpg");
     },
     {{"data/b.jpg", error_kind::io_error, EACCES, "out/1/b.jpg"}}},
    // Written over in place by a copy; no link can replace them.
    {"a read-only folder with writable files", LinkMode::copy,
     [](MemoryFileSystem& files, MemoryDisk& disk) {
       files.add_file("out/1/a.jpg", "stale");
       files.add_file("out/1/b.jpg", "stale");
       disk.unwritable.insert("out/1");
     },
     {}},
    {"a read-only folder with writable files, hard links", LinkMode::hard,
     [](MemoryFileSystem& files, MemoryDisk& disk) {
       files.add_file("out/1/a.jpg", "stale");
       files.add_file("out/1/b.jpg", "stale");
       disk.unwritable.insert("out/1");
     },
     {{"data/a.jpg", error_kind::os_error, EACCES, "out/1/a.jpg"},
      {"data/b.jpg", error_kind::os_error, EACCES, "out/1/b.jpg"}}},
};

// Runs the case's job on a fresh preview of the case's files: gives the
// collected problems with a collector, the thrown one without. Nothing is
// ever made.
std::vector<Problem> preview_of(const Case& test, bool checks, bool* all_planned = nullptr) {
  MemoryFileSystem files;
  files.add_file("data/a.jpg", "a");
  files.add_file("data/b.jpg", "b");
  MemoryDisk disk(files);
  test.fault(files, disk);
  std::vector<Problem> problems;
  PreviewFileSystem::Collector collector = nullptr;
  if (checks) {
    collector = [&problems](const ForeseenProblem& problem) {
      problems.push_back(problem_of(problem.subject, problem.error));
    };
  }
  PreviewFileSystem preview(files, disk, collector);
  CopySettings settings;
  settings.link = test.link;
  preview.use_copy_settings(settings);
  try {
    run_job(preview);
  } catch (const HostError& error) {
    problems.push_back(problem_of("", error));
  }
  EXPECT_EQ(files.made, std::vector<std::string>{}) << test.name;
  // The check goes on: every copy it found no problem with is planned.
  if (all_planned != nullptr) {
    *all_planned = true;
    for (const auto& [source, target] : kCopies) {
      bool failed = false;
      for (const Problem& problem : problems) failed = failed || problem.subject == source;
      if (!failed && !preview.path_exists(target)) *all_planned = false;
    }
  }
  return problems;
}

TEST(PreviewFileSystem, TheDryRunThrowsWhatTheRunMeetsFirst) {
  for (const Case& test : kCases) {
    std::vector<Problem> expected;
    if (!test.problems.empty()) {
      expected.push_back(test.problems.front());
      expected.back().subject = "";
    }
    EXPECT_EQ(preview_of(test, false), expected) << test.name;
  }
}

TEST(PreviewFileSystem, TheCheckCollectsEveryProblemAndGoesOn) {
  for (const Case& test : kCases) {
    bool all_planned = false;
    EXPECT_EQ(preview_of(test, true, &all_planned), test.problems) << test.name;
    EXPECT_TRUE(all_planned) << test.name;
  }
}

}  // namespace
}  // namespace parcelmix::native

#endif  // _WIN32
