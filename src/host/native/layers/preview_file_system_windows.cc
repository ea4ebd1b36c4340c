// The preview on Windows: the checks of file_system_windows.cc made with the
// same wide calls, in the same order, failing with the same WindowsError and
// IOError forms; only the calls that would make or change something are
// left out. Opening a file for reading, or an existing one for writing
// without truncating it, changes nothing, so those are tried for real.
#include "host/native/layers/preview_file_system.h"

#include <windows.h>

#include "host/native/os/copy_check_order.h"
#include "host/native/os/windows_error.h"
#include "host/native/os/windows_file_calls.h"
#include "host/native/values/windows_path.h"

namespace parcelmix::native {

namespace {

// Whether a new entry could be made in folder on the real disk:
// ERROR_SUCCESS, or what CreateDirectory or CreateFile there would fail
// with. A missing parent, or a file in its place, is a path not found; a
// folder is asked for the right to add the kind of entry to be made.
DWORD real_room_in(const std::string& folder, DWORD right_to_add) {
  const std::wstring path = wide_path(folder);
  if (!is_folder_on_disk(path)) return ERROR_PATH_NOT_FOUND;
  constexpr DWORD any_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  FileHandle opened(::CreateFileW(path.c_str(), right_to_add, any_sharing, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return opened.is_open() ? ERROR_SUCCESS : ::GetLastError();
}

}  // namespace

PreviewFileSystem::PreviewFileSystem(FileSystem& real, Collector collector)
    : ForwardingFileSystem(real), collector_(std::move(collector)), settings_(settings_in_use()) {}

// Windows makes every copy the one way.
CopySettings PreviewFileSystem::settings_in_use() { return CopySettings{}; }

bool PreviewFileSystem::is_real_folder(const std::string& path) { return is_folder_on_disk(wide_path(path)); }

void PreviewFileSystem::raise_already_there(const std::string& folder) {
  raise_windows_error(ERROR_ALREADY_EXISTS, folder);
}

// One CreateDirectory.
bool PreviewFileSystem::plan_folder(const std::string& folder) {
  // Attributes are read without following a link, so a dangling one is
  // there too, as CreateDirectory finds it.
  if (path_exists(folder)) return false;
  const std::string parent = parent_folder(folder);
  if (is_planned_file(parent)) raise_windows_error(ERROR_PATH_NOT_FOUND, folder);
  if (!is_planned_folder(parent)) {
    if (const DWORD error = real_room_in(parent, FILE_ADD_SUBDIRECTORY)) raise_windows_error(error, folder);
  }
  plan_as_folder(folder);
  return true;
}

// The copy's tests in the order the Windows file system makes them
// (copy_check_order.h).
void PreviewFileSystem::plan_copy(const std::string& source, const std::string& destination) {
  std::string target;
  std::wstring wide_target;
  const bool source_planned = is_planned_file(source);
  bool target_planned = false;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION source_info{};
  run_copy_checks([&](CopyCheck check) {
    switch (check) {
      case CopyCheck::folder_rule:
        target = is_folder(destination) ? windows_path_join(destination, windows_path_basename(source)) : destination;
        target_planned = is_planned_file(target);
        wide_target = wide_path(target);
        return true;

      case CopyCheck::source_open:
        if (!source_planned) {
          FileHandle input(open_for_reading(wide_path(source)));
          if (!input.is_open()) raise_open_error(::GetLastError(), "rb", source);
          if (!::GetFileInformationByHandle(input.get(), &source_info)) {
            raise_open_error(::GetLastError(), "rb", source);
          }
        }
        return true;

      case CopyCheck::same_file:
        // A file the plan already makes there takes this one as the run
        // replaces it.
        if (target_planned) return false;
        attributes = attributes_of(wide_target);
        if (attributes != INVALID_FILE_ATTRIBUTES && !source_planned &&
            is_same_file(wide_target, identity_of(source_info))) {
          raise_same_file_error(source, target);
        }
        return true;

      case CopyCheck::destination_open:
        if (attributes == INVALID_FILE_ATTRIBUTES) return true;
        // CREATE_ALWAYS with normal attributes refuses a hidden or system
        // file (Wine shows names starting with a dot as hidden but does not
        // refuse them); opening for writing without truncating asks the rest
        // (a folder, a read-only file, the file's permissions, a lock).
        if ((attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
          raise_open_error(ERROR_ACCESS_DENIED, "wb", target);
        }
        {
          FileHandle output(open_for_writing(wide_target, OPEN_EXISTING));
          if (!output.is_open()) raise_open_error(::GetLastError(), "wb", target);
        }
        // What stands there is replaced; nothing new is made beside it.
        return false;

      case CopyCheck::making: {
        const std::string parent = parent_folder(target);
        if (is_planned_file(parent)) raise_open_error(ERROR_PATH_NOT_FOUND, "wb", target);
        if (!is_planned_folder(parent)) {
          if (const DWORD error = real_room_in(parent, FILE_ADD_FILE)) raise_open_error(error, "wb", target);
        }
        return true;
      }

      case CopyCheck::earlier_run:
      case CopyCheck::named_pipes:
        break;
    }
    return true;
  });
  plan_as_file(target);
}

}  // namespace parcelmix::native
