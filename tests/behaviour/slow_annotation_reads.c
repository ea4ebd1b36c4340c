/* Preloaded into the command to make each annotation it opens for reading
 * stay open a few milliseconds, as on a slow or remote disk, so that every
 * reader the run starts holds its file at the same time: a run that starts
 * more readers than its open files allow then fails on any machine, not
 * only on one whose disk is slow. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "preloaded_open_calls.h"

typedef FILE *(*fopen_call)(const char *, const char *);

static int is_annotation(const char *path, int flags) {
  const size_t length = strlen(path);
  return (flags & O_ACCMODE) == O_RDONLY && length > 4 && strcmp(path + length - 4, ".xml") == 0;
}

static void pause_a_while(void) {
  const struct timespec pause = {0, 5 * 1000 * 1000};
  nanosleep(&pause, NULL);
}

static int held_a_while(int descriptor, const char *path, int flags) {
  if (descriptor >= 0 && is_annotation(path, flags)) pause_a_while();
  return descriptor;
}

#define SLOW_OPEN(name)                                                                    \
  int name(const char *path, int flags, ...) {                                             \
    int mode = 0;                                                                          \
    MODE_OF(flags, mode);                                                                  \
    return held_a_while(((open_call)dlsym(RTLD_NEXT, #name))(path, flags, mode), path, flags); \
  }

#define SLOW_OPENAT(name)                                                                  \
  int name(int folder, const char *path, int flags, ...) {                                 \
    int mode = 0;                                                                          \
    MODE_OF(flags, mode);                                                                  \
    return held_a_while(((openat_call)dlsym(RTLD_NEXT, #name))(folder, path, flags, mode), path, \
                        flags);                                                            \
  }

SLOW_OPEN(open)
SLOW_OPEN(open64)
SLOW_OPENAT(openat)
SLOW_OPENAT(openat64)

/* A C++ stream opens its file through fopen, whose own open the C library
 * makes without going through the open above. */
#define SLOW_FOPEN(name)                                                          \
  FILE *name(const char *path, const char *mode) {                                \
    FILE *file = ((fopen_call)dlsym(RTLD_NEXT, #name))(path, mode);               \
    if (file != NULL && mode[0] == 'r' && strchr(mode, '+') == NULL &&            \
        is_annotation(path, O_RDONLY))                                            \
      pause_a_while();                                                            \
    return file;                                                                  \
  }

SLOW_FOPEN(fopen)
SLOW_FOPEN(fopen64)
