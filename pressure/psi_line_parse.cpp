// SPDX-License-Identifier: MIT
// Scanning one "some" or "full" line of a pressure file. Lines as the kernel writes them take a
// hand-written path; any other shape goes to sscanf, so every result is the one sscanf gives.
#include "pressure/psi_line_parse.h"

#include <climits>
#include <cstdio>

namespace {

// With at most 15 digits the integer is below 2^53, so it and 100 are exact doubles and one
// division rounds the decimal value correctly, as strtod does.
constexpr int max_integer_digits = 13;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool take_literal(const char*& p, const char* text) {
  while (*text != '\0') {
    if (*p != *text) return false;
    ++p;
    ++text;
  }
  return true;
}

// Appends at most `most` digits to `number`; returns how many it took.
int take_digits(const char*& p, int most, unsigned long long& number) {
  int count = 0;
  for (; count < most && is_digit(*p); ++p, ++count)
    number = number * 10 + static_cast<unsigned>(*p - '0');
  return count;
}

// "D.DD": one to 13 digits, a point and exactly two digits. The point is the C locale's, which
// the program never changes. What follows is left to the next literal.
bool take_average(const char*& p, double& value) {
  unsigned long long digits = 0;
  if (take_digits(p, max_integer_digits, digits) == 0) return false;
  if (!take_literal(p, ".") || take_digits(p, 2, digits) != 2) return false;
  value = static_cast<double>(digits) / 100.0;
  return true;
}

// Digits up to the first non-digit, as %llu reads them. Blanks, signs and a value beyond 64 bits
// are left to sscanf.
bool take_total(const char*& p, unsigned long long& value) {
  if (!is_digit(*p)) return false;
  unsigned long long total = 0;
  for (; is_digit(*p); ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (total > (ULLONG_MAX - digit) / 10) return false;
    total = total * 10 + digit;
  }
  value = total;
  return true;
}

bool parse_kernel_line(const char* p, PsiLineKind kind, PsiLineValues& values) {
  const char* prefix = kind == PsiLineKind::some ? "some avg10=" : "full avg10=";
  return take_literal(p, prefix) && take_average(p, values.avg10) &&
         take_literal(p, " avg60=") && take_average(p, values.avg60) &&
         take_literal(p, " avg300=") && take_average(p, values.avg300) &&
         take_literal(p, " total=") && take_total(p, values.total);
}

}  // namespace

int parse_psi_line(const char* line, PsiLineKind kind, PsiLineValues& values) {
  PsiLineValues scanned = values;
  if (!parse_kernel_line(line, kind, scanned)) return parse_psi_line_reference(line, kind, values);
  values = scanned;
  return 4;
}

int parse_psi_line_reference(const char* line, PsiLineKind kind, PsiLineValues& values) {
  if (kind == PsiLineKind::some)
    return std::sscanf(line, "some avg10=%lf avg60=%lf avg300=%lf total=%llu", &values.avg10,
                       &values.avg60, &values.avg300, &values.total);
  return std::sscanf(line, "full avg10=%lf avg60=%lf avg300=%lf total=%llu", &values.avg10,
                     &values.avg60, &values.avg300, &values.total);
}
