// The folders kept open for copies: after a folder step, a path gives the
// folder it names now, whatever was done to the one it named before, and
// each of more paths than are kept gives its own.
#include "host/native/os/open_folders_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace parcelmix::native {
namespace {

// "dev:inode" of what stat() of path reaches, or "(none)".
std::string identity_at(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "(none)";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// The same of the folder a descriptor holds, or "(none)" for no folder.
std::string identity_of(const std::shared_ptr<const OpenFolder>& folder) {
  struct stat info {};
  if (!folder || ::fstat(folder->descriptor.get(), &info) != 0) return "(none)";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

class OpenFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parcelmix-folders-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string root_;
};

TEST_F(OpenFoldersTest, AfterAFolderStepAPathGivesTheFolderItNamesNow) {
  namespace fs = std::filesystem;
  const struct {
    const char* label;
    std::function<void(const std::string& path, const std::string& root)> change;
  } cases[] = {
      {"left alone", [](const std::string&, const std::string&) {}},
      // The old folder lives on elsewhere: a copy must not go there.
      {"renamed away, another made in its place",
       [](const std::string& path, const std::string&) {
         fs::rename(path, path + "-old");
         fs::create_directory(path);
       }},
      {"renamed away, a link to another put in its place",
       [](const std::string& path, const std::string& root) {
         fs::rename(path, path + "-old");
         fs::create_directory(root + "/elsewhere");
         fs::create_directory_symlink(root + "/elsewhere", path);
       }},
      {"removed and made again",
       [](const std::string& path, const std::string&) {
         fs::remove(path);
         fs::create_directory(path);
       }},
      {"removed", [](const std::string& path, const std::string&) { fs::remove(path); }},
      {"replaced by a file",
       [](const std::string& path, const std::string&) {
         fs::remove(path);
         std::ofstream(path) << "not a folder";
       }},
  };
  for (const auto& c : cases) {
    const std::string path = root_ + "/group";
    fs::create_directory(path);
    OpenFolders folders;
    const std::shared_ptr<const OpenFolder> first = folders.open(path);
    ASSERT_EQ(identity_of(first), identity_at(path)) << c.label;

    c.change(path, root_);
    folders.after_folder_step();
    const std::shared_ptr<const OpenFolder> then = folders.open(path);
    EXPECT_EQ(identity_of(then), fs::is_directory(path) ? identity_at(path) : "(none)") << c.label;

    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::remove_all(path + "-old", ignored);
    fs::remove_all(root_ + "/elsewhere", ignored);
  }
}

TEST_F(OpenFoldersTest, MoreFoldersThanAreKeptEachGiveTheirOwn) {
  // Twice round more folders than are kept, so that each is opened again
  // after others took its place.
  constexpr int kFolders = 13;
  OpenFolders folders;
  for (int round = 0; round < 2; ++round) {
    for (int index = 0; index < kFolders; ++index) {
      const std::string path = root_ + "/" + std::to_string(index);
      if (round == 0) std::filesystem::create_directory(path);
      EXPECT_EQ(identity_of(folders.open(path)), identity_at(path)) << path;
      EXPECT_EQ(identity_of(folders.open(path)), identity_at(path)) << path << ", at once again";
    }
  }
  EXPECT_EQ(folders.open(root_ + "/missing"), nullptr);
}

}  // namespace
}  // namespace parcelmix::native
