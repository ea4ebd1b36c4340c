/*
 * Writes text and newline separately, so a failure on the second can leave an unended line.
 */
#include "host/native/console.h"

#include <cerrno>
#include <string_view>

#include "host/native/error_kinds.h"
#include "host/native/host_error.h"

namespace parcelmix::native {

void StreamConsole::write_line(const std::string& text) {
  for (const std::string_view piece : {std::string_view(text), std::string_view("\n")}) {
    if (std::fwrite(piece.data(), 1, piece.size(), stream_) != piece.size() || std::ferror(stream_)) {
      const int error_number = errno;
      // The error flag is sticky: left set, it would fail every later line too.
      std::clearerr(stream_);
      raise_system_error(error_kind::io_error, error_number);
    }
  }
}

}  // namespace parcelmix::native
