// SPDX-License-Identifier: MIT
// The fixed-point texts against snprintf: tricky values, dense decimal grids and random doubles.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pressure/fixed_decimal.h"

namespace {

// Compares one value in every form against snprintf and keeps the first few differences.
class Differential {
 public:
  // text_ is a member so that its storage is reused over millions of calls, which is why it must
  // be cleared first. The 0 handed to check is only the width shown in the report.
  void plain(double value, int decimals) {
    text_.clear();
    append_fixed(text_, value, decimals);
    int n = std::snprintf(expected_, sizeof expected_, "%.*f", decimals, value);
    check(value, 0, decimals, n);
  }

  // A negative width follows the printf rule for "*": left-justified in the absolute width, so -8
  // pads on the right.
  void padded(double value, int width, int decimals) {
    text_.clear();
    append_fixed_padded(text_, value, width, decimals);
    int n = std::snprintf(expected_, sizeof expected_, "%*.*f", width, decimals, value);
    check(value, width, decimals, n);
  }

  void all_decimals(double value) {
    for (int decimals = 0; decimals <= 3; ++decimals) plain(value, decimals);
  }

  // One plain and one padded form, both chosen by `turn`, for long runs of values.
  void rotating_forms(double value, unsigned turn) {
    // The three choices use separate parts of turn, so 32 consecutive turns cover every
    // combination. Turn 13, for example, gives plain with 1 decimal, then width 11 with 1 decimal.
    plain(value, static_cast<int>(turn % 4));
    padded(value, turn / 4 % 2 ? 11 : 7, static_cast<int>(turn / 8 % 4));
  }

  // Counts all differences, also those past the tenth, which report leaves out.
  long mismatches() const { return mismatches_; }
  const std::string& report() const { return report_; }

 private:
  void check(double value, int width, int decimals, int n) {
    // snprintf returns the full length even when it had to cut the text, so a length that does not
    // fit would mean comparing with an incomplete expectation.
    ASSERT_LT(n, static_cast<int>(sizeof expected_));
    // Sizes are compared first, which keeps memcmp inside both buffers.
    if (text_.size() == static_cast<std::size_t>(n) &&
        std::memcmp(text_.data(), expected_, static_cast<std::size_t>(n)) == 0)
      return;
    if (++mismatches_ > 10) return;
    char line[512];
    // %a prints the double exactly in hexadecimal, so a reported value can be pasted back into a
    // test without rounding.
    std::snprintf(line, sizeof line, "%a width %d decimals %d: got \"%s\" want \"%s\"\n", value,
                  width, decimals, text_.c_str(), expected_);
    report_ += line;
  }

  std::string text_;
  // The longest text asked for is DBL_MAX with 12 decimals: 309 digits, a point and 12 more, 322
  // characters.
  char expected_[400];
  long mismatches_ = 0;
  std::string report_;
};

// Mixes both zeros, exact ties, decimals that are not quite ties in binary, denormals, infinities
// and NaN of both signs. The nextafter entries sit one representable step beside 1e15, 2^50 and
// 2^50 / 1000, where a slightly misplaced limit would show.
const double tricky_values[] = {
    0.0, -0.0, 0.5, 1.5, 2.5, 0.125, 0.375, 0.625, 0.005, 0.015, 0.045, 1.005, 2.675, 0.0005,
    0.9995, 9.9995, 99.995, 99.9949999, 99.99, 100, 999.5, 1e-300, 4.9e-324, DBL_MIN,
    DBL_MIN / 3, DBL_TRUE_MIN, DBL_EPSILON, 1e15, std::nextafter(1e15, 0.0),
    std::nextafter(1e15, 2e15), 0x1p50, std::nextafter(0x1p50, 0.0), 0x1p50 / 1000,
    std::nextafter(0x1p50 / 1000, 0.0), std::nextafter(0x1p50 / 1000, 1e300), 0x1p53, 1e17,
    1e22, 1e300, DBL_MAX, -1.25, -0.125, -99.995, -1e300, -DBL_TRUE_MIN,
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
};

// The wanted texts are written out, so this test does not lean on snprintf. 0.125 is exact in
// binary and a true tie, so it goes to the even 0.12, and 0.375 to 0.38; 2.675 is stored slightly
// below the tie and gives 2.67. 99.995 checks a carry through all digits, and -0.0 keeps its sign.
TEST(FixedDecimal, TiesRoundToEvenAndDoublesBelowATieRoundDown) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.12"}, {0.375, 2, "0.38"}, {2.675, 2, "2.67"}, {0.5, 0, "0"},
      {1.5, 0, "2"},      {2.5, 0, "2"},      {-0.0, 2, "-0.00"}, {99.995, 2, "100.00"},
      {0.0625, 3, "0.062"}, {1e-300, 1, "0.0"},
  };
  for (const Case& c : cases) {
    std::string text;
    append_fixed(text, c.value, c.decimals);
    EXPECT_EQ(text, c.text) << c.value << " with " << c.decimals << " decimals";
  }
}

