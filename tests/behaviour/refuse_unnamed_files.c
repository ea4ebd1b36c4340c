/* Preloaded into the command to make it meet a file system without unnamed
 * files (NFS, many FUSE ones) on any disk: every open with O_TMPFILE fails
 * as those file systems fail it, and every other open goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*open_call)(const char *, int, ...);
typedef int (*openat_call)(int, const char *, int, ...);

static int asks_for_unnamed_file(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

/* The mode, passed on only where O_CREAT gives one (O_TMPFILE is refused). */
#define MODE_OF(flags, mode)                                        \
  do {                                                              \
    if ((flags) & O_CREAT) {                                        \
      va_list arguments;                                            \
      va_start(arguments, flags);                                   \
      mode = va_arg(arguments, int);                                \
      va_end(arguments);                                            \
    }                                                               \
  } while (0)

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
