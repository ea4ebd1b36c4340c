#include "host/native/os/command_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "host/native/os/windows_error.h"
#include "host/native/os/windows_file_calls.h"

namespace parcelmix::native {

std::filesystem::path file_system_path(const std::string& path) { return wide_path(path); }

std::FILE* create_new_file(const std::string& path) {
  // The system's C runtime knows no "x" in fopen's mode; _O_EXCL is the same
  // exclusive create.
  const int descriptor =
      ::_wopen(wide_path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return nullptr;
  std::FILE* file = ::_fdopen(descriptor, "wb");
  if (file == nullptr) ::_close(descriptor);
  return file;
}

int replace_file(const std::string& from, const std::string& to) {
  // rename() on Windows refuses a name that is taken.
  if (::MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  return errno_from_windows_error(::GetLastError());
}

}  // namespace parcelmix::native
