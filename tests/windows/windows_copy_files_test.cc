// The Windows copy's own promises, which the command's output cannot show:
// what a pending copy leaves at each moment, what withdraw() may remove,
// and which temporaries count as a dead run's.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/native/os/file_system.h"
#include "host/native/os/windows_pending_copy.h"
#include "host/native/os/windows_temporaries.h"

namespace parcelmix::native {
namespace {

namespace fs = std::filesystem;

// 100 ns units in a day.
constexpr unsigned long long kDay = 24ULL * 60 * 60 * 10'000'000;

// The stream is a temporary, closed by the end of the statement, so no open handle is left to get
// in the way of a later rename or removal. A standing file is truncated first.
void write_file(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// A file that cannot be opened reads as an empty string, so a missing target fails a comparison
// with the source's bytes instead of throwing.
std::string read_file(const fs::path& path) {
  std::ifstream input(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

// For a missing file this is INVALID_FILE_ATTRIBUTES, which has every bit set: a check that a bit
// is clear then fails, but a check that one is set would pass.
DWORD attributes(const fs::path& path) { return ::GetFileAttributesW(path.c_str()); }

void make_read_only(const fs::path& path) {
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
}

// Sorted, because directory iteration has no promised order. Unlike the host's own listing this
// shows temporaries too, so a leftover one makes a comparison fail.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().u8string());
  std::sort(names.begin(), names.end());
  return names;
}

// A day before this process started: a file last written then cannot be
// this process's.
FILETIME before_this_process() {
  // The call wants all four pointers, though only the creation time is used.
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  // A FILETIME is two 32-bit halves, and a day is 864,000,000,000 units, more than one half holds.
  // Subtracting through QuadPart carries the borrow into the high half.
  ULARGE_INTEGER time{};
  time.LowPart = created.dwLowDateTime;
  time.HighPart = created.dwHighDateTime;
  time.QuadPart -= kDay;
  return FILETIME{time.LowPart, time.HighPart};
}

class WindowsCopyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests apart, also when several test processes run at
    // once.
    folder_ = fs::temp_directory_path() / ("parcelmix-copy-files-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    write_file(source(), "the source's bytes");
  }
  void TearDown() override {
    // A read-only file would stop the removal.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_)) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(folder_);
  }

  fs::path source() const { return folder_ / "source.jpg"; }
  fs::path target() const { return folder_ / "target.jpg"; }
  // The caller owns the pending copy, and how long it is held matters: destroying it without
  // finish() gives the copy up.
  std::unique_ptr<PendingCopy> start() const {
    return start_windows_copy(source().u8string(), target().u8string());
  }

  fs::path folder_;
};

// The plain round has to come first, since nothing in the loop makes the source writable again. In
// the read-only round the copy has the attribute too, and Windows refuses an ordinary delete of
// such a file, yet withdraw() must still remove it.
TEST_F(WindowsCopyFiles, AtAFreeNameTheWholeFileIsPublishedAndWithdrawnAgain) {
  for (const bool read_only : {false, true}) {
    if (read_only) make_read_only(source());
    const std::unique_ptr<PendingCopy> copy = start();
    ASSERT_TRUE(copy->published()) << read_only;
    EXPECT_EQ(read_file(target()), read_file(source())) << read_only;
    EXPECT_EQ(attributes(target()) & FILE_ATTRIBUTE_HIDDEN, 0u) << read_only;
    EXPECT_EQ((attributes(target()) & FILE_ATTRIBUTE_READONLY) != 0, read_only);
    // Checked while the copy is still pending: once published, it leaves no temporary beside the
    // target.
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"source.jpg", "target.jpg"})) << read_only;
    copy->withdraw();
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"source.jpg"}) << read_only;
  }
}

TEST_F(WindowsCopyFiles, WithdrawLeavesAFileThatTookTheNameSince) {
  const std::unique_ptr<PendingCopy> copy = start();
  ASSERT_TRUE(copy->published());
  // Ours moved on rather than deleted, so that the new file cannot be
  // given its index again.
  fs::rename(target(), folder_ / "moved.jpg");
  write_file(target(), "someone else's");
  // Holding the name is not enough to be removed: withdraw() must tell the file it published from
  // the one that stands there now.
  copy->withdraw();
  EXPECT_EQ(read_file(target()), "someone else's");
}

