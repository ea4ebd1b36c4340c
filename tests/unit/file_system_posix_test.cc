// The native host's folders and copies against what python2.7's os and
// shutil do on the same tree: every expected message below is the one the
// interpreter printed for the same call on the same files.
#include "host/native/os/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/native/host_error.h"

namespace parcelmix::native {
namespace {

// "type: message" as the interpreter's report prints a failure, or
// "no error".
std::string failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const HostError& error) {
    return error.type() + ": " + error.message();
  }
  return "no error";
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_whole(const std::string& path, const std::string& contents, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << contents;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The names readdir(3) yields, in its order: the order os.listdir keeps.
std::vector<std::string> readdir_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  return names;
}

// Kills the test run if a call that must not wait on a named pipe does wait,
// so that the fault shows as a failure rather than as a run that never ends.
// The limit is far beyond any real run; nothing here measures time.
class HangGuard {
 public:
  HangGuard() { ::alarm(60); }
  ~HangGuard() { ::alarm(0); }
};

// Each test runs inside a fresh temporary folder, so that paths and messages
// are the relative ones of the python2.7 runs:
//   f        "hello", mode 0644      plain    an empty file
//   d/       a folder                fifo     a named pipe
//   dangle   link to nothing         dlink    link to d
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parcelmix-fs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    previous_folder_ = previous;
    std::free(previous);
    ASSERT_EQ(::chdir(root_.c_str()), 0);

    write_whole("f", "hello");
    write_whole("plain", "");
    ASSERT_EQ(::mkdir("d", 0755), 0);
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    ASSERT_EQ(::symlink("nowhere", "dangle"), 0);
    ASSERT_EQ(::symlink("d", "dlink"), 0);
  }

  void TearDown() override {
    if (!previous_folder_.empty()) {
      EXPECT_EQ(::chdir(previous_folder_.c_str()), 0);
    }
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }

  std::string root_;
  std::string previous_folder_;
};

// ---- list_folder ------------------------------------------------------------

TEST_F(FileSystemTest, ListingKeepsEveryEntryInTheDirectoryOrder) {
  ASSERT_EQ(::mkdir("odd", 0755), 0);
  for (const char* name : {"odd/ sp ace", "odd/.hidden", "odd/noext", "odd/a.b.c"}) {
    write_whole(name, "");
  }
  ASSERT_EQ(::mkdir("odd/sub", 0755), 0);
  ASSERT_EQ(::mkfifo("odd/pipe", 0644), 0);
  ASSERT_EQ(::symlink("nowhere", "odd/dangle"), 0);

  HangGuard guard;
  const std::vector<std::string> names = local_file_system().list_folder("odd");
  EXPECT_EQ(names, readdir_names("odd"));  // unsorted, as the directory gives them
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{" sp ace", ".hidden", "a.b.c", "dangle", "noext",
                                              "pipe", "sub"}));
}

TEST_F(FileSystemTest, ListingALargeFolderReadsEveryBatchOfEntries) {
  // Long names, so that the entries fill the read buffer several times over.
  ASSERT_EQ(::mkdir("many", 0755), 0);
  constexpr int kEntries = 10000;
  for (int i = 0; i < kEntries; ++i) {
    const std::string path = "many/entry-" + std::to_string(i) + "-with-a-longer-name.jpg";
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0) << path;
    ::close(descriptor);
  }
  const std::vector<std::string> names = local_file_system().list_folder("many");
  EXPECT_EQ(names.size(), static_cast<size_t>(kEntries));
  EXPECT_EQ(names, readdir_names("many"));
}

TEST_F(FileSystemTest, ListingFailuresAreOSErrorsNamingTheFolder) {
  const struct {
    const char* folder;
    const char* failure;
  } cases[] = {
      {"missing", "OSError: [Errno 2] No such file or directory: 'missing'"},
      {"f", "OSError: [Errno 20] Not a directory: 'f'"},
      {"fifo", "OSError: [Errno 20] Not a directory: 'fifo'"},
      {"", "OSError: [Errno 2] No such file or directory: ''"},
      {"dangle", "OSError: [Errno 2] No such file or directory: 'dangle'"},
  };
  HangGuard guard;
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { local_file_system().list_folder(c.folder); }), c.failure) << c.folder;
  }
}

