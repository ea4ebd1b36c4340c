// The interpreter's text forms of byte strings, as Python 2.7 writes them.
#ifndef PARCELMIX_HOST_NATIVE_TEXT_FORM_H
#define PARCELMIX_HOST_NATIVE_TEXT_FORM_H

#include <string>
#include <string_view>
#include <vector>

namespace parcelmix::native {

// repr() of a byte string: single quotes unless the text holds a single
// quote and no double quote; backslash, the quote, \t \n \r escaped; every
// other byte outside the printable ASCII range as \xhh.
std::string quoted_text(std::string_view bytes);

// str() of a list of byte strings: "[" items in quoted form, ", " between, "]".
std::string list_text(const std::vector<std::string>& items);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_TEXT_FORM_H
