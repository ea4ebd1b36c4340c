// Path joining and splitting by the Windows rules, against what python2.7's
// ntpath gives for the same byte strings (every expected value below is the
// interpreter's).
#include "host/native/values/windows_path.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace parcelmix::native {
namespace {

using Pair = std::pair<std::string, std::string>;

// A rooted second part replaces the first part's path but keeps its drive, so "C:\\a" and "\\b"
// give "C:\\b". Another drive drops the first part whole. The same drive in another case counts as
// the same, yet the second part's spelling wins: "c:\\a\\b". A backslash goes in only where the
// first part ends in neither a separator nor a drive's colon, and an empty second part still gets
// one: "a\\".
TEST(WindowsPath, JoinMatchesNtpath) {
  const std::pair<Pair, std::string> cases[] = {
      {{"data", "JPEGImages"}, "data\\JPEGImages"},
      {{"data\\", "x"}, "data\\x"},
      {{"data/", "x"}, "data/x"},
      {{"", "x"}, "x"},
      {{"a", "\\abs"}, "\\abs"},
      {{"a", "/abs"}, "/abs"},
      {{"C:\\data", "Annotations"}, "C:\\data\\Annotations"},
      {{"C:", "x"}, "C:x"},
      {{"C:x", "y"}, "C:x\\y"},
      {{"C:\\a", "D:b"}, "D:b"},
      {{"C:\\a", "c:b"}, "c:\\a\\b"},
      {{"C:\\a", "\\b"}, "C:\\b"},
      {{"C:\\a", "D:\\b"}, "D:\\b"},
      {{"\\\\srv\\share", "x"}, "\\\\srv\\share\\x"},
      {{"\\\\srv\\share\\", "x"}, "\\\\srv\\share\\x"},
      {{"//srv/share", "x"}, "//srv/share\\x"},
      {{"a", "C:"}, "C:"},
      {{"a\\\\", "b"}, "a\\\\b"},
      {{"a", ""}, "a\\"},
      {{"\\\\srv", "x"}, "\\\\srv\\x"},
      {{"\\\\\\x", "y"}, "\\\\\\x\\y"},
  };
  for (const auto& [parts, joined] : cases) {
    EXPECT_EQ(windows_path_join(parts.first, parts.second), joined) << parts.first << " + " << parts.second;
  }
}

// The two halves put together give the path back unchanged. A UNC root needs a server and a share
// with one separator between them, so "\\\\srv" and "\\\\srv\\\\share" have no drive at all.
TEST(WindowsPath, SplitdriveFindsDrivesAndUncRoots) {
  const std::pair<std::string, Pair> cases[] = {
      {"C:\\x", {"C:", "\\x"}},
      {"c:", {"c:", ""}},
      {"\\\\srv\\share\\x", {"\\\\srv\\share", "\\x"}},
      {"\\\\srv\\share", {"\\\\srv\\share", ""}},
      {"//srv/share/x", {"//srv/share", "/x"}},
      {"\\\\srv", {"", "\\\\srv"}},
      {"\\\\srv\\\\share", {"", "\\\\srv\\\\share"}},
      {"\\\\\\srv\\share", {"", "\\\\\\srv\\share"}},
      {"x", {"", "x"}},
      {"", {"", ""}},
      {"C", {"", "C"}},
  };
  for (const auto& [path, parts] : cases) EXPECT_EQ(windows_path_splitdrive(path), parts) << path;
}

// The head loses its trailing separators unless it is made of nothing else: "a\\/b" gives "a", but
// "\\" stays. The drive is set aside first, which is why "//srv/share/x" keeps its slash: after
// the drive the head is just "/".
TEST(WindowsPath, SplitMatchesNtpath) {
  const std::pair<std::string, Pair> cases[] = {
      {"out\\1\\JPEGImages", {"out\\1", "JPEGImages"}},
      {"out/1/JPEGImages", {"out/1", "JPEGImages"}},
      {"out\\1\\", {"out\\1", ""}},
      {"out", {"", "out"}},
      {"C:\\", {"C:\\", ""}},
      {"C:", {"C:", ""}},
      {"C:x", {"C:", "x"}},
      {"C:\\a\\b", {"C:\\a", "b"}},
      {"\\\\srv\\share", {"\\\\srv\\share", ""}},
      {"\\\\srv\\share\\x\\y", {"\\\\srv\\share\\x", "y"}},
      {"//srv/share/x", {"//srv/share/", "x"}},
      {"\\\\srv", {"\\\\", "srv"}},
      {"\\\\\\x\\y", {"\\\\\\x", "y"}},
      {"a\\/b", {"a", "b"}},
      {"\\", {"\\", ""}},
      {"a\\.", {"a", "."}},
      {"a/\\\\", {"a", ""}},
  };
  for (const auto& [path, parts] : cases) {
    EXPECT_EQ(windows_path_split(path), parts) << path;
    // The basename has no table of its own; it must agree with the second half of the split, empty
    // after a trailing separator.
    EXPECT_EQ(windows_path_basename(path), parts.second) << path;
  }
}

// Leading dots of the last component start no extension, so ".hidden" and "..." stay whole. A
// drive's colon does not begin a new component: in "C:.x" the dot follows "C:" and does split.
TEST(WindowsPath, SplitextMatchesNtpath) {
  const std::pair<std::string, Pair> cases[] = {
      {"img.xml", {"img", ".xml"}},
      {"a.b.xml", {"a.b", ".xml"}},
      {"README", {"README", ""}},
      {".hidden", {".hidden", ""}},
      {".hidden.xml", {".hidden", ".xml"}},
      {"..x.xml", {"..x", ".xml"}},
      {"...", {"...", ""}},
      {"a.", {"a", "."}},
      {"dir.d\\file", {"dir.d\\file", ""}},
      {"dir.d/file", {"dir.d/file", ""}},
      {"x\\.y", {"x\\.y", ""}},
      {"C:.x", {"C:", ".x"}},
      {"C:a.b", {"C:a", ".b"}},
      {"a\\b.c\\d", {"a\\b.c\\d", ""}},
  };
  for (const auto& [name, parts] : cases) EXPECT_EQ(windows_path_splitext(name), parts) << name;
}

}  // namespace
}  // namespace parcelmix::native
