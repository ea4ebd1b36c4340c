// The hidden names the copies give the files they are still making, where
// the file system has no unnamed files or a name is being replaced. A kill
// can leave one behind; the name says which run made it, so that a later
// run can tell a leftover of a run that is over from a file a live run is
// still making, remove the first, and never count either as a sample.
//
//   .parcelmix-<space>-<pid>-<start>-<serial>.tmp
//
// space: 8 hex digits from the boot and the process-id namespace, which say
// where pid names the same process; start: that process's start time in
// clock ticks after boot, which tells it from a later process given the same
// pid. Runs before these fields left ".parcelmix-<pid>-<serial>.tmp".
#ifndef PARCELMIX_HOST_NATIVE_TEMPORARY_NAMES_POSIX_H
#define PARCELMIX_HOST_NATIVE_TEMPORARY_NAMES_POSIX_H

#include <sys/types.h>

#include <string>
#include <string_view>

namespace parcelmix::native {

// Which process a temporary name says made it.
struct RunIdentity {
  std::string space;  // empty where /proc cannot tell
  pid_t pid = 0;
  unsigned long long start = 0;
};

// This process, as its own temporaries name it.
const RunIdentity& this_run();

// A temporary's file name for run with serial, as a run names its own.
std::string temporary_file_name(const RunIdentity& run, unsigned long serial);

// A fresh temporary's path in the folder of target, for this run.
std::string temporary_name_beside(const std::string& target);

// Whether a folder entry's name is one a run of this program gave a
// temporary (of either form).
bool is_temporary_name(std::string_view name);

// Whether the temporary name in folder belongs to a run that is over: its
// process is gone or is another one now. A name from another boot or
// namespace, where its process cannot be looked up, is over only once the
// file is older than this boot. Anything that cannot be told counts as live.
bool is_stale_temporary(const std::string& folder, std::string_view name);

// Removes the stale temporaries of folder, the first time a copy of this
// process goes there; later calls for the same folder cost a lookup.
void remove_stale_temporaries(const std::string& folder);

// A folder this process has just made, which holds no temporary of a run
// that is over: copies into it need not read it first.
void note_folder_made(const std::string& folder);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_TEMPORARY_NAMES_POSIX_H
