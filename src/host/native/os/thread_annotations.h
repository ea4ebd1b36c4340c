// Which lock guards what, stated in the types so that Clang checks it
// (-Wthread-safety): a member GUARDED_BY its mutex is read or written only
// with that mutex held, and a function REQUIRES it or EXCLUDES it. Other
// compilers take the macros as nothing.
#ifndef PARCELMIX_HOST_NATIVE_OS_THREAD_ANNOTATIONS_H
#define PARCELMIX_HOST_NATIVE_OS_THREAD_ANNOTATIONS_H

#if defined(__clang__)
#define PARCELMIX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PARCELMIX_THREAD_ANNOTATION(x)
#endif

// A type that is a lock (a mutex), and one that holds a lock for its scope.
#define CAPABILITY(x) PARCELMIX_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY PARCELMIX_THREAD_ANNOTATION(scoped_lockable)
// A member read or written only with the lock held.
#define GUARDED_BY(x) PARCELMIX_THREAD_ANNOTATION(guarded_by(x))
// A function called with the lock held, or without it.
#define REQUIRES(...) PARCELMIX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) PARCELMIX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes the lock, lets it go, or may take it (true when it did).
#define ACQUIRE(...) PARCELMIX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) PARCELMIX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) PARCELMIX_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that returns the lock it is given, for the analysis to follow.
#define RETURN_CAPABILITY(x) PARCELMIX_THREAD_ANNOTATION(lock_returned(x))

#endif  // PARCELMIX_HOST_NATIVE_OS_THREAD_ANNOTATIONS_H
