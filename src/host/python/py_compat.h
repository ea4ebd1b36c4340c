// Everything in the module that depends on the interpreter's version, in one
// place: Python 2.7, and Python 3 from 3.6 on. The rest of the module calls
// these and has no version test of its own.
#ifndef PARCELMIX_HOST_PYTHON_PY_COMPAT_H
#define PARCELMIX_HOST_PYTHON_PY_COMPAT_H

#include <Python.h>
#include <frameobject.h>

#if PY_MAJOR_VERSION == 2 && PY_MINOR_VERSION != 7
#error "parcelmix is built for Python 2.7 or Python 3.6 and later"
#endif
#if PY_MAJOR_VERSION == 3 && PY_MINOR_VERSION < 6
#error "parcelmix is built for Python 2.7 or Python 3.6 and later"
#endif

// The exported entry. Python 2: "init" followed by the module name,
// returning nothing. Python 3: "PyInit_" followed by the name, returning the
// module (a new reference) or null with the exception set. PyMODINIT_FUNC
// gives no default visibility on ELF before 3.9, and the module is compiled
// with hidden visibility, so the entry says so itself.
#if defined(_WIN32)
#define PARCELMIX_ENTRY_DECLARATION extern "C" __declspec(dllexport)
#else
#define PARCELMIX_ENTRY_DECLARATION extern "C" __attribute__((visibility("default")))
#endif
// PARCELMIX_ENTRY_RESULT(module) ends the entry with a new reference to the
// module it made, or null on failure: Python 3's import takes it; Python 2's
// finds the module in sys.modules, so the reference is dropped.
#if PY_MAJOR_VERSION == 2
#define PARCELMIX_MODULE_ENTRY(name) PARCELMIX_ENTRY_DECLARATION void init##name(void)
#define PARCELMIX_ENTRY_RESULT(module) \
  do {                                 \
    PyObject* made_ = (module);        \
    Py_XDECREF(made_);                 \
  } while (false)
#else
#define PARCELMIX_MODULE_ENTRY(name) PARCELMIX_ENTRY_DECLARATION PyObject* PyInit_##name(void)
#define PARCELMIX_ENTRY_RESULT(module) return (module)
#endif

namespace parcelmix::python {

inline constexpr bool python3 = PY_MAJOR_VERSION >= 3;

// The API version declared at module creation (1013 on every version built).
inline constexpr int module_api_version = 1013;
static_assert(PYTHON_API_VERSION == module_api_version, "headers of another API version");

// A module's definition and its creation: the given function table, no
// documentation, no state of its own. The definition lives as long as the
// library (Python 3's interpreter keeps a pointer to it).
//
// create() gives a new reference, or null with the exception set. Python 2
// registers the module in sys.modules at once (and hands out a borrowed
// reference, taken here); Python 3's import registers the module that the
// entry returns, and only when the entry succeeds.
class ModuleDefinition {
 public:
#if PY_MAJOR_VERSION == 2
  ModuleDefinition(const char* name, PyMethodDef* methods) noexcept : name_(name), methods_(methods) {}
  PyObject* create() {
    PyObject* module = Py_InitModule4(name_, methods_, nullptr, nullptr, module_api_version);  // borrowed
    Py_XINCREF(module);
    return module;
  }

 private:
  const char* name_;
  PyMethodDef* methods_;
#else
  ModuleDefinition(const char* name, PyMethodDef* methods) noexcept
      : definition_{PyModuleDef_HEAD_INIT, name, nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr} {}
  PyObject* create() { return PyModule_Create2(&definition_, module_api_version); }

