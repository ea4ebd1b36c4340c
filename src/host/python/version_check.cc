#include "host/python/version_check.h"

#include <Python.h>

#include "host/python/object.h"

namespace parcelmix::python {

void check_host_version(const char* running_version) {
  // Both texts are cut to three characters, "2.7", and only the major digit
  // and the digit after the dot are compared: any 2.7.x passes.
  char compiled[4];
  PyOS_snprintf(compiled, sizeof compiled, "%d.%d", PY_MAJOR_VERSION, PY_MINOR_VERSION);
  char running[4] = {};
  PyOS_snprintf(running, sizeof running, "%s", running_version);
  if (compiled[0] == running[0] && compiled[2] == running[2]) return;

  char message[200];
  PyOS_snprintf(message, sizeof message,
                "compiletime version %s of module '%.100s' does not match runtime version %s", compiled,
                "parcelmix", running);
  check_status(PyErr_WarnEx(nullptr, message, 1));
}

}  // namespace parcelmix::python
