/*
 * Does whole-number arithmetic of any size, with a fast path for values that fit in 64 bits. A
 * value is held in small_ or, outside that range, as negative_ and the 32-bit words of its
 * magnitude in words_, least significant first. The operators try built-in arithmetic first;
 * otherwise they take magnitude_words, work on bare magnitudes and hand the result to
 * from_sign_and_magnitude, which picks the form again. Because of that step a value has one form
 * only, which compare and to_int64 depend on. Magnitudes are kept without zero words at the top,
 * so zero is the empty one.
 */
#include "host/native/values/big_integer.h"

#include <climits>
#include <utility>

namespace parcelmix::native {

namespace {

using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t decimal_chunk = 1000000000;  // 10**9, the most that fits a word
constexpr int decimal_chunk_digits = 9;

// Drops zero words from the top. compare_magnitudes goes by length first, so an untrimmed
// magnitude would pass for a larger one.
void trim(Words& magnitude) {
  while (!magnitude.empty() && magnitude.back() == 0) magnitude.pop_back();
}

Words words_of(unsigned long long value) {
  Words magnitude;
  // Zero gives no words, the same empty form that trim leaves.
  while (value != 0) {
    magnitude.push_back(static_cast<std::uint32_t>(value));
    value >>= 32;
  }
  return magnitude;
}

// |value| without the overflow that negating LLONG_MIN would be.
unsigned long long absolute(long long value) {
  return value < 0 ? 0 - static_cast<unsigned long long>(value)
                   : static_cast<unsigned long long>(value);
}

int compare_magnitudes(const Words& left, const Words& right) {
  // Both sides must be trimmed: only then does more words mean a larger value.
  if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
  for (std::size_t index = left.size(); index-- > 0;) {
    if (left[index] != right[index]) return left[index] < right[index] ? -1 : 1;
  }
  return 0;
}

Words add_magnitudes(const Words& left, const Words& right) {
  const Words& longer = left.size() >= right.size() ? left : right;
  const Words& shorter = left.size() >= right.size() ? right : left;
  // One word more than the longer operand leaves room for the last carry; trim drops it when
  // unused.
  Words sum(longer.size() + 1);
  std::uint64_t carry = 0;
  for (std::size_t index = 0; index < longer.size(); ++index) {
    // Two words and a carry of at most 1 stay far below 64 bits, so the low half is the digit and
    // the high half the next carry.
    carry += longer[index];
    if (index < shorter.size()) carry += shorter[index];
    sum[index] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  sum[longer.size()] = static_cast<std::uint32_t>(carry);
  trim(sum);
  return sum;
}

// larger - smaller; larger must not be below smaller.
Words subtract_magnitudes(const Words& larger, const Words& smaller) {
  Words difference(larger.size());
  std::int64_t borrow = 0;
  for (std::size_t index = 0; index < larger.size(); ++index) {
    std::int64_t word = static_cast<std::int64_t>(larger[index]) - borrow;
    if (index < smaller.size()) word -= smaller[index];
    // A negative word borrows 2**32 from the next one. For {0, 1} - {1}, the low word is -1,
    // stored as 0xFFFFFFFF with borrow 1; the high word becomes 0 and is trimmed.
    borrow = word < 0 ? 1 : 0;
    difference[index] = static_cast<std::uint32_t>(word + (borrow << 32));
  }
  trim(difference);
  return difference;
}

Words multiply_magnitudes(const Words& left, const Words& right) {
  if (left.empty() || right.empty()) return {};
  Words product(left.size() + right.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < right.size(); ++j) {
      // The largest case, (2**32 - 1)**2 plus a full product word and a full carry, is exactly
      // 2**64 - 1, so this cannot overflow.
      carry += static_cast<std::uint64_t>(left[i]) * right[j] + product[i + j];
      product[i + j] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    // Plain assignment is enough, since no earlier row has reached this word.
    product[i + right.size()] = static_cast<std::uint32_t>(carry);
  }
  trim(product);
  return product;
}

// magnitude = magnitude * factor + addend.
void multiply_add_word(Words& magnitude, std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (std::uint32_t& word : magnitude) {
    carry += static_cast<std::uint64_t>(word) * factor;
    word = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  // An empty magnitude with addend 0 stays empty, so zero keeps its form through repeated calls.
  if (carry != 0) magnitude.push_back(static_cast<std::uint32_t>(carry));
}

// magnitude /= divisor; gives the remainder.
std::uint32_t divide_by_word(Words& magnitude, std::uint32_t divisor) {
  std::uint64_t remainder = 0;
  for (std::size_t index = magnitude.size(); index-- > 0;) {
    // The remainder is below divisor, so current / divisor fits in one word.
    const std::uint64_t current = (remainder << 32) | magnitude[index];
    magnitude[index] = static_cast<std::uint32_t>(current / divisor);
    remainder = current % divisor;
  }
  trim(magnitude);
  return static_cast<std::uint32_t>(remainder);
}

// The truncated quotient of two magnitudes, divisor not zero; sets
// remainder_is_zero. Only a count or a group number beyond 64 bits comes
// here, never on the job's per-sample path, so plain bit-by-bit long
// division serves.
Words divide_magnitudes(const Words& dividend, const Words& divisor, bool& remainder_is_zero) {
  // Bits are brought down from the top, and the remainder is below divisor before each step, so
  // one subtraction is enough. For 7 / 2 the remainder goes 1, then 3 - 2 = 1, then 3 - 2 = 1,
  // which sets quotient bits 1 and 0: 3, remainder 1.
  Words quotient(dividend.size());
  Words remainder;
  for (std::size_t bit = dividend.size() * 32; bit-- > 0;) {
    // remainder = remainder * 2 + the dividend's next bit
    multiply_add_word(remainder, 2, (dividend[bit / 32] >> (bit % 32)) & 1);
    if (compare_magnitudes(remainder, divisor) >= 0) {
      remainder = subtract_magnitudes(remainder, divisor);
      quotient[bit / 32] |= std::uint32_t{1} << (bit % 32);
    }
  }
  trim(quotient);
  // Both helpers leave a zero remainder without words, so empty means an exact division.
  remainder_is_zero = remainder.empty();
  return quotient;
}

// The whitespace Python 2's int() skips: C isspace() in the C locale, which
// the interpreter keeps for LC_CTYPE.
bool is_space(char character) {
  return character == ' ' || (character >= '\t' && character <= '\r');
}

bool is_digit(char character) { return character >= '0' && character <= '9'; }

}  // namespace

// Reads an optional sign and decimal digits with whitespace around them; anything else, or no
// digits, gives nothing. Size is no reason to fail.
std::optional<BigInteger> BigInteger::parse(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size() && is_space(text[position])) ++position;
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
    // The interpreter's strtol skips whitespace again after the sign: "- 5" is -5.
    while (position < text.size() && is_space(text[position])) ++position;
  }
  const std::size_t digits_start = position;
  while (position < text.size() && is_digit(text[position])) ++position;
  const std::string_view digits = text.substr(digits_start, position - digits_start);
  while (position < text.size() && is_space(text[position])) ++position;
  if (digits.empty() || position != text.size()) return std::nullopt;

