// The preview's compact set of planned paths, against a plain map of the
// same paths: the same answers whatever the names share or not.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/native/layers/preview_file_system_paths.h"

namespace parcelmix::native {
namespace {

using Kind = PlannedPaths::Kind;

// Plans every path of expected in PlannedPaths, then asks it about each of
// them and each of the near misses.
void expect_same_answers(const std::map<std::string, Kind>& expected, const std::vector<std::string>& misses) {
  PlannedPaths planned;
  for (const auto& [path, kind] : expected) planned.plan(path, kind);
  for (const auto& [path, kind] : expected) EXPECT_EQ(planned.kind_of(path), kind) << path;
  for (const std::string& path : misses) {
    if (expected.count(path) == 0) {
      EXPECT_EQ(planned.kind_of(path), Kind::none) << path;
    }
  }
}

TEST(PlannedPaths, NamesThatShareOrMissTheHeadsExtensionAreKeptApart) {
  expect_same_answers(
      {{"out/1/JPEGImages/a.jpg", Kind::file},
       {"out/1/JPEGImages/b.jpg", Kind::file},
       {"out/1/JPEGImages/.jpg", Kind::file},
       {"out/1/JPEGImages/c.jpg.png", Kind::file},
       {"out/1/JPEGImages/jpg", Kind::file},
       {"out/1/JPEGImages/x", Kind::folder},
       {"out/1/Annotations/a.xml", Kind::file},
       {"out/1", Kind::folder},
       {"out/1/JPEGImages", Kind::folder},
       {"out", Kind::folder},
       {"/abs/out\\win/a.jpg", Kind::file},
       {"", Kind::folder}},
      {"out/1/JPEGImages/a", "out/1/JPEGImages/a.jp", "out/1/JPEGImages/a.jpgx", "out/1/JPEGImages/",
       "out/1/JPEGImages/c.jpg", "out/1/JPEGImages/c.png", "out/1/Annotations/a.jpg", "out/2/JPEGImages/a.jpg",
       "out/1/JPEGImages/jp", "out/1/JPEGImages/.jp", "/abs/out/win/a.jpg", "out/", "ou", "x"});
}

TEST(PlannedPaths, ManyNamesAcrossGrowthsAndBlocksAreAllFound) {
  std::map<std::string, Kind> expected;
  std::vector<std::string> misses;
  for (int number = 0; number < 120000; ++number) {
    const std::string stem = std::to_string(number);
    expected["out/" + std::to_string(number % 7) + "/JPEGImages/" + stem + ".jpg"] = Kind::file;
    misses.push_back("out/" + std::to_string((number + 1) % 7) + "/JPEGImages/" + stem + ".jpg");
    misses.push_back("out/" + std::to_string(number % 7) + "/JPEGImages/" + stem + "0.jpg");
  }
  // Names longer than an arena block.
  expected["out/long/" + std::string(3 << 20, 'n')] = Kind::file;
  expected["out/long/" + std::string(3 << 20, 'n') + ".jpg"] = Kind::folder;
  misses.push_back("out/long/" + std::string((3 << 20) - 1, 'n'));
  expect_same_answers(expected, misses);
}

TEST(PlannedPaths, APathPlannedAgainTakesItsNewKind) {
  PlannedPaths planned;
  planned.plan("out/1/a.jpg", Kind::file);
  planned.plan("out/1/b.jpg", Kind::file);
  planned.plan("out/1/a.jpg", Kind::folder);
  EXPECT_EQ(planned.kind_of("out/1/a.jpg"), Kind::folder);
  EXPECT_EQ(planned.kind_of("out/1/b.jpg"), Kind::file);
  planned.plan("out/1/a.jpg", Kind::file);
  EXPECT_EQ(planned.kind_of("out/1/a.jpg"), Kind::file);
}

}  // namespace
}  // namespace parcelmix::native
