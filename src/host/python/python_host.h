// The real interpreter as the host of the split job: every operation the job
// asks for (see job/split_job.h) done with the interpreter's own objects,
// modules and built-ins, in the module namespace.
#ifndef PARCELMIX_HOST_PYTHON_PYTHON_HOST_H
#define PARCELMIX_HOST_PYTHON_PYTHON_HOST_H

#include <Python.h>

#include <cstddef>
#include <optional>
#include <utility>

#include "host/python/object.h"
#include "job/job_names.h"

namespace parcelmix::python {

// The names the host itself looks up, besides the job's variables and texts.
enum class Name : int {
  import_function,  // "__import__", on the built-in module
  range,            // "range", on the built-in module
  argv,
  path,
  join,
  listdir,
  exists,
  makedirs,
  splitext,
  copy,
  shuffle,
  format,
  test_dict,  // "__test__", stored after the job's last step
};
inline constexpr std::size_t name_count = static_cast<std::size_t>(Name::test_dict) + 1;

// One interpreter string for every name and literal text, and the integer 1,
// made once per process and never released: they outlive every run, and an
// interned string is shared with the interpreter anyway.
class NameTable {
 public:
  // Makes whatever is not made yet; PythonError when the interpreter cannot.
  void make();

  PyObject* var(Var var) const { return vars_[static_cast<std::size_t>(var)]; }
  PyObject* text(Text text) const { return texts_[static_cast<std::size_t>(text)]; }
  PyObject* name(Name name) const { return names_[static_cast<std::size_t>(name)]; }
  PyObject* one() const { return one_; }

 private:
  PyObject* vars_[var_count] = {};
  PyObject* texts_[text_count] = {};
  PyObject* names_[name_count] = {};
  PyObject* one_ = nullptr;
};

// The process's table. Static storage without a destructor: nothing is
// released after the interpreter has gone.
NameTable& name_table();

// Raises the interpreter's NameError for a name that neither the namespace
// nor the built-ins hold, and throws.
[[noreturn]] void raise_name_error(PyObject* name);

class PythonHost {
 public:
  using Value = Object;
  using Positions = Object;  // an iterator over the result of range()

  // Everything is borrowed from the module entry, which keeps it alive for
  // the whole run. step_line is the entry's failure position.
  PythonHost(PyObject* module_namespace, PyObject* builtin_module, PyObject* bound_range,
             const NameTable& names, int& step_line)
      : namespace_(module_namespace),
        builtins_(builtin_module),
        range_(bound_range),
        names_(names),
        step_line_(step_line) {}

  void at(int line) { step_line_ = line; }

  Object import_module(Var var);
  void store(Var var, const Object& value);
  Object load(Var var);
  Object argv();
  Object item(const Object& sequence, Py_ssize_t index);
  Object item(const Object& sequence, const Object& index);
  Object to_int(const Object& value);
  Object text(Text text) { return Object::borrow(names_.text(text)); }
  Object one() { return Object::borrow(names_.one()); }
  Object path_join(const Object& first, const Object& second);
  Object path_join(const Object& first, const Object& second, const Object& third);
  Object listdir(const Object& folder);
  Object len(const Object& list);
  Object floor_div(const Object& dividend, const Object& divisor);
  void shuffle(const Object& list);
  Object str(const Object& value);
  Object exists(const Object& path);
  bool truth(const Object& value);
  void makedirs(const Object& folder);
  Positions range(const Object& count);
  std::optional<Object> next_position(Positions& positions);
  Object splitext(const Object& name);
  std::pair<Object, Object> unpack_pair(const Object& value);
  Object add(const Object& left, const Object& right);
  Object multiply(const Object& left, const Object& right);
  Object greater(const Object& left, const Object& right);
  Object concat(const Object& left, const Object& right);
  void copy(const Object& from, const Object& to);
  Object format(const Object& template_text, const Object& first, const Object& second,
                const Object& third, const Object& fourth);
  void print_line(const Object& value);

 private:
  // module.attribute.attribute, the module read as a job variable at the
  // moment of the call, so that a patched function is the one called.
  Object module_function(Var module, Name attribute);
  Object module_function(Var module, Name path, Name attribute);

  PyObject* namespace_;
  PyObject* builtins_;
  PyObject* range_;
  const NameTable& names_;
  int& step_line_;
};

}  // namespace parcelmix::python

#endif  // PARCELMIX_HOST_PYTHON_PYTHON_HOST_H