 private:
  PyModuleDef definition_;
#endif
};

// The name the built-in module is registered under.
inline constexpr const char* builtin_module_name = python3 ? "builtins" : "__builtin__";

// The level of the plain import statement: Python 2's -1 (the package of
// the importing module first, then absolute); Python 3 refuses -1, and its
// plain import is 0.
inline constexpr long plain_import_level = python3 ? 0 : -1;

// The host's text type: byte strings on Python 2, str on Python 3. The
// module's own texts are ASCII, so either is made from their bytes.
#if PY_MAJOR_VERSION == 2
inline PyObject* text_type() { return reinterpret_cast<PyObject*>(&PyString_Type); }
inline PyObject* text_from_bytes(const char* bytes, Py_ssize_t size) {
  return PyString_FromStringAndSize(bytes, size);
}
inline PyObject* interned_text(const char* text) { return PyString_InternFromString(text); }
// The bytes of a text made by this module (its names), for messages.
inline const char* text_bytes_of(PyObject* text) { return PyString_AS_STRING(text); }
#else
inline PyObject* text_type() { return reinterpret_cast<PyObject*>(&PyUnicode_Type); }
inline PyObject* text_from_bytes(const char* bytes, Py_ssize_t size) {
  return PyUnicode_FromStringAndSize(bytes, size);
}
inline PyObject* interned_text(const char* text) { return PyUnicode_InternFromString(text); }
inline const char* text_bytes_of(PyObject* text) { return PyUnicode_AsUTF8(text); }
#endif

// Integers: int and long on Python 2, int alone on Python 3.
#if PY_MAJOR_VERSION == 2
inline PyObject* integer_from_long(long value) { return PyInt_FromLong(value); }
inline PyObject* integer_from_size(Py_ssize_t value) { return PyInt_FromSsize_t(value); }
inline bool is_exact_integer(PyObject* value) {
  return PyInt_CheckExact(value) || PyLong_CheckExact(value);
}
inline PyObject* integer_of(PyObject* value) { return PyNumber_Int(value); }
#else
inline PyObject* integer_from_long(long value) { return PyLong_FromLong(value); }
inline PyObject* integer_from_size(Py_ssize_t value) { return PyLong_FromSsize_t(value); }
inline bool is_exact_integer(PyObject* value) { return PyLong_CheckExact(value); }
inline PyObject* integer_of(PyObject* value) { return PyNumber_Long(value); }
#endif

// The group size's division: Python 2's classic "/" of two integers, which
// floors; on Python 3 "//", so that the grouping is the same everywhere.
#if PY_MAJOR_VERSION == 2
inline PyObject* group_size_divide(PyObject* dividend, PyObject* divisor) {
  return PyNumber_Divide(dividend, divisor);
}
#else
inline PyObject* group_size_divide(PyObject* dividend, PyObject* divisor) {
  return PyNumber_FloorDivide(dividend, divisor);
}
#endif

// An object of the system module, borrowed, or null when it has none.
inline PyObject* system_object(const char* name) { return PySys_GetObject(const_cast<char*>(name)); }

// The print statement's soft space: Python 2 writes the " " an earlier
// "print x," owes and clears the flag; Python 3's print has none.
#if PY_MAJOR_VERSION == 2
inline bool take_soft_space(PyObject* stream) { return PyFile_SoftSpace(stream, 0) != 0; }
#else
inline bool take_soft_space(PyObject*) { return false; }
#endif

// Python 3's print writes nothing, and fails nothing, when sys.stdout is
// None; Python 2's print statement writes to None and fails on it.
inline bool prints_nothing_to(PyObject* stream) { return python3 && stream == Py_None; }

// The unpack errors of "basename, ext = ..." with their interpreter's own
// messages: more than two items, and fewer (obtained, 0 or 1).
inline void set_too_many_values_error() {
  PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", static_cast<Py_ssize_t>(2));
}
inline void set_not_enough_values_error(Py_ssize_t obtained) {
#if PY_MAJOR_VERSION == 2
  PyErr_Format(PyExc_ValueError, "need more than %zd value%.1s to unpack", obtained, obtained == 1 ? "" : "s");
#else
  PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected %zd, got %zd)",
               static_cast<Py_ssize_t>(2), obtained);
#endif
}

// The unpack of a value that cannot be walked at all: from 3.7 the
// interpreter replaces iter()'s TypeError, for a type with neither __iter__
// nor item access, by a message of its own; 2.7 and 3.6 leave iter()'s.
inline void replace_not_iterable_error(PyObject* value) {
#if PY_VERSION_HEX >= 0x03070000
  if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(value)->tp_iter == nullptr && !PySequence_Check(value)) {
    PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(value)->tp_name);
  }
#else
  static_cast<void>(value);
#endif
}

// The pending exception, set aside while the traceback record is made and
// put back unchanged (3.12 keeps it as one object).
#if PY_VERSION_HEX >= 0x030C0000
struct SetAsideError {
  PyObject* exception;
};
inline SetAsideError set_error_aside() { return {PyErr_GetRaisedException()}; }
inline void restore_error(const SetAsideError& error) { PyErr_SetRaisedException(error.exception); }
#else
struct SetAsideError {
  PyObject* type;
  PyObject* value;
  PyObject* traceback;
};
inline SetAsideError set_error_aside() {
  SetAsideError error;
  PyErr_Fetch(&error.type, &error.value, &error.traceback);
  return error;
}
inline void restore_error(const SetAsideError& error) { PyErr_Restore(error.type, error.value, error.traceback); }
#endif

// The current line of a frame made for a traceback record. From 3.11 the
// frame is opaque and a new frame's line is its code's first line, which
// the record's code already carries.
#if PY_VERSION_HEX >= 0x030B0000
inline void set_frame_line(PyFrameObject*, int) {}
#else
inline void set_frame_line(PyFrameObject* frame, int line) { frame->f_lineno = line; }
#endif

}  // namespace parcelmix::python

#endif  // PARCELMIX_HOST_PYTHON_PY_COMPAT_H
