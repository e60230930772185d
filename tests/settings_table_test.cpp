// SPDX-License-Identifier: MIT
// The settings table against the sources that read the environment and the documents that
// list it: a variable read without a row, or a row missing from the manual page or the README,
// fails here.
#include <gtest/gtest.h>

#include <dirent.h>

#include <regex>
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
      if (std::regex_search(name, std::regex("\\.(cpp|h)$")))
        files.push_back(std::string(folder) + "/" + name);
    }
    closedir(dir);
  }
  return files;
}

// Every NAME of getenv("NAME") and setting_value("NAME") in a file.
std::set<std::string> variables_read_in(const std::string& file) {
  static const std::regex read(R"re((getenv|setting_value)\("([A-Z_]+)"\))re");
  std::set<std::string> names;
  for (const std::string& line : source_file_lines(file))
    for (std::sregex_iterator it(line.begin(), line.end(), read), end; it != end; ++it)
      names.insert((*it)[2]);
  return names;
}

// The names of the README's "## Environment" table.
std::set<std::string> readme_names() {
  std::set<std::string> names;
  bool in_section = false;
  static const std::regex row(R"(^\| `([A-Z_]+)` \|)");
  for (const std::string& line : source_file_lines("README.md")) {
    if (line.compare(0, 3, "## ") == 0) in_section = line == "## Environment";
    std::smatch match;
    if (in_section && std::regex_search(line, match, row)) names.insert(match[1]);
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
