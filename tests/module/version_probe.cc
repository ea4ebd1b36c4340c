// A test-only module, parcelmix_version_probe, built with the module's code:
// enter(version_text) runs the import of parcelmix as if the interpreter
// reported another version text, and through_boundary(kind) throws a C++
// exception of the given kind inside the entry's catch boundary.
#include <new>
#include <stdexcept>
#include <string>

#include "host/python/entry_boundary.h"
#include "host/python/module_entry.h"
#include "host/python/py_compat.h"

namespace {

// enter(version_text): the import of parcelmix; returns the module, or
// raises what the import would raise.
PyObject* enter(PyObject*, PyObject* arguments) {
  const char* version_text = nullptr;
  if (!PyArg_ParseTuple(arguments, "s:enter", &version_text)) return nullptr;
  return parcelmix::python::enter_module(version_text);
}

// through_boundary(kind): "runtime_error" throws std::runtime_error("a C++
// failure"), "bad_alloc" std::bad_alloc, "other" an int; what the boundary
// makes of it is raised. Returns None should the boundary let it complete.
PyObject* through_boundary(PyObject*, PyObject* arguments) {
  const char* kind_text = nullptr;
  if (!PyArg_ParseTuple(arguments, "s:through_boundary", &kind_text)) return nullptr;
  const std::string kind = kind_text;
  const bool complete = parcelmix::python::completes_at_boundary([&kind] {
    if (kind == "runtime_error") throw std::runtime_error("a C++ failure");
    if (kind == "bad_alloc") throw std::bad_alloc();
    if (kind == "other") throw 7;
  });
  if (!complete) return nullptr;
  Py_RETURN_NONE;
}

PyMethodDef probe_methods[] = {
    {"enter", enter, METH_VARARGS, nullptr},
    {"through_boundary", through_boundary, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

parcelmix::python::ModuleDefinition probe_definition("parcelmix_version_probe", probe_methods);

}  // namespace

PARCELMIX_MODULE_ENTRY(parcelmix_version_probe) { PARCELMIX_ENTRY_RESULT(probe_definition.create()); }
