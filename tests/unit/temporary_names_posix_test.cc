// The copies' temporary names: which names are ours, whose run is over, and
// that a folder is cleared of the leftovers of runs that are over only.
#include "host/native/os/temporary_names_posix.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "host/native/os/file_system.h"

namespace parcelmix::native {
namespace {

// No process has this id: it is beyond the largest pid Linux gives.
constexpr pid_t kNoSuchProcess = 999999999;

class TemporaryNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parcelmix-temporaries-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    if (this_run().space.empty()) GTEST_SKIP() << "no /proc here to tell a run's identity";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // A file named name in the folder, last written now or long before this
  // boot.
  void place(const std::string& name, bool before_this_boot = false) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << "part of a file";
    if (before_this_boot) {
      const struct utimbuf long_ago {86400, 86400};
      ASSERT_EQ(::utime(path.c_str(), &long_ago), 0);
    }
  }

  std::string folder_;
};

RunIdentity run_with(const std::string& space, pid_t pid, unsigned long long start) {
  RunIdentity run;
  run.space = space;
  run.pid = pid;
  run.start = start;
  return run;
}

TEST_F(TemporaryNamesTest, OnlyTheNamesCopiesGiveAreOurs) {
  const struct {
    std::string name;
    bool ours;
  } cases[] = {
      {temporary_file_name(this_run(), 7), true},
      {".parcelmix-0123abcd-42-12345-0.tmp", true},
      {".parcelmix-4242-17.tmp", true},  // the form of earlier runs
      {".parcelmix-notes.tmp", false},
      {".parcelmix-4242-17.tmp.jpg", false},
      {".parcelmix--17.tmp", false},
      {".parcelmix-0123abcd-42-0.tmp", false},
      {".parcelmix-0123ABCD-42-12345-0.tmp", false},
      {"parcelmix-4242-17.tmp", false},
      {"2008_000123.xml", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_temporary_name(c.name), c.ours) << c.name;
  const std::string beside = temporary_name_beside("out/1/JPEGImages/a.jpg");
  EXPECT_EQ(beside.rfind("out/1/JPEGImages/.parcelmix-", 0), 0u) << beside;
  EXPECT_NE(temporary_name_beside("a.jpg"), temporary_name_beside("a.jpg"));
}

TEST_F(TemporaryNamesTest, ATemporaryIsStaleOnceItsRunIsOver) {
  const RunIdentity& self = this_run();
  const std::string other_space = self.space == "00000000" ? "00000001" : "00000000";
  const struct {
    const char* label;
    std::string name;
    bool before_this_boot;
    bool stale;
  } cases[] = {
      {"this run's own", temporary_file_name(self, 1), false, false},
      {"a process that is gone", temporary_file_name(run_with(self.space, kNoSuchProcess, 5), 1), false, true},
      {"a live pid that another process had before",
       temporary_file_name(run_with(self.space, self.pid, self.start + 1), 1), false, true},
      {"another boot or namespace, written since this boot",
       temporary_file_name(run_with(other_space, self.pid, self.start), 1), false, false},
      {"another boot or namespace, older than this boot",
       temporary_file_name(run_with(other_space, self.pid, self.start), 2), true, true},
      {"the earlier form, its process gone", ".parcelmix-" + std::to_string(kNoSuchProcess) + "-3.tmp", false, true},
      {"the earlier form, its pid live and older than the file",
       ".parcelmix-" + std::to_string(self.pid) + "-4.tmp", false, false},
      {"the earlier form, its pid now a later process",
       ".parcelmix-" + std::to_string(self.pid) + "-5.tmp", true, true},
  };
  std::set<std::string> live;
  for (const auto& c : cases) {
    place(c.name, c.before_this_boot);
    EXPECT_EQ(is_stale_temporary(folder_, c.name), c.stale) << c.label;
    if (!c.stale) live.insert(c.name);
  }
  // A folder is cleared of the stale ones only; the user's files stay,
  // hidden or not, and a listing shows them and no temporary.
  place("a.jpg");
  place(".parcelmix-notes.tmp");
  remove_stale_temporaries(folder_);
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) left.insert(entry.path().filename());
  live.insert({"a.jpg", ".parcelmix-notes.tmp"});
  EXPECT_EQ(left, live);
  const std::vector<std::string> listed = local_file_system().list_folder(folder_);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
            (std::set<std::string>{"a.jpg", ".parcelmix-notes.tmp"}));
}

}  // namespace
}  // namespace parcelmix::native
