// The error types the native host raises, spelled as the interpreter's
// report prints them. One place for them, so that a type cannot be spelled
// two ways among the many places that raise it.
#ifndef PARCELMIX_HOST_NATIVE_ERROR_KINDS_H
#define PARCELMIX_HOST_NATIVE_ERROR_KINDS_H

namespace parcelmix::native::error_kind {

// Failed system calls: the os module's, file objects', Windows' own.
inline constexpr char os_error[] = "OSError";
inline constexpr char io_error[] = "IOError";
inline constexpr char windows_error[] = "WindowsError";

// shutil's refusals: the same file twice, a named pipe.
inline constexpr char shutil_error[] = "shutil.Error";
inline constexpr char special_file_error[] = "shutil.SpecialFileError";

// The job's values: a missing variable, an index, a count.
inline constexpr char name_error[] = "NameError";
inline constexpr char index_error[] = "IndexError";
inline constexpr char value_error[] = "ValueError";
inline constexpr char zero_division_error[] = "ZeroDivisionError";
// The command's own reading of the dataset: an annotation that is no XML.
inline constexpr char parse_error[] = "ParseError";

// The run itself: memory, a stop signal, a fault of this program.
inline constexpr char memory_error[] = "MemoryError";
inline constexpr char keyboard_interrupt[] = "KeyboardInterrupt";
inline constexpr char terminated[] = "Terminated";
inline constexpr char system_error[] = "SystemError";

}  // namespace parcelmix::native::error_kind

#endif  // PARCELMIX_HOST_NATIVE_ERROR_KINDS_H
