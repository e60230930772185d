// SPDX-License-Identifier: MIT
// The family-wide command line: parsing, validation, environment fallbacks and usage text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct Theme;

// The window sizes --geometry accepts; the smallest is also the window's minimum size hint.
constexpr int geometry_min_width = 200;
constexpr int geometry_min_height = 150;
constexpr int geometry_max_width = 7680;
constexpr int geometry_max_height = 4320;

struct CommonOptions {
  const Theme* theme = nullptr;
  int width = 0;   // 0: not given
  int height = 0;  // 0: not given
  bool fullscreen = false;
  std::string screenshot_path;
  int verbosity = 0;  // --verbose 1, --quiet -1; the last one wins
  std::string logging_path;
  double interval_seconds = 5.0;
  std::string render_mode;  // exactly as typed
  bool prerender = false;
  std::vector<std::string> app_args;
};

enum ParseResult : int {
  parse_run = 0,       // run the program normally
  parse_answered = 1,  // help, version or the theme list printed: exit 0
  parse_failed = 2,    // usage error or unknown theme reported: exit 2
};

// Fills `options`, resolves MARIGOLD_THEME and the render mode, applies the theme. Help,
// version and the theme list go to `out`, diagnostics to `err`.
int parse_common_options(int argc, const char* const* argv, const std::string& app_name,
                         const std::string& version, const std::string& app_help,
                         const std::vector<std::string>& app_option_names,
                         const std::vector<std::string>& csv_columns, CommonOptions& options,
                         std::FILE* out = stdout, std::FILE* err = stderr);

std::string build_usage_text(const std::string& app_name, const std::string& app_help,
                             const std::vector<std::string>& csv_columns);