TEST(FixedDecimal, TrickyValuesMatchSnprintfInEveryForm) {
  Differential d;
  for (double v : tricky_values) {
    // To printf a negative precision means none was given, so -1 must produce six decimals.
    for (int decimals = -1; decimals <= 12; ++decimals) {
      d.plain(v, decimals);
      for (int width : {-8, 0, 1, 7, 11, 40}) d.padded(v, width, decimals);
    }
  }
  EXPECT_EQ(d.mismatches(), 0) << d.report();
}

TEST(FixedDecimal, AppendsAfterExistingText) {
  std::string text = "cpu ";
  append_fixed(text, 12.345, 1);
  text += " | ";
  append_fixed_padded(text, 3.5, 7, 2);
  text += " | ";
  append_fixed_padded(text, -DBL_MAX, 4, 0);
  // The first 23 characters end with "-1", the start of -DBL_MAX. That number has 309 digits, so
  // 308 more follow, and the width of 4 must not shorten it.
  EXPECT_EQ(text.compare(0, 23, "cpu 12.3 |    3.50 | -1"), 0) << text;
  EXPECT_EQ(text.size(), 23u + 308u);
}

// k / 100 and k / 1000 are the doubles nearest to short decimals, many of them close to a tie at
// fewer decimals, such as 1.005 at two. One step to either side catches rounding that looks at the
// decimal value rather than the stored one.
TEST(FixedDecimal, HundredthsAndThousandthsAndTheirNeighboursMatchSnprintf) {
  Differential d;
  for (int k = 0; k <= 200000; ++k) {
    for (double divisor : {100.0, 1000.0}) {
      double v = k / divisor;
      d.all_decimals(v);
      d.all_decimals(std::nextafter(v, 0.0));
      d.all_decimals(std::nextafter(v, 1e300));
    }
  }
  EXPECT_EQ(d.mismatches(), 0) << d.report();
}

// Bit patterns with the exponent below 2^56: denormals up to just past the fast path's bound.
double random_pattern(std::mt19937_64& random) {
  std::uint64_t bits = random();
  // The remainder is at most 1078, which is 55 above the bias of 1023, so values stay below 2^56
  // and infinities and NaN cannot occur. An exponent field of 0 gives zero or a denormal.
  std::uint64_t exponent = (bits >> 52 & 0x7ff) % (1023 + 56);
  // Replaces only the exponent field; the random sign and fraction stay, so negative values are
  // covered too.
  bits = (bits & ~(std::uint64_t{0x7ff} << 52)) | exponent << 52;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(FixedDecimal, RandomDoublesMatchSnprintf) {
  // A fixed seed repeats the same values on each run with the same library, so a reported
  // difference can be reproduced. All draws share this generator, so adding or reordering one
  // changes the values after it.
  std::mt19937_64 random(20261222);
  std::uniform_real_distribution<double> percent(0.0, 1000.0);
  std::uniform_real_distribution<double> large(0.0, 2e15);
  Differential d;
  const unsigned count = 150000;
  for (unsigned i = 0; i < count; ++i) {
    d.rotating_forms(random_pattern(random), i);
    d.rotating_forms(percent(random), i);
    d.rotating_forms(large(random), i);
    // Dyadic values hit exact ties at every number of decimals.
    d.rotating_forms(std::ldexp(static_cast<double>(random() >> 24), -static_cast<int>(i % 14)),
                     i);
  }
  for (unsigned i = 0; i < count / 20; ++i) {  // any bits, a few: printing huge values is slow
    // The exponent is left alone here, so infinities, NaN and values far above 2^56 can turn up.
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    d.rotating_forms(value, i);
  }
  EXPECT_EQ(d.mismatches(), 0) << d.report();
}

TEST(FixedDecimal, DecimalMatchesSnprintf) {
  // LONG_MIN has no positive counterpart in long, so negating it before taking digits would
  // overflow; LONG_MIN + 1 is the lowest value that can be negated.
  const long cases[] = {0, 7, -7, 10, 99, -100, 123456789, LONG_MAX, LONG_MIN, LONG_MIN + 1};
  for (long v : cases) {
    std::string text = "x";
    append_decimal(text, v);
    char expected[32];
    std::snprintf(expected, sizeof expected, "x%ld", v);
    EXPECT_EQ(text, expected);
  }
}

}  // namespace
