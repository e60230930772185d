// SPDX-License-Identifier: MIT
// The settings table against the sources that read the environment and the documents that
// list it: a variable read without a row, or a row missing from the manual page or the README,
// fails here.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include "frame/settings_table.h"
#include "tests/support/process.h"

namespace {

std::set<std::string> table_names() {
  std::set<std::string> names;
  for (const Setting& setting : settings_table) names.insert(setting.name);
  return names;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_variable_name(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!(c == '_' || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// The program's own sources: every .cpp and .h below the folders the binary is built from.
std::vector<std::string> program_sources() {
  std::vector<std::string> files;
  for (const char* folder :
       {"app", "frame", "pressure", "toolkit", "toolkit/widgets", "pressure/sources"}) {
    const std::string path = std::string(std::getenv("STALLVIZ_SOURCE_DIR")) + "/" + folder;
    DIR* dir = opendir(path.c_str());
    if (!dir) continue;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (ends_with(name, ".cpp") || ends_with(name, ".h"))
        files.push_back(std::string(folder) + "/" + name);
    }
    closedir(dir);
  }
  return files;
}

// Every NAME of getenv("NAME") and setting_value("NAME") in a file.
std::set<std::string> variables_read_in(const std::string& file) {
  std::set<std::string> names;
  for (const std::string& line : source_file_lines(file))
    for (const std::string call : {"getenv(\"", "setting_value(\""})
      for (std::size_t at = line.find(call); at != std::string::npos;
           at = line.find(call, at + 1)) {
        const std::size_t start = at + call.size();
        const std::size_t end = line.find("\")", start);
        if (end == std::string::npos) continue;
        const std::string name = line.substr(start, end - start);
        if (is_variable_name(name)) names.insert(name);
      }
  return names;
}

// The names of the README's "## Environment" table.
std::set<std::string> readme_names() {
  std::set<std::string> names;
  bool in_section = false;
  for (const std::string& line : source_file_lines("README.md")) {
    if (line.compare(0, 3, "## ") == 0) in_section = line == "## Environment";
    if (!in_section || line.compare(0, 3, "| `") != 0) continue;
    const std::size_t end = line.find("` |", 3);
    if (end != std::string::npos && is_variable_name(line.substr(3, end - 3)))
      names.insert(line.substr(3, end - 3));
  }
  return names;
}

bool is_programs_own(const std::string& name) {
  return name.rfind("MARIGOLD_", 0) == 0 || name.rfind("STALLVIZ_", 0) == 0;
}

// The ".TP" then ".B NAME" entries of the manual page's ENVIRONMENT section that name the
// program's own variables (it also tells of DISPLAY, which Xlib reads).
std::set<std::string> manual_names() {
  std::set<std::string> names;
  const std::vector<std::string> lines = source_file_lines("data/stallviz.1");
  bool in_section = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].compare(0, 4, ".SH ") == 0) in_section = lines[i] == ".SH ENVIRONMENT";
    if (in_section && lines[i] == ".TP" && lines[i + 1].compare(0, 3, ".B ") == 0 &&
        is_programs_own(lines[i + 1].substr(3)))
      names.insert(lines[i + 1].substr(3));
  }
  return names;
}

TEST(SettingsTable, EveryVariableReadHasARowAndEveryRowIsReadWhereItSays) {
  std::set<std::string> read_anywhere;
  for (const std::string& file : program_sources())
    for (const std::string& name : variables_read_in(file)) read_anywhere.insert(name);
  EXPECT_EQ(read_anywhere, table_names());
  for (const Setting& setting : settings_table)
    EXPECT_EQ(variables_read_in(setting.parsed_in).count(setting.name), 1u)
        << setting.name << " is not read in " << setting.parsed_in;
}

TEST(SettingsTable, ManualPageAndReadmeListEveryRow) {
  EXPECT_EQ(manual_names(), table_names());
  EXPECT_EQ(readme_names(), table_names());
}

TEST(SettingsTable, RowsAreCompleteAndDistinct) {
  EXPECT_EQ(table_names().size(), static_cast<std::size_t>(setting_count));
  for (const Setting& setting : settings_table) {
    EXPECT_EQ(setting_named(setting.name), &setting);
    for (const char* text : {setting.sets, setting.parsed_in, setting.default_value})
      EXPECT_NE(std::string(text), "") << setting.name;
  }
  EXPECT_EQ(setting_named("STALLVIZ_NOTHING"), nullptr);
}

}  // namespace
