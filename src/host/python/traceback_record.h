// The module's own entry in the report of a failed import.
#ifndef PARCELMIX_HOST_PYTHON_TRACEBACK_RECORD_H
#define PARCELMIX_HOST_PYTHON_TRACEBACK_RECORD_H

#include <Python.h>

namespace parcelmix::python {

// Adds one traceback entry to the pending exception: function
// "init parcelmix" in "parcelmix.py" (job/failure_record.h) at step_line, its frame's globals the
// module namespace. Made with the public calls only. When the interpreter
// cannot make it, the entry is left out and the pending exception stays
// exactly as it was.
void add_traceback_record(PyObject* module_namespace, int step_line) noexcept;

}  // namespace parcelmix::python

#endif  // PARCELMIX_HOST_PYTHON_TRACEBACK_RECORD_H
