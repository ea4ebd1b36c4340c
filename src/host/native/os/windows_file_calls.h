// The wide calls that the Windows file system and its preview make alike,
// so that the preview foresees exactly what the real operation meets: the
// same attribute query, the same opens with the same access and sharing, the
// same test for "the same file". For the *_windows.cc files only.
#ifndef PARCELMIX_HOST_NATIVE_WINDOWS_FILE_CALLS_H
#define PARCELMIX_HOST_NATIVE_WINDOWS_FILE_CALLS_H

#include <windows.h>

#include <string>
#include <utility>

namespace parcelmix::native {

// The host's UTF-8 path as the wide calls take it.
std::wstring wide_path(const std::string& path);

// A name the wide calls gave (a folder's entry) as the host's UTF-8.
std::string utf8_name(const wchar_t* name);

// Closes the handle it holds unless the holder closed it first.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (is_open()) ::CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      if (is_open()) ::CloseHandle(handle_);
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }

  HANDLE get() const { return handle_; }
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // CloseHandle's own result, for the handle whose closing can report a
  // late write error.
  bool close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE handle_;
};

// os.stat's way to the attributes on Windows: GetFileAttributesEx, and for a
// file that is open without sharing (a page file) the folder's entry for it.
// INVALID_FILE_ATTRIBUTES when there is no such path.
DWORD attributes_of(const std::wstring& path);

bool is_folder_on_disk(const std::wstring& path);

// open(path, 'rb') as the C runtime opens it. A folder is refused with
// ERROR_ACCESS_DENIED. INVALID_HANDLE_VALUE and the last error on failure.
HANDLE open_for_reading(const std::wstring& path);

// open(path, 'wb')'s CreateFile with the given disposition (CREATE_NEW,
// CREATE_ALWAYS, or OPEN_EXISTING to ask for the access without changing the
// file).
HANDLE open_for_writing(const std::wstring& path, DWORD disposition);

// The file's identity: its volume's serial number and its index there.
struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && index_high == other.index_high && index_low == other.index_low;
  }
};

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info);

// The information of the file or folder at path, links followed: opened
// without asking for any access, so that neither sharing nor permissions
// hide it. False when there is none to be had.
bool look_up_file(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info);

// Whether path names the file whose identity is given, as look_up_file
// finds it.
bool is_same_file(const std::wstring& path, const FileIdentity& identity);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_WINDOWS_FILE_CALLS_H
