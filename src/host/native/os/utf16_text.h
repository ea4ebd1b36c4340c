// Text between the host's byte strings (UTF-8) and the UTF-16 of the
// Windows wide calls. Windows names are sequences of 16-bit units that need
// not be valid UTF-16 (a lone surrogate is a legal file name there), so the
// conversion is WTF-8: valid UTF-16 becomes plain UTF-8, and a lone
// surrogate becomes its own three-byte form, so that every name read from a
// folder opens again when passed back.
#ifndef PARCELMIX_HOST_NATIVE_UTF16_TEXT_H
#define PARCELMIX_HOST_NATIVE_UTF16_TEXT_H

#include <string>
#include <string_view>

namespace parcelmix::native {

std::string utf8_from_utf16(std::u16string_view units);

// The inverse. Bytes that are no UTF-8 (which no name from the wide calls
// gives) become U+FFFD each, as the system's own conversion does.
std::u16string utf16_from_utf8(std::string_view bytes);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_UTF16_TEXT_H
