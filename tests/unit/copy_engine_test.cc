// The copy engine whole, on a file system that finishes its copies in a
// shuffled order: the console lines, the failure report's step line and the
// files left in place must be those of a sequential run, for any number of
// jobs, also when the disk runs full, files run out, or two copies make one
// file. The engine's pieces have tests of their own, where a script decides
// when each copy finishes; the ThreadSanitizer build runs all of them.
#include "host/native/layers/copy_engine.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/native/host_error.h"
#include "memory_file_system.h"
#include "scripted_file_system.h"

namespace parcelmix::native {
namespace {

// What the disk holds before the run and where it fails or runs short.
struct Disk {
  // Sources whose copies fail, for a reason no retry changes: missing.
  std::set<std::string> failing;
  // Files there before the run: a copy to one replaces it in finish().
  std::set<std::string> existing;
  // Folders there before the run.
  std::set<std::string> folders = {"out"};
  DiskFaults faults;
};

Disk with_failures(std::set<std::string> failing, std::set<std::string> existing) {
  Disk disk;
  disk.failing = std::move(failing);
  disk.existing = std::move(existing);
  return disk;
}

// Each sample's image and annotation in "in", named by the sample; each file
// holds its own path, so that a destination tells which copy made it.
void fill(MemoryFileSystem& memory, const Disk& disk, int samples) {
  for (int sample = 0; sample < samples; ++sample) {
    for (const char* extension : {".jpg", ".xml"}) {
      const std::string source = "in/" + std::to_string(sample) + extension;
      if (disk.failing.count(source) == 0) memory.add_file(source, source);
    }
  }
  for (const std::string& folder : disk.folders) memory.add_folder(folder);
  for (const std::string& name : disk.existing) memory.add_file(name, "before the run");
}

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
  // The folder step as the test and the make apart, as a caller that is
  // not the job makes them.
  bool separate_folder_calls = false;
};

struct Outcome {
  std::vector<std::string> lines;
  std::map<std::string, std::string> files;
  int failed_line = 0;  // 0: no failure
  std::string message;
  std::size_t most_files_open = 0;
};

// The pass of the job as the engine sees it: per sample an image copy
// (step 50), an annotation copy (54) and a line (56); every tenth sample an
// existence test (43) first, as a group opening makes, and the folder made
// (44) where it tests one.
Outcome run_samples(unsigned jobs, int samples, const Disk& disk, const Layout& layout = {},
                    std::size_t open_files = CopyEngine::open_files_for_copies()) {
  MemoryFileSystem memory;
  fill(memory, disk, samples);
  ScriptedFileSystem file_system(memory, disk.faults, true);
  RecordingConsole console;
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
              if (!layout.separate_folder_calls) {
                engine.make_folder_if_missing(folder, [&line] { line = 44; });
              } else if (!engine.path_exists(folder)) {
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
  outcome.lines = console.lines();
  // What the run made, and the output folder's files there before it.
  for (const auto& [name, contents] : file_system.tree()) {
    if (name.compare(0, 3, "out") == 0) outcome.files[name] = contents;
  }
  outcome.most_files_open = file_system.most_files_open();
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
  full_at_an_image.faults.room = 150;  // copy 151: sample 75's image
  Disk full_at_an_annotation;
  full_at_an_annotation.faults.room = 151;
  Disk full_with_replacements_waiting;  // four replaced by then, taking no room
  full_with_replacements_waiting.existing = {"out/60.jpg", "out/61.xml", "out/62.jpg", "out/80.xml"};
  full_with_replacements_waiting.faults.room = 166;
  Disk few_files_open;  // never met by one job, which holds three at most
  few_files_open.faults.open_file_limit = 3;
  Disk short_after_a_failure;  // the earlier failure is the one reported
  short_after_a_failure.failing = {"in/70.xml"};
  short_after_a_failure.faults.room = 150;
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
  linked.folders = {"out", "out/JPEGImages"};
  linked.faults.aliases = {{"out/Annotations", "out/JPEGImages"}};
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
    ASSERT_EQ(sequential.files.size(), 200u + c.disk.folders.size()) << c.label;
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
  Layout apart = grouped;
  apart.separate_folder_calls = true;
  Disk group_folder_refused;
  group_folder_refused.faults.refused_folders = {"out/12"};
  Disk subfolder_refused;
  subfolder_refused.faults.refused_folders = {"out/12/Annotations"};
  Disk late_failure;
  late_failure.failing = {"in/150.jpg"};
  Disk folder_refused;
  folder_refused.faults.refused_folders = {"out/12"};
  Disk full;
  full.faults.room = 150;
  Disk no_failure;
  const struct {
    const char* label;
    Layout layout;
    Disk disk;
    int failed_line;
    std::size_t folders;  // "out" and the groups' made
  } cases[] = {
      {"a late image fails", grouped, late_failure, 50, 17},
      {"a late image fails, the test and the make apart", apart, late_failure, 50, 17},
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
    for (const auto& [name, contents] : sequential.files) folders += contents == "folder" ? 1 : 0;
    EXPECT_EQ(folders, c.folders) << c.label;
    expect_sequential_outcome(c.label, 200, c.disk, c.layout);
  }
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
  linked.faults.aliases = {{"out/3/Annotations", "out/3/JPEGImages"}};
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