// ---- read_file --------------------------------------------------------------

TEST_F(FileSystemTest, ReadsOnlyRegularFilesAndNeverWaitsOnAPipe) {
  write_whole("limit", "12345");
  ASSERT_EQ(::symlink("f", "flink"), 0);
  const struct {
    const char* path;
    std::size_t limit;
    const char* failure;  // null: read whole
    const char* reason;   // the report's own words for the failure
  } cases[] = {
      {"f", 5, nullptr, nullptr},
      {"flink", 5, nullptr, nullptr},
      {"plain", 0, nullptr, nullptr},
      {"limit", 4, "IOError: [Errno 27] File too large: 'limit'", "File too large (the most read of one file is 4 bytes)"},
      {"missing", 5, "IOError: [Errno 2] No such file or directory: 'missing'", "No such file or directory"},
      {"d", 5, "IOError: [Errno 21] Is a directory: 'd'", "Is a directory"},
      {"fifo", 5, "IOError: `fifo` is a named pipe, not a regular file", "Is a named pipe, not a regular file"},
      {"/dev/null", 5, "IOError: `/dev/null` is a device, not a regular file", "Is a device, not a regular file"},
  };
  HangGuard guard;
  for (const auto& c : cases) {
    try {
      const std::string contents = local_file_system().read_file(c.path, c.limit);
      EXPECT_EQ(c.failure, nullptr) << c.path << " was read";
      EXPECT_EQ(contents, read_whole(c.path)) << c.path;
    } catch (const HostError& error) {
      ASSERT_NE(c.failure, nullptr) << c.path << ": " << error.message();
      EXPECT_EQ(error.type() + ": " + error.message(), c.failure);
      ASSERT_TRUE(error.cause()) << c.path;
      EXPECT_EQ(reason_of(*error.cause()), c.reason) << c.path;
      EXPECT_EQ(error.cause()->path, c.path);
    }
  }
  // The limit in words a person reads.
  write_whole("big", std::string((std::size_t{4} << 20) + 1, 'x'));
  try {
    local_file_system().read_file("big", std::size_t{4} << 20);
    ADD_FAILURE() << "a file past the limit was read";
  } catch (const HostError& error) {
    EXPECT_EQ(reason_of(*error.cause()), "File too large (the most read of one file is 4 MiB)");
  }
}

