#include "host/native/os/command_process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

#include "host/native/os/utf16_text.h"

namespace parcelmix::native {

std::vector<std::string> command_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // Without the wide words (no memory), the ANSI ones are all there is.
  if (words == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    const wchar_t* word = words[index];
    arguments.push_back(utf8_from_utf16(std::u16string(word, word + std::wcslen(word))));
  }
  ::LocalFree(words);
  return arguments;
}

void prepare_console_streams() {
  // Windows has no SIGPIPE: a write to a closed pipe already fails with an
  // error. stderr keeps the text mode the interpreter's stderr has.
  ::_setmode(::_fileno(stdout), _O_BINARY);
}

std::string command_line_word(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\n\v\"&|<>^()") == std::string::npos) return word;
  // Backslashes are literal except before a quote, where each pair is one
  // backslash; so those before a quote, and before the closing one, are
  // doubled, and a quote gets one more.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char character : word) {
    if (character == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(character == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += character;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

}  // namespace parcelmix::native
