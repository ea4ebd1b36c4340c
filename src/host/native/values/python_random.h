// The random module's generator as Python 2.7 has it: the Mersenne Twister
// MT19937 with the interpreter's seeding, its 53-bit random() and its
// shuffle, so that a seed orders the samples exactly as the interpreter would.
#ifndef PARCELMIX_HOST_NATIVE_PYTHON_RANDOM_H
#define PARCELMIX_HOST_NATIVE_PYTHON_RANDOM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/native/values/big_integer.h"

namespace parcelmix::native {

class PythonRandom {
 public:
  // Seeded from the OS entropy, as random.Random() is when the module is
  // imported.
  PythonRandom();

  // Seeded with seed(value) at once, without touching the OS's entropy.
  explicit PythonRandom(const BigInteger& value);

  // random.seed(n) for an int or long n: the key is |n| in 32-bit words from
  // the right, [0] for zero, so n and -n give the same sequence.
  void seed(const BigInteger& value);

  // random.seed() with no argument: 2500 bytes of the OS's entropy, as the
  // interpreter's os.urandom gives them (entropy.h), taken as one number
  // most significant byte first; without any, long(time.time() * 256), the
  // interpreter's fallback when os.urandom is not implemented.
  void seed_from_entropy();

  // random.random(): a double in [0, 1) built from two draws, 27 and 26 bits.
  double random();

  // random.shuffle(items): from the last position down to the second, swaps
  // each item with one at or before it, chosen by one random() each; a list
  // of fewer than two items draws nothing.
  void shuffle(std::vector<std::string>& items);

 private:
  static constexpr std::size_t state_size = 624;

  void seed_by_key(const std::vector<std::uint32_t>& key);
  std::uint32_t next_word();

  std::uint32_t state_[state_size];
  std::size_t index_ = state_size;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_PYTHON_RANDOM_H