TEST_F(FileSystemTest, AFileTheUserNamesMayBeAPipe) {
  HangGuard guard;
  std::thread writer([] {
    const int pipe = ::open("fifo", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    EXPECT_EQ(::write(pipe, "a.xml\nb.xml\n", 12), 12);
    ::close(pipe);
  });
  EXPECT_EQ(local_file_system().read_input("fifo", 100), "a.xml\nb.xml\n");
  writer.join();
  EXPECT_EQ(local_file_system().read_input("f", 100), "hello");
  EXPECT_EQ(failure_of([] { local_file_system().read_input("d", 100); }), "IOError: [Errno 21] Is a directory: 'd'");
  EXPECT_EQ(failure_of([] { local_file_system().read_input("f", 4); }), "IOError: [Errno 27] File too large: 'f'");
}

TEST_F(FileSystemTest, RegularFilesFollowLinks) {
  ASSERT_EQ(::symlink("f", "flink"), 0);
  for (const char* path : {"f", "plain", "flink"}) EXPECT_TRUE(local_file_system().is_regular_file(path)) << path;
  for (const char* path : {"d", "dlink", "fifo", "dangle", "missing", "/dev/null"}) {
    EXPECT_FALSE(local_file_system().is_regular_file(path)) << path;
  }
}

// ---- path_exists ------------------------------------------------------------

TEST_F(FileSystemTest, ExistsFollowsLinksAndTreatsEveryStatFailureAsAbsent) {
  const struct {
    const char* path;
    bool exists;
  } cases[] = {
      {"f", true},      {"d", true},        {"dlink", true},  {"d/", true}, {"fifo", true},
      {"dangle", false}, {"missing", false}, {"", false},      {"f/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(local_file_system().path_exists(c.path), c.exists) << c.path;
}

// ---- make_folders -----------------------------------------------------------

TEST_F(FileSystemTest, MakesMissingParentsAndHonoursTrailingSlashAndDotTails) {
  const mode_t mask = ::umask(022);
  local_file_system().make_folders("m1/m2/m3");
  local_file_system().make_folders("t1/t2/");
  local_file_system().make_folders("a/./b");
  local_file_system().make_folders("c/e/.");
  local_file_system().make_folders("d/new");  // the parent exists already
  ::umask(mask);

  for (const char* folder : {"m1", "m1/m2", "m1/m2/m3", "t1/t2", "a/b", "c/e", "d/new"}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder, &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
    EXPECT_EQ(info.st_mode & 07777, 0755u) << folder;  // 0777 less the umask
  }
}

TEST_F(FileSystemTest, MakeFoldersWalksAPathOfTensOfThousandsOfComponents) {
  // Each missing parent is one level of os.makedirs; the levels below the
  // OS's path limit are made, the first beyond it fails cleanly.
  std::string deep;
  for (int level = 0; level < 50000; ++level) deep += "a/";
  deep += "JPEGImages";
  const std::string failure = failure_of([&] { local_file_system().make_folders(deep); });
  EXPECT_EQ(failure.rfind("OSError: [Errno 36] File name too long: 'a/a/a/", 0), 0u)
      << failure.substr(0, 80);
  EXPECT_TRUE(local_file_system().path_exists("a/a/a/a"));
  // Too deep for a recursive removal's open folders.
  EXPECT_EQ(std::system("rm -rf a"), 0);
}

TEST_F(FileSystemTest, MakeFoldersFailuresNameThePathOfTheFailingMkdir) {
  const struct {
    const char* folder;
    const char* failure;
  } cases[] = {
      {"plain/JPEGImages", "OSError: [Errno 20] Not a directory: 'plain/JPEGImages'"},
      // The parent's own mkdir fails, and its path is the one reported.
      {"plain/1/JPEGImages", "OSError: [Errno 20] Not a directory: 'plain/1'"},
      {"fifo/x", "OSError: [Errno 20] Not a directory: 'fifo/x'"},
      {"d", "OSError: [Errno 17] File exists: 'd'"},
      {"d/", "OSError: [Errno 17] File exists: 'd/'"},
      // The existing folder is reached through the dot tail, which mkdir gets.
      {"d/.", "OSError: [Errno 17] File exists: 'd/.'"},
      // mkdir of the dangling link fails EEXIST, which is let pass; the
      // folder below it cannot then be made.
      {"dangle/x", "OSError: [Errno 2] No such file or directory: 'dangle/x'"},
      {"", "OSError: [Errno 2] No such file or directory: ''"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { local_file_system().make_folders(c.folder); }), c.failure) << c.folder;
  }
  EXPECT_FALSE(local_file_system().path_exists("nowhere"));
}

// ---- copy_file --------------------------------------------------------------

TEST_F(FileSystemTest, CopyMakesOrReplacesTheFileWithTheSourceMode) {
  const struct {
    mode_t source_mode;
    const char* destination;
    const char* written;  // the file the data lands in
  } cases[] = {
      {0640, "new", "new"},
      {0644, "new-as-made", "new-as-made"},  // made with these bits already
      {0666, "new-wide", "new-wide"},        // bits the umask takes off come back
      {04755, "new-set-id", "new-set-id"},
      {0755, "f-old", "f-old"},  // existing, longer, other mode: replaced
      {0600, "d", "d/f"},        // a folder receives destination/basename
      {0644, "d/", "d/f"},       // again, over the copy just made
      {0751, "dlink", "d/f"},    // a link to a folder counts as the folder
      // A link at the name is replaced, never written through.
      {0640, "dangle", "dangle"},
  };
  write_whole("f-old", "an older and longer text", 0600);
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod("f", c.source_mode), 0);
    EXPECT_EQ(failure_of([&] { local_file_system().copy_file("f", c.destination); }), "no error") << c.destination;
    EXPECT_EQ(read_whole(c.written), "hello") << c.destination;
    EXPECT_EQ(mode_of(c.written), c.source_mode) << c.destination;
  }
  struct stat at_name {};
  ASSERT_EQ(::lstat("dangle", &at_name), 0);
  EXPECT_TRUE(S_ISREG(at_name.st_mode));
  EXPECT_FALSE(local_file_system().path_exists("nowhere"));
}

