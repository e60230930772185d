// SPDX-License-Identifier: MIT
// Looking rows up by name, and compile-time checks of the resource table: a row that leaves
// out a text or its example sequence, repeats another row's file, name or CSV column, or labels
// its series or CSV column with another line or average than it plots, does not build.
#include "pressure/resources.h"

#include <initializer_list>

namespace {

constexpr bool has_text(const char* text) { return text != nullptr && text[0] != '\0'; }

constexpr bool same_text(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

constexpr int text_length(const char* text) {
  int length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// Whether `text` from `start` on is exactly the pieces one after another.
constexpr bool spells(const char* text, int start, std::initializer_list<const char*> pieces) {
  text += start;
  for (const char* piece : pieces)
    for (; *piece != '\0'; ++piece, ++text)
      if (*text != *piece) return false;
  return *text == '\0';
}

constexpr bool ends_with(const char* text, std::initializer_list<const char*> pieces) {
  int tail = 0;
  for (const char* piece : pieces) tail += text_length(piece);
  const int start = text_length(text) - tail;
  return start >= 0 && spells(text, start, pieces);
}

constexpr const char* average_word(PsiAverage average) {
  switch (average) {
    case PsiAverage::avg10: return "avg10";
    case PsiAverage::avg60: return "avg60";
    case PsiAverage::avg300: return "avg300";
  }
  return "";
}

// A row written without its example sequence gets all zeros.
constexpr bool has_example(const ExampleData& example) {
  for (double value : example.values)
    if (value != 0) return true;
  return false;
}

constexpr bool row_is_complete(const PsiResource& row) {
  for (const char* text :
       {row.file_name, row.name, row.caption, row.column_title, row.csv_column, row.series_name})
    if (!has_text(text)) return false;
  return has_example(row.example);
}

constexpr bool row_labels_what_it_plots(const PsiResource& row) {
  const char* line = line_word(row.line);
  const char* average = average_word(row.average);
  return spells(row.series_name, 0, {row.name, " ", line, " ", average}) &&
         ends_with(row.csv_column, {"_", line, "_", average});
}

constexpr bool rows_differ(const PsiResource& a, const PsiResource& b) {
  return !same_text(a.file_name, b.file_name) && !same_text(a.name, b.name) &&
         !same_text(a.csv_column, b.csv_column);
}

constexpr bool every_row(bool (*holds)(const PsiResource&)) {
  for (const PsiResource& row : psi_resources)
    if (!holds(row)) return false;
  return true;
}

constexpr bool rows_distinct() {
  for (int a = 0; a < psi_resource_count; ++a)
    for (int b = a + 1; b < psi_resource_count; ++b)
      if (!rows_differ(psi_resources[a], psi_resources[b])) return false;
  return true;
}

static_assert(every_row(row_is_complete), "a resource row lacks a text or its example sequence");
static_assert(every_row(row_labels_what_it_plots),
              "a resource's series name or CSV column names another line or average");
static_assert(rows_distinct(), "two resource rows share a file, name or CSV column");

}  // namespace

int resource_named(const std::string& name) {
  for (int r = 0; r < psi_resource_count; ++r)
    if (name == psi_resources[r].name) return r;
  return -1;
}

std::string resource_names() {
  std::string text;
  for (int r = 0; r < psi_resource_count; ++r) {
    if (r > 0) text += r + 1 < psi_resource_count ? ", " : " or ";
    text += psi_resources[r].name;
  }
  return text;
}
