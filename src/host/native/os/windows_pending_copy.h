// shutil.copy as Python 2.7 on Windows makes it, split for the copy engine
// (see PendingCopy). For the *_windows.cc files only.
//
// The data goes into a hidden temporary beside the destination (see
// windows_temporaries.h), which takes the destination's name only when
// whole and with its read-only attribute: at once when the name is free,
// else at finish(), replacing what stands there in one rename (a link
// there is replaced, not written through). So a kill leaves no short file
// under a final name.
//
// The checks and their errors are the interpreter's, in its order: the
// folder rule, the source's open ("rb"), the same file, the destination's
// open ("wb"), the data, the read-only attribute. Whatever a rename could
// not decide the way the interpreter's open would (a destination that is a
// folder, read-only, hidden or a system file, one that cannot be opened for
// writing, a name the folder cannot be asked about, a folder that takes no
// new file) is left to finish(), which then makes the copy as shutil does,
// writing the destination in place or failing as it fails.
#ifndef PARCELMIX_HOST_NATIVE_WINDOWS_PENDING_COPY_H
#define PARCELMIX_HOST_NATIVE_WINDOWS_PENDING_COPY_H

#include <memory>
#include <string>

#include "host/native/os/file_system.h"

namespace parcelmix::native {

// Every check made and the data copied now, on the calling thread. Throws
// what the copy throws up to that point.
std::unique_ptr<PendingCopy> start_windows_copy(const std::string& source, const std::string& destination);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_WINDOWS_PENDING_COPY_H
