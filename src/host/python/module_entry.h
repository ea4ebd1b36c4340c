// The whole import of parcelmix: the version check, the module and its
// namespace, the job, and the failure exit.
#ifndef PARCELMIX_HOST_PYTHON_MODULE_ENTRY_H
#define PARCELMIX_HOST_PYTHON_MODULE_ENTRY_H

#include <Python.h>

namespace parcelmix::python {

// What the module's exported entry does, with the interpreter's version
// text given rather than read, so that the version check can be driven with
// any text. After a complete run it returns a new reference to the module
// (the entry keeps one of its own) with no exception pending; after a
// failure, null with the failure's exception pending.
PyObject* enter_module(const char* running_version) noexcept;

}  // namespace parcelmix::python

#endif  // PARCELMIX_HOST_PYTHON_MODULE_ENTRY_H
