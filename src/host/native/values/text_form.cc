#include "host/native/values/text_form.h"

namespace parcelmix::native {

std::string quoted_text(std::string_view bytes) {
  const bool double_quoted =
      bytes.find('\'') != std::string_view::npos && bytes.find('"') == std::string_view::npos;
  const char quote = double_quoted ? '"' : '\'';
  static constexpr char hex_digits[] = "0123456789abcdef";

  std::string text;
  text.reserve(bytes.size() + 2);
  text += quote;
  for (const char character : bytes) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == quote || character == '\\') {
      text += '\\';
      text += character;
    } else if (character == '\t') {
      text += "\\t";
    } else if (character == '\n') {
      text += "\\n";
    } else if (character == '\r') {
      text += "\\r";
    } else if (byte < 0x20 || byte >= 0x7f) {
      text += "\\x";
      text += hex_digits[byte >> 4];
      text += hex_digits[byte & 0xf];
    } else {
      text += character;
    }
  }
  text += quote;
  return text;
}

std::string list_text(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (index > 0) text += ", ";
    text += quoted_text(items[index]);
  }
  text += ']';
  return text;
}

}  // namespace parcelmix::native
