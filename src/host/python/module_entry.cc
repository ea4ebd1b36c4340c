#include "host/python/module_entry.h"

#include "host/python/entry_boundary.h"
#include "host/python/object.h"
#include "host/python/py_compat.h"
#include "host/python/python_host.h"
#include "host/python/traceback_record.h"
#include "host/python/version_check.h"
#include "job/failure_record.h"
#include "job/split_job.h"

namespace parcelmix::python {
namespace {

// The entry's state: one set per process, for as long as the library is
// loaded. Plain pointers, each a reference of the entry's own, in static
// storage without a destructor, since the interpreter may be gone when the
// library is.
struct EntryState {
  PyObject* module;            // released and cleared by the failure exit
  PyObject* module_namespace;  // the module's dict
  PyObject* builtin_module;
  PyObject* bound_range;
  int step_line;  // the failure position: the step that is running
};

EntryState state;

// The module offers no functions: its table holds only the end marker.
PyMethodDef no_methods[] = {{nullptr, nullptr, 0, nullptr}};
ModuleDefinition module_definition("parcelmix", no_methods);

// Puts a new reference in a slot of the state, releasing the one a run
// before this one left there.
void keep(PyObject*& slot, Object value) noexcept {
  PyObject* previous = slot;
  slot = value.release();
  Py_XDECREF(previous);
}

// Set-up after the version check: the module, its namespace, the built-ins,
// the name table and range. (The traceback record makes its own empty code
// values, so set-up keeps none.) Every failure here reports the set-up
// line, except the missing built-in range.
void set_up() {
  keep(state.module, checked(module_definition.create()));
  PyObject* module = state.module;
  keep(state.module_namespace, Object::borrow(PyModule_GetDict(module)));
  PyObject* builtin_module = PyImport_AddModule(builtin_module_name);  // borrowed
  if (builtin_module == nullptr) throw PythonError();
  keep(state.builtin_module, Object::borrow(builtin_module));
  check_status(PyObject_SetAttrString(module, "__builtins__", builtin_module));

  NameTable& names = name_table();
  names.make();

  // The pass's one call of range() is bound here, before any step runs;
  // without it the run fails as the pass would, at its line.
  state.step_line = range_step_line;
  PyObject* range = PyObject_GetAttr(builtin_module, names.name(Name::range));
  if (range == nullptr) raise_name_error(names.name(Name::range));
  keep(state.bound_range, Object::steal(range));
  state.step_line = set_up_step_line;
}

}  // namespace

PyObject* enter_module(const char* running_version) noexcept {
  // No module exists until this call creates one (a complete run before
  // this one keeps its module through sys.modules).
  keep(state.module, Object());
  state.step_line = set_up_step_line;
  const bool complete = completes_at_boundary([running_version] {
    check_host_version(running_version);
    set_up();
    PythonHost host(state.module_namespace, state.builtin_module, state.bound_range, name_table(),
                    state.step_line);
    run_split_job(host);

    state.step_line = set_up_step_line;
    Object test_dict = checked(PyDict_New());
    check_status(PyDict_SetItem(state.module_namespace, name_table().name(Name::test_dict), test_dict.get()));
  });
  if (complete) {
    Py_INCREF(state.module);  // the caller's; the entry keeps its own
    return state.module;
  }

  // The failure exit. Every temporary of the failing step went with the
  // stack. A failure always leaves its exception set; should the
  // interpreter ever fail without one, the import still fails.
  //
  // The entry gives up its module. Python 2 keeps it where creation
  // registered it, in sys.modules, with the namespace of the failed run;
  // importing again needs that entry deleted first, as for any extension
  // whose init failed. Python 3 never registers a module whose init failed.
  // Either way the record's frame holds the namespace.
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, record_function_name);
  if (state.module != nullptr) {
    if (state.module_namespace != nullptr) add_traceback_record(state.module_namespace, state.step_line);
    keep(state.module, Object());
  }
  return nullptr;
}

}  // namespace parcelmix::python
