#include "host/python/traceback_record.h"

#include "host/python/object.h"
#include "host/python/py_compat.h"
#include "job/failure_record.h"

namespace parcelmix::python {

void add_traceback_record(PyObject* module_namespace, int step_line) noexcept {
  // Making the code object and the frame may raise on its own (memory); the
  // failure being reported is set aside meanwhile and put back unchanged.
  const SetAsideError reported = set_error_aside();
  Object code = Object::steal(reinterpret_cast<PyObject*>(PyCode_NewEmpty(record_file_name, record_function_name, step_line)));
  Object frame;
  if (code) {
    frame = Object::steal(reinterpret_cast<PyObject*>(PyFrame_New(
        PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(code.get()), module_namespace, nullptr)));
  }
  if (!frame) PyErr_Clear();
  restore_error(reported);
  if (!frame) return;

  // The code's first line is the step line, so the entry shows it; the
  // frame's own line says the same to whoever reads the frame (from 3.11 a
  // new frame's line is its code's first line).
  PyFrameObject* record_frame = reinterpret_cast<PyFrameObject*>(frame.get());
  set_frame_line(record_frame, step_line);
  // Should this fail (memory), an exception is still pending, so the import
  // fails all the same, only without the record.
  PyTraceBack_Here(record_frame);
}

}  // namespace parcelmix::python
