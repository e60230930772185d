// SPDX-License-Identifier: MIT
// The real executable's command line: what it prints, where, and with which exit status, before
// any display is opened. A "run" outcome shows as the missing-display failure (DISPLAY unset).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/version.h"
#include "tests/cli_expectations.h"
#include "tests/support/process.h"

namespace {

// Starts the built executable once per table row and compares its exit status and output with the
// row. A CliCase goes through run_stallviz, which first strips the variables that would change the
// outcome, then adds the row's own, and hands the call to run_process. With no DISPLAY, a command
// line that passes every check still ends, with status 1 and the text below, so that failure is
// the sign of acceptance. The later tests look at what a refused command line leaves on disk, and
// at whether the manual page and README agree with the program.
const std::string cannot_open_display = "stallviz: cannot open display\n";

// One command line with its outcome. In these tables status 0 goes with text on standard output, 2
// with a refused option or setting, and 1 with a run that got as far as the display.
struct CliCase {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  int status;
  std::string out;
  std::string err;
};

// The message and the complete usage text arrive together on standard error, so a refusal leaves
// standard output empty.
std::string usage_error(const std::string& message) {
  return "error: " + message + "\n" + stallviz_usage_text;
}

// An unknown theme is answered with the list of themes and not with the usage text, whether the
// name came from the option or from the environment.
std::string unknown_theme(const std::string& name) {
  return "error: unknown theme '" + name + "'\n" + theme_list_text;
}

ProcessResult run_stallviz(const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& env) {
  ProcessSpec invocation;
  invocation.argv = {stallviz_binary()};
  invocation.argv.insert(invocation.argv.end(), args.begin(), args.end());
  // Values from the shell that runs the tests would change the results. MARIGOLD_THEME and
  // MARIGOLD_RENDER_MODE are also set by some rows, so run_process has to let set_env win over
  // unset_env.
  invocation.unset_env = {"DISPLAY", "MARIGOLD_THEME", "MARIGOLD_RENDER_MODE", "MARIGOLD_ROUNDED"};
  invocation.set_env = env;
  return run_process(invocation);
}

// Gives a label such as "MARIGOLD_THEME=bogus stallviz '--theme' 'nord'". The quotes keep
// arguments that are empty or contain spaces visible.
std::string describe(const CliCase& c) {
  std::string text;
  for (const auto& e : c.env) text += e.first + "=" + e.second + " ";
  text += "stallviz";
  for (const std::string& arg : c.args) text += " '" + arg + "'";
  return text;
}

TEST(Cli, OutputAndExitStatusPerCommandLine) {
  // Arguments act from left to right: --help before --bogus prints the help with status 0, while
  // --bogus before --help is refused with 2. A bare --theme lists the themes even when another
  // option follows. A bad MARIGOLD_THEME is fatal by itself but not when --theme nord overrides
  // it, and an empty one is accepted.
  const std::vector<CliCase> cases = {
      {{"--help"}, {}, 0, stallviz_usage_text, ""},
      {{"-h"}, {}, 0, stallviz_usage_text, ""},
      {{"--help", "--bogus"}, {}, 0, stallviz_usage_text, ""},
      {{"--version"}, {}, 0, version_text, ""},
      {{"--theme"}, {}, 0, theme_list_text, ""},
      {{"--theme", "--fullscreen"}, {}, 0, theme_list_text, ""},
      {{"--theme", "Nord"}, {}, 2, "", unknown_theme("Nord")},
      {{"--theme="}, {}, 2, "", unknown_theme("")},
      {{"--bogus", "--help"}, {}, 2, "", usage_error("unknown option --bogus")},
      {{"--geometry", "800X600"},
       {},
       2,
       "",
       usage_error("invalid --geometry '800X600' (want WxH, 200x150..7680x4320)")},
      {{"--interval", "5s"},
       {},
       2,
       "",
       usage_error("invalid --interval '5s' (must be a number > 0)")},
      {{"--render-mode=fast"},
       {},
       2,
       "",
       usage_error("invalid --render-mode 'fast' (want immediate|dirty|retained)")},
      {{}, {{"MARIGOLD_THEME", "bogus"}}, 2, "", unknown_theme("bogus")},
      {{"--fullscreen"}, {{"MARIGOLD_THEME", "bogus"}}, 2, "", unknown_theme("bogus")},
      {{"--theme", "nord"}, {{"MARIGOLD_THEME", "bogus"}}, 1, "", cannot_open_display},
      {{}, {{"MARIGOLD_THEME", ""}}, 1, "", cannot_open_display},
      {{}, {{"MARIGOLD_THEME", "dracula"}}, 1, "", cannot_open_display},
      {{}, {}, 1, "", cannot_open_display},
      {{"--logic", "--help"}, {}, 1, "", cannot_open_display},
      {{"-x", "foo"}, {}, 1, "", cannot_open_display},
      {{"--geometry=200x150", "--fullscreen", "--quiet", "--interval", "0.5"},
       {},
       1,
       "",
       cannot_open_display},
      {{"--render-mode", "prerender"},
       {{"MARIGOLD_RENDER_MODE", "dirty"}},
       1,
       "",
       cannot_open_display},
      {{"--theme", "github-light"}, {{"MARIGOLD_ROUNDED", "off"}}, 1, "", cannot_open_display},
  };
  for (const CliCase& c : cases) {
    ProcessResult result = run_stallviz(c.args, c.env);
    // The label holds until the end of this pass. The checks below are EXPECT, so one failing row
    // does not hide the rows after it.
    SCOPED_TRACE(describe(c));
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// A STALLVIZ_NOTIFY that cannot be used ends the program before the display is opened; one
// that can is loaded with its module and gets as far as the display.
TEST(Cli, NotifySettingIsCheckedBeforeAnyWindow) {
  const std::string notify = "error: STALLVIZ_NOTIFY: ";
  const std::string refused =
      notify + "this stallviz was built without desktop notifications (sd-bus of libsystemd)\n";
  // Fixed when the tests are built. With the module a bad setting is answered with its own reason;
  // without it every setting that is not empty gets the same refusal.
  const bool built = STALLVIZ_TEST_NOTIFY_MODULE;
  // The third row is a valid setting: status 1 at the display with the module, 2 without it. An
  // empty setting reaches the display in both builds.
  const std::vector<CliCase> cases = {
      {{},
       {{"STALLVIZ_NOTIFY", "memory full avg10 > x for 10"}},
       2,
       "",
       built ? notify + "'memory full avg10 > x for 10': the share 'x' is not a percentage below "
                        "100\n"
             : refused},
      {{},
       {{"STALLVIZ_NOTIFY", "trigger"}},
       2,
       "",
       built ? notify + "'trigger' needs the triggers of STALLVIZ_TRIGGER\n" : refused},
      {{},
       {{"STALLVIZ_NOTIFY", "cpu some avg10 > 5 for 2; io full exact > 20 for 4"}},
       built ? 1 : 2,
       "",
       built ? cannot_open_display : refused},
      {{}, {{"STALLVIZ_NOTIFY", ""}}, 1, "", cannot_open_display},
  };
  for (const CliCase& c : cases) {
    ProcessResult result = run_stallviz(c.args, c.env);
    SCOPED_TRACE(describe(c));
    EXPECT_EQ(result.exit_code, c.status);
    EXPECT_EQ(result.err, c.err);
  }
}

// Any failure of stat counts as absent, not only a missing entry.
bool path_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

TEST(Cli, MalformedOptionCreatesNoFile) {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char pattern[] = "/tmp/stallviz_cli_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // In each row the file options come before the malformed one. A program that made folders while
  // still reading its arguments would leave them behind.
  const std::vector<std::vector<std::string>> cases = {
      {"--logging", dir + "/out/x.csv", "--geometry", "1x1"},
      {"--screenshot", dir + "/shots/a.png", "--interval", "0"},
      {"--logging=" + dir + "/late/x.csv", "--screenshot", dir + "/late/a.png", "--bogus"},
  };
  for (const auto& args : cases) {
    ProcessResult result = run_stallviz(args, {});
    EXPECT_EQ(result.exit_code, 2) << args[1];
  }
  EXPECT_FALSE(path_exists(dir + "/out"));
  EXPECT_FALSE(path_exists(dir + "/shots"));
  EXPECT_FALSE(path_exists(dir + "/late"));
  // rmdir succeeds only on an empty directory, so this both cleans up and shows that nothing else
  // was left there.
  EXPECT_EQ(rmdir(dir.c_str()), 0);
}

// Every version written as "stallviz 1.2.3" or "stallviz_1.2.3" in the text.
std::vector<std::string> stated_versions(const std::string& text) {
  std::vector<std::string> versions;
  for (const std::string lead : {"stallviz ", "stallviz_"}) {
    for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
      const std::size_t start = at + lead.size();
      // Skips mentions without a number, such as "stallviz [common options]". The cast is needed
      // because isdigit is undefined for negative char values.
      if (start >= text.size() || !std::isdigit(static_cast<unsigned char>(text[start]))) continue;
      // "stallviz_1.2.3_amd64" gives "1.2.3". When the number ends the text, the search returns
      // npos and substr stops at the end of the text.
      versions.push_back(text.substr(start, text.find_first_not_of("0123456789.", start) - start));
    }
  }
  return versions;
}

// What man-db's groff pass finds to say of the page, as lintian would read it in the package.
TEST(Cli, ManualPageFormatsWithoutWarnings) {
  const char* source_dir = std::getenv("STALLVIZ_SOURCE_DIR");
  // Must stop the test here, since building a std::string from a null pointer is undefined.
  ASSERT_NE(source_dir, nullptr);
  ProcessSpec man;
  man.argv = {"man", "--warnings", "-l", std::string(source_dir) + "/data/stallviz.1"};
  // A fixed locale and width keep the formatting, and so the warnings, independent of the user's
  // terminal settings.
  man.set_env = {{"LC_ALL", "C.UTF-8"}, {"MANWIDTH", "80"}};
  ProcessResult result = run_process(man);
  if (result.exit_code == 127) GTEST_SKIP() << "no man here (Debian package man-db)";
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("EXIT STATUS"), std::string::npos) << "the page was not formatted";
}

TEST(Cli, ManualPageAndReadmeStateTheProgramsVersion) {
  const char* source_dir = std::getenv("STALLVIZ_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  for (const char* document : {"/README.md", "/data/stallviz.1"}) {
    std::ifstream file(source_dir + std::string(document));
    std::stringstream text;
    text << file.rdbuf();
    const std::vector<std::string> versions = stated_versions(text.str());
    // A file that cannot be read gives empty text and no versions. Without this check the loop
    // below would then pass without comparing anything.
    EXPECT_FALSE(versions.empty()) << document;
    for (const std::string& version : versions) EXPECT_EQ(version, stallviz_version) << document;
  }
}

}  // namespace
