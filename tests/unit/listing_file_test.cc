// The names of a listing file: one per line, a list written on Windows read
// alike, empty lines naming nothing, every other byte kept.
#include "host/native/layers/listing_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parcelmix::native {
namespace {

TEST(ListingFile, OneNamePerLine) {
  const struct {
    std::string contents;
    std::vector<std::string> names;
  } cases[] = {
      {"a.xml\nb.xml\n", {"a.xml", "b.xml"}},
      {"a.xml\r\nb.xml", {"a.xml", "b.xml"}},
      {"\n\na.xml\n\n", {"a.xml"}},
      {"", {}},
      {" spaced name.xml \n\xe7\xbc\xba.xml\n", {" spaced name.xml ", "\xe7\xbc\xba.xml"}},
      {"inner\rreturn.xml\n", {"inner\rreturn.xml"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names_of_listing(c.contents), c.names) << c.contents;
}

}  // namespace
}  // namespace parcelmix::native
