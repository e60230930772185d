// SPDX-License-Identifier: MIT
// printf-style text building for the pressure reports and status lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The whole formatted text, however long.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The formatted text as a buffer of `capacity` bytes holds it: at most capacity - 1 characters.
std::string format_piece(std::size_t capacity, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Cuts what was appended to `text` from `start` on as a buffer of `capacity` bytes holds it.
void cut_piece(std::string& text, std::size_t start, std::size_t capacity);

// Appends "%.2f%%" of the value.
void append_percent(std::string& text, double value);

// Appends "<lead><name> %.2f%%" as a 64-byte buffer holds it, "<lead><name> -" for a gap (NaN):
// the per-series piece of the status and full lines.
void append_resource_percent(std::string& text, const char* lead, const char* name, double value);

// "a, b or c" with `last` " or " (or " and "): the items as a sentence lists them.
std::string listed(const std::vector<std::string>& items, const char* last);

// `text` cut to at most `limit` characters.
std::string cut_text(std::string text, std::size_t limit);

// Writes the text to the stream and flushes it.
void write_and_flush(std::FILE* out, const std::string& text);
