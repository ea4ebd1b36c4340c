// The preview's compact set of planned paths, against a plain map of the
// same paths: the same answers whatever the names share or not, and whether
// or not the paths were planned after a listing whose stems they share.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/native/layers/preview_file_system_paths.h"

namespace parcelmix::native {
namespace {

using Kind = PlannedPaths::Kind;

// Plans every path of expected in PlannedPaths, then asks it about each of
// them and each of the near misses: once as they are, once after a listing
// of names (kept under its stems where they can be).
void expect_same_answers(const std::map<std::string, Kind>& expected, const std::vector<std::string>& misses,
                         const std::vector<std::string>& listing) {
  for (const bool listed : {false, true}) {
    PlannedPaths planned;
    if (listed) planned.know_names(listing);
    for (const auto& [path, kind] : expected) planned.plan(path, kind);
    for (const auto& [path, kind] : expected) EXPECT_EQ(planned.kind_of(path), kind) << path << " listed " << listed;
    for (const std::string& path : misses) {
      if (expected.count(path) == 0) {
        EXPECT_EQ(planned.kind_of(path), Kind::none) << path << " listed " << listed;
      }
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
       "out/1/JPEGImages/jp", "out/1/JPEGImages/.jp", "/abs/out/win/a.jpg", "out/", "ou", "x"},
      // Stems of some names and of some misses, a name without a stem of
      // its own, one listed twice and one that is only an extension.
      {"a.xml", "b.xml", "b.txt", "c.jpg.xml", "jpg", "x", ".xml", "a", "d.xml"});
}

TEST(PlannedPaths, ManyNamesAcrossGrowthsAndBlocksAreAllFound) {
  std::map<std::string, Kind> expected;
  std::vector<std::string> misses;
  std::vector<std::string> listing;
  for (int number = 0; number < 120000; ++number) {
    const std::string stem = std::to_string(number);
    // Enough names to be sorted in several ranges, in no order.
    listing.push_back(std::to_string((number * 7919) % 150000) + ".xml");
    expected["out/" + std::to_string(number % 7) + "/JPEGImages/" + stem + ".jpg"] = Kind::file;
    expected["out/" + std::to_string(number % 5) + "/Annotations/" + stem + ".xml"] = Kind::file;
    misses.push_back("out/" + std::to_string((number + 1) % 7) + "/JPEGImages/" + stem + ".jpg");
    misses.push_back("out/" + std::to_string(number % 7) + "/JPEGImages/" + stem + "0.jpg");
  }
  // Names longer than an arena block.
  expected["out/long/" + std::string(3 << 20, 'n')] = Kind::file;
  expected["out/long/" + std::string(3 << 20, 'n') + ".jpg"] = Kind::folder;
  misses.push_back("out/long/" + std::string((3 << 20) - 1, 'n'));
  listing.push_back(std::string(3 << 20, 'n') + ".xml");
  expect_same_answers(expected, misses, listing);
}

TEST(PlannedPaths, AStemInMoreHeadsThanItsSetsCanHoldKeepsNamesOfItsOwn) {
  // Each new head makes a new, larger set of heads for the one stem, until
  // the sets may grow no more.
  std::map<std::string, Kind> expected;
  std::vector<std::string> misses;
  for (int head = 0; head < 3000; ++head) {
    expected["out/" + std::to_string(head) + "/a.jpg"] = Kind::file;
    expected["out/" + std::to_string(head) + "/b.jpg"] = head % 2 == 0 ? Kind::file : Kind::folder;
    misses.push_back("out/" + std::to_string(head) + "/c.jpg");
    misses.push_back("out/" + std::to_string(head) + "/a.png");
  }
  expect_same_answers(expected, misses, {"a.xml", "b.xml", "c.xml"});
}

TEST(PlannedPaths, APathPlannedAgainTakesItsNewKind) {
  for (const bool listed : {false, true}) {
    PlannedPaths planned;
    if (listed) planned.know_names({"a.xml", "b.xml"});
    planned.plan("out/1/a.jpg", Kind::file);
    planned.plan("out/1/b.jpg", Kind::file);
    planned.plan("out/2/a.jpg", Kind::file);
    planned.plan("out/1/a.jpg", Kind::folder);
    EXPECT_EQ(planned.kind_of("out/1/a.jpg"), Kind::folder);
    EXPECT_EQ(planned.kind_of("out/1/b.jpg"), Kind::file);
    EXPECT_EQ(planned.kind_of("out/2/a.jpg"), Kind::file);
    planned.plan("out/1/a.jpg", Kind::file);
    EXPECT_EQ(planned.kind_of("out/1/a.jpg"), Kind::file);
    EXPECT_EQ(planned.kind_of("out/2/a.jpg"), Kind::file);
  }
}

}  // namespace
}  // namespace parcelmix::native
