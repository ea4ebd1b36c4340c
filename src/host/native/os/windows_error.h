// The interpreter's errors for failed Windows calls, for the *_windows.cc
// files. Python 2.7 on Windows reports a failed os call as WindowsError with
// the system's error code and text ("[Error 3] The system cannot find the
// path specified: 'data\\Annotations/*.*'"), and a failed file open, read or
// write as IOError with the C runtime's errno for that code ("[Errno 2] No
// such file or directory: 'data\\JPEGImages\\a.jpg'").
#ifndef PARCELMIX_HOST_NATIVE_WINDOWS_ERROR_H
#define PARCELMIX_HOST_NATIVE_WINDOWS_ERROR_H

#include <string>

namespace parcelmix::native {

// The errno the C runtime sets for a Windows error code (its _dosmaperr
// table; EINVAL for codes it does not list), which is also the errno the
// interpreter's WindowsError carries beside the code. A pure function.
int errno_from_windows_error(unsigned long error_code);

// The system's text for the code as the interpreter shows it: without its
// trailing full stop and line end. The common codes have the text of an
// English Windows, whatever language this one speaks.
std::string windows_error_text(unsigned long error_code);

// "WindowsError" "[Error N] text: 'path'", whose cause is the errno the
// interpreter's WindowsError maps the code to, the path and the text.
[[noreturn]] void raise_windows_error(unsigned long error_code, const std::string& path);

// "IOError" "[Errno N] strerror: 'path'" with the C runtime's errno for the
// code. An EINVAL from opening a file reads as the interpreter's open()
// words it: "[Errno 22] invalid mode ('rb') or filename: 'path'", mode being
// the open's mode, and its cause's reason is the code's own text.
[[noreturn]] void raise_open_error(unsigned long error_code, const char* mode, const std::string& path);

// "IOError" "[Errno N] strerror", no path: a failed read or write.
[[noreturn]] void raise_transfer_error(unsigned long error_code);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_WINDOWS_ERROR_H
