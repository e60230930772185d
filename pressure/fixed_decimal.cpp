// SPDX-License-Identifier: MIT
// Fixed-point text for doubles and integers: exact rounding with fma sign tests for the usual
// small non-negative values, snprintf for everything else.
#include "pressure/fixed_decimal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int max_fast_decimals = 9;
const double powers_of_ten[max_fast_decimals + 1] = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                     1e5, 1e6, 1e7, 1e8, 1e9};
// Below this, the truncated product n and n + 0.5 are exact doubles and value * s is off by
// under 1/8.
constexpr double fast_product_bound = 0x1p50;

void append_printf_fixed(std::string& out, int width, int decimals, double value) {
  char small[128];
  int length = std::snprintf(small, sizeof small, "%*.*f", width, decimals, value);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof small) {
    out.append(small, static_cast<std::size_t>(length));
    return;
  }
  std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(length) + 1);
  std::snprintf(&out[start], static_cast<std::size_t>(length) + 1, "%*.*f", width, decimals,
                value);
  out.resize(start + static_cast<std::size_t>(length));
}

// value * s rounded to an integer, ties to even, for 0 <= value * s < fast_product_bound.
// The rounded product is within 1/8 of the exact one, so the answer is n or n + 1 for its
// truncation n, and the sign of the exact value * s - (n + 0.5) picks between them.
// fma's one rounding keeps that sign and zero-ness: rounding is monotone and the difference is
// a multiple of 2^-1074, so a nonzero one never rounds to zero.
std::uint64_t scaled_rounded(double value, double s) {
  auto n = static_cast<std::uint64_t>(value * s);  // truncation is floor for non-negative values
  double above_half = std::fma(value, s, -(static_cast<double>(n) + 0.5));
  if (above_half > 0 || (above_half == 0 && (n & 1) != 0)) ++n;
  return n;
}

// Writes n with a point before its last `decimals` digits, ending at `end`; returns the start.
char* write_fixed_digits(char* end, std::uint64_t n, int decimals) {
  char* p = end;
  for (int i = 0; i < decimals; ++i) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  if (decimals > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return p;
}

// The fast text into buf, or nullptr when the value needs snprintf; length in `length`.
const char* fast_fixed(char (&buf)[32], double value, int decimals, std::size_t& length) {
  if (decimals < 0 || decimals > max_fast_decimals || std::signbit(value)) return nullptr;
  double s = powers_of_ten[decimals];
  if (!(value * s < fast_product_bound)) return nullptr;  // also NaN and infinity
  char* end = buf + sizeof buf;
  const char* start = write_fixed_digits(end, scaled_rounded(value, s), decimals);
  length = static_cast<std::size_t>(end - start);
  return start;
}

}  // namespace

void append_fixed(std::string& out, double value, int decimals) {
  char buf[32];
  std::size_t length = 0;
  if (const char* text = fast_fixed(buf, value, decimals, length))
    out.append(text, length);
  else
    append_printf_fixed(out, 0, decimals, value);
}

void append_fixed_padded(std::string& out, double value, int width, int decimals) {
  char buf[32];
  std::size_t length = 0;
  const char* text = width >= 0 ? fast_fixed(buf, value, decimals, length) : nullptr;
  if (!text) {
    append_printf_fixed(out, width, decimals, value);
    return;
  }
  if (static_cast<std::size_t>(width) > length)
    out.append(static_cast<std::size_t>(width) - length, ' ');
  out.append(text, length);
}

void append_decimal(std::string& out, long value) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  // Unsigned negation keeps LONG_MIN in range.
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                      : static_cast<unsigned long>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));
}
