// SPDX-License-Identifier: MIT
// Scanning one "some" or "full" line of a pressure file: a hand-written path for the lines as
// the kernel writes them, and the sscanf reference that every other line goes through.
#pragma once

enum class PsiLineKind { some, full };

// "some" or "full", as the file and every text name the line.
constexpr const char* line_word(PsiLineKind line) {
  return line == PsiLineKind::some ? "some" : "full";
}

// Where a line's values go. An average is stored as soon as it converts, the total only when
// all four converted; whatever did not convert keeps the value it held.
struct PsiLineValues {
  double avg10;
  double avg60;
  double avg300;
  unsigned long long total;
};

// Scans `line` as "<kind> avg10=%lf avg60=%lf avg300=%lf total=%llu" does with sscanf and
// returns what sscanf would: the number of conversions, or EOF.
int parse_psi_line(const char* line, PsiLineKind kind, PsiLineValues& values);

// The same through sscanf itself; parse_psi_line must agree with it on every line.
int parse_psi_line_reference(const char* line, PsiLineKind kind, PsiLineValues& values);
