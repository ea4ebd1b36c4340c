// Keys from a pattern over the stem and from a key file, as tables.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "plan/keys.h"

namespace parcelmix {
namespace {

TEST(StemPattern, TheFirstGroupOrTheWholeMatchIsTheKey) {
  const struct {
    const char* pattern;
    const char* stem;
    std::optional<std::string> key;
  } cases[] = {
      {"^(vid[0-9]+)_", "vid07_0042", "vid07"},
      {"vid[0-9]+", "clip_vid07_0042", "vid07"},          // searched anywhere, no group: the whole match
      {"^(cam)([0-9])", "cam3_x", "cam"},                  // the first group, not the last
      {"^(vid[0-9]+)_", "still_0001", std::nullopt},       // no match: no key
      {"^x(a)?y", "xy_1", std::nullopt},                   // the group took no part
      {"^(.*)_[0-9]+$", "a_b_12", "a_b"},                  // ECMAScript's greedy star
  };
  for (const auto& c : cases) {
    const auto compiled = plan::StemPattern::compile(c.pattern);
    ASSERT_TRUE(std::holds_alternative<plan::StemPattern>(compiled)) << c.pattern;
    EXPECT_EQ(std::get<plan::StemPattern>(compiled).key_of(c.stem), c.key) << c.pattern << " " << c.stem;
  }
  EXPECT_TRUE(std::holds_alternative<std::string>(plan::StemPattern::compile("vid(")));
  EXPECT_TRUE(std::holds_alternative<std::string>(plan::StemPattern::compile("[z-a]")));
}

TEST(KeyFile, LinesGiveStemsTheirKeys) {
  const auto parsed = plan::parse_key_file("a\tv1\nb\tv1\nc\tkey\twith tab");
  ASSERT_TRUE(std::holds_alternative<plan::KeyTable>(parsed));
  const plan::KeyTable& table = std::get<plan::KeyTable>(parsed);
  const std::map<std::string, std::string> sorted(table.begin(), table.end());
  const std::map<std::string, std::string> expected = {{"a", "v1"}, {"b", "v1"}, {"c", "key\twith tab"}};
  EXPECT_EQ(sorted, expected);
  const auto empty = plan::parse_key_file("");
  ASSERT_TRUE(std::holds_alternative<plan::KeyTable>(empty));
  EXPECT_TRUE(std::get<plan::KeyTable>(empty).empty());
  const struct {
    const char* text;
    const char* fault;
  } bad[] = {
      {"a\tv1\n\nb\tv2\n", "line 2: a line is STEM<TAB>KEY, not ''"},
      {"a v1\n", "line 1: a line is STEM<TAB>KEY, not 'a v1'"},
      {"a\tv1\nb\t\n", "line 2: the key of 'b' is empty"},
      {"a\tv1\na\tv1\n", "line 2: 'a' is given a key twice"},
  };
  for (const auto& c : bad) {
    const auto parsed = plan::parse_key_file(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    EXPECT_EQ(std::get<std::string>(parsed), c.fault);
  }
}

}  // namespace
}  // namespace parcelmix