  // Chunks of nine digits, the first one short, so that each step is one
  // word-sized multiply-add.
  Words magnitude;
  std::size_t chunk_start = 0;
  // For "12345678901" the first chunk is 2 digits long: 12 is stored, then 12 * 10**9 + 345678901
  // completes the value. A length divisible by nine starts with a full chunk.
  std::size_t chunk_length = digits.size() % decimal_chunk_digits;
  if (chunk_length == 0) chunk_length = decimal_chunk_digits;
  while (chunk_start < digits.size()) {
    std::uint32_t chunk = 0;
    // Ends as ten to the power of the chunk's length, at most 10**9, which still fits in a word.
    std::uint32_t factor = 1;
    for (std::size_t index = chunk_start; index < chunk_start + chunk_length; ++index) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(digits[index] - '0');
      factor *= 10;
    }
    multiply_add_word(magnitude, factor, chunk);
    chunk_start += chunk_length;
    chunk_length = decimal_chunk_digits;
  }
  return from_sign_and_magnitude(negative, std::move(magnitude));
}

// The bytes are read as an unsigned number, so the result is never negative; no bytes give zero.
BigInteger BigInteger::from_big_endian_bytes(const unsigned char* bytes, std::size_t count) {
  Words magnitude((count + 3) / 4);
  for (std::size_t index = 0; index < count; ++index) {
    // Counting from the last byte gives the word and the shift. For the bytes 01 02 03 04 05, the
    // 01 is 4 from the right and lands in word 1, while word 0 becomes 0x02030405.
    const std::size_t from_right = count - 1 - index;
    magnitude[from_right / 4] |= std::uint32_t{bytes[index]} << (8 * (from_right % 4));
  }
  return from_sign_and_magnitude(false, std::move(magnitude));
}

