// Everything in the module that depends on the interpreter's major version,
// in one place. Only Python 2.7 is built; each item names what stands in
// its place on Python 3, so that a port touches this header and nothing else.
#ifndef PARCELMIX_HOST_PYTHON_PY_COMPAT_H
#define PARCELMIX_HOST_PYTHON_PY_COMPAT_H

#include <Python.h>
#include <frameobject.h>

#if PY_MAJOR_VERSION != 2
#error "parcelmix is built for Python 2.7 only"
#endif

// The exported entry: "init" followed by the module name, returning nothing.
// (Python 3: PyInit_parcelmix, returning the module.) The interpreter's
// PyMODINIT_FUNC gives no default visibility on ELF, and the module is
// compiled with hidden visibility, so the entry says so itself.
#if defined(_WIN32)
#define PARCELMIX_MODULE_ENTRY(name) PyMODINIT_FUNC init##name(void)
#else
#define PARCELMIX_MODULE_ENTRY(name) \
  extern "C" __attribute__((visibility("default"))) void init##name(void)
#endif

namespace parcelmix::python {

// The API version declared at module creation.
inline constexpr int module_api_version = 1013;
static_assert(PYTHON_API_VERSION == module_api_version, "headers of another API version");

// Creates and registers the module; a borrowed reference, or null with the
// exception set. (Python 3: PyModule_Create with a PyModuleDef.)
inline PyObject* create_module(const char* name, PyMethodDef* methods) {
  return Py_InitModule4(name, methods, nullptr, nullptr, module_api_version);
}

// The name the built-in module is registered under. (Python 3: "builtins".)
inline constexpr const char* builtin_module_name = "__builtin__";

// The host's text type: byte strings. (Python 3: PyUnicode_*.)
inline PyObject* text_type() { return reinterpret_cast<PyObject*>(&PyString_Type); }
inline PyObject* text_from_bytes(const char* bytes, Py_ssize_t size) {
  return PyString_FromStringAndSize(bytes, size);
}
inline PyObject* interned_text(const char* text) { return PyString_InternFromString(text); }
// The bytes of a text made by this module (its names), for messages.
inline const char* text_bytes_of(PyObject* text) { return PyString_AS_STRING(text); }

// Integers: int and long. (Python 3: long only.)
inline PyObject* integer_from_size(Py_ssize_t value) { return PyInt_FromSsize_t(value); }
inline bool is_exact_integer(PyObject* value) {
  return PyInt_CheckExact(value) || PyLong_CheckExact(value);
}
inline PyObject* integer_of(PyObject* value) { return PyNumber_Int(value); }

// The "/" of two integers: classic division, which floors.
// (Python 3: PyNumber_FloorDivide gives the same quotient.)
inline PyObject* classic_divide(PyObject* dividend, PyObject* divisor) {
  return PyNumber_Divide(dividend, divisor);
}

// An object of the system module, borrowed, or null when it has none.
inline PyObject* system_object(const char* name) { return PySys_GetObject(const_cast<char*>(name)); }

// The current line of a frame made for a traceback record.
// (Python 3.11 and later: the line comes from the code object alone.)
inline void set_frame_line(PyFrameObject* frame, int line) { frame->f_lineno = line; }

}  // namespace parcelmix::python

#endif  // PARCELMIX_HOST_PYTHON_PY_COMPAT_H
