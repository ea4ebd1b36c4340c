// The checks shutil.copy makes before it writes a byte, in the order it
// makes them on each system. A copy and its preview (a dry run, a check)
// each make them through run_copy_checks, so that what the preview foresees
// is what the copy meets first, and the order is written here alone: the
// steps themselves differ (the copy asks the system and keeps what it
// opened; the preview asks its picture of the disk), their order does not.
#ifndef PARCELMIX_HOST_NATIVE_COPY_CHECK_ORDER_H
#define PARCELMIX_HOST_NATIVE_COPY_CHECK_ORDER_H

namespace parcelmix::native {

enum class CopyCheck {
  // A folder at the destination receives the file under the source's name;
  // every later check and message uses that name.
  folder_rule,
  // What an earlier run in the same link mode made at the name counts as
  // done (POSIX, whose link modes can find their own links).
  earlier_run,
  // "shutil.Error": source and destination are one file.
  same_file,
  // "shutil.SpecialFileError": the source, then the destination, is a
  // named pipe (POSIX; Windows has none among files).
  named_pipes,
  // open(source, 'rb'): refused, or a folder.
  source_open,
  // open(destination, 'wb') of what stands at the name: a folder, a file
  // that may not be written, a device (written into).
  destination_open,
  // The new file or link made beside the name and put in its place: a
  // folder that takes no new entry, a link across devices, a refused clone.
  making,
};

// os.path.samefile and the pipe tests come first, as shutil.copyfile
// makes them before it opens anything.
inline constexpr CopyCheck posix_copy_checks[] = {
    CopyCheck::folder_rule, CopyCheck::earlier_run,      CopyCheck::same_file, CopyCheck::named_pipes,
    CopyCheck::source_open, CopyCheck::destination_open, CopyCheck::making,
};

// On Windows "the same file" is the same volume and file index, which the
// source's open gives, so the open comes before the same-file test; no
// earlier run's link is looked for, as copies there make no links.
inline constexpr CopyCheck windows_copy_checks[] = {
    CopyCheck::folder_rule, CopyCheck::source_open, CopyCheck::same_file, CopyCheck::destination_open,
    CopyCheck::making,
};

#ifdef _WIN32
inline constexpr const auto& local_copy_checks = windows_copy_checks;
#else
inline constexpr const auto& local_copy_checks = posix_copy_checks;
#endif

// Makes the checks of this system in order: step(check) makes one, throws
// its refusal, and returns false when the copy is decided there (made
// already, a device written into, left to the copy's own finish), which
// ends the checks.
template <class Step>
void run_copy_checks(Step&& step) {
  for (const CopyCheck check : local_copy_checks) {
    if (!step(check)) return;
  }
}

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_COPY_CHECK_ORDER_H
