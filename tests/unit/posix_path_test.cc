// Path joining and splitting, against what python2.7's posixpath gives.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "host/native/values/posix_path.h"
#include "host/native/values/text_form.h"

namespace parcelmix::native {
namespace {

using Pair = std::pair<std::string, std::string>;

TEST(PosixPath, JoinMatchesTheInterpreter) {
  const std::pair<Pair, std::string> cases[] = {
      {{"data", "JPEGImages"}, "data/JPEGImages"}, {{"data/", "x"}, "data/x"},
      {{"", "x"}, "x"},                           {{"a", "/abs"}, "/abs"},
      {{"a//", "b"}, "a//b"},                     {{"/", "b"}, "/b"},
      {{"a", ""}, "a/"},
  };
  for (const auto& [parts, joined] : cases) {
    EXPECT_EQ(path_join(parts.first, parts.second), joined) << parts.first << " + " << parts.second;
  }
}

TEST(PosixPath, SplitMatchesTheInterpreter) {
  const std::pair<std::string, Pair> cases[] = {
      {"out/1/JPEGImages", {"out/1", "JPEGImages"}}, {"out/1/", {"out/1", ""}},
      {"out", {"", "out"}},                         {"/", {"/", ""}},
      {"//a", {"//", "a"}},                         {"a//b", {"a", "b"}},
      {"///", {"///", ""}},                         {"out//x//", {"out//x", ""}},
      {"a/.", {"a", "."}},
  };
  for (const auto& [path, parts] : cases) EXPECT_EQ(path_split(path), parts) << path;
}

TEST(PosixPath, SplitextMatchesTheInterpreter) {
  const std::pair<std::string, Pair> cases[] = {
      {"img.xml", {"img", ".xml"}},   {"a.b.xml", {"a.b", ".xml"}},   {"README", {"README", ""}},
      {".hidden", {".hidden", ""}},   {".hidden.xml", {".hidden", ".xml"}},
      {"..x.xml", {"..x", ".xml"}},   {"...", {"...", ""}},           {"a.", {"a", "."}},
      {"dir.d/file", {"dir.d/file", ""}}, {"x/.y", {"x/.y", ""}},     {".a.b", {".a", ".b"}},
      {"a..b", {"a.", ".b"}},
  };
  for (const auto& [name, parts] : cases) EXPECT_EQ(path_splitext(name), parts) << name;
}

TEST(TextForm, QuotesAsTheInterpreterDoes) {
  // python2.7: print ["C:\\data", "it's", "a\nb\tc", "\xe9", "\x7f", "both\"'"]
  EXPECT_EQ(list_text({"C:\\data", "it's", "a\nb\tc", "\xe9", "\x7f", "both\"'"}),
            "['C:\\\\data', \"it's\", 'a\\nb\\tc', '\\xe9', '\\x7f', 'both\"\\'']");
  EXPECT_EQ(list_text({}), "[]");
  EXPECT_EQ(quoted_text(std::string("\r\0", 2)), "'\\r\\x00'");
}

}  // namespace
}  // namespace parcelmix::native
