// A fixed 256-bit unsigned integer with just what exact shares need: a part's
// weight scaled to the finest scale given is below 10^36, a sum of weights
// below 2^184 for any number of parts, and such a sum times a sample count
// below 2^248, so nothing here can wrap for any text the --split parser
// accepts.
#ifndef PARCELMIX_PLAN_WIDE_UNSIGNED_H
#define PARCELMIX_PLAN_WIDE_UNSIGNED_H

#include <array>
#include <cstdint>

namespace parcelmix::plan {

class WideUnsigned {
 public:
  WideUnsigned() = default;
  explicit WideUnsigned(std::uint64_t value) : words_{value, 0, 0, 0} {}

  bool is_zero() const { return (words_[0] | words_[1] | words_[2] | words_[3]) == 0; }

  // The value times factor; the caller keeps the product below 2^256.
  WideUnsigned times(std::uint64_t factor) const {
    WideUnsigned product;
    std::uint64_t carry = 0;
    for (std::size_t word = 0; word < words_.size(); ++word) {
      const unsigned __int128 sum = static_cast<unsigned __int128>(words_[word]) * factor + carry;
      product.words_[word] = static_cast<std::uint64_t>(sum);
      carry = static_cast<std::uint64_t>(sum >> 64);
    }
    return product;
  }

  friend WideUnsigned operator+(const WideUnsigned& left, const WideUnsigned& right) {
    WideUnsigned sum;
    std::uint64_t carry = 0;
    for (std::size_t word = 0; word < left.words_.size(); ++word) {
      const unsigned __int128 total = static_cast<unsigned __int128>(left.words_[word]) + right.words_[word] + carry;
      sum.words_[word] = static_cast<std::uint64_t>(total);
      carry = static_cast<std::uint64_t>(total >> 64);
    }
    return sum;
  }

  // left - right for left >= right.
  friend WideUnsigned operator-(const WideUnsigned& left, const WideUnsigned& right) {
    WideUnsigned difference;
    std::uint64_t borrow = 0;
    for (std::size_t word = 0; word < left.words_.size(); ++word) {
      const std::uint64_t taken = right.words_[word] + borrow;
      const bool wraps = taken < borrow || left.words_[word] < taken;
      difference.words_[word] = left.words_[word] - taken;
      borrow = wraps ? 1 : 0;
    }
    return difference;
  }

  friend bool operator<(const WideUnsigned& left, const WideUnsigned& right) {
    for (std::size_t word = left.words_.size(); word-- > 0;) {
      if (left.words_[word] != right.words_[word]) return left.words_[word] < right.words_[word];
    }
    return false;
  }
  friend bool operator>(const WideUnsigned& left, const WideUnsigned& right) { return right < left; }
  friend bool operator<=(const WideUnsigned& left, const WideUnsigned& right) { return !(right < left); }
  friend bool operator==(const WideUnsigned& left, const WideUnsigned& right) { return left.words_ == right.words_; }
  friend bool operator!=(const WideUnsigned& left, const WideUnsigned& right) { return !(left == right); }

 private:
  std::array<std::uint64_t, 4> words_{};  // least significant first
};

// floor(dividend / divisor) when it is known to fit 64 bits (a share of a
// sample count never exceeds the count), found bit by bit from the top so
// that no division of wide numbers is needed; divisor is not zero.
inline std::uint64_t narrow_quotient(const WideUnsigned& dividend, const WideUnsigned& divisor) {
  std::uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const std::uint64_t candidate = quotient | (std::uint64_t{1} << bit);
    if (divisor.times(candidate) <= dividend) quotient = candidate;
  }
  return quotient;
}

}  // namespace parcelmix::plan

#endif  // PARCELMIX_PLAN_WIDE_UNSIGNED_H
