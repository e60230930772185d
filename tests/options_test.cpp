// SPDX-License-Identifier: MIT
// The common command line in process: option table, usage errors, theme selection and its
// environment fallback, render-mode resolution, the theme catalogue and the toolkit settings.
#include "frame/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frame/theme_catalogue.h"
#include "tests/cli_expectations.h"
#include "tests/support/process.h"
#include "toolkit/settings.h"

namespace {

// A list with entries switches on --logging and --interval. The tests of an app without them pass
// an empty list instead.
const std::vector<std::string> stallviz_columns = {"psi_cpu_some_avg10", "psi_mem_some_avg10",
                                                   "psi_io_some_avg10"};
const char* const stallviz_help = "app options: none (GUI app; common options above)";

// A stream whose contents a test can read back.
struct Capture {
  // data and size must stay above stream: members are initialised in this order, and
  // open_memstream stores through both addresses.
  char* data = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  // The stream is closed first because it still uses the buffer. The buffer itself belongs to the
  // caller and has to be freed.
  ~Capture() {
    std::fclose(stream);
    std::free(data);
  }
  std::string text() {
    // data and size are only brought up to date by a flush or a close, so reading them without it
    // could miss output.
    std::fflush(stream);
    return std::string(data, size);
  }
};

// Holds what one run returns and prints. The theme pointer, the look, the metrics and the render
// mode are process-wide, and tests read those directly.
struct Parsed {
  int result = -1;
  std::string out;
  std::string err;
  CommonOptions options;
};

Parsed parse(const std::vector<std::string>& args,
             const std::vector<std::string>& columns = stallviz_columns,
             const std::vector<std::string>& app_options = {}) {
  // The entries point into the strings of args, which outlive the call to the parser.
  std::vector<const char*> argv{"stallviz"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  // Ends the vector with a null entry as main receives it. It is not counted, so two words make
  // four entries and an argc of 3.
  argv.push_back(nullptr);
  Capture out;
  Capture err;
  Parsed parsed;
  parsed.result = parse_common_options(static_cast<int>(argv.size()) - 1, argv.data(), "stallviz",
                                       stallviz_version, stallviz_help, app_options, columns, parsed.options,
                                       out.stream, err.stream);
  parsed.out = out.text();
  parsed.err = err.text();
  return parsed;
}

// Brackets make empty words and stray blanks visible in failure messages: "-x" and "" print as
// [-x][].
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

// Puts back the environment and globals through which one parse could influence the next. The
// render mode is not among them, so tests that depend on it set it themselves.
void reset_toolkit_state() {
  unsetenv("MARIGOLD_THEME");
  unsetenv("MARIGOLD_ROUNDED");
  current_theme = nullptr;
  rounded_look = false;
  toolkit_metrics = ToolkitMetrics{};
}

// Resetting beforehand shields a test from the caller's environment, and resetting afterwards
// shields the tests that follow.
class OptionsTest : public testing::Test {
 protected:
  void SetUp() override { reset_toolkit_state(); }
  void TearDown() override { reset_toolkit_state(); }
};

// ---- usage errors

struct UsageErrorCase {
  std::vector<std::string> args;
  // Without the "error: " prefix and the usage text, which the test adds.
  std::string message;
};

TEST_F(OptionsTest, UsageErrorsPrintMessageAndFullUsageAndStopParsing) {
  // Parsing stops at the first error, so a later --help or --bogus has no effect. An option that
  // needs a value takes the next word even if it looks like an option, which is why '--fullscreen'
  // is reported as a bad geometry. Flags that take no value are unknown when written with "=".
  const std::vector<UsageErrorCase> cases = {
      {{"--bogus", "--help"}, "unknown option --bogus"},
      {{"--foo"}, "unknown option --foo"},
      {{"--fullscreen=1"}, "unknown option --fullscreen=1"},
      {{"--verbose=1"}, "unknown option --verbose=1"},
      {{"--logic=1"}, "unknown option --logic=1"},
      {{"--geometry"}, "--geometry needs WxH"},
      {{"--geometry", "--fullscreen"},
       "invalid --geometry '--fullscreen' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "1x1", "--bogus"}, "invalid --geometry '1x1' (want WxH, 200x150..7680x4320)"},
      {{"--screenshot"}, "--screenshot needs a file"},
      {{"--screenshot="}, "--screenshot needs a file"},
      {{"--logging"}, "--logging needs a file"},
      {{"--logging="}, "--logging needs a file"},
      {{"--interval"}, "--interval needs seconds"},
      {{"--render-mode"}, "--render-mode needs immediate|dirty|retained"},
      {{"--render-mode="}, "--render-mode needs immediate|dirty|retained"},
      {{"--render-mode=fast"}, "invalid --render-mode 'fast' (want immediate|dirty|retained)"},
      {{"--render-mode", "Dirty"}, "invalid --render-mode 'Dirty' (want immediate|dirty|retained)"},
  };
  for (const UsageErrorCase& c : cases) {
    Parsed parsed = parse(c.args);
    EXPECT_EQ(parsed.result, parse_failed) << joined(c.args);
    EXPECT_EQ(parsed.out, "") << joined(c.args);
    // Compares the whole error output, so a second message would be noticed too.
    EXPECT_EQ(parsed.err, "error: " + c.message + "\n" + stallviz_usage_text) << joined(c.args);
  }
}

TEST_F(OptionsTest, GeometryOutsideBoundsOrMalformedIsRejected) {
  // The first four values miss one bound by a single pixel. 4294967896 is 2^32 + 600 and would
  // pass as 600 if it were cut to 32 bits. An empty value after "=" counts as invalid, not as
  // missing.
  const std::vector<std::string> values = {
      "199x150",  "7681x4320", "200x149", "7680x4321", "800X600",         "800x600 ",
      "800x600x", "",          "x600",    "800x",      "800 x600",        "800*600",
      "-800x600", "800x-600",  "0x300",   "800x600.5", "99999999999x600", "800x4294967896"};
  for (const std::string& value : values) {
    Parsed parsed = parse({"--geometry=" + value});
    EXPECT_EQ(parsed.result, parse_failed) << "'" << value << "'";
    EXPECT_EQ(parsed.err, "error: invalid --geometry '" + value +
                              "' (want WxH, 200x150..7680x4320)\n" + stallviz_usage_text)
        << "'" << value << "'";
  }
}

TEST_F(OptionsTest, IntervalThatIsNotAPositiveNumberIsRejected) {
  // "5s" and "0x" begin with a number but have characters left over. "nan" needs care because it
  // is neither above nor below zero in a comparison.
  const std::vector<std::string> values = {"", "0", "-1", "5s", "nan", " ", "0x", "-inf", "1,5"};
  for (const std::string& value : values) {
    Parsed parsed = parse({"--interval", value});
    EXPECT_EQ(parsed.result, parse_failed) << "'" << value << "'";
    EXPECT_EQ(parsed.err, "error: invalid --interval '" + value + "' (must be a number > 0)\n" +
                              stallviz_usage_text)
        << "'" << value << "'";
  }
}

TEST_F(OptionsTest, AppWithoutCsvColumnsRefusesLoggingAndInterval) {
  // The usage text depends on the columns, so the shared stallviz text would not match here.
  const std::string usage = build_usage_text("stallviz", stallviz_help, {});
  Parsed logging = parse({"--logging=x.csv"}, {});
  EXPECT_EQ(logging.result, parse_failed);
  EXPECT_EQ(logging.err, "error: --logging not supported by this app\n" + usage);
  // No value is fetched, so the refusal comes even without one.
  Parsed interval = parse({"--interval"}, {});
  EXPECT_EQ(interval.result, parse_failed);
  EXPECT_EQ(interval.err,
            "error: --interval not supported by this app (logging is N/A, see README)\n" + usage);
}

// ---- accepted command lines

// The expected record is the default one with `change` applied.
struct AcceptedCase {
  // The change is applied to a default record, so a case names only the fields that its words
  // should affect.
  std::vector<std::string> args;
  std::function<void(CommonOptions&)> change;
};

std::vector<AcceptedCase> accepted_cases() {
  using O = CommonOptions&;
  // Blanks and a plus sign are accepted in front of each number, and a repeated option keeps its
  // last value. The value after "=" may itself contain "=", so "--logging=a=b.csv" names the file
  // "a=b.csv". Words with no dash or a single one go to the app. From --logic on everything goes
  // there untouched, which is why a --geometry without a value is no error in the last case.
  return {
      {{}, [](O) {}},
      {{"--geometry", "200x150"},
       [](O o) {
         o.width = 200;
         o.height = 150;
       }},
      {{"--geometry=7680x4320"},
       [](O o) {
         o.width = 7680;
         o.height = 4320;
       }},
      {{"--geometry", " +800x\t600"},
       [](O o) {
         o.width = 800;
         o.height = 600;
       }},
      {{"--geometry", "800x600", "--geometry=1024x768"},
       [](O o) {
         o.width = 1024;
         o.height = 768;
       }},
      {{"--fullscreen"}, [](O o) { o.fullscreen = true; }},
      {{"--screenshot", "shot.png"}, [](O o) { o.screenshot_path = "shot.png"; }},
      {{"--screenshot", "--quiet"}, [](O o) { o.screenshot_path = "--quiet"; }},
      {{"--verbose", "--quiet"}, [](O o) { o.verbosity = -1; }},
      {{"--quiet", "--verbose"}, [](O o) { o.verbosity = 1; }},
      {{"--logging", "out/x.csv"}, [](O o) { o.logging_path = "out/x.csv"; }},
      {{"--logging=a=b.csv"}, [](O o) { o.logging_path = "a=b.csv"; }},
      {{"--interval", "0.5"}, [](O o) { o.interval_seconds = 0.5; }},
      {{"--interval=1e300"}, [](O o) { o.interval_seconds = 1e300; }},
      {{"--interval", "inf"}, [](O o) { o.interval_seconds = HUGE_VAL; }},
      {{"--render-mode", "dirty"}, [](O o) { o.render_mode = "dirty"; }},
      {{"--render-mode=prerender"}, [](O o) { o.render_mode = "prerender"; }},
      {{"--prerender"}, [](O o) { o.prerender = true; }},
      {{"-x", "foo", "-", ""},
       [](O o) {
         o.app_args = {"-x", "foo", "-", ""};
       }},
      {{"--logic", "--help", "--bogus"},
       [](O o) {
         o.app_args = {"--logic", "--help", "--bogus"};
       }},
      {{"foo", "--logic", "--geometry"},
       [](O o) {
         o.app_args = {"foo", "--logic", "--geometry"};
       }},
  };
}

TEST_F(OptionsTest, AcceptedOptionsFillTheRecordSilently) {
  for (const AcceptedCase& c : accepted_cases()) {
    Parsed parsed = parse(c.args);
    const CommonOptions& o = parsed.options;
    // Every field is compared with this record, so an option that also disturbs an unrelated field
    // fails.
    CommonOptions e;
    c.change(e);
    SCOPED_TRACE(joined(c.args));
    ASSERT_EQ(parsed.result, parse_run) << parsed.err;
    EXPECT_EQ(parsed.out + parsed.err, "");
    // Holds because the fixture removed MARIGOLD_THEME and none of these cases names a theme.
    EXPECT_EQ(o.theme, nullptr);
    EXPECT_EQ(o.width, e.width);
    EXPECT_EQ(o.height, e.height);
    EXPECT_EQ(o.fullscreen, e.fullscreen);
    EXPECT_EQ(o.screenshot_path, e.screenshot_path);
    EXPECT_EQ(o.verbosity, e.verbosity);
    EXPECT_EQ(o.logging_path, e.logging_path);
    EXPECT_EQ(o.interval_seconds, e.interval_seconds);
    EXPECT_EQ(o.render_mode, e.render_mode);
    EXPECT_EQ(o.prerender, e.prerender);
    EXPECT_EQ(o.app_args, e.app_args);
  }
}

TEST_F(OptionsTest, DeclaredAppOptionsPassThroughAndOthersAreUnknown) {
  // An entry ending in "=" accepts words that start with it, even with nothing after it, while one
  // without must match exactly. So "--size=" passes and "--size", "--faster" and "--fast=1" do
  // not. The empty entry must not match any of them.
  const std::vector<std::string> app_options = {"--fast", "--size=", ""};
  Parsed accepted = parse({"--fast", "--size=3", "--size="}, stallviz_columns, app_options);
  EXPECT_EQ(accepted.result, parse_run);
  EXPECT_EQ(accepted.options.app_args, (std::vector<std::string>{"--fast", "--size=3", "--size="}));
  for (std::string arg : {"--size", "--faster", "--fast=1"}) {
    Parsed parsed = parse({arg}, stallviz_columns, app_options);
    EXPECT_EQ(parsed.result, parse_failed) << arg;
    // Only the first line is compared, leaving out the usage text after it.
    EXPECT_EQ(parsed.err.substr(0, parsed.err.find('\n')), "error: unknown option " + arg);
  }
}

// ---- answered requests

struct AnsweredCase {
  std::vector<std::string> args;
  std::string out;
};

TEST_F(OptionsTest, HelpVersionAndBareThemeAnswerOnStandardOutput) {
  // A request is answered as soon as it is reached, so a --bogus behind it is never looked at. A
  // --theme followed by a word with two dashes counts as having no name and prints the list. A
  // single dash, as in "-x", is taken as a name instead.
  const std::vector<AnsweredCase> cases = {
      {{"--help"}, stallviz_usage_text},
      {{"-h"}, stallviz_usage_text},
      {{"--help", "--bogus"}, stallviz_usage_text},
      {{"--geometry", "800x600", "--version", "--bogus"}, version_text},
      {{"--version"}, version_text},
      {{"--theme"}, theme_list_text},
      {{"--theme", "--fullscreen"}, theme_list_text},
      {{"--theme", "--"}, theme_list_text},
  };
  for (const AnsweredCase& c : cases) {
    Parsed parsed = parse(c.args);
    EXPECT_EQ(parsed.result, parse_answered) << joined(c.args);
    EXPECT_EQ(parsed.out, c.out) << joined(c.args);
    EXPECT_EQ(parsed.err, "") << joined(c.args);
  }
}

TEST_F(OptionsTest, UsageTextForAppWithoutColumnsSaysLoggingUnsupported) {
  std::string text = build_usage_text("tool", "", {});
  std::string head = "usage: tool [common options] [app options]\ncommon options:\n";
  std::string tail =
      "  --prerender            retained + warm caches on first frame\n"
      "  --logging/--interval   not supported by this app: one-shot file/content\n"
      "operation, no sampled state (see README)\n";
  // Only the beginning and the end are fixed here, so the options listed in between may change
  // without touching this test.
  EXPECT_EQ(text.substr(0, head.size()), head);
  // Guards the subtraction below: on a shorter text it would wrap and substr would throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// The vector ends at argc or at a null entry, whichever comes first.
TEST_F(OptionsTest, ParserNeverReadsPastTheArgumentVector) {
  Capture out;
  Capture err;
  CommonOptions options;
  const char* short_argc[] = {"stallviz", "--theme", "nord", nullptr};
  // An argc of 2 hides "nord", so --theme appears to have no name and the list is printed.
  EXPECT_EQ(parse_common_options(2, short_argc, "stallviz", stallviz_version, stallviz_help, {},
                                 stallviz_columns, options, out.stream, err.stream),
            parse_answered);
  EXPECT_EQ(out.text(), theme_list_text);
  const char* early_null[] = {"stallviz", "--geometry", nullptr, "800x600"};
  // argc claims four words, but the null comes third. The parser has to stop there and report a
  // missing value rather than go on to "800x600".
  EXPECT_EQ(parse_common_options(4, early_null, "stallviz", stallviz_version, stallviz_help, {},
                                 stallviz_columns, options, out.stream, err.stream),
            parse_failed);
  // The message including its newline is 28 characters long. The first call wrote only to the
  // other stream, so this one starts at the beginning.
  EXPECT_EQ(err.text().substr(0, 28), "error: --geometry needs WxH\n");
  // Neither a zero count nor a null vector is an error. The options simply keep their defaults.
  EXPECT_EQ(parse_common_options(0, nullptr, "stallviz", stallviz_version, stallviz_help, {},
                                 stallviz_columns, options, out.stream, err.stream),
            parse_run);
}

// ---- themes

TEST_F(OptionsTest, UnknownThemesReportTheListWithoutUsage) {
  // Names match exactly: a capital letter, a trailing blank or an empty name is refused.
  const std::vector<std::vector<std::string>> cases = {
      {"--theme", "-x"}, {"--theme="}, {"--theme", "Nord"}, {"--theme=nord "}, {"--theme", ""}};
  for (const auto& args : cases) {
    // The one-word form has the name after "--theme=", which is 8 characters long.
    std::string name = args.size() == 2 ? args[1] : args[0].substr(8);
    Parsed parsed = parse(args);
    EXPECT_EQ(parsed.result, parse_failed) << joined(args);
    EXPECT_EQ(parsed.out, "") << joined(args);
    EXPECT_EQ(parsed.err, "error: unknown theme '" + name + "'\n" + theme_list_text)
        << joined(args);
    EXPECT_EQ(parsed.options.theme, nullptr);
    // A refused name must leave the process-wide theme alone as well as the record.
    EXPECT_EQ(current_theme, nullptr);
  }
}

TEST_F(OptionsTest, SelectedThemeIsStoredInBothPointersLastOneWins) {
  Parsed nord = parse({"--theme", "nord"});
  EXPECT_EQ(nord.result, parse_run);
  // Compares addresses, since the selection points into the catalogue itself. Index 6 is nord and
  // 9 is github-light in the order that the catalogue test fixes.
  EXPECT_EQ(nord.options.theme, &theme_catalogue[6]);
  EXPECT_EQ(current_theme, &theme_catalogue[6]);
  Parsed last = parse({"--theme=nord", "--theme", "github-light"});
  EXPECT_EQ(last.options.theme, &theme_catalogue[9]);
  EXPECT_EQ(current_theme, &theme_catalogue[9]);
}

struct ThemeEnvironmentCase {
  const char* variable;  // null: unset
  std::vector<std::string> args;
  int result;
  const char* theme;  // expected selection, null for none
};

TEST_F(OptionsTest, ThemeEnvironmentFallbackCommandLineWins) {
  // The variable counts only if the command line names no theme: a bad value does no harm beside
  // --theme nord or --help. An empty value is the same as unset. A wrong name on the command line
  // fails and does not fall back to the variable.
  const std::vector<ThemeEnvironmentCase> cases = {
      {"dracula", {}, parse_run, "dracula"},
      {"bogus", {"--theme", "nord"}, parse_run, "nord"},
      {"", {}, parse_run, nullptr},
      {nullptr, {}, parse_run, nullptr},
      {"bogus", {"--help"}, parse_answered, nullptr},
      {"dracula", {"--theme=Nord"}, parse_failed, nullptr},
  };
  for (const ThemeEnvironmentCase& c : cases) {
    // The previous round may have left a theme and a variable behind, and the cases with a null
    // variable need it to be unset.
    reset_toolkit_state();
    if (c.variable) setenv("MARIGOLD_THEME", c.variable, 1);
    Parsed parsed = parse(c.args);
    SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " " + joined(c.args));
    EXPECT_EQ(parsed.result, c.result);
    const Theme* expected = c.theme ? find_theme(c.theme) : nullptr;
    EXPECT_EQ(parsed.options.theme, expected);
    EXPECT_EQ(current_theme, expected);
  }
}

TEST_F(OptionsTest, InvalidThemeEnvironmentFailsEvenAfterLogic) {
  setenv("MARIGOLD_THEME", "bogus", 1);
  // --logic ends the reading of options but not the check of the environment, so a bad name there
  // still stops the run.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--logic"}}) {
    Parsed parsed = parse(args);
    EXPECT_EQ(parsed.result, parse_failed) << joined(args);
    EXPECT_EQ(parsed.out, "");
    EXPECT_EQ(parsed.err, "error: unknown theme 'bogus'\n" + theme_list_text);
  }
}

TEST(ThemeCatalogue, NamesFlagsAndTitlesInCatalogueOrder) {
  const char* names[theme_count] = {"github-dark",  "one-dark",         "dracula",
                                    "monokai",      "tokyo-night",      "catppuccin-mocha",
                                    "nord",         "solarized-dark",   "gruvbox-dark",
                                    "github-light", "catppuccin-latte", "solarized-light"};
  for (int i = 0; i < theme_count; ++i) {
    EXPECT_STREQ(theme_catalogue[i].name, names[i]);
    // The order matters: the first nine themes are dark and the last three are light.
    EXPECT_EQ(theme_catalogue[i].dark, i < 9) << names[i];
    // The lookup must return the catalogue entry itself, not a copy, because other tests compare
    // addresses.
    EXPECT_EQ(find_theme(names[i]), &theme_catalogue[i]);
  }
  EXPECT_STREQ(theme_catalogue[0].title, "GitHub Dark");
  EXPECT_STREQ(theme_catalogue[5].title, "Catppuccin Mocha");
  EXPECT_STREQ(theme_catalogue[11].title, "Solarized Light");
  EXPECT_EQ(find_theme("Nord"), nullptr);
  EXPECT_EQ(find_theme(""), nullptr);
}

struct ColourSample {
  const char* theme;
  // The position in this array selects the role, so its order must match the roles array in the
  // test below.
  const char* hex[6];  // roles background, text, surface, muted, error, palette8
};

// Gives the packed form that packed_rgb returns, with red in the high byte: "0d1117" becomes
// 0x0D1117, or 13, 17, 23.
unsigned long parse_hex(const char* hex) { return std::strtoul(hex, nullptr, 16); }

TEST(ThemeCatalogue, ColoursMatchTheirRolesPerTheme) {
  const ThemeRole roles[6] = {ThemeRole::background, ThemeRole::text,  ThemeRole::surface,
                              ThemeRole::muted,      ThemeRole::error, ThemeRole::palette8};
  // In one-dark, dracula, monokai and gruvbox-dark the eighth palette colour is the same as the
  // text colour, so equal entries there are intended.
  const std::vector<ColourSample> samples = {
      {"github-dark", {"0d1117", "e6edf3", "161b22", "8b949e", "f85149", "f778ba"}},
      {"one-dark", {"282c34", "abb2bf", "21252b", "828997", "e06c75", "abb2bf"}},
      {"dracula", {"282a36", "f8f8f2", "343746", "6272a4", "ff5555", "f8f8f2"}},
      {"monokai", {"272822", "f8f8f2", "3e3d31", "a59f85", "f92672", "f8f8f2"}},
      {"tokyo-night", {"1a1b26", "c0caf5", "24283b", "9aa5ce", "f7768e", "73daca"}},
      {"catppuccin-mocha", {"1e1e2e", "cdd6f4", "313244", "a6adc8", "f38ba8", "f5c2e7"}},
      {"nord", {"2e3440", "eceff4", "3b4252", "d8dee9", "bf616a", "81a1c1"}},
      {"solarized-dark", {"002b36", "93a1a1", "073642", "839496", "dc322f", "d33682"}},
      {"gruvbox-dark", {"282828", "ebdbb2", "3c3836", "bdae93", "fb4934", "ebdbb2"}},
      {"github-light", {"ffffff", "1f2328", "f6f8fa", "59636e", "cf222e", "bf3989"}},
      {"catppuccin-latte", {"eff1f5", "4c4f69", "e6e9ef", "5c5f77", "d20f39", "ea76cb"}},
      {"solarized-light", {"fdf6e3", "586e75", "eee8d5", "657b83", "dc322f", "d33682"}},
  };
  for (const ColourSample& sample : samples) {
    const Theme* theme = find_theme(sample.theme);
    // Fatal because the pointer is dereferenced right after.
    ASSERT_NE(theme, nullptr) << sample.theme;
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(packed_rgb(theme_color(*theme, roles[k])), parse_hex(sample.hex[k]))
          << sample.theme << " role " << static_cast<int>(roles[k]);
  }
  // One theme is enough to tell apart the roles that the samples leave out.
  const Theme& tokyo = *find_theme("tokyo-night");
  EXPECT_EQ(packed_rgb(theme_color(tokyo, ThemeRole::accent)), 0x7aa2f7u);
  EXPECT_EQ(packed_rgb(theme_color(tokyo, ThemeRole::selection)), 0x292e42u);
  EXPECT_EQ(packed_rgb(theme_color(tokyo, ThemeRole::border)), 0x3b4261u);
  EXPECT_EQ(packed_rgb(theme_color(tokyo, ThemeRole::warning)), 0xe0af68u);
  EXPECT_EQ(packed_rgb(theme_color(tokyo, ThemeRole::palette5)), 0xbb9af7u);
}

TEST(ThemeCatalogue, ThemeListHasHeaderAndTwelveLines) {
  std::string list = format_theme_list();
  EXPECT_EQ(list, theme_list_text);
  std::istringstream lines(list);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // One header and twelve themes. The lines below index up to 12, so a shorter list has to stop
  // the test here.
  ASSERT_EQ(all.size(), 13u);
  // Descriptions start at column 23: two blanks, then the name padded to 21 characters.
  EXPECT_EQ(all[1].substr(0, 23), "  github-dark          ");
  EXPECT_EQ(all[12],
            "  solarized-light      Ink-on-cream Solarized counterpart sharing the accent set. "
            "(light)");
}

// ---- applying a theme to the toolkit

ToolkitMetrics scrambled_metrics() {
  // Every value differs from what a theme sets, so a field that apply_theme_style leaves out keeps
  // its 3 or 9 and is caught.
  ToolkitMetrics m;
  m.radius_base = 3;
  m.radius_scale_large = 9;
  m.radius_scale_small = 9;
  m.text_pad_scale = 9;
  m.lighten = 9;
  m.darken = 9;
  m.shadow_opacity = 9;
  m.aa_border_width = 9;
  m.shadow_offset = 9;
  m.shadow_blur = 9;
  m.backdrop = Rgb{1, 2, 3};
  return m;
}

// Only these two values vary between the tested themes: the opacity is 0.18 for the light ones and
// 0.45 for the dark one, and the backdrop is the theme's background colour.
void expect_themed_metrics(double shadow_opacity, Rgb backdrop) {
  const ToolkitMetrics& m = toolkit_metrics;
  EXPECT_EQ(m.radius_base, 16);
  EXPECT_EQ(m.radius_scale_large, 1.1);
  EXPECT_EQ(m.radius_scale_small, 0.5);
  EXPECT_EQ(m.text_pad_scale, 0.9);
  EXPECT_EQ(m.lighten, 0.07);
  EXPECT_EQ(m.darken, 0.05);
  EXPECT_EQ(m.aa_border_width, 1);
  EXPECT_EQ(m.shadow_offset, 6);
  EXPECT_EQ(m.shadow_blur, 16);
  EXPECT_EQ(m.shadow_opacity, shadow_opacity);
  EXPECT_EQ(m.backdrop, backdrop);
}

TEST_F(OptionsTest, ApplyThemeStyleSetsThemedMetrics) {
  toolkit_metrics = scrambled_metrics();
  apply_theme_style(find_theme("github-light"));
  EXPECT_TRUE(rounded_look);
  expect_themed_metrics(0.18, Rgb{255, 255, 255});
  // Scrambled again so that values left by the first theme cannot pass for those of the second.
  toolkit_metrics = scrambled_metrics();
  apply_theme_style(find_theme("github-dark"));
  expect_themed_metrics(0.45, Rgb{0x0d, 0x11, 0x17});
}

TEST_F(OptionsTest, RoundedEnvironmentOffKeepsFlatLookAndMetrics) {
  // Exactly "0" and "off" refuse the rounded look. "OFF", "false" and an empty value do not.
  for (const char* refusal : {"0", "off"}) {
    setenv("MARIGOLD_ROUNDED", refusal, 1);
    toolkit_metrics = scrambled_metrics();
    apply_theme_style(find_theme("nord"));
    EXPECT_FALSE(rounded_look) << refusal;
    // 3 is the value from scrambled_metrics, so a refusal also leaves the metrics untouched.
    EXPECT_EQ(toolkit_metrics.radius_base, 3) << refusal;
  }
  for (const char* other : {"OFF", "false", "", "1"}) {
    setenv("MARIGOLD_ROUNDED", other, 1);
    // Cleared in every round, as the round before has set it.
    rounded_look = false;
    apply_theme_style(find_theme("nord"));
    EXPECT_TRUE(rounded_look) << "'" << other << "'";
  }
}

TEST_F(OptionsTest, ParserAppliesThemeButNotWithoutOne) {
  // The variable can only refuse the rounded look. Without a theme even "1" does not switch it on,
  // and the metrics keep their defaults.
  setenv("MARIGOLD_ROUNDED", "1", 1);
  Parsed none = parse({});
  EXPECT_FALSE(rounded_look);
  EXPECT_EQ(toolkit_metrics.backdrop, (Rgb{13, 17, 23}));
  setenv("MARIGOLD_ROUNDED", "off", 1);
  Parsed flat = parse({"--theme", "nord"});
  // Refusing the look does not refuse the theme: nord is selected and its colours are available
  // while the widgets stay flat.
  EXPECT_EQ(flat.options.theme, find_theme("nord"));
  EXPECT_EQ(current_theme, find_theme("nord"));
  EXPECT_FALSE(rounded_look);
  unsetenv("MARIGOLD_ROUNDED");
  parse({"--theme", "catppuccin-latte"});
  EXPECT_TRUE(rounded_look);
  expect_themed_metrics(0.18, Rgb{0xef, 0xf1, 0xf5});
}

// ---- toolkit settings

struct RoundedCase {
  // Both conditions must hold: the flag is set and the variable does not refuse.
  bool look;
  const char* variable;  // null: unset
  bool enabled;
};

TEST_F(OptionsTest, RoundedEnabledReadsEnvironmentAtEveryCall) {
  const std::vector<RoundedCase> cases = {
      {true, nullptr, true},   {true, "0", false},    {true, "off", false},
      {true, "OFF", true},     {true, "false", true}, {true, "", true},
      {false, nullptr, false}, {false, "1", false},   {false, "on", false},
  };
  for (const RoundedCase& c : cases) {
    // Flag and variable change between calls within one process, so a result remembered from the
    // first call would fail here.
    rounded_look = c.look;
    if (c.variable)
      setenv("MARIGOLD_ROUNDED", c.variable, 1);
    else
      unsetenv("MARIGOLD_ROUNDED");
    EXPECT_EQ(rounded_enabled(), c.enabled)
        << c.look << " '" << (c.variable ? c.variable : "(unset)") << "'";
  }
}

TEST(RenderModeSettings, OnlyImmediateAndDirtyEnvironmentValuesLeaveRetained) {
  // Names are matched exactly, and an unknown one falls back to retained without an error.
  const std::vector<std::pair<const char*, RenderMode>> cases = {
      {nullptr, RenderMode::retained},     {"retained", RenderMode::retained},
      {"prerender", RenderMode::retained}, {"fast", RenderMode::retained},
      {"", RenderMode::retained},          {"Dirty", RenderMode::retained},
      {"dirty", RenderMode::dirty},        {"immediate", RenderMode::immediate},
  };
  for (const auto& c : cases)
    EXPECT_EQ(render_mode_from_environment_value(c.first), c.second)
        << (c.first ? c.first : "(unset)");
}

struct ModeCase {
  std::vector<std::string> args;
  int result;
  bool writes;  // false: the mode set before parsing stays
  // Ignored when writes is false, so those cases leave it empty.
  RenderMode mode;
};

TEST_F(OptionsTest, CommandLineRenderModeOverwritesCurrentMode) {
  // --prerender wins over --render-mode in either order, while among several --render-mode options
  // the last one counts. A command line that fails or is answered leaves the mode alone, even if a
  // valid --render-mode came before.
  const std::vector<ModeCase> cases = {
      {{}, parse_run, false, {}},
      {{"--theme", "nord"}, parse_run, false, {}},
      {{"--render-mode", "immediate"}, parse_run, true, RenderMode::immediate},
      {{"--render-mode=dirty"}, parse_run, true, RenderMode::dirty},
      {{"--render-mode", "retained"}, parse_run, true, RenderMode::retained},
      {{"--render-mode", "prerender"}, parse_run, true, RenderMode::retained},
      {{"--prerender"}, parse_run, true, RenderMode::retained},
      {{"--render-mode", "immediate", "--prerender"}, parse_run, true, RenderMode::retained},
      {{"--prerender", "--render-mode=dirty"}, parse_run, true, RenderMode::retained},
      {{"--render-mode", "immediate", "--render-mode", "dirty"},
       parse_run,
       true,
       RenderMode::dirty},
      {{"--render-mode", "dirty", "--bogus"}, parse_failed, false, {}},
      {{"--render-mode", "dirty", "--help"}, parse_answered, false, {}},
  };
  for (const ModeCase& c : cases) {
    // With two starting modes each expected mode differs from at least one of them, so a missing
    // write cannot go unnoticed.
    for (RenderMode before : {RenderMode::immediate, RenderMode::dirty}) {
      // The function gives access to the process-wide mode itself, so assigning to the result sets
      // it.
      current_render_mode() = before;
      Parsed parsed = parse(c.args);
      EXPECT_EQ(parsed.result, c.result) << joined(c.args);
      EXPECT_EQ(current_render_mode(), c.writes ? c.mode : before) << joined(c.args);
    }
  }
}

// ---- the render mode in a fresh process

// When the variable below is set, this test binary is a probe: before any test runs it parses
// the words of the variable as a command line and exits with the resulting render mode, or 10
// if a later change of MARIGOLD_RENDER_MODE reached the mode.
int run_render_mode_probe_if_asked() {
  const char* words = std::getenv("OPTIONS_TEST_RENDER_PROBE");
  // An empty variable still makes this process a probe, with no arguments. Only an unset one lets
  // the tests run.
  if (!words) return 0;
  std::istringstream split(words);
  std::vector<std::string> args;
  // Words are split at blanks, so a probe's argument cannot contain one.
  for (std::string word; split >> word;) args.push_back(word);
  Parsed parsed = parse(args);
  // Codes around 20 keep a failed parse apart from a mode number and from the 10 used below. _exit
  // leaves at once, without exit handlers or destructors of static objects, as main has not
  // started yet.
  if (parsed.result != parse_run) _exit(20 + parsed.result);
  int mode = static_cast<int>(current_render_mode());
  // Changes the variable after the mode has been read. If the second look at the mode followed it,
  // the exit code would be 10.
  setenv("MARIGOLD_RENDER_MODE", mode == 0 ? "dirty" : "immediate", 1);
  _exit(static_cast<int>(current_render_mode()) == mode ? mode : 10);
}

// Initialising this constant runs the probe before main, and so before any test can touch the
// mode. It has to stay below stallviz_columns, which parse() uses and which is initialised earlier
// only because it stands earlier in the file.
[[maybe_unused]] const int render_mode_probe = run_render_mode_probe_if_asked();

struct ProcessModeCase {
  const char* variable;  // null: unset
  std::string args;
  RenderMode mode;
};

// The environment is read once per process, so each case needs a process of its own to see its
// value.
TEST(RenderModeSettings, EnvironmentReadOnceAndCommandLineWins) {
  const std::vector<ProcessModeCase> cases = {
      {nullptr, "", RenderMode::retained},
      {"retained", "", RenderMode::retained},
      {"prerender", "", RenderMode::retained},
      {"sideways", "", RenderMode::retained},
      {"dirty", "", RenderMode::dirty},
      {"immediate", "", RenderMode::immediate},
      {"dirty", "--theme nord", RenderMode::dirty},
      {"immediate", "--render-mode dirty", RenderMode::dirty},
      {"dirty", "--render-mode immediate", RenderMode::immediate},
      {"dirty", "--prerender", RenderMode::retained},
      {"immediate", "--render-mode=prerender", RenderMode::retained},
  };
  for (const ProcessModeCase& c : cases) {
    ProcessSpec invocation;
    // Starts this same test binary again, and the probe variable makes it parse the words and exit
    // instead of running tests.
    invocation.argv = {"/proc/self/exe"};
    invocation.set_env = {{"OPTIONS_TEST_RENDER_PROBE", c.args}};
    if (c.variable)
      invocation.set_env.push_back({"MARIGOLD_RENDER_MODE", c.variable});
    else
      invocation.unset_env = {"MARIGOLD_RENDER_MODE"};
    // A theme name from the caller's environment could fail the parse. This has to follow the
    // branch above, whose assignment replaces the whole list.
    invocation.unset_env.push_back("MARIGOLD_THEME");
    ProcessResult result = run_process(invocation);
    // The exit code is the mode number. A 10 means that the environment was read again, and a code
    // near 20 means that the arguments were not accepted for a run.
    EXPECT_EQ(result.exit_code, static_cast<int>(c.mode))
        << (c.variable ? c.variable : "(unset)") << " [" << c.args << "] " << result.err;
  }
}

}  // namespace
