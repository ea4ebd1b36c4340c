// An owning handle for one interpreter object, and the exception that says
// "the interpreter has an error pending".
//
// Every reference the host takes lives in an Object from the moment it is
// made, so that a failing operation, which throws PythonError, releases the
// temporaries of its step on the way out. No code here calls Py_DECREF by
// hand where something could throw in between.
#ifndef PARCELMIX_HOST_PYTHON_OBJECT_H
#define PARCELMIX_HOST_PYTHON_OBJECT_H

#include <Python.h>

#include <exception>

namespace parcelmix::python {

// Thrown right after an interpreter call has failed and left its exception
// set. It carries nothing itself: the exception stays with the interpreter
// until the module entry hands it back.
class PythonError : public std::exception {
 public:
  const char* what() const noexcept override { return "a Python error is pending"; }
};

class Object {
 public:
  Object() noexcept = default;

  // Takes over a new reference (the result of most API calls).
  static Object steal(PyObject* object) noexcept { return Object(object); }
  // Takes a reference of its own to a borrowed object.
  static Object borrow(PyObject* object) noexcept {
    Py_XINCREF(object);
    return Object(object);
  }

  Object(Object&& other) noexcept : object_(other.release()) {}
  Object& operator=(Object&& other) noexcept {
    PyObject* old = object_;
    object_ = other.release();
    Py_XDECREF(old);
    return *this;
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object() { Py_XDECREF(object_); }

  PyObject* get() const noexcept { return object_; }
  // Hands the reference to the caller; the handle is empty afterwards.
  PyObject* release() noexcept {
    PyObject* object = object_;
    object_ = nullptr;
    return object;
  }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  explicit Object(PyObject* object) noexcept : object_(object) {}

  PyObject* object_ = nullptr;
};

// The new reference an API call returned, or PythonError when it returned
// none (the call has set the exception).
inline Object checked(PyObject* new_reference) {
  if (new_reference == nullptr) throw PythonError();
  return Object::steal(new_reference);
}

// For the calls that report failure as a negative status.
inline void check_status(int status) {
  if (status < 0) throw PythonError();
}

}  // namespace parcelmix::python

#endif  // PARCELMIX_HOST_PYTHON_OBJECT_H