std::string BigInteger::decimal() const {
  if (words_.empty()) return std::to_string(small_);
  // Division consumes its operand, so it works on a copy. Digits come out lowest first and are
  // turned round at the end: 10**19 yields nine zeros, nine zeros, then "01", which reads as 10
  // followed by 18 zeros.
  Words rest = words_;
  std::string reversed_digits;
  while (!rest.empty()) {
    std::uint32_t chunk = divide_by_word(rest, decimal_chunk);
    // Every chunk but the top one is zero-padded to nine digits.
    for (int digit = 0; digit < decimal_chunk_digits && (chunk != 0 || !rest.empty()); ++digit) {
      reversed_digits += static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  if (negative_) reversed_digits += '-';
  return std::string(reversed_digits.rbegin(), reversed_digits.rend());
}

std::optional<long long> BigInteger::to_int64() const {
  // The word form is used only outside the 64-bit range, so having words is itself the answer.
  if (!words_.empty()) return std::nullopt;
  return small_;
}

// Gives either form as a trimmed magnitude, so that the slow paths need not tell them apart.
std::vector<std::uint32_t> BigInteger::magnitude_words() const {
  if (words_.empty()) return words_of(absolute(small_));
  return words_;
}

BigInteger operator+(const BigInteger& left, const BigInteger& right) {
  long long sum;
  if (left.words_.empty() && right.words_.empty() &&
      !__builtin_add_overflow(left.small_, right.small_, &sum)) {
    return BigInteger(sum);
  }
  // Reached by small values too when their sum overflows: LLONG_MAX + 1 becomes the magnitude
  // 2**63 and is kept as words.
  const bool left_negative = left.is_negative();
  const bool right_negative = right.is_negative();
  const Words left_magnitude = left.magnitude_words();
  const Words right_magnitude = right.magnitude_words();
  if (left_negative == right_negative) {
    return BigInteger::from_sign_and_magnitude(left_negative,
                                               add_magnitudes(left_magnitude, right_magnitude));
  }
  // Opposite signs: the larger magnitude keeps its sign.
  if (compare_magnitudes(left_magnitude, right_magnitude) >= 0) {
    // Equal magnitudes leave an empty difference, which becomes plain zero whatever sign is
    // passed.
    return BigInteger::from_sign_and_magnitude(
        left_negative, subtract_magnitudes(left_magnitude, right_magnitude));
  }
  return BigInteger::from_sign_and_magnitude(right_negative,
                                             subtract_magnitudes(right_magnitude, left_magnitude));
}

BigInteger operator*(const BigInteger& left, const BigInteger& right) {
  long long product;
  if (left.words_.empty() && right.words_.empty() &&
      !__builtin_mul_overflow(left.small_, right.small_, &product)) {
    return BigInteger(product);
  }
  // A zero operand may arrive here with a negative sign for the product; from_sign_and_magnitude
  // turns that into plain zero.
  return BigInteger::from_sign_and_magnitude(
      left.is_negative() != right.is_negative(),
      multiply_magnitudes(left.magnitude_words(), right.magnitude_words()));
}

// Rounds the quotient towards minus infinity. The divisor must not be zero; callers have to rule
// that out.
BigInteger BigInteger::floor_divide(const BigInteger& dividend, const BigInteger& divisor) {
  // LLONG_MIN / -1 is the one small quotient that does not fit in 64 bits.
  if (dividend.words_.empty() && divisor.words_.empty() &&
      !(dividend.small_ == LLONG_MIN && divisor.small_ == -1)) {
    long long quotient = dividend.small_ / divisor.small_;
    const long long remainder = dividend.small_ % divisor.small_;
    // Built-in division truncates towards zero, so an inexact quotient of unlike signs is one too
    // high: -7 / 2 gives -3 with remainder -1 and is lowered to -4.
    if (remainder != 0 && (remainder < 0) != (divisor.small_ < 0)) --quotient;
    return BigInteger(quotient);
  }
  bool remainder_is_zero = false;
  // This is the truncated magnitude, and it may be empty: for -1 divided by 2**64 it is zero, and
  // the rounding below makes it 1, giving -1.
  Words quotient =
      divide_magnitudes(dividend.magnitude_words(), divisor.magnitude_words(), remainder_is_zero);
  const bool negative = dividend.is_negative() != divisor.is_negative();
  // A negative quotient with a remainder rounds away from zero: floor(-x) is -ceil(x).
  if (negative && !remainder_is_zero) multiply_add_word(quotient, 1, 1);
  return from_sign_and_magnitude(negative, std::move(quotient));
}

int BigInteger::compare(const BigInteger& left, const BigInteger& right) {
  if (left.words_.empty() && right.words_.empty()) {
    return left.small_ < right.small_ ? -1 : (left.small_ > right.small_ ? 1 : 0);
  }
  // A value in the big form lies outside the 64-bit range, so against a small
  // value its sign alone decides.
  if (left.words_.empty()) return right.negative_ ? 1 : -1;
  // From here on left has words; the sign test comes next because magnitudes order values only
  // within one sign.
  if (right.words_.empty()) return left.negative_ ? -1 : 1;
  if (left.negative_ != right.negative_) return left.negative_ ? -1 : 1;
  const int by_magnitude = compare_magnitudes(left.words_, right.words_);
  // Of two negative values, the one with the larger magnitude is the smaller.
  return left.negative_ ? -by_magnitude : by_magnitude;
}

// Chooses the form for a computed value, and has to be the way any result that may exceed 64 bits
// is built, or equal values could end up in different forms.
BigInteger BigInteger::from_sign_and_magnitude(bool negative, std::vector<std::uint32_t> magnitude) {
  trim(magnitude);
  // Up to two words fit in 64 bits; three or more, once trimmed, cannot be small.
  if (magnitude.size() <= 2) {
    unsigned long long value = 0;
    for (std::size_t index = magnitude.size(); index-- > 0;) value = (value << 32) | magnitude[index];
    // The negative side reaches one further: magnitude 2**63 is small as LLONG_MIN when negative,
    // but needs words when positive.
    const unsigned long long limit = negative ? 0 - static_cast<unsigned long long>(LLONG_MIN)
                                              : static_cast<unsigned long long>(LLONG_MAX);
    if (value <= limit) {
      // Negating in unsigned arithmetic reaches LLONG_MIN without overflow.
      return BigInteger(static_cast<long long>(negative ? 0 - value : value));
    }
  }
  BigInteger big;
  big.negative_ = negative;
  big.words_ = std::move(magnitude);
  return big;
}

}  // namespace parcelmix::native
