/* Preloaded into the command to make it meet a file system without unnamed
 * files (NFS, many FUSE ones) on any disk: every open with O_TMPFILE fails
 * as those file systems fail it, and every other open goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

#include "preloaded_open_calls.h"

static int asks_for_unnamed_file(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

#define REFUSING_OPEN(name)                                                   \
  int name(const char *path, int flags, ...) {                                \
    int mode = 0;                                                             \
    MODE_OF(flags, mode);                                                     \
    if (asks_for_unnamed_file(flags)) {                                       \
      errno = EOPNOTSUPP;                                                     \
      return -1;                                                              \
    }                                                                         \
    return ((open_call)dlsym(RTLD_NEXT, #name))(path, flags, mode);          \
  }

#define REFUSING_OPENAT(name)                                                 \
  int name(int folder, const char *path, int flags, ...) {                    \
    int mode = 0;                                                             \
    MODE_OF(flags, mode);                                                     \
    if (asks_for_unnamed_file(flags)) {                                       \
      errno = EOPNOTSUPP;                                                     \
      return -1;                                                              \
    }                                                                         \
    return ((openat_call)dlsym(RTLD_NEXT, #name))(folder, path, flags, mode); \
  }

REFUSING_OPEN(open)
REFUSING_OPEN(open64)
REFUSING_OPENAT(openat)
REFUSING_OPENAT(openat64)
