// The preview on POSIX: the tests of file_system_posix.cc and of its
// copies, in their order, each asked of the disk through PreviewDisk
// (preview_file_system_disk.h) and never made.
#include "host/native/layers/preview_file_system.h"

#include <sys/stat.h>

#include <cerrno>

#include "host/native/error_kinds.h"
#include "host/native/os/copy_check_order.h"
#include "host/native/os/copy_rules_posix.h"
#include "host/native/os/file_system_posix.h"
#include "host/native/values/posix_path.h"

namespace parcelmix::native {

namespace {

using Type = PreviewDisk::Type;

// The failures of making a link are os.link's and os.symlink's; those of
// making a file, the interpreter's file objects'.
const char* making_error_kind(LinkMode mode) {
  return mode == LinkMode::hard || mode == LinkMode::symbolic ? error_kind::os_error : error_kind::io_error;
}

// Where a new entry of a folder lands: the folder itself when it is on the
// disk, else, for a folder only planned, the nearest one above it that is.
// An empty path and device 0 when none is.
struct FolderOnDisk {
  std::string path;
  unsigned long long device = 0;
};

FolderOnDisk folder_on_disk(PreviewDisk& disk, std::string folder) {
  for (;;) {
    const PreviewDisk::Entry entry = disk.status(folder);
    if (entry.is(Type::folder)) return FolderOnDisk{folder, entry.device};
    std::string parent = path_split(folder).first;
    if (parent.empty()) parent = ".";
    if (parent == folder) return FolderOnDisk{};
    folder = std::move(parent);
  }
}

// The run's rule of writing over a file in place, which reads only the
// type of what stands at the name.
bool writes_over_in_place(const CopySettings& settings, int error_number, const PreviewDisk::Entry& at_name) {
  struct stat info {};
  switch (at_name.type) {
    case Type::file: info.st_mode = S_IFREG; break;
    case Type::folder: info.st_mode = S_IFDIR; break;
    case Type::pipe: info.st_mode = S_IFIFO; break;
    case Type::device: info.st_mode = S_IFCHR; break;
    case Type::link: info.st_mode = S_IFLNK; break;
    case Type::other: break;
  }
  return native::overwrites_in_place(settings, error_number, info);
}

}  // namespace

PreviewFileSystem::PreviewFileSystem(FileSystem& real, Collector collector)
    : PreviewFileSystem(real, local_preview_disk(), std::move(collector)) {}

CopySettings PreviewFileSystem::settings_in_use() { return local_copy_settings(); }

bool PreviewFileSystem::is_real_folder(const std::string& path) { return disk_.status(path).is(Type::folder); }

void PreviewFileSystem::raise_already_there(const std::string& folder) {
  raise_system_error(error_kind::os_error, EEXIST, folder);
}

// One mkdir(2).
bool PreviewFileSystem::plan_folder(const std::string& folder) {
  // A planned entry, or anything on the disk, a dangling link included.
  if (is_planned(folder) || disk_.entry_at(folder).there()) return false;
  const std::string parent = parent_folder(folder);
  if (is_planned_file(parent)) raise_system_error(error_kind::os_error, ENOTDIR, folder);
  if (!is_planned_folder(parent)) {
    if (const int error_number = disk_.room_in(parent)) raise_system_error(error_kind::os_error, error_number, folder);
  }
  plan_as_folder(folder);
  return true;
}

int PreviewFileSystem::clone_refusal(const std::string& source, unsigned long long source_device,
                                     const std::string& folder) {
  // Into the folder, or into the nearest one on the disk above it for a
  // planned folder.
  const FolderOnDisk landing = folder_on_disk(disk_, folder);
  const auto pair = std::make_pair(source_device, landing.device);
  const auto known = clone_refusals_.find(pair);
  if (known != clone_refusals_.end()) return known->second;
  const int refusal = disk_.clone_refusal(source, landing.path);
  clone_refusals_.emplace(pair, refusal);
  return refusal;
}

// shutil.copy's tests in the order the run makes them (copy_check_order.h),
// with the file system's answers to the way the run makes each file: links
// an earlier run made, a name replaced by a rename in its folder, a hard link
// across devices, a clone the file system refuses.
void PreviewFileSystem::plan_copy(const std::string& source, const std::string& destination) {
  std::string target;
  const bool source_planned = is_planned_file(source);
  bool target_planned = false;
  const PreviewDisk::Entry not_there{ENOENT};
  const PreviewDisk::Entry source_status = source_planned ? not_there : disk_.status(source);
  PreviewDisk::Entry target_status;
  PreviewDisk::Entry at_name;
  bool name_taken = false;
  bool link_at_name = false;
  run_copy_checks([&](CopyCheck check) {
    switch (check) {
      case CopyCheck::folder_rule:
        target = is_folder(destination) ? path_join(destination, path_basename(source)) : destination;
        target_planned = is_planned_file(target);
        target_status = target_planned ? not_there : disk_.status(target);
        // What stands at the name itself: a link there is replaced, not
        // followed.
        at_name = target_status.there() ? disk_.entry_at(target) : not_there;
        name_taken = at_name.there();
        link_at_name = at_name.is(Type::link);
        return true;

      case CopyCheck::earlier_run:
        return !(name_taken && source_status.there() && disk_.made_by_earlier_run(settings_.link, source, target));

      case CopyCheck::same_file:
        if (source_status.there() && target_status.there() && source_status.device == target_status.device &&
            source_status.inode == target_status.inode) {
          raise_same_file_error(source, target);
        }
        return true;

      case CopyCheck::named_pipes:
        if (source_status.is(Type::pipe)) raise_named_pipe_error(source);
        if (target_status.is(Type::pipe)) raise_named_pipe_error(target);
        return true;

      case CopyCheck::source_open:
        if (!source_planned) {
          if (const int refusal = disk_.read_refusal(source)) raise_system_error(error_kind::io_error, refusal, source);
          if (source_status.is(Type::folder)) raise_system_error(error_kind::io_error, EISDIR, source);
        }
        return true;

      case CopyCheck::destination_open:
        // A file the plan already makes there takes this one as the run
        // replaces it.
        if (target_planned) return false;
        if (name_taken && !link_at_name) {
          if (target_status.is(Type::folder)) raise_system_error(error_kind::io_error, EISDIR, target);
          if (const int refusal = disk_.write_refusal(target)) {
            raise_system_error(error_kind::io_error, refusal, target);
          }
          // A device is written into, whatever the mode.
          if (target_status.is(Type::device)) return false;
        }
        return true;

      case CopyCheck::making:
        plan_making(source, source_planned, source_status, target, name_taken && !link_at_name, at_name);
        return true;
    }
    return true;
  });
  plan_as_file(target);
}

// The new file or link, made in the target's folder and put over what
// stands at the name by a rename there: the folder's permissions count, not
// those of a link's target.
void PreviewFileSystem::plan_making(const std::string& source, bool source_planned,
                                    const PreviewDisk::Entry& source_status, const std::string& target,
                                    bool file_at_name, const PreviewDisk::Entry& at_name) {
  const std::string parent = parent_folder(target);
  if (is_planned_file(parent)) raise_system_error(making_error_kind(settings_.link), ENOTDIR, target);
  const int room = is_planned_folder(parent) ? 0 : disk_.room_in(parent);
  if (room == ENOENT || room == ENOTDIR) raise_system_error(making_error_kind(settings_.link), room, target);
  if (settings_.link == LinkMode::hard && source_status.there() &&
      folder_on_disk(disk_, parent).device != source_status.device) {
    raise_system_error(error_kind::os_error, EXDEV, target);
  }
  if (room != 0) {
    if (!(file_at_name && writes_over_in_place(settings_, room, at_name))) {
      raise_system_error(making_error_kind(settings_.link), room, target);
    }
    // The run writes over the file in place, and says so once.
    if (!collector_) warn_of_overwrite_in_place(parent);
  } else if (settings_.link == LinkMode::reflink && !source_planned) {
    if (const int refusal = clone_refusal(source, source_status.device, parent)) {
      raise_system_error(error_kind::io_error, refusal, target);
    }
  }
}

}  // namespace parcelmix::native
