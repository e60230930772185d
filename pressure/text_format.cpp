// SPDX-License-Identifier: MIT
// printf-style text building for the pressure reports and status lines.
#include "pressure/text_format.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "pressure/fixed_decimal.h"

// One formatting pass for the usual short text; only a longer one is formatted twice.
__attribute__((format(printf, 1, 0))) static std::string format_list(const char* format,
                                                                     std::va_list args) {
  char small[256];
  std::va_list copy;
  // vsnprintf uses up the list it is given, so the first pass takes a copy and args stays unread
  // for a second one.
  va_copy(copy, args);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  // The returned length leaves out the NUL: 255 characters still fit the 256 bytes, while 256 need
  // the second pass.
  if (static_cast<std::size_t>(length) < sizeof small)
    return std::string(small, static_cast<std::size_t>(length));
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string format_text(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = format_list(format, args);
  va_end(args);
  return text;
}

std::string format_piece(std::size_t capacity, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = format_list(format, args);
  va_end(args);
  // The test keeps 0 - 1 from wrapping to a huge limit; capacities 0 and 1 both give an empty
  // text.
  return cut_text(text, capacity > 0 ? capacity - 1 : 0);
}

void cut_piece(std::string& text, std::size_t start, std::size_t capacity) {
  const std::size_t limit = capacity > 0 ? capacity - 1 : 0;
  // start must not lie beyond the end of text, or the unsigned difference wraps and resize
  // lengthens the text instead. With start 10 and capacity 64, at most 73 characters remain.
  if (text.size() - start > limit) text.resize(start + limit);
}

void append_percent(std::string& text, double value) {
  append_fixed(text, value, 2);
  text += '%';
}

void append_resource_percent(std::string& text, const char* lead, const char* name, double value) {
  const std::size_t start = text.size();
  text += lead;
  text += name;
  text += ' ';
  if (std::isnan(value))
    text += '-';
  else
    append_percent(text, value);
  // Counted from start, so text that was there before the call is never shortened; a long name
  // costs the end of the percentage first.
  cut_piece(text, start, 64);
}

std::string listed(const std::vector<std::string>& items, const char* last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Of three items, the second follows ", " (2 < 3) and the third follows last; of two, only
    // last is used.
    if (i > 0) text += i + 1 < items.size() ? ", " : last;
    text += items[i];
  }
  return text;
}

std::string cut_text(std::string text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

void write_and_flush(std::FILE* out, const std::string& text) {
  // A null stream is accepted and nothing is written.
  if (!out) return;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}
