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
//   - making a folder fails with "WindowsError" naming the folder;
//   - opening a file fails with "IOError" and the C runtime's errno for the
//     system's code; a folder opened as a file is "[Errno 13] Permission
//     denied";
//   - the mode bits are the read-only attribute: a read-only source gives a
//     read-only copy (os.chmod sets or clears only that attribute);
//   - there are no named pipes among files;
//   - "the same file" is the same volume serial number and file index, as
//     os.path.samefile decides on Windows, not a comparison of the names.
#include "host/native/file_system.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "host/native/error_kinds.h"
#include "host/native/host_error.h"
#include "host/native/utf16_text.h"
#include "host/native/windows_error.h"
#include "host/native/windows_file_calls.h"
#include "host/native/windows_path.h"

namespace parcelmix::native {

namespace {

std::string narrow(const wchar_t* name) {
  const wchar_t* end = name;
  while (*end != L'\0') ++end;
  return utf8_from_utf16(std::u16string(name, end));
}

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
    if (!is_dot_or_dot_dot(entry.cFileName)) names.push_back(narrow(entry.cFileName));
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

// ---- copying ------------------------------------------------------------------

// The largest piece one read and one write move; a small file takes one
// read of its size and one that confirms the end.
constexpr std::size_t kLargestTransfer = 1 << 20;

void write_all(HANDLE destination, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(destination, data, static_cast<DWORD>(size), &written, nullptr)) {
      raise_transfer_error(::GetLastError());
    }
    if (written == 0) raise_transfer_error(ERROR_DISK_FULL);
    data += written;
    size -= written;
  }
}

// Copies from the source's position to its end, byte for byte: no text-mode
// translation of line ends, and no stop at a 0x1A byte.
void copy_contents(HANDLE source, HANDLE destination, unsigned long long size_hint) {
  const std::size_t buffer_size =
      static_cast<std::size_t>(std::clamp<unsigned long long>(size_hint + 1, 4096, kLargestTransfer));
  const std::unique_ptr<char[]> buffer(new char[buffer_size]);
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(source, buffer.get(), static_cast<DWORD>(buffer_size), &count, nullptr)) {
      raise_transfer_error(::GetLastError());
    }
    if (count == 0) return;
    write_all(destination, buffer.get(), count);
  }
}

// copymode's os.chmod on Windows: the read-only attribute set when the
// source has it, cleared otherwise. A destination that could be opened for
// writing is not read-only, so only a read-only source needs the call.
void copy_read_only_attribute(const BY_HANDLE_FILE_INFORMATION& source_info,
                              const std::string& target) {
  if ((source_info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  const std::wstring path = wide_path(target);
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
    raise_windows_error(::GetLastError(), target);
  }
}

void windows_copy_file(const std::string& source, const std::string& destination) {
  // shutil.copy's folder rule first; it decides the name every later step,
  // and every message, uses.
  std::string target = destination;
  std::wstring wide_target = wide_path(target);
  if (is_folder_on_disk(wide_target)) {
    target = windows_path_join(target, windows_path_basename(source));
    wide_target = wide_path(target);
  }

  // open(source, 'rb'): the first check that can fail on Windows, where
  // no file is a named pipe. A folder is refused here with access denied.
  FileHandle input(open_for_reading(wide_path(source)));
  if (!input.is_open()) raise_open_error(::GetLastError(), "rb", source);
  BY_HANDLE_FILE_INFORMATION source_info;
  if (!::GetFileInformationByHandle(input.get(), &source_info)) {
    raise_open_error(::GetLastError(), "rb", source);
  }

  // The common case: nothing at the destination yet. A file made new there
  // cannot be the source, so the same-file test has nothing to find. Else
  // the destination exists (or cannot be made): test it, then open it as
  // open(destination, 'wb') does, truncating what is there.
  HANDLE made = open_for_writing(wide_target, CREATE_NEW);
  if (made == INVALID_HANDLE_VALUE) {
    if (is_same_file(wide_target, identity_of(source_info))) {
      throw HostError(error_kind::shutil_error, "`" + source + "` and `" + target + "` are the same file");
    }
    made = open_for_writing(wide_target, CREATE_ALWAYS);
    if (made == INVALID_HANDLE_VALUE) raise_open_error(::GetLastError(), "wb", target);
  }
  FileHandle output(made);

  const unsigned long long size =
      (static_cast<unsigned long long>(source_info.nFileSizeHigh) << 32) | source_info.nFileSizeLow;
  copy_contents(input.get(), output.get(), size);
  if (!output.close()) raise_transfer_error(::GetLastError());
  copy_read_only_attribute(source_info, target);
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
    windows_copy_file(source, destination);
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
