// The words of the manifest's repeat command on Windows: split again as the
// system splits a command line, each must come back as it was.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "host/native/os/command_process.h"
#include "host/native/os/utf16_text.h"

namespace parcelmix::native {
namespace {

// Joins the words, each passed through command_line_word, into one line behind a program name, has
// CommandLineToArgvW split it, and compares the result as UTF-8. A second test pins the exact
// quoted text, which a round trip alone would leave open.
std::vector<std::string> split_as_the_system_does(const std::string& line) {
  const std::u16string units = utf16_from_utf8(line);
  // wchar_t is 16 bits on Windows, so copying unit by unit keeps surrogate pairs intact.
  const std::wstring wide_line(units.begin(), units.end());
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(wide_line.c_str(), &count);
  std::vector<std::string> split;
  for (int index = 0; index < count; ++index) {
    split.push_back(utf8_from_utf16(std::u16string(words[index], words[index] + std::wcslen(words[index]))));
  }
  ::LocalFree(words);
  return split;
}

TEST(CommandLineWord, EveryWordComesBackWhole) {
  const std::vector<std::string> words = {
      "data", "out\\run", "C:\\data\\", "my data", "", "\t", "a\"b", "a\\\"b", "ends in \\", "\\\\server\\share\\",
      "\"", "\\\\\"", "x & y | z", "caf\xc3\xa9 \xe5\x9b\xbe", "100%", "'single'",
  };
  // The system reads the first word by simpler rules, without backslash escapes, so a plain name
  // stands there and the tested words all follow the argument rules.
  std::string line = "parcelmix";
  for (const std::string& word : words) line += " " + command_line_word(word);
  std::vector<std::string> expected = {"parcelmix"};
  expected.insert(expected.end(), words.begin(), words.end());
  EXPECT_EQ(split_as_the_system_does(line), expected) << line;
}

TEST(CommandLineWord, PlainWordsStayAsTheyAre) {
  EXPECT_EQ(command_line_word("out\\1"), "out\\1");
  EXPECT_EQ(command_line_word("my out"), "\"my out\"");
  // The last backslash is doubled because a single one before the closing quote would make that
  // quote a literal character.
  EXPECT_EQ(command_line_word("C:\\my data\\"), "\"C:\\my data\\\\\"");
}

}  // namespace
}  // namespace parcelmix::native
