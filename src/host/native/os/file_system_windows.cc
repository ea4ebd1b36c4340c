// The file system on Windows: the wide calls behind the interpreter's os and
// shutil on Windows, with the errors Python 2.7 raises there. Paths are the
// host's UTF-8 byte strings, turned into UTF-16 for every call, so that any
// name the system can hold is listed, opened and made whole.
//
// Where this differs from the contract in file_system.h, it is because the
// interpreter on Windows differs:
//   - listing a folder lists "folder/*.*" (or "folder*.*" after a separator
//     or a drive's colon) and a failure is "WindowsError" "[Error N] text"
//     naming that pattern; a pattern that matches nothing is an empty list;
//     the temporaries of copies still being made (or left by a kill) are
//     left out, as on POSIX, so that none is ever taken for a sample;
//   - making a folder fails with "WindowsError" naming the folder;
//   - opening a file fails with "IOError" and the C runtime's errno for the
//     system's code; a folder opened as a file is "[Errno 13] Permission
//     denied";
//   - the mode bits are the read-only attribute: a read-only source gives a
//     read-only copy (os.chmod sets or clears only that attribute);
//   - there are no named pipes among files;
//   - "the same file" is the same volume serial number and file index, as
//     os.path.samefile decides on Windows, not a comparison of the names.
// Copies are made whole beside their destination and renamed into place
// (windows_pending_copy.h), so several can run at once.
#include "host/native/os/file_system.h"

#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "host/native/error_kinds.h"
#include "host/native/host_error.h"
#include "host/native/os/command_files.h"
#include "host/native/os/windows_error.h"
#include "host/native/os/windows_file_calls.h"
#include "host/native/os/windows_pending_copy.h"
#include "host/native/os/windows_temporaries.h"
#include "host/native/values/windows_path.h"

namespace parcelmix::native {

namespace {

// ---- listing ------------------------------------------------------------------

bool is_dot_or_dot_dot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// The pattern os.listdir hands FindFirstFile: "/" added unless the folder
// already ends in a separator or a drive's colon, then "*.*"; an empty
// folder stays empty.
std::string listing_pattern(const std::string& folder) {
  if (folder.empty()) return folder;
  std::string pattern = folder;
  const char last = pattern.back();
  if (last != '\\' && last != '/' && last != ':') pattern += '/';
  return pattern + "*.*";
}

std::vector<std::string> windows_list_folder(const std::string& folder) {
  const std::string pattern = listing_pattern(folder);
  WIN32_FIND_DATAW entry;
  const HANDLE found = ::FindFirstFileExW(wide_path(pattern).c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (found == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};
    raise_windows_error(error, pattern);
  }
  const std::unique_ptr<void, BOOL (*)(HANDLE)> search(found, ::FindClose);
  std::vector<std::string> names;
  do {
    if (is_dot_or_dot_dot(entry.cFileName)) continue;
    std::string name = utf8_name(entry.cFileName);
    if (!is_temporary_name(name)) names.push_back(std::move(name));
  } while (::FindNextFileW(found, &entry));
  const DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) raise_windows_error(error, pattern);
  return names;
}

// ---- folders ------------------------------------------------------------------

// os.makedirs with the failing mkdir's code returned (and its path stored)
// instead of raised, so that a parent that exists by then can be let pass as
// the interpreter lets it pass. ERROR_SUCCESS when the folders are made.
DWORD make_folder_tree(const std::string& folder, std::string& failed_path) {
  std::pair<std::string, std::string> parts = windows_path_split(folder);
  if (parts.second.empty()) parts = windows_path_split(parts.first);
  const auto& [head, tail] = parts;
  if (!head.empty() && !tail.empty() && attributes_of(wide_path(head)) == INVALID_FILE_ATTRIBUTES) {
    const DWORD parent_error = make_folder_tree(head, failed_path);
    if (parent_error != ERROR_SUCCESS && errno_from_windows_error(parent_error) != EEXIST) {
      return parent_error;
    }
    // "parent\." names the parent, which now exists.
    if (tail == ".") return ERROR_SUCCESS;
  }
  if (!::CreateDirectoryW(wide_path(folder).c_str(), nullptr)) {
    failed_path = folder;
    return ::GetLastError();
  }
  return ERROR_SUCCESS;
}

// ---- identities -----------------------------------------------------------------

// The folder's volume serial number and index, which no path holds (a path
// has no NUL byte); a folder that cannot be looked at is known by its path.
std::string windows_folder_identity(const std::string& folder) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!look_up_file(wide_path(folder), info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return folder;
  }
  const FileIdentity identity = identity_of(info);
  return std::string(1, '\0') + std::to_string(identity.volume) + ":" + std::to_string(identity.index_high) + ":" +
         std::to_string(identity.index_low);
}

// ---- reading ------------------------------------------------------------------

// std::filesystem follows links here, as stat() does on POSIX.
bool windows_is_regular_file(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(file_system_path(path), ignored);
}

// A folder is refused by its attributes, not by the open's "access denied",
// which would hide what it is; a name that opens a device (CON, NUL) is
// refused by the handle's type before anything is read from it.
std::string windows_read_file(const std::string& path, std::size_t limit) {
  const std::wstring wide = wide_path(path);
  const DWORD attributes = attributes_of(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    raise_system_error(error_kind::io_error, EISDIR, path);
  }
  FileHandle input(open_for_reading(wide));
  if (!input.is_open()) raise_open_error(::GetLastError(), "rb", path);
  if (::GetFileType(input.get()) != FILE_TYPE_DISK) raise_not_a_regular_file(path, "a device");
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(input.get(), &size) && static_cast<unsigned long long>(size.QuadPart) > limit) {
    raise_too_large(path, limit);
  }
  std::string contents;
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(input.get(), buffer, sizeof buffer, &got, nullptr)) raise_transfer_error(::GetLastError());
    if (got == 0) break;
    if (contents.size() + got > limit) raise_too_large(path, limit);
    contents.append(buffer, got);
  }
  return contents;
}

class WindowsFileSystem final : public FileSystem {
 public:
  std::vector<std::string> list_folder(const std::string& folder) override {
    return windows_list_folder(folder);
  }
  bool path_exists(const std::string& path) override {
    return attributes_of(wide_path(path)) != INVALID_FILE_ATTRIBUTES;
  }
  void make_folders(const std::string& folder) override {
    std::string failed_path;
    const DWORD error = make_folder_tree(folder, failed_path);
    if (error != ERROR_SUCCESS) raise_windows_error(error, failed_path);
  }
  void copy_file(const std::string& source, const std::string& destination) override {
    std::unique_ptr<PendingCopy> copy = start_copy(source, destination);
    if (!copy->published()) copy->finish();
  }
  std::unique_ptr<PendingCopy> start_copy(const std::string& source,
                                          const std::string& destination) override {
    return start_windows_copy(source, destination);
  }
  std::string folder_identity(const std::string& folder) override { return windows_folder_identity(folder); }
  bool is_regular_file(const std::string& path) override { return windows_is_regular_file(path); }
  std::string read_file(const std::string& path, std::size_t limit) override { return windows_read_file(path, limit); }
  bool remove_folder(const std::string& folder) override {
    return ::RemoveDirectoryW(wide_path(folder).c_str()) != 0;
  }
};

}  // namespace

FileSystem& local_file_system() {
  // Stateless, so one for the whole process; never destroyed, so that it
  // outlives whatever still copies at exit.
  static WindowsFileSystem* const file_system = new WindowsFileSystem;
  return *file_system;
}

}  // namespace parcelmix::native