TEST_F(WindowsCopyFiles, AStandingFileIsReplacedAtFinishOnlyAndKeptWhenTheCopyIsDropped) {
  for (const bool finished : {false, true}) {
    write_file(target(), "the old file");
    {
      // The inner block ends the copy's life before the checks below. In the first round that
      // drops it unfinished, which must keep the old file and clear away the temporary; in the
      // second, finish() has already replaced the target.
      const std::unique_ptr<PendingCopy> copy = start();
      // A taken name means nothing is published at the start, so the old file can still be read in
      // full until finish().
      ASSERT_FALSE(copy->published());
      EXPECT_EQ(read_file(target()), "the old file");
      if (finished) copy->finish();
    }
    EXPECT_EQ(read_file(target()), finished ? read_file(source()) : "the old file");
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"source.jpg", "target.jpg"})) << finished;
  }
}

TEST_F(WindowsCopyFiles, OnlyTheTemporariesOfRunsThatAreOverAreRemoved) {
  // This number still fits a 32-bit process id, so the name has a valid form, and the test counts
  // on no process running under it. The 99999999999 below does not fit, which makes that name not
  // ours.
  const std::string dead = ".parcelmix-4294967294-";
  const std::string own = ".parcelmix-" + std::to_string(::GetCurrentProcessId()) + "-";
  struct Case {
    std::string name;
    bool read_only;
    bool written_before_this_process;
    bool kept;
  };
  // Most of the names that must stay are also dated before this process, so that their form alone,
  // not their age, is what keeps them.
  const std::vector<Case> cases = {
      {dead + "0.tmp", false, false, false},
      {dead + "1.tmp", true, false, false},
      // This run's own, being filled.
      {own + "900.tmp", false, false, true},
      // A dead run's whose id this process was given again.
      {own + "901.tmp", false, true, false},
      // Names that are not ours.
      {".parcelmix-4294967294.tmp", false, true, true},
      {".parcelmix-99999999999-0.tmp", false, true, true},
      {".parcelmix--0.tmp", false, true, true},
      {dead + "x.tmp", false, true, true},
      {"parcelmix-4294967294-0.tmp", false, true, true},
      {dead + "0.tmp.jpg", false, true, true},
  };
  std::vector<std::string> expected = {"source.jpg"};
  for (const Case& entry : cases) {
    const fs::path path = folder_ / entry.name;
    write_file(path, "left");
    if (entry.written_before_this_process) {
      // The time is set after the contents are written, as writing would move it to now again. The
      // right to write attributes is all that SetFileTime needs.
      const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      const FILETIME then = before_this_process();
      // Only the last write time moves; the null pointers leave the creation and access times as
      // they are.
      ASSERT_TRUE(::SetFileTime(file, nullptr, nullptr, &then)) << entry.name;
      ::CloseHandle(file);
    }
    if (entry.read_only) make_read_only(path);
    if (entry.kept) expected.push_back(entry.name);
  }
  // A folder of the name is no temporary.
  fs::create_directory(folder_ / (dead + "2.tmp"));
  expected.push_back(dead + "2.tmp");
  std::sort(expected.begin(), expected.end());

  // One call sees all the cases side by side, so a wrong removal shows up as a missing name and a
  // missed one as an extra name.
  remove_dead_runs_temporaries(folder_.u8string());
  EXPECT_EQ(names_in(folder_), expected);
}

TEST_F(WindowsCopyFiles, ListingsLeaveOutTheTemporariesOfEitherSystem) {
  // The first form holds a process id and a counter; the second, as the POSIX tests build it,
  // holds a run's space, process id, start and counter. Either must be left out here, whichever
  // system wrote it.
  const std::vector<std::string> temporaries = {".parcelmix-4294967294-0.tmp", ".parcelmix-0a1b2c3d-77-123456-5.tmp"};
  // Near misses, which a listing must show: no number where one belongs, nothing between the dash
  // and the ending, no leading dot, and a further ending after ".tmp".
  const std::vector<std::string> others = {".parcelmix-x.tmp", ".parcelmix-.tmp", "parcelmix-4294967294-0.tmp",
                                           ".parcelmix-1-0.tmp.xml"};
  for (const std::vector<std::string>* names : {&temporaries, &others}) {
    for (const std::string& name : *names) write_file(folder_ / name, "");
  }
  // The listing's order is not part of this test, so both sides are sorted before they are
  // compared.
  std::vector<std::string> listed = local_file_system().list_folder(folder_.u8string());
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = others;
  expected.push_back("source.jpg");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace parcelmix::native
