#include "host/native/values/python_random.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "host/native/os/entropy.h"

namespace parcelmix::native {

namespace {

// Enough bytes to span the generator's 19937-bit state, as random.seed() takes.
constexpr std::size_t entropy_size = 2500;

}  // namespace

PythonRandom::PythonRandom() { seed_from_entropy(); }

PythonRandom::PythonRandom(const BigInteger& value) { seed(value); }

void PythonRandom::seed(const BigInteger& value) {
  std::vector<std::uint32_t> key = value.magnitude_words();
  // Zero has no words, but init_by_array needs a key of at least one.
  if (key.empty()) key.push_back(0);
  seed_by_key(key);
}

void PythonRandom::seed_from_entropy() {
  unsigned char entropy[entropy_size];
  if (fill_from_os_entropy(entropy, entropy_size)) {
    seed(BigInteger::from_big_endian_bytes(entropy, entropy_size));
    return;
  }
  const std::chrono::duration<double> since_epoch =
      std::chrono::system_clock::now().time_since_epoch();
  seed(BigInteger(static_cast<long long>(since_epoch.count() * 256)));
}

// init_by_array() of MT19937 over init_genrand(19650218), as _randommodule.c
// seeds; the constants are the generator's own.
void PythonRandom::seed_by_key(const std::vector<std::uint32_t>& key) {
  state_[0] = 19650218U;
  for (std::size_t i = 1; i < state_size; ++i) {
    state_[i] = 1812433253U * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
  std::size_t i = 1;
  std::size_t j = 0;
  for (std::size_t k = std::max(state_size, key.size()); k > 0; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525U)) + key[j] +
                static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    if (i >= state_size) {
      state_[0] = state_[state_size - 1];
      i = 1;
    }
    if (j >= key.size()) j = 0;
  }
  for (std::size_t k = state_size - 1; k > 0; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941U)) -
                static_cast<std::uint32_t>(i);
    ++i;
    if (i >= state_size) {
      state_[0] = state_[state_size - 1];
      i = 1;
    }
  }
  state_[0] = 0x80000000U;  // the top bit set keeps the state from being all zero
  index_ = state_size;
}

// genrand_int32(): regenerates the whole state every 624 draws, then tempers.
std::uint32_t PythonRandom::next_word() {
  constexpr std::size_t shift = 397;
  constexpr std::uint32_t matrix = 0x9908b0dfU;
  constexpr std::uint32_t upper_bit = 0x80000000U;
  constexpr std::uint32_t lower_bits = 0x7fffffffU;
  if (index_ >= state_size) {
    for (std::size_t k = 0; k < state_size; ++k) {
      const std::uint32_t y =
          (state_[k] & upper_bit) | (state_[(k + 1) % state_size] & lower_bits);
      state_[k] = state_[(k + shift) % state_size] ^ (y >> 1) ^ ((y & 1U) ? matrix : 0U);
    }
    index_ = 0;
  }
  std::uint32_t y = state_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680U;
  y ^= (y << 15) & 0xefc60000U;
  y ^= y >> 18;
  return y;
}

// genrand_res53(): 27 high bits and 26 more make the 53 bits of a double.
double PythonRandom::random() {
  const std::uint32_t high = next_word() >> 5;
  const std::uint32_t low = next_word() >> 6;
  return (high * 67108864.0 + low) * (1.0 / 9007199254740992.0);
}

void PythonRandom::shuffle(std::vector<std::string>& items) {
  for (std::size_t i = items.size(); i-- > 1;) {
    // j = int(random() * (i + 1)): the product is below i + 1, and truncating
    // a non-negative double is int()'s rounding.
    const auto j = static_cast<std::size_t>(random() * static_cast<double>(i + 1));
    std::swap(items[i], items[j]);
  }
}

}  // namespace parcelmix::native
