#include "host/native/os/windows_pending_copy.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "host/native/host_error.h"
#include "host/native/os/copy_check_order.h"
#include "host/native/os/windows_error.h"
#include "host/native/os/windows_file_calls.h"
#include "host/native/values/windows_path.h"
#include "host/native/os/windows_temporaries.h"

namespace parcelmix::native {

namespace {

// The largest piece one read and one write move; a small file takes one
// read of its size and one that confirms the end.
constexpr std::size_t kLargestTransfer = 1 << 20;

// What stands at a name that only shutil's own open can judge as the
// interpreter does: a folder or device is refused there, a read-only file
// too, and CREATE_ALWAYS refuses a hidden or system file on Windows (and
// writes it under Wine).
constexpr DWORD kLeftToTheOpen = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY |
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

unsigned long long size_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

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
void copy_read_only_attribute(const BY_HANDLE_FILE_INFORMATION& source_info, const std::string& target) {
  if ((source_info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  const std::wstring path = wide_path(target);
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
    raise_windows_error(::GetLastError(), target);
  }
}

bool set_attributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // times of 0 are left as they are
  basic.FileAttributes = attributes;
  return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

class WindowsPendingCopy final : public PendingCopy {
 public:
  explicit WindowsPendingCopy(std::string source) : source_(std::move(source)) {}
  ~WindowsPendingCopy() override {
    temporary_ = FileHandle(INVALID_HANDLE_VALUE);
    if (!temporary_name_.empty()) remove_temporary(temporary_name_);
  }

  void prepare(const std::string& destination);

  bool published() const override { return published_; }
  void finish() override;
  void withdraw() override;

 private:
  void refuse_same_file() const;
  // Whether a rename over what stands at the name does what shutil's open
  // and write would, the file's attributes being standing.
  bool rename_may_replace(DWORD standing) const;
  // False when the folder takes no new file.
  bool make_temporary();
  void fill_temporary();
  void publish_if_free();
  void write_in_place();

  const std::string source_;
  std::string target_;
  std::wstring wide_target_;
  FileHandle input_{INVALID_HANDLE_VALUE};
  BY_HANDLE_FILE_INFORMATION source_info_{};
  bool in_place_ = true;
  FileHandle temporary_{INVALID_HANDLE_VALUE};
  // Empty once the temporary took the final name.
  std::wstring temporary_name_;
  FileIdentity made_;
  bool published_ = false;
};

void WindowsPendingCopy::prepare(const std::string& destination) {
  DWORD standing = INVALID_FILE_ATTRIBUTES;
  bool name_is_free = true;
  run_copy_checks([&](CopyCheck check) {
    switch (check) {
      case CopyCheck::folder_rule:
        target_ = destination;
        wide_target_ = wide_path(target_);
        if (is_folder_on_disk(wide_target_)) {
          target_ = windows_path_join(target_, windows_path_basename(source_));
          wide_target_ = wide_path(target_);
        }
        return true;

      case CopyCheck::source_open:
        // open(source, 'rb'): a folder is refused here with access denied.
        input_ = FileHandle(open_for_reading(wide_path(source_)));
        if (!input_.is_open()) raise_open_error(::GetLastError(), "rb", source_);
        if (!::GetFileInformationByHandle(input_.get(), &source_info_)) {
          raise_open_error(::GetLastError(), "rb", source_);
        }
        return true;

      case CopyCheck::same_file:
        standing = attributes_of(wide_target_);
        name_is_free = standing == INVALID_FILE_ATTRIBUTES;
        // A name the folder cannot be asked about (a missing folder, a
        // name Windows refuses) fails at finish(), as shutil's open fails
        // on it.
        if (name_is_free && ::GetLastError() != ERROR_FILE_NOT_FOUND) return false;
        if (!name_is_free) refuse_same_file();
        return true;

      case CopyCheck::destination_open:
        // What only the open itself can judge is left to finish().
        return name_is_free || rename_may_replace(standing);

      case CopyCheck::making:
        remove_dead_runs_temporaries_once(windows_path_split(target_).first);
        if (!make_temporary()) return false;
        in_place_ = false;
        fill_temporary();
        if (name_is_free) publish_if_free();
        return true;

      case CopyCheck::earlier_run:
      case CopyCheck::named_pipes:
        break;
    }
    return true;
  });
}

void WindowsPendingCopy::refuse_same_file() const {
  if (is_same_file(wide_target_, identity_of(source_info_))) {
    raise_same_file_error(source_, target_);
  }
}

bool WindowsPendingCopy::rename_may_replace(DWORD standing) const {
  if ((standing & kLeftToTheOpen) != 0) return false;
  // A link is replaced, whatever it leads to.
  if ((standing & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  // What else the open for writing asks: the file's permissions, a lock,
  // another program's sharing.
  const FileHandle probe(open_for_writing(wide_target_, OPEN_EXISTING));
  return probe.is_open();
}

bool WindowsPendingCopy::make_temporary() {
  for (;;) {
    std::wstring name = wide_path(temporary_name_beside(target_));
    // Shared with no one while it is filled.
    const HANDLE made =
        ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
      temporary_ = FileHandle(made);
      temporary_name_ = std::move(name);
      return true;
    }
    // A dead run of the same id may have left the name taken.
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
}

void WindowsPendingCopy::fill_temporary() {
  copy_contents(input_.get(), temporary_.get(), size_of(source_info_));
  input_ = FileHandle(INVALID_HANDLE_VALUE);
  // The attributes of a file made new, with the source's read-only one as
  // copymode gives it; the hidden one goes, the file being whole.
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  if ((source_info_.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if (!set_attributes(temporary_.get(), attributes)) raise_windows_error(::GetLastError(), target_);
  BY_HANDLE_FILE_INFORMATION made_info;
  if (!::GetFileInformationByHandle(temporary_.get(), &made_info)) raise_transfer_error(::GetLastError());
  made_ = identity_of(made_info);
  // Closing can report a late write error (a network share).
  if (!temporary_.close()) raise_transfer_error(::GetLastError());
}

void WindowsPendingCopy::publish_if_free() {
  if (::MoveFileExW(temporary_name_.c_str(), wide_target_.c_str(), 0)) {
    temporary_name_.clear();
    published_ = true;
    return;
  }
  // Taken since: finish() replaces what came.
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return;
  raise_open_error(error, "wb", target_);
}

void WindowsPendingCopy::finish() {
  if (published_) return;
  if (in_place_) {
    write_in_place();
    return;
  }
  if (!::MoveFileExW(temporary_name_.c_str(), wide_target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    raise_open_error(::GetLastError(), "wb", target_);
  }
  temporary_name_.clear();
}

void WindowsPendingCopy::write_in_place() {
  // The common case: nothing at the destination yet. A file made new there
  // cannot be the source, so the same-file test has nothing to find. Else
  // the destination exists (or cannot be made): test it, then open it as
  // open(destination, 'wb') does, truncating what is there.
  HANDLE made = open_for_writing(wide_target_, CREATE_NEW);
  if (made == INVALID_HANDLE_VALUE) {
    refuse_same_file();
    made = open_for_writing(wide_target_, CREATE_ALWAYS);
    if (made == INVALID_HANDLE_VALUE) raise_open_error(::GetLastError(), "wb", target_);
  }
  FileHandle output(made);
  copy_contents(input_.get(), output.get(), size_of(source_info_));
  if (!output.close()) raise_transfer_error(::GetLastError());
  copy_read_only_attribute(source_info_, target_);
}

void WindowsPendingCopy::withdraw() {
  if (!published_) return;
  published_ = false;
  // Opened without following a link that may have come since, and
  // deleted through the handle that showed it is still this copy's file.
  constexpr DWORD any_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const FileHandle at_name(::CreateFileW(wide_target_.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                         any_sharing, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!at_name.is_open() || !::GetFileInformationByHandle(at_name.get(), &info) || !(identity_of(info) == made_)) {
    return;
  }
  // A read-only file refuses to be deleted.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) set_attributes(at_name.get(), FILE_ATTRIBUTE_ARCHIVE);
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  ::SetFileInformationByHandle(at_name.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

std::unique_ptr<PendingCopy> start_windows_copy(const std::string& source, const std::string& destination) {
  auto copy = std::make_unique<WindowsPendingCopy>(source);
  copy->prepare(destination);
  return copy;
}

}  // namespace parcelmix::native
