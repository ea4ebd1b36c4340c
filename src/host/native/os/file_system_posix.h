// What the POSIX file system tells its preview: how copies are made this
// run. The rules its copies and its preview decide alike are in
// copy_rules_posix.h.
#ifndef PARCELMIX_HOST_NATIVE_FILE_SYSTEM_POSIX_H
#define PARCELMIX_HOST_NATIVE_FILE_SYSTEM_POSIX_H

#include "host/native/os/file_system.h"

namespace parcelmix::native {

// The settings the machine's file system was given for this run.
CopySettings local_copy_settings();

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_FILE_SYSTEM_POSIX_H
