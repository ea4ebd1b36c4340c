#include "host/python/python_host.h"

#include <cstring>

#include "host/python/py_compat.h"

namespace parcelmix::python {
namespace {

constexpr const char* name_spellings[name_count] = {
    "__import__", "range",    "argv",     "path",    "join",   "listdir",  "exists",
    "makedirs",   "splitext", "copy",     "shuffle", "format", "__test__",
};

// Interns or makes one entry and hashes it, so that every later lookup with
// it finds its hash cached.
void make_entry(PyObject*& slot, PyObject* (*make)(const char*), const char* text) {
  if (slot != nullptr) return;
  Object entry = checked(make(text));
  if (PyObject_Hash(entry.get()) == -1) throw PythonError();
  slot = entry.release();
}

PyObject* plain_text(const char* text) { return text_from_bytes(text, static_cast<Py_ssize_t>(std::strlen(text))); }

inline PyObject* raw(const Object& object) { return object.get(); }
inline PyObject* raw(PyObject* object) { return object; }

// callable(arguments...), positional arguments only.
template <class... Arguments>
Object call(PyObject* callable, const Arguments&... arguments) {
  return checked(PyObject_CallFunctionObjArgs(callable, raw(arguments)..., nullptr));
}

Object attribute(PyObject* object, PyObject* name) { return checked(PyObject_GetAttr(object, name)); }

void write_text(const char* text, PyObject* stream) { check_status(PyFile_WriteString(text, stream)); }

}  // namespace

void NameTable::make() {
  // The job's variables and the two folder names are identifiers the
  // interpreter interns too; the other literals are plain strings.
  for (std::size_t index = 0; index < var_count; ++index) {
    make_entry(vars_[index], interned_text, var_name(static_cast<Var>(index)));
  }
  for (std::size_t index = 0; index < text_count; ++index) {
    const Text text = static_cast<Text>(index);
    const bool identifier = text == Text::jpeg_images || text == Text::annotations;
    make_entry(texts_[index], identifier ? interned_text : plain_text, text_bytes(text));
  }
  for (std::size_t index = 0; index < name_count; ++index) {
    make_entry(names_[index], interned_text, name_spellings[index]);
  }
  if (one_ == nullptr) one_ = checked(integer_from_long(1)).release();
}

NameTable& name_table() {
  static NameTable table;
  return table;
}

void raise_name_error(PyObject* name) {
  PyErr_Format(PyExc_NameError, "name '%.200s' is not defined", text_bytes_of(name));
  throw PythonError();
}

// The plain import statement's call: __import__ as the built-ins hold it now,
// with this module's namespace as globals and the interpreter's own level of
// a plain import (on Python 2, -1 searches the package of the module first
// when it has one).
Object PythonHost::import_module(Var var) {
  Object import_function = attribute(builtins_, names_.name(Name::import_function));
  Object from_list = checked(PyList_New(0));
  Object locals = checked(PyDict_New());
  Object level = checked(integer_from_long(plain_import_level));
  return call(import_function.get(), names_.var(var), namespace_, locals, from_list, level);
}

void PythonHost::store(Var var, const Object& value) {
  check_status(PyDict_SetItem(namespace_, names_.var(var), value.get()));
}

Object PythonHost::load(Var var) {
  PyObject* name = names_.var(var);
  if (PyObject* value = PyDict_GetItem(namespace_, name)) return Object::borrow(value);
  PyObject* builtin = PyObject_GetAttr(builtins_, name);
  if (builtin == nullptr) raise_name_error(name);  // replaces the AttributeError
  return Object::steal(builtin);
}

Object PythonHost::argv() { return attribute(load(Var::sys).get(), names_.name(Name::argv)); }

Object PythonHost::item(const Object& sequence, Py_ssize_t index) {
  Object index_object = checked(integer_from_size(index));
  return item(sequence, index_object);
}

Object PythonHost::item(const Object& sequence, const Object& index) {
  return checked(PyObject_GetItem(sequence.get(), index.get()));
}

Object PythonHost::to_int(const Object& value) {
  if (is_exact_integer(value.get())) return Object::borrow(value.get());
  return checked(integer_of(value.get()));
}

Object PythonHost::path_join(const Object& first, const Object& second) {
  return call(module_function(Var::os, Name::path, Name::join).get(), first, second);
}

Object PythonHost::path_join(const Object& first, const Object& second, const Object& third) {
  return call(module_function(Var::os, Name::path, Name::join).get(), first, second, third);
}

Object PythonHost::listdir(const Object& folder) {
  return call(module_function(Var::os, Name::listdir).get(), folder);
}

Object PythonHost::len(const Object& list) {
  const Py_ssize_t length = PyObject_Size(list.get());
  if (length < 0) throw PythonError();
  return checked(integer_from_size(length));
}

Object PythonHost::floor_div(const Object& dividend, const Object& divisor) {
  return checked(group_size_divide(dividend.get(), divisor.get()));
}

void PythonHost::shuffle(const Object& list) { call(module_function(Var::random, Name::shuffle).get(), list); }

Object PythonHost::str(const Object& value) { return call(text_type(), value); }

Object PythonHost::exists(const Object& path) {
  return call(module_function(Var::os, Name::path, Name::exists).get(), path);
}

bool PythonHost::truth(const Object& value) {
  const int result = PyObject_IsTrue(value.get());
  check_status(result);
  return result != 0;
}

void PythonHost::makedirs(const Object& folder) { call(module_function(Var::os, Name::makedirs).get(), folder); }

// range() was fetched once at set-up; it is called here once, and the pass
// then walks its result.
PythonHost::Positions PythonHost::range(const Object& count) {
  Object positions = call(range_, count);
  return checked(PyObject_GetIter(positions.get()));
}

std::optional<Object> PythonHost::next_position(Positions& positions) {
  PyObject* position = PyIter_Next(positions.get());
  if (position == nullptr) {
    if (PyErr_Occurred()) throw PythonError();
    return std::nullopt;
  }
  return Object::steal(position);
}

Object PythonHost::splitext(const Object& name) {
  return call(module_function(Var::os, Name::path, Name::splitext).get(), name);
}

namespace {

[[noreturn]] void raise_too_many_values() {
  set_too_many_values_error();
  throw PythonError();
}

[[noreturn]] void raise_need_more_values(Py_ssize_t obtained) {
  set_not_enough_values_error(obtained);
  throw PythonError();
}

// The next item of a walk; a walk that ends early is the unpack error, any
// other failure of the walk passes on as it is.
Object next_part(PyObject* iterator, Py_ssize_t obtained) {
  PyObject* part = PyIter_Next(iterator);
  if (part == nullptr) {
    if (PyErr_Occurred()) throw PythonError();
    raise_need_more_values(obtained);
  }
  return Object::steal(part);
}

}  // namespace

// "basename, ext = ...": an exact tuple or list by its size, anything else
// by walking it for two items and making sure there is no third.
std::pair<Object, Object> PythonHost::unpack_pair(const Object& value) {
  PyObject* parts = value.get();
  if (PyTuple_CheckExact(parts) || PyList_CheckExact(parts)) {
    const Py_ssize_t size = Py_SIZE(parts);
    if (size > 2) raise_too_many_values();
    if (size < 2) raise_need_more_values(size);
    return {Object::borrow(PySequence_Fast_GET_ITEM(parts, 0)), Object::borrow(PySequence_Fast_GET_ITEM(parts, 1))};
  }
  PyObject* walk = PyObject_GetIter(parts);
  if (walk == nullptr) {
    replace_not_iterable_error(parts);
    throw PythonError();
  }
  Object iterator = Object::steal(walk);
  Object first = next_part(iterator.get(), 0);
  Object second = next_part(iterator.get(), 1);
  Object third = Object::steal(PyIter_Next(iterator.get()));
  if (third) raise_too_many_values();
  if (PyErr_Occurred()) throw PythonError();
  return {std::move(first), std::move(second)};
}

Object PythonHost::add(const Object& left, const Object& right) {
  return checked(PyNumber_Add(left.get(), right.get()));
}

Object PythonHost::multiply(const Object& left, const Object& right) {
  return checked(PyNumber_Multiply(left.get(), right.get()));
}

Object PythonHost::greater(const Object& left, const Object& right) {
  return checked(PyObject_RichCompare(left.get(), right.get(), Py_GT));
}

// The "+" of two strings, as the interpreter's own expression makes it.
Object PythonHost::concat(const Object& left, const Object& right) {
  return checked(PyNumber_Add(left.get(), right.get()));
}

void PythonHost::copy(const Object& from, const Object& to) {
  call(module_function(Var::shutil, Name::copy).get(), from, to);
}

Object PythonHost::format(const Object& template_text, const Object& first, const Object& second,
                          const Object& third, const Object& fourth) {
  Object format_method = attribute(template_text.get(), names_.name(Name::format));
  return call(format_method.get(), first, second, third, fourth);
}

// The print statement's line (Python 3: print's): sys.stdout as the system
// module holds it now (not the job's variable sys), the soft space owed by
// an earlier "print x,", the text form, the line end. The stream is held for
// the whole line and never flushed.
void PythonHost::print_line(const Object& value) {
  PyObject* current_stream = system_object("stdout");
  if (current_stream == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "lost sys.stdout");
    throw PythonError();
  }
  if (prints_nothing_to(current_stream)) return;
  Object stream = Object::borrow(current_stream);
  if (take_soft_space(stream.get())) write_text(" ", stream.get());
  check_status(PyFile_WriteObject(value.get(), stream.get(), Py_PRINT_RAW));
  write_text("\n", stream.get());
}

Object PythonHost::module_function(Var module, Name attribute_name) {
  return attribute(load(module).get(), names_.name(attribute_name));
}

Object PythonHost::module_function(Var module, Name path, Name attribute_name) {
  Object inner = attribute(load(module).get(), names_.name(path));
  return attribute(inner.get(), names_.name(attribute_name));
}

}  // namespace parcelmix::python
