#include "host/native/os/windows_temporaries.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "host/native/os/windows_file_calls.h"
#include "host/native/values/windows_path.h"

namespace parcelmix::native {

namespace {

constexpr std::string_view kPrefix = ".parcelmix-";
constexpr std::string_view kSuffix = ".tmp";

// The decimal number at the front of text, which it then drops; nothing
// when text does not start with one or it overflows a DWORD.
std::optional<DWORD> take_number(std::string_view& text) {
  unsigned long long value = 0;
  std::size_t length = 0;
  while (length < text.size() && text[length] >= '0' && text[length] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[length] - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
    ++length;
  }
  if (length == 0) return std::nullopt;
  text.remove_prefix(length);
  return static_cast<DWORD>(value);
}

// The process id in a name of ours; nothing for any other name.
std::optional<DWORD> owner_of(std::string_view name) {
  if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const std::optional<DWORD> process_id = take_number(name);
  if (!process_id || name.empty() || name.front() != '-') return std::nullopt;
  name.remove_prefix(1);
  if (!take_number(name) || name != kSuffix) return std::nullopt;
  return process_id;
}

// Whether the process with this id may be the one that wrote a file last
// written at written: it runs, and it started no later than that.
bool may_still_be_filling(DWORD process_id, const FILETIME& written) {
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  // No such process is the only refusal that says the run is over; one
  // we may not look at is someone's, and its files are left alone.
  if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  const std::unique_ptr<void, BOOL (*)(HANDLE)> held(process, ::CloseHandle);
  DWORD exit_code = 0;
  if (::GetExitCodeProcess(process, &exit_code) && exit_code != STILL_ACTIVE) return false;
  FILETIME created, exited, kernel, user;
  if (::GetProcessTimes(process, &created, &exited, &kernel, &user) && ::CompareFileTime(&created, &written) > 0) {
    return false;
  }
  return true;
}

}  // namespace

bool is_temporary_name(std::string_view name) {
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  const std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  return middle.find_first_not_of("0123456789abcdef-") == std::string_view::npos;
}

void remove_temporary(const std::wstring& path) {
  // DeleteFile refuses a read-only file; a copy of a read-only source is
  // given that attribute before it takes its name.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    const DWORD writable = attributes & ~FILE_ATTRIBUTE_READONLY;
    ::SetFileAttributesW(path.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL);
  }
  ::DeleteFileW(path.c_str());
}

std::string temporary_name_beside(const std::string& target) {
  static std::atomic<unsigned long> counter{0};
  const std::string name = std::string(kPrefix) + std::to_string(::GetCurrentProcessId()) + "-" +
                           std::to_string(counter++) + std::string(kSuffix);
  return windows_path_join(windows_path_split(target).first, name);
}

void remove_dead_runs_temporaries(const std::string& folder) {
  const std::string wildcard = std::string(kPrefix) + "*" + std::string(kSuffix);
  const std::string pattern = folder.empty() ? wildcard : windows_path_join(folder, wildcard);
  WIN32_FIND_DATAW entry;
  const HANDLE found = ::FindFirstFileExW(wide_path(pattern).c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return;
  const std::unique_ptr<void, BOOL (*)(HANDLE)> search(found, ::FindClose);
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const std::string name = utf8_name(entry.cFileName);
    const std::optional<DWORD> owner = owner_of(name);
    if (!owner || may_still_be_filling(*owner, entry.ftLastWriteTime)) continue;
    const std::string path = folder.empty() ? name : windows_path_join(folder, name);
    remove_temporary(wide_path(path));
  } while (::FindNextFileW(found, &entry));
}

void remove_dead_runs_temporaries_once(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string>* const cleared = new std::set<std::string>;
  // Held through the clearing, so that a second copy into the folder
  // waits until it is clear.
  const std::lock_guard<std::mutex> lock(mutex);
  if (cleared->insert(folder).second) remove_dead_runs_temporaries(folder);
}

}  // namespace parcelmix::native
