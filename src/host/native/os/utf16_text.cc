/*
 * Converts names between UTF-16 and UTF-8 one code point at a time, keeping unpaired surrogates
 * instead of rejecting them. One direction joins surrogate pairs and hands each code to
 * append_utf8; the other lets decode_utf8 read a sequence and advance the index, then append_utf16
 * splits large codes into pairs again. No state outlives a call, and malformed bytes yield
 * replacement characters rather than an error.
 */
#include "host/native/os/utf16_text.h"

#include <cstdint>

namespace parcelmix::native {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    // The 20 bits left after the subtraction are shared out ten and ten: 0x1F600 leaves 0xF600,
    // giving 0xD83D and 0xDE00.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

// The code point of the UTF-8 sequence at bytes[index], moving index past
// it; kReplacement (one byte consumed) for a byte that starts no complete
// sequence or for an overlong form. Encoded surrogates are taken as they
// are: that is how a lone surrogate travels.
char32_t decode_utf8(std::string_view bytes, std::size_t& index) {
  const auto lead = static_cast<std::uint8_t>(bytes[index]);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    ++index;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    ++index;
    return kReplacement;
  }
  if (index + length > bytes.size()) {
    ++index;
    return kReplacement;
  }
  for (std::size_t offset = 1; offset < length; ++offset) {
    const auto next = static_cast<std::uint8_t>(bytes[index + offset]);
    if ((next & 0xC0) != 0x80) {
      // Only the lead byte is given up, so the byte that broke the sequence is decoded afresh: E2
      // 41 42 gives U+FFFD, A, B.
      ++index;
      return kReplacement;
    }
    code = (code << 6) | (next & 0x3F);
  }
  // C0 80 would decode to 0, below the two-byte minimum 0x80, and F4 90 80 80 to 0x110000, past
  // the last code point.
  if (code < smallest || code > 0x10FFFF) {
    ++index;
    return kReplacement;
  }
  index += length;
  return code;
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t index = 0; index < units.size(); ++index) {
    const char32_t unit = units[index];
    if (is_high_surrogate(unit) && index + 1 < units.size() && is_low_surrogate(units[index + 1])) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[index + 1] - 0xDC00));
      ++index;
    } else {
      // A lone 0xD800 comes out as ED A0 80, which decode_utf8 turns back into 0xD800.
      append_utf8(out, unit);
    }
  }
  return out;
}

std::u16string utf16_from_utf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  // The loop has no step of its own: decode_utf8 moves index by at least one byte on every path,
  // which ends it.
  for (std::size_t index = 0; index < bytes.size();) append_utf16(out, decode_utf8(bytes, index));
  return out;
}

}  // namespace parcelmix::native
