#include "host/python/version_check.h"

#include <Python.h>

#include <cctype>
#include <cstring>

#include "host/python/object.h"

namespace parcelmix::python {
namespace {

// The "major.minor" that a version text begins with ("3.12" of
// "3.12.1 (main, ...)"): digits, a dot, digits, as far as the buffer holds.
// A text that does not go that far gives what it has ("2." of "2.").
void major_minor_of(const char* version_text, char* buffer, std::size_t size) {
  std::size_t length = 0;
  bool dot_seen = false;
  for (const char* character = version_text; *character != '\0' && length + 1 < size; ++character) {
    if (*character == '.' && !dot_seen && length > 0) {
      dot_seen = true;
    } else if (!std::isdigit(static_cast<unsigned char>(*character))) {
      break;
    }
    buffer[length++] = *character;
  }
  buffer[length] = '\0';
}

}  // namespace

void check_host_version(const char* running_version) {
  char compiled[16];
  PyOS_snprintf(compiled, sizeof compiled, "%d.%d", PY_MAJOR_VERSION, PY_MINOR_VERSION);
  char running[16];
  major_minor_of(running_version, running, sizeof running);
  if (std::strcmp(compiled, running) == 0) return;

  char message[200];
  PyOS_snprintf(message, sizeof message,
                "compiletime version %s of module '%.100s' does not match runtime version %s", compiled,
                "parcelmix", running);
  check_status(PyErr_WarnEx(nullptr, message, 1));
}

}  // namespace parcelmix::python
