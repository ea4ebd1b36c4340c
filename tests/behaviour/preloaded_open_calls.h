/* What the libraries preloaded into the command under test share: the
 * shapes of the open calls they stand in for, and how they read the mode
 * that only a call with O_CREAT is given. */
#ifndef PARCELMIX_TESTS_BEHAVIOUR_PRELOADED_OPEN_CALLS_H
#define PARCELMIX_TESTS_BEHAVIOUR_PRELOADED_OPEN_CALLS_H

#include <fcntl.h>
#include <stdarg.h>

typedef int (*open_call)(const char *, int, ...);
typedef int (*openat_call)(int, const char *, int, ...);

/* The mode, passed on only where O_CREAT gives one. */
#define MODE_OF(flags, mode)                                        \
  do {                                                              \
    if ((flags) & O_CREAT) {                                        \
      va_list arguments;                                            \
      va_start(arguments, flags);                                   \
      mode = va_arg(arguments, int);                                \
      va_end(arguments);                                            \
    }                                                               \
  } while (0)

#endif
