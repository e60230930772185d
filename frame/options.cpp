// SPDX-License-Identifier: MIT
// The family-wide command line: the option loop, value checks, the theme and render-mode
// environment fallbacks, and the usage text printed by --help and after every usage error.
#include "frame/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "frame/settings_table.h"
#include "frame/theme_catalogue.h"
#include "toolkit/settings.h"

namespace {

// Turns the argument vector into a CommonOptions in one left-to-right pass, then settles the theme
// and render mode. A Parser carries the cursor and references to the caller's data through the
// handlers. Each handler returns keep_going, which no ParseResult equals, or a ParseResult that
// ends the parse at once. A handler that uses the following argument as its value moves the cursor
// itself. Values are stored as they are met, so a failed parse leaves the earlier ones in the
// caller's struct.
constexpr int keep_going = -1;  // an option handler's result when parsing goes on

// Stops in the middle of the --geometry line: build_usage_text inserts the limits from the
// constants here, so the help cannot drift from what handle_geometry accepts.
const char* const common_block =
    "common options:\n"
    "  --help                 show this help and exit 0 (no GUI)\n"
    "  --version              print app name + version and exit 0\n"
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
    "  --theme=<name>         same; MARIGOLD_THEME env fallback, CLI wins\n"
    "  --geometry WxH         window size, ";

const char* const common_block_after_geometry =
    "\n"
    "  --fullscreen           fullscreen window\n"
    "  --screenshot FILE.png  capture own window after settle, then exit\n"
    "  --verbose / --quiet    log verbosity\n"
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
    "                         MARIGOLD_RENDER_MODE env fallback)\n"
    "  --prerender            retained + warm caches on first frame\n";

// Lives only for one parse_common_options call, since it borrows the caller's strings, vectors and
// options by reference. It is initialised by position there, so a field added or moved here must
// be matched in that list.
struct Parser {
  int argc;
  const char* const* argv;
  int index;  // the argument being examined
  const std::string& app_name;
  const std::string& version;
  const std::string& app_help;
  const std::vector<std::string>& app_option_names;
  const std::vector<std::string>& csv_columns;
  CommonOptions& options;
  std::FILE* out;
  std::FILE* err;
  // Lets a theme option take precedence over MARIGOLD_THEME after the loop.
  bool theme_from_command_line;
};

// "200x150..7680x4320", as the usage text and the geometry error show the limits.
std::string geometry_range_text() {
  return std::to_string(geometry_min_width) + "x" + std::to_string(geometry_min_height) + ".." +
         std::to_string(geometry_max_width) + "x" + std::to_string(geometry_max_height);
}

// A null entry ends the vector early, whatever argc claims.
bool has_argument(const Parser& p, int index) { return index < p.argc && p.argv[index]; }

bool starts_with(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix simply compares unequal, so "--th" is no match for "--theme=".
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The exact name or the name followed by "=".
bool matches_option(const std::string& arg, const std::string& name) {
  // The "=" keeps longer names apart: "--themes" does not match "--theme" and falls through to
  // handle_other.
  return arg == name || starts_with(arg, name + "=");
}

void print_report(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

int report_usage_error(const Parser& p, const std::string& message) {
  std::string usage = build_usage_text(p.app_name, p.app_help, p.csv_columns);
  print_report(p.err, "error: " + message + "\n" + usage);
  return parse_failed;
}

// Accepts both "--name=value" and "--name value". The split is at the first "=", so
// "--screenshot=a=b.png" yields "a=b.png". An empty value after "=" still counts as given, which
// is why callers that need text test for empty as well.
bool take_option_value(Parser& p, std::string& value) {
  const char* arg = p.argv[p.index];
  if (const char* equals = std::strchr(arg, '=')) {
    value = equals + 1;
    return true;
  }
  if (!has_argument(p, p.index + 1)) return false;
  // Moving the cursor onto the value makes the loop's own increment step past it. The next
  // argument is taken whatever it looks like, even with leading dashes.
  value = p.argv[++p.index];
  return true;
}

// ---- theme selection

int report_unknown_theme(const Parser& p, const std::string& name) {
  print_report(p.err, "error: unknown theme '" + name + "'\n" + format_theme_list());
  return parse_failed;
}

int select_theme(Parser& p, const std::string& name) {
  const Theme* theme = find_theme(name);
  // Stored before the null test, so an unknown name leaves both pointers null. The environment
  // fallback comes through here too, so a bad MARIGOLD_THEME ends the parse just as a bad option
  // does.
  p.options.theme = theme;
  current_theme = theme;
  if (!theme) return report_unknown_theme(p, name);
  p.theme_from_command_line = true;
  return keep_going;
}

// Does not use take_option_value, because a missing value is a request for the list here and not
// an error. "--theme --quiet" therefore lists the themes and stops, while a following argument
// without two dashes is taken as the name.
int handle_theme(Parser& p, const std::string& arg) {
  if (arg != "--theme") return select_theme(p, arg.substr(std::strlen("--theme=")));
  if (!has_argument(p, p.index + 1) || starts_with(p.argv[p.index + 1], "--")) {
    print_report(p.out, format_theme_list());
    return parse_answered;
  }
  return select_theme(p, p.argv[++p.index]);
}

// ---- values with a syntax

// One decimal int as a scan would read it (leading blanks and a sign allowed); out-of-range
// numbers fail instead of wrapping.
bool scan_int(const char*& cursor, int& value) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would reject
  // a good number.
  errno = 0;
  long number = std::strtol(cursor, &end, 10);
  // No digits leaves end at cursor. The int limits matter where long is wider than int, since
  // ERANGE alone would let such a number through to the cast.
  if (end == cursor || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
  value = static_cast<int>(number);
  cursor = end;
  return true;
}

// For "800x600" the first scan stops at the "x" and the second must reach the end of the text, so
// "800x600px" fails. Width may already be written when this returns false, so callers must not use
// it then.
bool parse_geometry(const std::string& text, int& width, int& height) {
  const char* cursor = text.c_str();
  if (!scan_int(cursor, width) || *cursor != 'x') return false;
  ++cursor;
  return scan_int(cursor, height) && *cursor == '\0';
}

int handle_geometry(Parser& p) {
  std::string value;
  if (!take_option_value(p, value)) return report_usage_error(p, "--geometry needs WxH");
  int width = 0;
  int height = 0;
  // The limits are inclusive: 200x150 passes and 199x150 does not. Options are written only after
  // both numbers pass, so a rejected size never replaces an earlier one.
  bool valid = parse_geometry(value, width, height) && width >= geometry_min_width &&
               width <= geometry_max_width && height >= geometry_min_height &&
               height <= geometry_max_height;
  if (!valid)
    return report_usage_error(
        p, "invalid --geometry '" + value + "' (want WxH, " + geometry_range_text() + ")");
  p.options.width = width;
  p.options.height = height;
  return keep_going;
}

// ---- options that need the app's CSV columns

int handle_logging(Parser& p) {
  // Tested before the value, so an app without columns gives this answer whether or not a file was
  // named.
  if (p.csv_columns.empty()) return report_usage_error(p, "--logging not supported by this app");
  std::string value;
  if (!take_option_value(p, value) || value.empty())
    return report_usage_error(p, "--logging needs a file");
  p.options.logging_path = value;
  return keep_going;
}

int handle_interval(Parser& p) {
  if (p.csv_columns.empty())
    return report_usage_error(p,
                              "--interval not supported by this app (logging is N/A, see README)");
  std::string value;
  if (!take_option_value(p, value)) return report_usage_error(p, "--interval needs seconds");
  char* end = nullptr;
  double seconds = std::strtod(value.c_str(), &end);
  // An empty value converts to 0 and is caught by the second test. Writing it as !(seconds > 0)
  // also refuses NaN, which seconds <= 0 would let through. "0.5" is accepted, "5s" is not.
  if (*end != '\0' || !(seconds > 0))
    return report_usage_error(p, "invalid --interval '" + value + "' (must be a number > 0)");
  p.options.interval_seconds = seconds;
  return keep_going;
}

// ---- the remaining valued options

int handle_screenshot(Parser& p) {
  std::string value;
  if (!take_option_value(p, value) || value.empty())
    return report_usage_error(p, "--screenshot needs a file");
  p.options.screenshot_path = value;
  return keep_going;
}

int handle_render_mode(Parser& p) {
  std::string value;
  if (!take_option_value(p, value) || value.empty())
    return report_usage_error(p, "--render-mode needs immediate|dirty|retained");
  // "prerender" is accepted here as well; apply_render_mode turns it into retained.
  if (value != "immediate" && value != "dirty" && value != "retained" && value != "prerender")
    return report_usage_error(
        p, "invalid --render-mode '" + value + "' (want immediate|dirty|retained)");
  p.options.render_mode = value;
  return keep_going;
}

// A name listed with a trailing "=" is a prefix: "--file=" admits "--file=a.txt". A name without
// it must match exactly, so "--file" alone does not admit that argument.
bool is_app_option(const Parser& p, const std::string& arg) {
  for (const std::string& name : p.app_option_names) {
    if (arg == name) return true;
    // The empty test must come first, because back() on an empty string is undefined.
    if (!name.empty() && name.back() == '=' && starts_with(arg, name)) return true;
  }
  return false;
}

int handle_other(Parser& p, const std::string& arg) {
  // Only arguments with two leading dashes are checked. File names and single-dash arguments reach
  // the app as they are, in command-line order.
  if (starts_with(arg, "--") && !is_app_option(p, arg))
    return report_usage_error(p, "unknown option " + arg);
  p.options.app_args.push_back(arg);
  return keep_going;
}

// ---- the loop and the final steps

int print_help(const Parser& p) {
  print_report(p.out, build_usage_text(p.app_name, p.app_help, p.csv_columns));
  return parse_answered;
}

int print_version(const Parser& p) {
  print_report(p.out, p.app_name + " " + p.version + "\n");
  return parse_answered;
}

// The valueless options. Each is matched exactly, so none can shadow a later test.
bool set_switch(CommonOptions& options, const std::string& arg) {
  if (arg == "--fullscreen")
    options.fullscreen = true;
  else if (arg == "--verbose")
    options.verbosity = 1;
  else if (arg == "--quiet")
    options.verbosity = -1;
  else if (arg == "--prerender")
    options.prerender = true;
  else
    return false;
  return true;
}

// The first matching test decides; the order of the tests is the precedence.
int handle_argument(Parser& p) {
  const std::string arg = p.argv[p.index];
  // Takes effect where it stands: an unknown option before --help is reported as an error, one
  // after it is never looked at.
  if (arg == "--help" || arg == "-h") return print_help(p);
  if (arg == "--version") return print_version(p);
  if (matches_option(arg, "--theme")) return handle_theme(p, arg);
  if (matches_option(arg, "--geometry")) return handle_geometry(p);
  if (set_switch(p.options, arg)) return keep_going;
  if (matches_option(arg, "--screenshot")) return handle_screenshot(p);
  if (matches_option(arg, "--logging")) return handle_logging(p);
  if (matches_option(arg, "--interval")) return handle_interval(p);
  if (matches_option(arg, "--render-mode")) return handle_render_mode(p);
  // Reached only when no common option matched, so an app cannot redefine a common name by listing
  // it.
  return handle_other(p, arg);
}

// Starts at the cursor without moving it, so "--logic" itself is passed on too. In "--logic
// --quiet" both go to the app and verbosity is untouched.
void pass_through_rest(Parser& p) {
  for (; has_argument(p, p.index); ++p.index) p.options.app_args.push_back(p.argv[p.index]);
}

// The theme from MARIGOLD_THEME, unless the command line chose one; an empty value is ignored.
int apply_theme_environment(Parser& p) {
  if (p.theme_from_command_line) return keep_going;
  const char* name = setting_value("MARIGOLD_THEME");
  // setting_value gives "" and not null for an unset variable, so reading the first character is
  // enough.
  if (!*name) return keep_going;
  return select_theme(p, name);
}

// Written only when the command line names a mode, so the environment value stays otherwise.
void apply_render_mode(const CommonOptions& options) {
  const std::string& text = options.render_mode;
  if (text.empty() && !options.prerender) return;
  // Starting from retained covers "retained" and "prerender" without tests of their own.
  RenderMode mode = RenderMode::retained;
  if (text == "immediate") mode = RenderMode::immediate;
  if (text == "dirty") mode = RenderMode::dirty;
  // Comes last so that --prerender wins over --render-mode wherever the two stand on the command
  // line.
  if (options.prerender) mode = RenderMode::retained;
  current_render_mode() = mode;
}

// The theme goes first because it can still fail; a bad environment value then returns before the
// render mode or the style is applied.
int finish_parsing(Parser& p) {
  int theme_result = apply_theme_environment(p);
  if (theme_result != keep_going) return theme_result;
  apply_render_mode(p.options);
  apply_theme_style(p.options.theme);
  return parse_run;
}

}  // namespace

int parse_common_options(int argc, const char* const* argv, const std::string& app_name,
                         const std::string& version, const std::string& app_help,
                         const std::vector<std::string>& app_option_names,
                         const std::vector<std::string>& csv_columns, CommonOptions& options,
                         std::FILE* out, std::FILE* err) {
  // A null argv is treated as no arguments. The cursor starts at 1 to skip the program name.
  Parser p{argv ? argc : 0,  argv,        1,       app_name, version, app_help,
           app_option_names, csv_columns, options, out,      err,     false};
  for (; has_argument(p, p.index); ++p.index) {
    // Tested ahead of the handlers, but a "--logic" already taken as the value of the option
    // before it is not seen here.
    if (std::strcmp(argv[p.index], "--logic") == 0) {
      pass_through_rest(p);
      break;
    }
    int result = handle_argument(p);
    // Returning here skips finish_parsing, so after help or an error the environment theme is not
    // consulted.
    if (result != keep_going) return result;
  }
  return finish_parsing(p);
}

std::string build_usage_text(const std::string& app_name, const std::string& app_help,
                             const std::vector<std::string>& csv_columns) {
  std::string text = "usage: " + app_name + " [common options] [app options]\n";
  if (!app_help.empty()) text += app_help + "\n";
  text += common_block;
  text += geometry_range_text();
  text += common_block_after_geometry;
  if (csv_columns.empty()) {
    text += "  --logging/--interval   not supported by this app: one-shot file/content\n";
    text += "operation, no sampled state (see README)\n";
    return text;
  }
  text += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
  // Columns cpu and io give "timestamp,app,event,cpu,io".
  for (const std::string& column : csv_columns) text += "," + column;
  text += ")\n";
  text += "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
  return text;
}
