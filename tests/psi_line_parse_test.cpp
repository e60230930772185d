// SPDX-License-Identifier: MIT
// The hand-written line scan against sscanf: the same count and the same bits in every field,
// on kernel lines and on every shape that must fall back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pressure/psi_line_parse.h"

namespace {

using LineScan = int (*)(const char*, PsiLineKind, PsiLineValues&);

// Pairs the count a scan returned with the fields it left behind, so that two scans of one line
// can be compared field by field.
struct Scanned {
  int count;
  PsiLineValues values;
};

// Starts from values no line holds, so a field wrongly written or wrongly kept shows.
Scanned scan(LineScan parse, const std::string& line, PsiLineKind kind) {
  // Both scans start from the same four seeds, so a field that neither reaches compares equal,
  // while a field that only one of them writes differs.
  Scanned s{0, {-7.5, -7.25, -7.125, 77}};
  s.count = parse(line.c_str(), kind, s.values);
  return s;
}

void expect_same_as_reference(const std::string& line, PsiLineKind kind) {
  const Scanned fast = scan(parse_psi_line, line, kind);
  const Scanned reference = scan(parse_psi_line_reference, line, kind);
  EXPECT_EQ(fast.count, reference.count) << line;
  // Bytes are compared, not values: under == a nan differs from itself and -0.0 equals 0.0, so a
  // correct "nan" line would fail and a sign lost from "-0.00" would pass.
  EXPECT_EQ(std::memcmp(&fast.values.avg10, &reference.values.avg10, sizeof(double)), 0) << line;
  EXPECT_EQ(std::memcmp(&fast.values.avg60, &reference.values.avg60, sizeof(double)), 0) << line;
  EXPECT_EQ(std::memcmp(&fast.values.avg300, &reference.values.avg300, sizeof(double)), 0) << line;
  EXPECT_EQ(fast.values.total, reference.values.total) << line;
}

std::string line_with(const std::string& avg10, const std::string& total = "123456") {
  return "some avg10=" + avg10 + " avg60=0.80 avg300=0.40 total=" + total + "\n";
}

TEST(PsiLineParseTest, AgreesWithScanfOnTrickyLines) {
  struct Case {
    std::string line;
    int count;  // what sscanf makes of it, so the table says which shape each line is
  };
  // "1.2x" counts 1 because 1.2 is stored and the x then stops the match before avg60. Input that
  // ends before the first number gives EOF, while a wrong keyword gives 0. Counted in hundredths,
  // 90071992547409.92 is 2^53 and 90071992547409.93 is one more, the first whole number a double
  // cannot hold.
  const Case cases[] = {
      {line_with("1.25"), 4},
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0", 4},
      {line_with("100.00"), 4},
      {line_with("1.2"), 4},
      {line_with("01.25"), 4},
      {line_with("1.250"), 4},
      {line_with("+1.25"), 4},
      {line_with("-0.00"), 4},
      {line_with("1e2"), 4},
      {line_with("1.25e1"), 4},
      {line_with("nan"), 4},
      {line_with("inf"), 4},
      {line_with("0x1p3"), 4},
      {line_with(".25"), 4},
      {line_with("1."), 4},
      {line_with("1.2x"), 1},
      {line_with(" 1.25"), 4},
      {line_with("9999999999999.99"), 4},
      {line_with("90071992547409.93"), 4},
      {line_with("90071992547409.92"), 4},
      {line_with("0000000000000001.25"), 4},
      {line_with("123456789012345678901234567890.01"), 4},
      {line_with("1.25", "18446744073709551615"), 4},
      {line_with("1.25", "18446744073709551616"), 4},
      {line_with("1.25", "99999999999999999999999"), 4},
      {line_with("1.25", "000000000000000000000000000042"), 4},
      {line_with("1.25", "-1"), 4},
      {line_with("1.25", "+5"), 4},
      {line_with("1.25", " 5"), 4},
      {line_with("1.25", "12abc"), 4},
      {line_with("1.25", "12.5"), 4},
      {line_with("1.25", ""), 3},
      {line_with("1.25", "x"), 3},
      {"some avg10=1.25 avg60=0.80 avg300=0.40 total=5\r\n", 4},
      {"some avg10=1.25\tavg60=0.80 avg300=0.40 total=5\n", 4},
      {"some avg10=1.25 avg60=0.80 avg300=0.40\ttotal=5\n", 4},
      {"some avg10=1.25  avg60=0.80 avg300=0.40 total=5\n", 4},
      {"some avg10=1.25 avg60=0.80 avg300=0.40 total=\t5\n", 4},
      {"some avg10=1.25 avg60=0.80 avg300=oops total=7\n", 2},
      {"some avg10=1.25 avg60=0.80 avg300=0.40 totals=7\n", 3},
      {"some avg10=1.25 avg60=0.80", 2},
      {"some avg10=", EOF},
      {"", EOF},
      {"full avg10=1.25 avg60=0.80 avg300=0.40 total=5\n", 0},
  };
  for (const Case& c : cases) {
    expect_same_as_reference(c.line, PsiLineKind::some);
    EXPECT_EQ(scan(parse_psi_line, c.line, PsiLineKind::some).count, c.count) << c.line;
    std::string full = c.line;
    // Comparing at position 0 is valid even for the empty line, which stays empty; the line that
    // already says "full" is kept as it is.
    if (full.compare(0, 4, "some") == 0) full.replace(0, 4, "full");
    expect_same_as_reference(full, PsiLineKind::full);
    // A line that still says "some" is scanned as a "full" one here, so the two scans must also
    // agree on refusing a keyword.
    expect_same_as_reference(c.line, PsiLineKind::full);
  }
}

TEST(PsiLineParseTest, EveryTwoDecimalAverageMatchesStrtod) {
  char average[32];
  // Covers 0.00 to 2000.00 in steps of 0.01: 5 prints as "0.05" and 12345 as "123.45".
  for (long hundredths = 0; hundredths <= 200000; ++hundredths) {
    std::snprintf(average, sizeof average, "%ld.%02ld", hundredths / 100, hundredths % 100);
    expect_same_as_reference(line_with(average), PsiLineKind::some);
  }
  // Walks down from 2^53 hundredths by thirds: the second value is 3002399751580337, printed as
  // "30023997515803.37". Above 100 the division always outweighs the 7 added, so the loop ends.
  for (unsigned long long big = 9007199254740992ull; big > 100; big = big / 3 + 7) {
    std::snprintf(average, sizeof average, "%llu.%02llu", big / 100, big % 100);
    expect_same_as_reference(line_with(average), PsiLineKind::some);
  }
}

}  // namespace
