// The hidden files a copy on Windows is made in before it takes its name,
// and the clearing of those a killed run left behind. For the *_windows.cc
// files only.
//
// A name is ".parcelmix-<pid>-<n>.tmp" in the destination's folder: the
// leading dot and the hidden attribute keep it out of sight, and the
// process id says whose it is, so that a later run can tell a dead run's
// file from one a run still under way is filling.
#ifndef PARCELMIX_HOST_NATIVE_WINDOWS_TEMPORARIES_H
#define PARCELMIX_HOST_NATIVE_WINDOWS_TEMPORARIES_H

#include <string>
#include <string_view>

namespace parcelmix::native {

// A fresh name for this process beside target, in target's folder (no
// file-system access: a name found taken is simply asked for again).
std::string temporary_name_beside(const std::string& target);

// Whether a folder entry's name is one a run of this program gives its
// temporaries, here or on POSIX (".parcelmix-" digits, hex digits and
// dashes ".tmp"), so that listings leave it out and a leftover is never
// taken for a sample.
bool is_temporary_name(std::string_view name);

// Deletes one temporary, read-only or not; a failure leaves it.
void remove_temporary(const std::wstring& path);

// Deletes the temporaries in folder whose run is over: no process has
// their id, or the one that has it started after the file was last
// written (ids are reused, under Wine from a small range). A read-only one
// is made writable first. What cannot be deleted is left; nothing throws.
void remove_dead_runs_temporaries(const std::string& folder);

// remove_dead_runs_temporaries for the first copy of this process into
// folder, so that every folder a run writes is cleared before it gets the
// run's first file, and only once. Safe to call from several threads.
void remove_dead_runs_temporaries_once(const std::string& folder);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_WINDOWS_TEMPORARIES_H
