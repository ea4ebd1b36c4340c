// Work over many files on several threads that fails as one thread would:
// with the failure of the first file in order, whichever thread met it.
#ifndef PARCELMIX_PLAN_FIRST_FAILURE_H
#define PARCELMIX_PLAN_FIRST_FAILURE_H

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace parcelmix::plan {

// The failure of the earliest index that failed so far. Indices past it
// need not be worked on: whatever they give, it is what is thrown.
class FirstFailure {
 public:
  explicit FirstFailure(std::size_t none) : index_(none) {}

  bool precedes(std::size_t index) const { return index_.load(std::memory_order_relaxed) < index; }

  void record(std::size_t index, std::exception_ptr failure) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (index < index_.load(std::memory_order_relaxed)) {
      index_.store(index, std::memory_order_relaxed);
      failure_ = std::move(failure);
    }
  }

  void rethrow_if_any() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::atomic<std::size_t> index_;
  std::mutex mutex_;
  std::exception_ptr failure_;
};

// Joins every worker started, also when starting a later one fails.
class Workers {
 public:
  ~Workers() {
    for (auto& thread : threads_) thread.join();
  }
  template <typename Work>
  void start(Work work) {
    threads_.emplace_back(work);
  }

 private:
  std::vector<std::thread> threads_;
};

// Calls work(index) for every index below count on up to threads threads,
// the calling one among them, handing the indices out in order; then throws
// the failure of the first index that failed. Once an index has failed,
// the ones past it are left alone; once stopped() (asked before each index)
// is true, every thread ends after the index it is on.
template <typename Work, typename Stopped>
void for_each_index(std::size_t count, std::size_t threads, const Work& work, const Stopped& stopped) {
  FirstFailure first_failure(count);
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (;;) {
      const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
      // Indices are handed out in order, so once one is past the first
      // failure every later one is too.
      if (index >= count || first_failure.precedes(index) || stopped()) return;
      try {
        work(index);
      } catch (...) {
        first_failure.record(index, std::current_exception());
      }
    }
  };
  {
    Workers helpers;
    for (std::size_t started = 1; started < threads; ++started) helpers.start(run);
    run();
  }
  first_failure.rethrow_if_any();
}

}  // namespace parcelmix::plan

#endif  // PARCELMIX_PLAN_FIRST_FAILURE_H
