// The names of a listing file: one per line, a list written on Windows read
// alike, every byte of a file name kept; a line that is no file name (which
// would reach outside the folders it is joined to) refused by its number.
#include "host/native/layers/listing_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace parcelmix::native {
namespace {

// Each refused line as its number and reason.
std::vector<std::pair<std::size_t, std::string>> refusals(const ListedNames& listed) {
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const RefusedLine& line : listed.refused) found.emplace_back(line.number, line.reason);
  return found;
}

TEST(ListingFile, OneNamePerLine) {
  const struct {
    std::string contents;
    std::vector<std::string> names;
  } cases[] = {
      {"a.xml\nb.xml\n", {"a.xml", "b.xml"}},
      {"a.xml\r\nb.xml", {"a.xml", "b.xml"}},
      {"", {}},
      {" spaced name.xml \n\xe7\xbc\xba.xml\n", {" spaced name.xml ", "\xe7\xbc\xba.xml"}},
      {"inner\rreturn.xml\n", {"inner\rreturn.xml"}},
      {"..a.xml\n.hidden\n", {"..a.xml", ".hidden"}},
  };
  for (const auto& c : cases) {
    const ListedNames listed = names_of_listing(c.contents);
    EXPECT_EQ(listed.names, c.names) << c.contents;
    EXPECT_TRUE(listed.refused.empty()) << c.contents;
  }
}

TEST(ListingFile, LinesThatAreNoFileNameAreRefusedByNumber) {
  const std::string contents = std::string("a.xml\n../../../secret.xml\n\nsub/b.xml\r\n.\n..\r\nc\0d.xml\nlast.xml", 60);
  const ListedNames listed = names_of_listing(contents);
  EXPECT_EQ(listed.names, (std::vector<std::string>{"a.xml", "last.xml"}));
  const std::vector<std::pair<std::size_t, std::string>> expected = {
      {2, "holds a '/'"},
      {3, "an empty line"},
      {4, "holds a '/'"},
      {5, "names a folder, not a file"},
      {6, "names a folder, not a file"},
      {7, "holds a NUL byte"},
  };
  EXPECT_EQ(refusals(listed), expected);
  // The refused line is kept whole, past a NUL, for the message.
  EXPECT_EQ(listed.refused.back().text, std::string("c\0d.xml", 7));
}

}  // namespace
}  // namespace parcelmix::native
