// SPDX-License-Identifier: MIT
// Fuzzing the pressure-file reader. Inputs starting with byte 0 describe a well-formed file
// whose values must come back exactly; any other input is written as the file verbatim and
// must be survived with the reader's invariants intact. Every line of either kind of input
// must scan to the same count and the same bits by hand as through sscanf.
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pressure/psi_line_parse.h"
#include "pressure/psi_reader.h"

namespace {

const std::string& fuzz_directory();

// The run's files and their folder, gone when the run ends.
void remove_fuzz_directory() {
  for (const char* name : {"cpu", "memory", "io", "irq"})
    std::remove((fuzz_directory() + "/" + name).c_str());
  rmdir(fuzz_directory().c_str());
}

const std::string& fuzz_directory() {
  static std::string dir = [] {
    char pattern[] = "/tmp/stallviz-fuzz-psi-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    return std::string(pattern);
  }();
  // Registered once the folder's name is made, so that it is removed before the name goes.
  static const bool removed_at_exit = std::atexit(remove_fuzz_directory) == 0;
  (void)removed_at_exit;
  return dir;
}

void write_file(const char* name, const std::string& content) {
  std::string path = fuzz_directory() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

struct Bytes {
  const std::uint8_t* data;
  size_t size;
  size_t at = 0;
  std::uint64_t take(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | (at < size ? data[at++] : 0);
    return v;
  }
};

// A percentage with two decimals, 0.00 to 100.00, kept as hundredths.
int hundredths(Bytes& b) { return static_cast<int>(b.take(2) % 10001); }

void check_line_against_reference(const std::string& line, PsiLineKind kind) {
  PsiLineValues fast{-7.5, -7.25, -7.125, 77};
  PsiLineValues reference = fast;
  if (parse_psi_line(line.c_str(), kind, fast) !=
      parse_psi_line_reference(line.c_str(), kind, reference))
    std::abort();
  if (std::memcmp(&fast.avg10, &reference.avg10, sizeof(double)) != 0 ||
      std::memcmp(&fast.avg60, &reference.avg60, sizeof(double)) != 0 ||
      std::memcmp(&fast.avg300, &reference.avg300, sizeof(double)) != 0 ||
      fast.total != reference.total)
    std::abort();
}

// Lines end after their newline, as the reader cuts them; a NUL ends the scanned text.
void check_lines_against_reference(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string::npos ? text.size() : newline + 1;
    const std::string line = text.substr(start, end - start);
    check_line_against_reference(line, PsiLineKind::some);
    check_line_against_reference(line, PsiLineKind::full);
    start = end;
  }
}

void check_well_formed(Bytes& b) {
  int some[3] = {hundredths(b), hundredths(b), hundredths(b)};
  int full[3] = {hundredths(b), hundredths(b), hundredths(b)};
  std::uint64_t totals[2] = {b.take(8), b.take(8)};
  bool with_full = b.take(1) & 1;
  char text[512];
  int n = std::snprintf(text, sizeof text,
                        "some avg10=%d.%02d avg60=%d.%02d avg300=%d.%02d total=%" PRIu64 "\n",
                        some[0] / 100, some[0] % 100, some[1] / 100, some[1] % 100,
                        some[2] / 100, some[2] % 100, totals[0]);
  if (with_full)
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                  "full avg10=%d.%02d avg60=%d.%02d avg300=%d.%02d total=%" PRIu64 "\n",
                  full[0] / 100, full[0] % 100, full[1] / 100, full[1] % 100, full[2] / 100,
                  full[2] % 100, totals[1]);
  write_file("cpu", text);
  check_lines_against_reference(text);
  PsiReading r;
  if (read_psi("cpu", r, fuzz_directory()) != 0) std::abort();
  auto same = [](double parsed, int h) { return static_cast<int>(parsed * 100 + 0.5) == h; };
  if (!same(r.some_avg10, some[0]) || !same(r.some_avg60, some[1]) ||
      !same(r.some_avg300, some[2]) || r.some_total != totals[0])
    std::abort();
  if (r.has_full != (with_full ? 1 : 0)) std::abort();
  if (with_full && (!same(r.full_avg10, full[0]) || !same(r.full_avg60, full[1]) ||
                    !same(r.full_avg300, full[2]) || r.full_total != totals[1]))
    std::abort();
  char token[16];
  std::snprintf(token, sizeof token, "%d.%02d", some[0] / 100, some[0] % 100);
  if (read_avg10_texts(fuzz_directory())[0] != token) std::abort();
}

void check_arbitrary(const std::uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  write_file("memory", text);
  check_lines_against_reference(text);
  PsiReading r;
  int result = read_psi("memory", r, fuzz_directory());
  if (result != 0 && result != -1) std::abort();
  if (r.has_full != 0 && r.has_full != 1) std::abort();
  const std::string token = read_avg10_texts(fuzz_directory())[1];
  if (token.size() > 31) std::abort();
  for (char c : token)
    if (c == ' ' || c == '\n' || c == '\t') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 0) {
    Bytes b{data + 1, size - 1};
    check_well_formed(b);
  } else {
    check_arbitrary(data, size);
  }
  return 0;
}
