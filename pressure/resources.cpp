// SPDX-License-Identifier: MIT
// Looking rows up by name, and compile-time checks of the resource table: a row that leaves
// out a text or its example sequence, repeats another row's file, name, caption or CSV prefix,
// or is a core row that does not read "some", does not build.
#include "pressure/resources.h"

#include <initializer_list>
#include <vector>

#include "pressure/text_format.h"

namespace {

constexpr bool has_text(const char* text) { return text != nullptr && text[0] != '\0'; }

constexpr bool same_text(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// A row written without its example sequence gets all zeros (a gap is not zero).
constexpr bool has_example(const ExampleData& example) {
  for (double value : example.values)
    if (value != 0) return true;
  return false;
}

// A core row's example is the default view's, which has always been read in full.
constexpr bool core_example_has_no_gap(const PsiResource& row) {
  for (double value : row.example.values)
    if (row.core && value != value) return false;
  return true;
}

constexpr bool row_is_complete(const PsiResource& row) {
  for (const char* text : {row.file_name, row.name, row.caption, row.title_name,
                           row.column_title, row.csv_prefix})
    if (!has_text(text)) return false;
  return has_example(row.example);
}

// The default choice is every core row's "some avg10", so a core row must read "some".
constexpr bool core_row_reads_some(const PsiResource& row) {
  return !row.core || row.line == PsiLineKind::some;
}

constexpr bool rows_differ(const PsiResource& a, const PsiResource& b) {
  return !same_text(a.file_name, b.file_name) && !same_text(a.name, b.name) &&
         !same_text(a.caption, b.caption) && !same_text(a.csv_prefix, b.csv_prefix);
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
static_assert(every_row(core_row_reads_some), "a core resource must read its \"some\" line");
static_assert(every_row(core_example_has_no_gap), "a core resource's example has a gap");
static_assert(rows_distinct(), "two resource rows share a file, name, caption or CSV prefix");

}  // namespace

int resource_named(const std::string& name) {
  for (int r = 0; r < psi_resource_count; ++r)
    if (name == psi_resources[r].name) return r;
  return -1;
}

std::string resource_names(bool core_only) {
  std::vector<std::string> names;
  for (const PsiResource& row : psi_resources)
    if (!core_only || row.core) names.push_back(row.name);
  return listed(names, " or ");
}

bool reading_has_line(const PsiResource& resource, const PsiReading& reading, PsiLineKind line) {
  return line == resource.line || (line == PsiLineKind::full && reading.has_full);
}
