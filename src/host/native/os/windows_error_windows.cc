/*
 * Maps a Windows error code to an errno and a text, and throws the interpreter-style errors built
 * from them. One table, searched by known_error, serves both lookups; a code missing from it gets
 * EINVAL and whatever text FormatMessageW supplies. The raise functions take the code as an
 * argument and never read the last error themselves, so a caller has to fetch it before another
 * call can overwrite it.
 */
#include "host/native/os/windows_error.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "host/native/error_kinds.h"
#include "host/native/host_error.h"
#include "host/native/values/text_form.h"
#include "host/native/os/utf16_text.h"

namespace parcelmix::native {

namespace {

// One table row. The text views a string literal, so it stays valid for the whole run.
struct ErrorEntry {
  DWORD code;
  int error_number;
  std::string_view text;  // as an English Windows words it, full stop dropped
};

// The codes the job's calls meet; the errno column is the C runtime's.
constexpr ErrorEntry kKnownErrors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT, "The system cannot find the file specified"},
    {ERROR_PATH_NOT_FOUND, ENOENT, "The system cannot find the path specified"},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE, "The system cannot open the file"},
    {ERROR_ACCESS_DENIED, EACCES, "Access is denied"},
    {ERROR_INVALID_HANDLE, EBADF, "The handle is invalid"},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM, "Not enough storage is available to process this command"},
    {ERROR_OUTOFMEMORY, ENOMEM, "Not enough storage is available to complete this operation"},
    {ERROR_INVALID_DRIVE, ENOENT, "The system cannot find the drive specified"},
    {ERROR_NOT_SAME_DEVICE, EXDEV, "The system cannot move the file to a different disk drive"},
    {ERROR_WRITE_PROTECT, EACCES, "The media is write protected"},
    {ERROR_NOT_READY, EACCES, "The device is not ready"},
    {ERROR_SHARING_VIOLATION, EACCES,
     "The process cannot access the file because it is being used by another process"},
    {ERROR_LOCK_VIOLATION, EACCES,
     "The process cannot access the file because another process has locked a portion of the file"},
    {ERROR_HANDLE_DISK_FULL, ENOSPC, "The disk is full"},
    {ERROR_BAD_NETPATH, ENOENT, "The network path was not found"},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES, "Network access is denied"},
    {ERROR_BAD_NET_NAME, ENOENT, "The network name cannot be found"},
    {ERROR_FILE_EXISTS, EEXIST, "The file exists"},
    {ERROR_CANNOT_MAKE, EACCES, "The directory or file cannot be created"},
    {ERROR_INVALID_PARAMETER, EINVAL, "The parameter is incorrect"},
    {ERROR_BROKEN_PIPE, EPIPE, "The pipe has been ended"},
    {ERROR_DISK_FULL, ENOSPC, "There is not enough space on the disk"},
    {ERROR_INVALID_NAME, EINVAL, "The filename, directory name, or volume label syntax is incorrect"},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY, "The directory is not empty"},
    {ERROR_BAD_PATHNAME, ENOENT, "The specified path is invalid"},
    {ERROR_ALREADY_EXISTS, EEXIST, "Cannot create a file when that file already exists"},
    {ERROR_FILENAME_EXCED_RANGE, ENOENT, "The filename or extension is too long"},
    {ERROR_DIRECTORY, EINVAL, "The directory name is invalid"},
    {ERROR_NO_DATA, EPIPE, "The pipe is being closed"},
};

// A linear scan whose result points into the static table, so nobody frees it; null means the code
// is not listed, which both callers turn into their own default.
const ErrorEntry* known_error(DWORD code) {
  for (const ErrorEntry& entry : kKnownErrors) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

// FormatMessage's text in the system's language, trimmed as the interpreter
// trims it: trailing spaces, line ends and full stops.
std::string system_error_text(DWORD code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call allocates the text itself and stores its address
  // here, which is why the address of buffer is passed under a cast and LocalFree has to follow.
  wchar_t* buffer = nullptr;
  // FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders such as %1 in the text, since no arguments
  // are passed to fill them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer),
      0, nullptr);
  std::u16string text;
  // Copied before the buffer is freed; a failed call returns 0 and leaves text empty, which leads
  // to the fallback below.
  if (length != 0 && buffer != nullptr) text.assign(buffer, buffer + length);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  if (text.empty()) {
    // The interpreter's words when the system has none for the code.
    char fallback[40];
    // At most 16 characters of words and prefix, 8 hex digits and the terminator, 25 in all, so 40
    // is enough.
    std::snprintf(fallback, sizeof fallback, "Windows Error 0x%lX", static_cast<unsigned long>(code));
    return fallback;
  }
  return utf8_from_utf16(text);
}

}  // namespace

int errno_from_windows_error(unsigned long error_code) {
  const ErrorEntry* entry = known_error(error_code);
  return entry != nullptr ? entry->error_number : EINVAL;
}

std::string windows_error_text(unsigned long error_code) {
  const ErrorEntry* entry = known_error(error_code);
  return entry != nullptr ? std::string(entry->text) : system_error_text(error_code);
}

void raise_windows_error(unsigned long error_code, const std::string& path) {
  const std::string text = windows_error_text(error_code);
  // The message shows the Windows code while the cause carries the errno: ERROR_ACCESS_DENIED
  // reads "[Error 5] Access is denied", with EACCES in the cause.
  throw HostError(error_kind::windows_error,
                  "[Error " + std::to_string(error_code) + "] " + text + ": " + quoted_text(path),
                  SystemCause{errno_from_windows_error(error_code), path, "", text});
}

void raise_open_error(unsigned long error_code, const char* mode, const std::string& path) {
  const int error_number = errno_from_windows_error(error_code);
  // Listed codes whose errno is EINVAL, such as ERROR_INVALID_NAME, come this way too, not only
  // unlisted ones.
  if (error_number == EINVAL) {
    // EINVAL is what the runtime makes of every code it does not know: the
    // code's own text says more than "Invalid argument".
    throw HostError(error_kind::io_error, "[Errno " + std::to_string(EINVAL) + "] invalid mode ('" +
                                              std::string(mode) + "') or filename: " + quoted_text(path),
                    SystemCause{EINVAL, path, "", windows_error_text(error_code)});
  }
  raise_system_error(error_kind::io_error, error_number, path);
}

void raise_transfer_error(unsigned long error_code) {
  // EINVAL gets no special wording here, as there is no mode or filename to blame; only the errno
  // is passed on, not the Windows code.
  raise_system_error(error_kind::io_error, errno_from_windows_error(error_code));
}

}  // namespace parcelmix::native
