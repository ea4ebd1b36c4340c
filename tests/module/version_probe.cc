// A test-only module, parcelmix_version_probe, that runs the import of
// parcelmix as if the interpreter reported another version text: the same
// code as the real module, entered through enter(version_text) instead of
// initparcelmix.
#include "host/python/module_entry.h"
#include "host/python/py_compat.h"

namespace {

// enter(version_text): the import of parcelmix; returns the module, or
// raises what the import would raise.
PyObject* enter(PyObject*, PyObject* arguments) {
  const char* version_text = nullptr;
  if (!PyArg_ParseTuple(arguments, "s:enter", &version_text)) return nullptr;
  parcelmix::python::enter_module(version_text);
  if (PyErr_Occurred()) return nullptr;
  PyObject* module = PyDict_GetItemString(PyImport_GetModuleDict(), "parcelmix");
  Py_XINCREF(module);
  return module;
}

PyMethodDef probe_methods[] = {
    {"enter", enter, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PARCELMIX_MODULE_ENTRY(parcelmix_version_probe) {
  parcelmix::python::create_module("parcelmix_version_probe", probe_methods);
}
