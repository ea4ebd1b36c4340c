/*
 * Wraps the wide Windows calls for attributes, opens and file identity, converting paths through
 * the UTF-16 helpers. A failed system call comes back as a return value, not as an exception. The
 * two open functions hand out a raw handle that the caller has to close, while look_up_file closes
 * its own.
 */
#include "host/native/os/windows_file_calls.h"

#include "host/native/os/utf16_text.h"

namespace parcelmix::native {

namespace {

// The sharing of the C runtime's fopen: others may read and write meanwhile.
constexpr DWORD kRuntimeSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

std::wstring wide_path(const std::string& path) {
  const std::u16string units = utf16_from_utf8(path);
  // Units are copied one to one, which holds because wchar_t is 16 bits on Windows; surrogates
  // pass unchanged.
  return std::wstring(units.begin(), units.end());
}

std::string utf8_name(const wchar_t* name) {
  const wchar_t* end = name;
  while (*end != L'\0') ++end;
  return utf8_from_utf16(std::u16string(name, end));
}

DWORD attributes_of(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return data.dwFileAttributes;
  // Other failures return with the last error still set, which prepare() reads to tell a free name
  // from one that cannot be asked about.
  if (::GetLastError() != ERROR_SHARING_VIOLATION) return INVALID_FILE_ATTRIBUTES;
  WIN32_FIND_DATAW entry;
  const HANDLE found = ::FindFirstFileW(path.c_str(), &entry);
  if (found == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  ::FindClose(found);
  return entry.dwFileAttributes;
}

bool is_folder_on_disk(const std::wstring& path) {
  const DWORD attributes = attributes_of(path);
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass the folder test, so it is ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE open_for_reading(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ, kRuntimeSharing, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

HANDLE open_for_writing(const std::wstring& path, DWORD disposition) {
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, kRuntimeSharing, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

bool look_up_file(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
  FileHandle found(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return found.is_open() && ::GetFileInformationByHandle(found.get(), &info);
}

bool is_same_file(const std::wstring& path, const FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  // info is filled only when the lookup succeeds, so the order of the two tests matters.
  return look_up_file(path, info) && identity_of(info) == identity;
}

}  // namespace parcelmix::native