TEST_F(FileSystemTest, CopyReplacesALinkAtTheNameAndLeavesItsTargetAlone) {
  write_whole("other", "another image");
  ASSERT_EQ(::symlink("other", "to-other"), 0);
  ASSERT_EQ(::link("other", "other-hard"), 0);
  for (const char* destination : {"to-other", "other-hard"}) {
    EXPECT_EQ(failure_of([&] { local_file_system().copy_file("f", destination); }), "no error");
    struct stat at_name {};
    ASSERT_EQ(::lstat(destination, &at_name), 0);
    EXPECT_TRUE(S_ISREG(at_name.st_mode)) << destination;
    EXPECT_EQ(read_whole(destination), "hello") << destination;
  }
  // Neither the link's target nor the hard link's other name is written.
  EXPECT_EQ(read_whole("other"), "another image");
  // Replacing leaves no hidden temporary behind.
  for (const std::string& name : readdir_names(".")) EXPECT_NE(name.rfind(".parcelmix-", 0), 0u) << name;
}

TEST_F(FileSystemTest, CopyContentsAreByteExactForEmptyAndMultiMegabyteFiles) {
  std::mt19937 generator(20240611);
  std::string large(5 * 1024 * 1024 + 12345, '\0');
  for (char& byte : large) byte = static_cast<char>(generator());
  write_whole("large", large);
  write_whole("empty", "");
  write_whole("was-full", "text that an empty source must clear");

  local_file_system().copy_file("large", "large-copy");
  EXPECT_TRUE(read_whole("large-copy") == large);
  local_file_system().copy_file("empty", "empty-copy");
  EXPECT_TRUE(local_file_system().path_exists("empty-copy"));
  EXPECT_EQ(read_whole("empty-copy"), "");
  local_file_system().copy_file("empty", "was-full");
  EXPECT_EQ(read_whole("was-full"), "");
}

TEST_F(FileSystemTest, ACopyAfterAFolderStepGoesIntoTheFolderThePathNamesNow) {
  // The job tests a group's folder before copying into it; whatever was
  // done to the folder since the last copy, the next copy goes where the
  // path leads now, not into the folder the previous copy went into.
  const struct {
    const char* label;
    std::function<void()> change;
  } cases[] = {
      {"renamed away, another made in its place",
       [] {
         ASSERT_EQ(::rename("g", "g-old"), 0);
         local_file_system().make_folders("g");
       }},
      {"renamed away, a link to another put in its place",
       [] {
         ASSERT_EQ(::rename("g", "g-old"), 0);
         ASSERT_EQ(::symlink("d", "g"), 0);
       }},
  };
  for (const auto& c : cases) {
    local_file_system().make_folders("g");
    local_file_system().copy_file("f", "g/first");
    c.change();
    EXPECT_TRUE(local_file_system().path_exists("g")) << c.label;
    local_file_system().copy_file("f", "g/second");
    EXPECT_EQ(read_whole("g/second"), "hello") << c.label;
    EXPECT_FALSE(local_file_system().path_exists("g-old/second")) << c.label;
    std::error_code ignored;
    std::filesystem::remove_all("g", ignored);
    std::filesystem::remove_all("g-old", ignored);
    std::filesystem::remove("d/second", ignored);
  }
}

TEST_F(FileSystemTest, CopyAcrossFileSystemsAndFromFilesWithoutASize) {
  // /dev/shm is usually another file system than /tmp, where the kernel's
  // own copy may refuse; /proc files report size 0 yet hold text.
  local_file_system().copy_file("/proc/version", "version");
  EXPECT_FALSE(read_whole("version").empty());
  EXPECT_EQ(read_whole("version"), read_whole("/proc/version"));
  EXPECT_EQ(mode_of("version"), 0444u);

  struct stat here {}, shm {};
  ASSERT_EQ(::stat(".", &here), 0);
  if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "/dev/shm is missing or on the same file system as /tmp: no copy across "
                    "file systems to make";
  }
  const std::string shm_source = "/dev/shm/parcelmix-fs-" + std::to_string(::getpid());
  const std::string data(3 * 1024 * 1024 + 7, 'v');
  write_whole(shm_source, data, 0640);
  local_file_system().copy_file(shm_source, "from-shm");
  ::unlink(shm_source.c_str());
  EXPECT_TRUE(read_whole("from-shm") == data);
  EXPECT_EQ(mode_of("from-shm"), 0640u);
}

