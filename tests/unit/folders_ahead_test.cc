// The engine's folders made ahead and folder identities on their own: which
// folders a test ahead finds missing, what it must leave to the steps in
// turn, and the keys of copies by their folders' identities.
#include "host/native/layers/folders_ahead.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_file_system.h"
#include "scripted_file_system.h"

namespace parcelmix::native {
namespace {

// Counts what the folders ahead ask of the window.
class CountedWaits final : public StepWaits {
 public:
  void settle() override { ++settles; }
  void wait_until_made(CopyStep& step) override { waited.push_back(step.source_or_text); }
  int settles = 0;
  std::vector<std::string> waited;
};

struct Folders {
  explicit Folders(DiskFaults faults = {}) : disk(memory, std::move(faults)), folders(disk, waits) {
    memory.add_folder("out/J");
  }
  // The copy step to destination, named as the window names it.
  std::unique_ptr<CopyStep> copy_to(const std::string& destination) {
    auto step = std::make_unique<CopyStep>(50, CopyStep::copy, "in/x", destination);
    folders.name_copy(*step);
    return step;
  }
  MemoryFileSystem memory;
  ScriptedFileSystem disk;
  CountedWaits waits;
  FoldersAhead folders;
};

TEST(CopyEngineFolders, ATestAheadFindsTheMissingFoldersOnlyWhereNothingInFlightMeetsThem) {
  const struct {
    const char* label;
    std::string path;
    // A copy in flight to this destination; one into a folder not there.
    std::string copy_in_flight;
    std::size_t copies_into_unknown_folders;
    bool ahead;
    std::vector<std::string> missing;
  } cases[] = {
      {"a group's folder", "out/1/JPEGImages", "", 0, true, {"out/1/JPEGImages", "out/1"}},
      {"a folder that stands", "out/J", "", 0, false, {}},
      {"a name that is not plain", "out/1/.", "", 0, false, {}},
      {"a copy in flight into a folder not found", "out/1", "", 1, false, {}},
      {"a copy in flight makes the outermost name", "out/1/JPEGImages", "out/1", 0, false, {}},
      {"a copy in flight beside it", "out/1/JPEGImages", "out/2", 0, true, {"out/1/JPEGImages", "out/1"}},
  };
  for (const auto& c : cases) {
    Folders folders;
    NameCounts making;
    if (!c.copy_in_flight.empty()) making.add(folders.copy_to(c.copy_in_flight)->final_name);
    std::vector<std::string> missing;
    std::size_t entry = 0;
    EXPECT_EQ(folders.folders.find_missing(c.path, {making, c.copies_into_unknown_folders}, missing, entry), c.ahead)
        << c.label;
    if (c.ahead) {
      EXPECT_EQ(missing, c.missing) << c.label;
    }
  }
}

// Scheduled, a folder is known by an identity of its own: copies into it
// wait behind its step in its lane, a folder below it is missing without a
// look at the disk, and a test of a name something stands at waits for it
// to be made. Once its steps are complete, the disk tells its identity.
TEST(CopyEngineFolders, AScheduledFolderIsKnownByItsOwnIdentityUntilItsStepsAreComplete) {
  DiskFaults faults;
  faults.aliases = {{"out/link", "out/J"}};
  Folders folders(faults);
  NameCounts making;
  std::vector<std::string> missing;
  std::size_t entry = 0;
  ASSERT_TRUE(folders.folders.find_missing("out/1/JPEGImages", {making, 0}, missing, entry));
  CopyStep make(44, CopyStep::folders_made, "out/1/JPEGImages");
  make.final_name = entry;
  folders.folders.schedule(make, missing, 7);
  folders.folders.step_handed_over(make);

  const auto into = folders.copy_to("out/1/JPEGImages/0.jpg");
  EXPECT_EQ(into->folder, make.folder);
  ASSERT_NE(into->scheduled_folder, nullptr);
  folders.folders.step_handed_over(*into);

  missing.clear();
  ASSERT_TRUE(folders.folders.find_missing("out/1/Annotations", {making, 0}, missing, entry));
  EXPECT_EQ(missing, std::vector<std::string>{"out/1/Annotations"});
  EXPECT_TRUE(folders.waits.waited.empty());
  EXPECT_EQ(folders.disk.log(), std::vector<std::string>{});

  // A link stands at the name: only once the folders ahead are made does
  // the disk say what it reaches.
  missing.clear();
  EXPECT_TRUE(folders.folders.find_missing("out/link/x", {making, 0}, missing, entry));
  EXPECT_EQ(folders.waits.waited, std::vector<std::string>{"out/1/JPEGImages"});
  EXPECT_EQ(missing, std::vector<std::string>{"out/link/x"});

  folders.disk.make_folders("out/1/JPEGImages");
  folders.folders.step_completed(make);
  folders.folders.step_completed(*into);
  const auto after = folders.copy_to("out/1/JPEGImages/0.jpg");
  EXPECT_EQ(after->scheduled_folder, nullptr);
  EXPECT_NE(after->folder, make.folder);
  EXPECT_TRUE(after->into_known_folder);
}

// Two paths that reach one folder give its copies one key, so that they
// are kept in order; a folder not there is known by its path alone.
TEST(CopyEngineFolders, CopiesByTwoPathsToOneFolderShareAKey) {
  DiskFaults faults;
  faults.aliases = {{"out/A", "out/J"}};
  Folders folders(faults);
  const auto by_link = folders.copy_to("out/A/0.xml");
  const auto by_folder = folders.copy_to("out/J/0.xml");
  EXPECT_EQ(by_link->final_name, by_folder->final_name);
  EXPECT_NE(folders.copy_to("out/J/1.xml")->final_name, by_folder->final_name);
  EXPECT_TRUE(by_link->into_known_folder);
  EXPECT_FALSE(folders.copy_to("out/gone/0.xml")->into_known_folder);
}

}  // namespace
}  // namespace parcelmix::native
