// How many steps in the copy engine's window make each name, by the name's
// key. The job's thread asks it for every copy: a flat table with linear
// probing finds a key in one or two adjacent slots, where a node map costs
// a cache miss for the bucket and one for each node.
#ifndef PARCELMIX_HOST_NATIVE_NAME_COUNTS_H
#define PARCELMIX_HOST_NATIVE_NAME_COUNTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace parcelmix::native {

class NameCounts {
 public:
  std::size_t count(std::uint64_t key) const {
    if (slots_.empty()) return 0;
    for (std::size_t index = home_of(key);; index = next(index)) {
      const Slot& slot = slots_[index];
      if (slot.count == 0) return 0;
      if (slot.key == key) return slot.count;
    }
  }

  void add(std::uint64_t key) {
    // At most half full, so that a probe ends soon.
    if (2 * (used_ + 1) > slots_.size()) grow();
    std::size_t index = home_of(key);
    while (slots_[index].count != 0 && slots_[index].key != key) index = next(index);
    if (slots_[index].count++ == 0) {
      slots_[index].key = key;
      ++used_;
    }
  }

  // Takes away one of key's, which must be counted.
  void remove(std::uint64_t key) {
    std::size_t index = home_of(key);
    while (slots_[index].key != key || slots_[index].count == 0) index = next(index);
    if (--slots_[index].count != 0) return;
    --used_;
    // Moves back each later key of the run whose home is at or before the
    // freed slot, so that every probe still meets its key before an empty
    // slot.
    std::size_t hole = index;
    for (std::size_t later = next(hole); slots_[later].count != 0; later = next(later)) {
      const std::size_t home = home_of(slots_[later].key);
      const bool between = hole <= later ? (hole < home && home <= later) : (hole < home || home <= later);
      if (between) continue;
      slots_[hole] = slots_[later];
      slots_[later].count = 0;
      hole = later;
    }
  }

  // Keeps the table's size, which the window will fill again.
  void clear() {
    for (Slot& slot : slots_) slot.count = 0;
    used_ = 0;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::size_t count = 0;  // 0: the slot is free
  };

  std::size_t home_of(std::uint64_t key) const {
    // Fibonacci hashing: the top bits of the product mix every bit of the key.
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> shift_);
  }
  std::size_t next(std::size_t index) const { return (index + 1) & (slots_.size() - 1); }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t size = old.empty() ? 64 : 2 * old.size();
    slots_.assign(size, Slot{});
    shift_ = 64;
    for (std::size_t bits = size; bits > 1; bits >>= 1) --shift_;
    used_ = 0;
    for (const Slot& slot : old) {
      if (slot.count == 0) continue;
      std::size_t index = home_of(slot.key);
      while (slots_[index].count != 0) index = next(index);
      slots_[index] = slot;
      ++used_;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  unsigned shift_ = 64;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_NAME_COUNTS_H
