// A mutex and its scoped lock as Clang's thread-safety analysis knows them
// (see thread_annotations.h): std::mutex carries no annotations, so what it
// guards could not be checked through it.
#ifndef PARCELMIX_HOST_NATIVE_OS_MUTEX_H
#define PARCELMIX_HOST_NATIVE_OS_MUTEX_H

#include <condition_variable>
#include <mutex>

#include "host/native/os/thread_annotations.h"

namespace parcelmix::native {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds the mutex from its making to its end, but while let go by unlock();
// waits on condition variables with it, as std::unique_lock does.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  // Tries spin_tries times, pausing between, before it sleeps for the
  // mutex: where the mutex is held for well under a microsecond at a time,
  // a sleep and a wake cost more than the wait.
  MutexLock(Mutex& mutex, unsigned spin_tries) ACQUIRE(mutex) : lock_(mutex.mutex_, std::defer_lock) {
    lock(spin_tries);
  }
  ~MutexLock() RELEASE() {}

  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void lock(unsigned spin_tries = 0) ACQUIRE() {
    for (unsigned tries = 0; tries < spin_tries; ++tries) {
      if (lock_.try_lock()) return;
      pause_a_moment();
    }
    lock_.lock();
  }
  void unlock() RELEASE() { lock_.unlock(); }

  // With the mutex held, which the wait lets go meanwhile and takes again.
  void wait(std::condition_variable& condition) { condition.wait(lock_); }
  template <class Duration>
  void wait_for(std::condition_variable& condition, Duration duration) {
    condition.wait_for(lock_, duration);
  }

  // A moment's pause in a spin, which lets the other hardware thread of the
  // core run.
  static void pause_a_moment() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_OS_MUTEX_H