TEST_F(FileSystemTest, CopyRefusesTheSameFileAndLeavesItWhole) {
  ASSERT_EQ(::link("f", "hard"), 0);
  ASSERT_EQ(::symlink("f", "flink"), 0);
  ASSERT_EQ(::mkdir("into", 0755), 0);
  write_whole("into/f", "inner");
  const struct {
    const char* source;
    const char* destination;
    const char* failure;
  } cases[] = {
      {"f", "f", "shutil.Error: `f` and `f` are the same file"},
      {"f", "./f", "shutil.Error: `f` and `./f` are the same file"},
      {"f", "hard", "shutil.Error: `f` and `hard` are the same file"},
      {"f", "flink", "shutil.Error: `f` and `flink` are the same file"},
      // The message names the destination after the folder rule.
      {"into/f", "into", "shutil.Error: `into/f` and `into/f` are the same file"},
      // Same file is tested before named pipe, and before the source is
      // found to be a folder: "d" joined with basename("d/") is "d/".
      {"fifo", "fifo", "shutil.Error: `fifo` and `fifo` are the same file"},
      {"d/", "d", "shutil.Error: `d/` and `d/` are the same file"},
  };
  HangGuard guard;
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { local_file_system().copy_file(c.source, c.destination); }), c.failure)
        << c.source << " -> " << c.destination;
  }
  EXPECT_EQ(read_whole("f"), "hello");
  EXPECT_EQ(read_whole("into/f"), "inner");
}

TEST_F(FileSystemTest, CopyFailuresInTheOrderShutilChecks) {
  ASSERT_EQ(::mkdir("into2", 0755), 0);
  ASSERT_EQ(::mkdir("into2/f", 0755), 0);
  ASSERT_EQ(::mkfifo("d/fifo", 0644), 0);
  const struct {
    const char* source;
    const char* destination;
    const char* failure;
  } cases[] = {
      {"fifo", "g", "shutil.SpecialFileError: `fifo` is a named pipe"},
      {"f", "fifo", "shutil.SpecialFileError: `fifo` is a named pipe"},
      {"fifo", "d", "shutil.SpecialFileError: `fifo` is a named pipe"},
      {"d/fifo", "fifo", "shutil.SpecialFileError: `d/fifo` is a named pipe"},
      {"missing", "g", "IOError: [Errno 2] No such file or directory: 'missing'"},
      // The source is opened before the destination.
      {"missing", "nodir/g", "IOError: [Errno 2] No such file or directory: 'missing'"},
      {"d", "g", "IOError: [Errno 21] Is a directory: 'd'"},
      {"d/", "into2", "IOError: [Errno 21] Is a directory: 'd/'"},
      {"", "g", "IOError: [Errno 2] No such file or directory: ''"},
      {"f", "nodir/g", "IOError: [Errno 2] No such file or directory: 'nodir/g'"},
      {"f", "plain/g", "IOError: [Errno 20] Not a directory: 'plain/g'"},
      {"f", "into2", "IOError: [Errno 21] Is a directory: 'into2/f'"},
      {"f", "", "IOError: [Errno 2] No such file or directory: ''"},
  };
  HangGuard guard;
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { local_file_system().copy_file(c.source, c.destination); }), c.failure)
        << c.source << " -> " << c.destination;
  }
  // No failure above got as far as making a destination.
  EXPECT_FALSE(local_file_system().path_exists("g"));
}

TEST_F(FileSystemTest, CopyWriteFailuresHaveNoPath) {
  // /dev/full takes the open and refuses every write. The sources are mode
  // 0666, /dev/full's own, so that even a wrongly made chmod changes nothing.
  write_whole("small", "hello", 0666);
  write_whole("large", std::string(100000, 'x'), 0666);
  for (const char* source : {"small", "large"}) {
    EXPECT_EQ(failure_of([&] { local_file_system().copy_file(source, "/dev/full"); }),
              "IOError: [Errno 28] No space left on device")
        << source;
  }
  EXPECT_EQ(mode_of("/dev/full"), 0666u);
}

}  // namespace
}  // namespace parcelmix::native
