// An exact signed integer of any size, as Python 2's int and long behave
// together: the job's counts, positions and group numbers, and the seed of
// the random generator.
#ifndef PARCELMIX_HOST_NATIVE_BIG_INTEGER_H
#define PARCELMIX_HOST_NATIVE_BIG_INTEGER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parcelmix::native {

class BigInteger {
 public:
  BigInteger() = default;
  explicit BigInteger(long long value) : small_(value) {}

  // int(text) for a byte string in base 10: leading and trailing C-locale
  // whitespace, one optional sign that whitespace may follow, then at least
  // one decimal digit. Gives nullopt wherever the interpreter raises
  // ValueError ("12L", "1_000", "0x10", "1.5", "", non-ASCII digits).
  static std::optional<BigInteger> parse(std::string_view text);

  // long(hexlify(bytes), 16): the bytes as one unsigned number, most
  // significant first; zero for no bytes.
  static BigInteger from_big_endian_bytes(const unsigned char* bytes, std::size_t count);

  // str(): decimal digits, "-" before a negative value, no "L".
  std::string decimal() const;

  bool is_zero() const { return words_.empty() && small_ == 0; }
  bool is_negative() const { return words_.empty() ? small_ < 0 : negative_; }

  // The value when it fits in 64 bits, else nullopt.
  std::optional<long long> to_int64() const;

  // |value| in 32-bit words, least significant first, no zero words on top;
  // empty for zero.
  std::vector<std::uint32_t> magnitude_words() const;

  friend BigInteger operator+(const BigInteger& left, const BigInteger& right);
  friend BigInteger operator*(const BigInteger& left, const BigInteger& right);

  // dividend / divisor as Python 2 divides two integers: the quotient rounded
  // toward minus infinity. divisor must not be zero; the caller raises the
  // ZeroDivisionError, whose message depends on the operator it stands for.
  static BigInteger floor_divide(const BigInteger& dividend, const BigInteger& divisor);

  friend bool operator==(const BigInteger& left, const BigInteger& right) {
    return compare(left, right) == 0;
  }
  friend bool operator!=(const BigInteger& left, const BigInteger& right) {
    return compare(left, right) != 0;
  }
  friend bool operator<(const BigInteger& left, const BigInteger& right) {
    return compare(left, right) < 0;
  }
  friend bool operator>(const BigInteger& left, const BigInteger& right) {
    return compare(left, right) > 0;
  }
  friend bool operator<=(const BigInteger& left, const BigInteger& right) {
    return compare(left, right) <= 0;
  }
  friend bool operator>=(const BigInteger& left, const BigInteger& right) {
    return compare(left, right) >= 0;
  }

 private:
  // -1, 0 or 1 as left is below, equal to or above right.
  static int compare(const BigInteger& left, const BigInteger& right);

  // The value of a sign and a magnitude (least significant word first, zero
  // words on top allowed), in the small form whenever it fits.
  static BigInteger from_sign_and_magnitude(bool negative, std::vector<std::uint32_t> magnitude);

  // Every value that fits in 64 bits lives in small_ with words_ empty, so the
  // job's per-sample arithmetic never touches the heap; only a value outside
  // that range is held as negative_ and its magnitude in words_. Keeping one
  // form per value lets comparison tell the two forms apart by range alone.
  long long small_ = 0;
  bool negative_ = false;
  std::vector<std::uint32_t> words_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_BIG_INTEGER_H
