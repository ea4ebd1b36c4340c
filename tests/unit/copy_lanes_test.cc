// The engine's lanes on their own: how many workers the open files allow,
// and which step a worker takes, decided by copies held until the test
// lets them finish.
#include "host/native/layers/copy_lanes.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_file_system.h"
#include "scripted_file_system.h"

namespace parcelmix::native {
namespace {

// A running copy holds three descriptors and one waiting its turn one:
// the jobs are at most a quarter of the files allowed, and one at least.
TEST(CopyEngineLanes, JobsFitTheOpenFiles) {
  const struct {
    unsigned jobs;
    std::size_t open_files;
    unsigned fitting;
  } cases[] = {
      {8, 1000, 8}, {8, 12, 3}, {8, 15, 3}, {8, 16, 4}, {8, 3, 1}, {2, 0, 1}, {0, 1000, 1},
  };
  MemoryFileSystem memory;
  for (const auto& c : cases) {
    const CopyLanes lanes(memory, c.jobs, c.open_files);
    EXPECT_EQ(lanes.jobs(), c.fitting) << c.jobs << " jobs, " << c.open_files << " files";
  }
}

// Copies into folder/<n>, each a step of its own in job order; a lane is
// a folder.
struct Steps {
  std::vector<std::unique_ptr<CopyStep>> steps;
  CopyStep& add(MemoryFileSystem& memory, const std::string& folder, int n) {
    const std::string name = folder + "/" + std::to_string(n);
    memory.add_file("in/" + name, name);
    memory.add_folder(folder);
    steps.push_back(std::make_unique<CopyStep>(50, CopyStep::copy, "in/" + name, name));
    CopyStep& step = *steps.back();
    step.folder = std::hash<std::string>()(folder);
    step.sequence = steps.size();
    return step;
  }
};

std::size_t starts_in(const std::vector<std::string>& log) {
  std::size_t starts = 0;
  for (const std::string& event : log) starts += event.compare(0, 6, "start ") == 0 ? 1 : 0;
  return starts;
}

// Workers take the oldest folder that no other worker writes into, never a
// second copy into a folder one of them writes into while the job's thread
// goes on; the step the job's thread waits for, when no worker has begun
// it, it makes itself.
TEST(CopyEngineLanes, WorkersWriteIntoFoldersOfTheirOwn) {
  MemoryFileSystem memory;
  Steps steps;
  CopyStep& a1 = steps.add(memory, "a", 1);
  CopyStep& a2 = steps.add(memory, "a", 2);
  CopyStep& a3 = steps.add(memory, "a", 3);
  CopyStep& b1 = steps.add(memory, "b", 1);
  ScriptedFileSystem disk(memory, {});
  disk.hold("a/1");
  disk.hold("b/1");
  CopyLanes lanes(disk, 2, 1000);
  for (CopyStep* step : {&a1, &a2, &a3, &b1}) lanes.queue(*step);

  disk.wait_for("start in/a/1 -> a/1");
  disk.wait_for("start in/b/1 -> b/1");
  // Both workers are held: no other copy has begun.
  EXPECT_EQ(starts_in(disk.log()), 2u);
  EXPECT_FALSE(a2.outcome.made());

  // Every worker held, the waited-for copy is made here, on this thread.
  EXPECT_TRUE(lanes.wait_until_made(a2, [] { return false; }));
  ASSERT_TRUE(a2.outcome.made());
  EXPECT_TRUE(a2.outcome.pending()->published());
  EXPECT_EQ(disk.tree().at("a/2"), "a/2");

  disk.release("a/1");
  disk.release("b/1");
  for (CopyStep* step : {&a1, &b1, &a3}) EXPECT_TRUE(lanes.wait_until_made(*step, [] { return false; }));
  lanes.drain();
  for (CopyStep* step : {&a1, &a2, &a3, &b1}) {
    EXPECT_FALSE(step->outcome.failure());
    EXPECT_EQ(disk.tree().at(step->destination), step->destination);
  }
}

// A wait the stop cuts short says so, and leaves the step to the workers.
TEST(CopyEngineLanes, AWaitEndsWhenAStopIsDue) {
  MemoryFileSystem memory;
  Steps steps;
  CopyStep& a1 = steps.add(memory, "a", 1);
  ScriptedFileSystem disk(memory, {});
  disk.hold("a/1");
  CopyLanes lanes(disk, 2, 1000);
  lanes.queue(a1);
  disk.wait_for("start in/a/1 -> a/1");
  EXPECT_FALSE(lanes.wait_until_made(a1, [] { return true; }));
  EXPECT_FALSE(a1.outcome.made());
  disk.release("a/1");
  lanes.drain();
  EXPECT_TRUE(a1.outcome.made());
}

}  // namespace
}  // namespace parcelmix::native
