// The POSIX copy in its two parts: what stands at the destination after it
// is started, published, finished, dropped or taken back, and that no
// temporary is left beside it whatever happens.
#include "host/native/os/pending_copy_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/native/host_error.h"

// The unit tests are linked with fsync wrapped (tests/CMakeLists.txt), so
// that a flush can fail as a failing device fails it.
namespace {
std::atomic<bool> flushes_fail{false};
}  // namespace

extern "C" int __real_fsync(int descriptor);
extern "C" int __wrap_fsync(int descriptor) {
  if (flushes_fail.load()) {
    errno = EIO;
    return -1;
  }
  return __real_fsync(descriptor);
}

namespace parcelmix::native {
namespace {

constexpr char kAbsent[] = "(absent)";

std::string contents_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return kAbsent;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& contents, mode_t mode) {
  std::ofstream(path, std::ios::binary) << contents;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class NoteOfNames final : public PublishedNames {
 public:
  void note_new_name(const std::string& target) override { noted.push_back(target); }
  std::vector<std::string> noted;
};

class PendingCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parcelmix-pending-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    source_ = root_ + "/source";
    destination_ = root_ + "/destination";
    write_file(source_, "new", 0640);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string root_;
  std::string source_;
  std::string destination_;
};

TEST_F(PendingCopyTest, PublishFinishAndWithdrawLeaveWhatTheySay) {
  // Someone else's file put at the name in one rename, as another program
  // replacing it would.
  auto replace_by_another = [this](PendingCopy&) {
    write_file(root_ + "/theirs", "theirs", 0644);
    ASSERT_EQ(::rename((root_ + "/theirs").c_str(), destination_.c_str()), 0);
  };
  const struct {
    const char* label;
    bool name_taken;  // an "old" file stands at the destination first
    std::vector<std::function<void(PendingCopy&)>> then;
    std::string left;
  } cases[] = {
      {"a free name, published at once", false, {}, "new"},
      {"a free name, taken back", false, {[](PendingCopy& copy) { copy.withdraw(); }}, kAbsent},
      {"a free name replaced by another, then taken back", false,
       {replace_by_another, [](PendingCopy& copy) { copy.withdraw(); }}, "theirs"},
      {"a taken name, replaced at finish", true, {[](PendingCopy& copy) { copy.finish(); }}, "new"},
      {"a taken name, dropped unfinished", true, {}, "old"},
      {"a finished replacement is not taken back", true,
       {[](PendingCopy& copy) { copy.finish(); }, [](PendingCopy& copy) { copy.withdraw(); }}, "new"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(destination_);
    if (c.name_taken) write_file(destination_, "old", 0600);
    NoteOfNames names;
    OpenFolders folders;
    {
      const std::unique_ptr<PendingCopy> copy =
          start_posix_copy(CopySettings{}, names, folders, TakeBack::possible, source_, destination_);
      // Started, a copy to a taken name has changed nothing yet.
      EXPECT_EQ(copy->published(), !c.name_taken) << c.label;
      EXPECT_EQ(contents_of(destination_), c.name_taken ? "old" : "new") << c.label;
      for (const auto& step : c.then) step(*copy);
    }
    EXPECT_EQ(contents_of(destination_), c.left) << c.label;
    if (c.left == "new") {
      struct stat info {};
      ASSERT_EQ(::stat(destination_.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0640u) << c.label;
      EXPECT_EQ(names.noted, std::vector<std::string>{destination_}) << c.label;
    }
    // Nothing beside the two names, published or not: no temporary.
    std::set<std::string> expected = {"source"};
    if (c.left != kAbsent) expected.insert("destination");
    EXPECT_EQ(names_in(root_), expected) << c.label;
  }
}

TEST_F(PendingCopyTest, AFailedFlushUnderSyncPutsNothingInPlace) {
  CopySettings sync;
  sync.sync = true;
  for (const bool name_taken : {false, true}) {
    std::filesystem::remove(destination_);
    if (name_taken) write_file(destination_, "old", 0600);
    NoteOfNames names;
    OpenFolders folders;
    flushes_fail = true;
    try {
      start_posix_copy(sync, names, folders, TakeBack::possible, source_, destination_)->finish();
      ADD_FAILURE() << "the copy did not fail";
    } catch (const HostError& error) {
      EXPECT_EQ(error.type() + ": " + error.message(), "IOError: [Errno 5] Input/output error");
    }
    flushes_fail = false;
    EXPECT_EQ(contents_of(destination_), name_taken ? "old" : kAbsent);
    EXPECT_TRUE(names.noted.empty());
    std::set<std::string> expected = {"source"};
    if (name_taken) expected.insert("destination");
    EXPECT_EQ(names_in(root_), expected) << name_taken;
  }
}

}  // namespace
}  // namespace parcelmix::native
