// The one place where the module's C++ meets the interpreter's error
// handling: whatever the job throws becomes the interpreter's pending error,
// so that an import can fail but never take the process down with it.
#ifndef PARCELMIX_HOST_PYTHON_ENTRY_BOUNDARY_H
#define PARCELMIX_HOST_PYTHON_ENTRY_BOUNDARY_H

#include <Python.h>

#include <exception>
#include <new>

#include "host/python/object.h"

namespace parcelmix::python {

// Runs body() and says whether it completed. When it throws, the exception
// ends here with an interpreter error pending: PythonError leaves the one
// the interpreter set, bad_alloc is MemoryError, any other C++ exception a
// RuntimeError with its text.
template <class Body>
bool completes_at_boundary(Body&& body) noexcept {
  try {
    body();
    return true;
  } catch (const PythonError&) {
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
  }
  return false;
}

}  // namespace parcelmix::python

#endif  // PARCELMIX_HOST_PYTHON_ENTRY_BOUNDARY_H
