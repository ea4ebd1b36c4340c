#include "host/native/values/big_integer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

// Counts every heap allocation of the test program, so that the 64-bit
// arithmetic can be shown to stay off the heap.
namespace {
std::atomic<long> allocation_count{0};
}  // namespace

void* operator new(std::size_t size) {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort's buffer comes from it), so that
// every allocation meets the free() below and none the library's own delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
// Out of line so that the compiler, seeing a new-expression meet free(),
// does not take the pair for a mismatch (-Wmismatched-new-delete).
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace parcelmix::native {
namespace {

const char* const hundred_digits =
    "31415926535897932384626433832795028841971693993751058209749445923078164062862089986280348253421170679";

BigInteger number(const std::string& text) {
  const std::optional<BigInteger> parsed = BigInteger::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(BigInteger());
}

TEST(BigIntegerParse, AcceptsWhatIntOfTextAccepts) {
  // What python2.7 gave for int(text); nullptr where it raised ValueError.
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {"  12  ", "12"},
      {"+5", "5"},
      {"-0", "0"},
      {"- 5", "-5"},
      {"+ 5", "5"},
      {" - 5 ", "-5"},
      {"-  \t5", "-5"},
      {"-\n5", "-5"},
      {"\t7\n", "7"},
      {"\v8\f", "8"},
      {"\r9\r", "9"},
      {"007", "7"},
      {"-00", "0"},
      {"0000000000000000000000000000000000000000001", "1"},
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "9223372036854775808"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9223372036854775809"},
      {" 99999999999999999999999 ", "99999999999999999999999"},
      {"- 99999999999999999999999", "-99999999999999999999999"},
      {"1_000", nullptr},
      {"12L", nullptr},
      {"12l", nullptr},
      {"-99999999999999999999999L", nullptr},
      {"0x10", nullptr},
      {"0b1", nullptr},
      {"0o7", nullptr},
      {"", nullptr},
      {" ", nullptr},
      {"1.5", nullptr},
      {"1e3", nullptr},
      {"\xef\xbc\x91\xef\xbc\x92", nullptr},  // fullwidth "12" in UTF-8
      {"+", nullptr},
      {"-", nullptr},
      {"- ", nullptr},
      {"+-5", nullptr},
      {"--5", nullptr},
      {"+ -5", nullptr},
      {"- +5", nullptr},
      {"1 2", nullptr},
      {"1-", nullptr},
      {"5+", nullptr},
      {"\xa0" "5", nullptr},  // not whitespace in the C locale
      {"5\xa0", nullptr},
      {"\x1c" "5", nullptr},
      {"\x85" "5", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<BigInteger> parsed = BigInteger::parse(c.text);
    if (c.value == nullptr) {
      EXPECT_FALSE(parsed.has_value()) << '"' << c.text << '"';
    } else {
      ASSERT_TRUE(parsed.has_value()) << '"' << c.text << '"';
      EXPECT_EQ(parsed->decimal(), c.value) << '"' << c.text << '"';
    }
  }
  EXPECT_FALSE(BigInteger::parse(std::string_view("5\0", 2)).has_value());
}

TEST(BigIntegerDecimal, RoundTripsValuesOfAnySize) {
  const std::string values[] = {
      "0",
      "-1",
      "4294967296",
      "18446744073709551616",
      "-9223372036854775809",
      "1000000000000000000000000000000000001",  // zero chunks inside the digits
      "1000000000000000000000000000000000000",
      hundred_digits,
      "-" + std::string(300, '9'),
  };
  for (const std::string& value : values) {
    EXPECT_EQ(number(value).decimal(), value);
  }
  EXPECT_EQ(BigInteger(LLONG_MIN).decimal(), "-9223372036854775808");
  EXPECT_EQ(BigInteger().decimal(), "0");
}

TEST(BigIntegerArithmetic, SumsAndProductsAreExact) {
  // left, right, left + right, left * right as python2.7 computed them.
  struct Case {
    const char* left;
    const char* right;
    const char* sum;
    const char* product;
  };
  const Case cases[] = {
      {"2", "3", "5", "6"},
      {"-7", "5", "-2", "-35"},
      {"9223372036854775807", "1", "9223372036854775808", "9223372036854775807"},
      {"-9223372036854775808", "-1", "-9223372036854775809", "9223372036854775808"},
      {"-9223372036854775808", "1", "-9223372036854775807", "-9223372036854775808"},
      {"9223372036854775808", "-1", "9223372036854775807", "-9223372036854775808"},
      {"4294967296", "4294967296", "8589934592", "18446744073709551616"},
      {"9223372036854775807", "9223372036854775807", "18446744073709551614",
       "85070591730234615847396907784232501249"},
      {"-9223372036854775808", "-9223372036854775808", "-18446744073709551616",
       "85070591730234615865843651857942052864"},
      {"18446744073709551616", "-18446744073709551616", "0",
       "-340282366920938463463374607431768211456"},
      {"18446744073709551615", "-42391158275216203514294433201", "-42391158256769459440584881586",
       "-781978847691028119786772878105177458336279169615"},
      {hundred_digits, "-42391158275216203514294433201",
       "31415926535897932384626433832795028841971693993751058209749445923078164020470931711064144739126737478",
       "-1331757514145813954683824205294064857486437940938938139567037632058898905319160237643870425703546"
       "329947022207367443120490185313479"},
      {"-31415926535897932384626433832795028841971693993751058209749445923078164062862089986280348253421170679",
       "0",
       "-31415926535897932384626433832795028841971693993751058209749445923078164062862089986280348253421170679",
       "0"},
      {hundred_digits, hundred_digits,
       "62831853071795864769252867665590057683943387987502116419498891846156328125724179972560696506842341358",
       "986960440108935861883449099987615113531369940724079062641334937622004482241920524300177340371855223130"
       "787426358085020916660983542837326159522602261817033881496242667944434304721741925322332314849321041"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " and " + c.right);
    const BigInteger left = number(c.left);
    const BigInteger right = number(c.right);
    // Equality against the parsed result also proves that a result back in
    // the 64-bit range takes the same form a parsed value has.
    EXPECT_EQ((left + right).decimal(), c.sum);
    EXPECT_TRUE(left + right == number(c.sum));
    EXPECT_TRUE(right + left == number(c.sum));
    EXPECT_EQ((left * right).decimal(), c.product);
    EXPECT_TRUE(left * right == number(c.product));
    EXPECT_TRUE(right * left == number(c.product));
  }
}

TEST(BigIntegerArithmetic, FloorDivisionRoundsTowardMinusInfinity) {
  // dividend, divisor and dividend / divisor from python2.7.
  struct Case {
    const char* dividend;
    const char* divisor;
    const char* quotient;
  };
  const Case cases[] = {
      {"10", "3", "3"},
      {"-10", "3", "-4"},
      {"10", "-3", "-4"},
      {"-10", "-3", "3"},
      {"9", "3", "3"},
      {"-9", "3", "-3"},
      {"0", "-5", "0"},
      {"-9223372036854775808", "-1", "9223372036854775808"},
      {"10", "1000000000000000000000000000000", "0"},
      {"10", "-1000000000000000000000000000000", "-1"},
      {"0", "-1000000000000000000000000000000", "0"},
      {"-10", "1000000000000000000000000000000", "-1"},
      {"1000000000000000000000000000000", "7", "142857142857142857142857142857"},
      {"-1000000000000000000000000000000", "7", "-142857142857142857142857142858"},
      {"10000000000000000000000000000000000000000", "-100000000000000000001", "-100000000000000000000"},
      {"1000000000000000000000000000000", "1000000000000000000000000000000", "1"},
      {"-1000000000000000000000000000000", "1000000000000000000000000000001", "-1"},
      {"18446744073709551616", "4294967296", "4294967296"},
      {hundred_digits, "-42391158275216203514294433201",
       "-741096205296780246578695335321654271782126940571692323992004468625324583"},
      {"-31415926535897932384626433832795028841971693993751058209749445923078164062862089986280348253421170679",
       "-42391158275216203514294433201",
       "741096205296780246578695335321654271782126940571692323992004468625324582"},
      {hundred_digits, "12345",
       "2544830015058560743995660901805996666016338112090000665026281565255420337210375859560984062650560"},
  };
  for (const Case& c : cases) {
    const BigInteger quotient = BigInteger::floor_divide(number(c.dividend), number(c.divisor));
    EXPECT_EQ(quotient.decimal(), c.quotient) << c.dividend << " / " << c.divisor;
    EXPECT_TRUE(quotient == number(c.quotient)) << c.dividend << " / " << c.divisor;
  }
}

TEST(BigIntegerComparison, OrdersValuesOnBothSidesOfTheSixtyFourBitRange) {
  const char* const ascending[] = {
      "-1000000000000000000000000000000",
      "-18446744073709551616",
      "-9223372036854775809",
      "-9223372036854775808",
      "-1",
      "0",
      "1",
      "9223372036854775807",
      "9223372036854775808",
      "18446744073709551616",
      "18446744073709551617",
      "1000000000000000000000000000000",
  };
  const std::size_t count = sizeof ascending / sizeof ascending[0];
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = 0; j < count; ++j) {
      SCOPED_TRACE(std::string(ascending[i]) + " against " + ascending[j]);
      const BigInteger left = number(ascending[i]);
      const BigInteger right = number(ascending[j]);
      EXPECT_EQ(left < right, i < j);
      EXPECT_EQ(left > right, i > j);
      EXPECT_EQ(left == right, i == j);
      EXPECT_EQ(left != right, i != j);
      EXPECT_EQ(left <= right, i <= j);
      EXPECT_EQ(left >= right, i >= j);
    }
  }
}

TEST(BigIntegerConversion, GivesSixtyFourBitValuesAndMagnitudeWords) {
  struct Case {
    const char* value;
    std::optional<long long> int64;
    std::vector<std::uint32_t> words;
    bool zero;
    bool negative;
  };
  const Case cases[] = {
      {"0", 0, {}, true, false},
      {"-1", -1, {1}, false, true},
      {"4294967295", 4294967295LL, {0xffffffffU}, false, false},
      {"4294967296", 4294967296LL, {0, 1}, false, false},
      {"9223372036854775807", LLONG_MAX, {0xffffffffU, 0x7fffffffU}, false, false},
      {"-9223372036854775808", LLONG_MIN, {0, 0x80000000U}, false, true},
      {"9223372036854775808", std::nullopt, {0, 0x80000000U}, false, false},
      {"-9223372036854775809", std::nullopt, {1, 0x80000000U}, false, true},
      {"18446744073709551621", std::nullopt, {5, 0, 1}, false, false},  // 2**64 + 5
      {"-1180591620717411303424", std::nullopt, {0, 0, 64}, false, true},  // -(2**70)
  };
  for (const Case& c : cases) {
    const BigInteger value = number(c.value);
    EXPECT_EQ(value.to_int64(), c.int64) << c.value;
    EXPECT_EQ(value.magnitude_words(), c.words) << c.value;
    EXPECT_EQ(value.is_zero(), c.zero) << c.value;
    EXPECT_EQ(value.is_negative(), c.negative) << c.value;
  }
}

TEST(BigIntegerConversion, ReadsBytesAsOneNumberMostSignificantFirst) {
  // long(hexlify(bytes), 16) in python2.7.
  struct Case {
    std::string bytes;
    const char* value;
  };
  const Case cases[] = {
      {"", "0"},
      {std::string(2, '\0'), "0"},
      {"\x07", "7"},
      {"\x01\x02\x03\x04\x05", "4328719365"},
      {std::string("\0\0\0\0\x01\0\0\0\0", 9), "4294967296"},
      {"\x7f" + std::string(7, '\xff'), "9223372036854775807"},
      {"\x80" + std::string(7, '\0'), "9223372036854775808"},
      {std::string(12, '\xff'), "79228162514264337593543950335"},
  };
  for (const Case& c : cases) {
    const BigInteger value = BigInteger::from_big_endian_bytes(
        reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(value.decimal(), c.value);
    EXPECT_TRUE(value == number(c.value)) << c.value;
  }
}

TEST(BigIntegerArithmetic, SixtyFourBitValuesStayOffTheHeap) {
  const BigInteger group_num(1000);
  const BigInteger group_idx(7);
  const BigInteger position(7000);
  const BigInteger total(123456789);
  const BigInteger groups(-10);

  const long before = allocation_count.load();
  const BigInteger next = position + BigInteger(1);
  const BigInteger bound = group_idx * group_num;
  const bool past_bound = next > bound;
  const BigInteger quotient = BigInteger::floor_divide(total, groups);
  const BigInteger copy = quotient;
  const bool equal = copy == quotient;
  const long after_small = allocation_count.load();
  const BigInteger overflowed = BigInteger(LLONG_MAX) + BigInteger(1);
  const long after_overflow = allocation_count.load();

  EXPECT_EQ(after_small - before, 0);
  // The counter sees the one sum that leaves the 64-bit range.
  EXPECT_GT(after_overflow - after_small, 0);
  EXPECT_TRUE(past_bound);
  EXPECT_TRUE(equal);
  EXPECT_EQ(quotient.to_int64(), -12345679);
  EXPECT_EQ(overflowed.decimal(), "9223372036854775808");
}

}  // namespace
}  // namespace parcelmix::native
