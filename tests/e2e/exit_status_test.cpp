// SPDX-License-Identifier: MIT
// The exit statuses of the real program: one table of cases, each run against the binary, and
// the same table in the README and in the manual page, word for word.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/csv_lines.h"
#include "tests/support/psi_namespace.h"

namespace {

// One way of ending the program, run for real; `status` is the number, or the documents' words
// for the end by a signal.
struct ExitCase {
  // Compared as text with the first column of the documents' tables, so it holds "2" and not a
  // number; neighbours in the table with the same status share one row.
  std::string status;
  // The documents' words with their markup and closing full stop already gone. A "; " inside would
  // never match, since cases_in cuts the documents' text there.
  std::string when;
  // Takes and returns nothing, so a failed ASSERT_ inside leaves only this case and the loop over
  // the table goes on.
  std::function<void()> run;
};

const std::string killed_by_signal = "killed by the signal";

// A folder of the test's own, gone with whatever the program left in it.
struct ScratchFolder {
  std::string path = make_temp_dir("exit-status");
  ~ScratchFolder() { std::filesystem::remove_all(path); }
};

// With DISPLAY unset, a run that gets as far as opening the display ends with 1. A 0 or a 2 from
// here therefore also shows that the program decided before it needed the display.
ProcessResult run_without_display(const std::vector<std::string>& arguments) {
  ProcessSpec invocation;
  invocation.argv = program(arguments);
  invocation.unset_env = {"DISPLAY"};
  return run_process(invocation);
}

void expect_status(const std::vector<std::string>& arguments, int status) {
  ProcessResult result = run_process({program(arguments), {}, {}, 30});
  // Checked first, since a run stopped for taking too long has no exit status of its own worth
  // comparing.
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, status) << result.err;
}

// Started with its window up, then signalled; returns how it ended.
ProcessResult signalled(const std::vector<std::string>& arguments, int signal_number) {
  AppSession app(arguments);
  // EXPECT_ and not ASSERT_: the fatal macros return without a value and do not compile in a
  // function that returns a result. The wait keeps the signal from arriving while the program is
  // still starting.
  EXPECT_TRUE(app.wait_for_window()) << app.process().err();
  app.process().send_signal(signal_number);
  return app.finish();
}

void closed_window_ends_with_zero() {
  AppSession app({});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}

void answers_end_with_zero() {
  // "--theme" without a name asks for the list; with a name it is a choice, which
  // unknown_theme_ends_with_two covers.
  for (const char* option : {"--help", "--version", "--theme"})
    EXPECT_EQ(run_without_display({option}).exit_code, 0) << option;
}

void written_screenshot_ends_with_zero() {
  ScratchFolder folder;
  expect_status({"--screenshot", folder.path + "/shot.png"}, 0);
}

void handled_signals_end_with_zero() {
  ScratchFolder folder;
  // The three logging runs can share one path because signalled returns only after its program has
  // finished, so no two of them write at the same time.
  EXPECT_EQ(signalled({"--logging", folder.path + "/log.csv"}, SIGTERM).exit_code, 0);
  EXPECT_EQ(signalled({"--logging", folder.path + "/log.csv"}, SIGINT).exit_code, 0);
  EXPECT_EQ(signalled({"--logging", folder.path + "/log.csv"}, SIGHUP).exit_code, 0);
  EXPECT_EQ(signalled({"--screenshot", folder.path + "/shot.png"}, SIGTERM).exit_code, 0);
}

void missing_display_ends_with_one() { EXPECT_EQ(run_without_display({}).exit_code, 1); }

// The target is the folder itself, a path that exists but cannot be written as a file. The same
// mistake given to --logging is status 2, so the two cases must stay apart.
void failed_screenshot_ends_with_one() {
  ScratchFolder folder;
  expect_status({"--screenshot", folder.path}, 1);  // a directory
}

void lost_server_ends_with_one() {
  // A server of its own, because the test kills it; the display the other cases use has to live
  // on.
  PrivateXvfb server;
  ASSERT_TRUE(server.ready()) << "Xvfb did not start";
  ProcessSpec invocation;
  invocation.argv = program({});
  invocation.set_env = {{"DISPLAY", server.display()}};
  ChildProcess child(invocation);
  // The first full line of output shows that the program is past its start. Killing the server
  // earlier could also give 1, by way of a display that cannot be opened, and the test would pass
  // for the wrong reason.
  ASSERT_TRUE(child.wait_for_out("\n", 10)) << "the live watch said nothing";
  server.kill_now();
  ProcessResult result = child.wait(10);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 1) << result.err;
}

void usage_error_ends_with_two() { EXPECT_EQ(run_without_display({"--bogus"}).exit_code, 2); }

void unknown_theme_ends_with_two() {
  EXPECT_EQ(run_without_display({"--theme", "no-such-theme"}).exit_code, 2);
}

void unopenable_log_ends_with_two() {
  ScratchFolder folder;
  expect_status({"--logging", folder.path}, 2);  // a directory
}

void unusable_pressure_settings_end_with_two() {
  // One variable for each run, so that a refusal can only come from that setting, and the failure
  // message names it.
  for (const auto& setting : std::vector<std::pair<std::string, std::string>>{
           {"STALLVIZ_CGROUP", "/nonexistent/cgroup"},
           {"STALLVIZ_CGROUPS", "all"},
           {"STALLVIZ_TRIGGER", "cpu some soon"},
           {"STALLVIZ_NOTIFY", "cpu some avg10 > lots for 10"}}) {
    ProcessSpec invocation;
    invocation.argv = program({});
    invocation.unset_env = {"DISPLAY"};
    invocation.set_env = {setting};
    EXPECT_EQ(run_process(invocation).exit_code, 2) << setting.first;
  }
}

void malformed_series_ends_with_two() {
  ProcessSpec invocation;
  invocation.argv = program({});
  invocation.unset_env = {"DISPLAY"};
  invocation.set_env = {{"STALLVIZ_SERIES", "irq some exact"}};
  const ProcessResult result = run_process(invocation);
  EXPECT_EQ(result.exit_code, 2);
  // The whole of standard error is compared, so a second message or a change of wording fails as
  // well as a wrong status.
  EXPECT_EQ(result.err, "error: STALLVIZ_SERIES: 'irq some exact': irq has only a full line\n");
}

// Each refused before the display is asked for: without one, a later refusal would be status 1.
void unusable_replay_ends_with_two() {
  ScratchFolder folder;
  const std::string other = folder.path + "/other.csv";
  write_file(other, "when,what\n2024-03-05,x\n");
  // Each path gets one check further than the one before: nothing there, something there that is
  // not a regular file, and a regular file whose first line is not a log's.
  const std::pair<std::string, std::string> cases[] = {
      {folder.path + "/missing.csv", ": No such file or directory"},
      {folder.path, ": not a regular file"},
      {other, ": not a stallviz log (first line 'when,what')"},
  };
  for (const auto& [path, why] : cases) {
    ProcessSpec invocation;
    invocation.argv = program({});
    invocation.unset_env = {"DISPLAY"};
    invocation.set_env = {{"STALLVIZ_REPLAY", path}};
    ProcessResult result = run_process(invocation);
    EXPECT_EQ(result.exit_code, 2) << path;
    EXPECT_EQ(result.err, "error: " + path + why + "\n");
  }
}

void worker_that_cannot_start_ends_with_two() {
  OneTaskCgroup cgroup;
  // Printed and returned from instead of GTEST_SKIP, which would mark the whole test as skipped
  // although the other cases of the table run in it too.
  if (!cgroup.ready()) {
    std::printf("skipped the worker that cannot start: %s\n", cgroup.why_not().c_str());
    return;
  }
  ScratchFolder folder;
  ProcessSpec invocation;
  invocation.argv = cgroup.inside(program({"--screenshot", folder.path + "/shot.png"}));
  invocation.set_env = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // its check needs a task too
  EXPECT_EQ(run_process(invocation).exit_code, 2);
}

// Each refused before any window: one "error:" line, and no display is needed to see it.
void unusable_prometheus_settings_end_with_two() {
  const std::string server = "http://127.0.0.1:9090";
  const std::string beside = "error: STALLVIZ_PROMETHEUS and ";
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    std::string error;  // the whole line; "" where only its start is compared
  };
  const Case cases[] = {
      {{{"STALLVIZ_PROMETHEUS", "ftp://127.0.0.1:9090"}, {"STALLVIZ_INSTANCE", "a:9100"}}, ""},
      {{{"STALLVIZ_PROMETHEUS", server}, {"STALLVIZ_INSTANCE", "a:9100;b"}}, ""},
      {{{"STALLVIZ_PROMETHEUS", server}}, ""},
      {{{"STALLVIZ_INSTANCE", "a:9100"}}, ""},
      {{{"STALLVIZ_PROMETHEUS", server},
        {"STALLVIZ_INSTANCE", "a:9100"},
        {"STALLVIZ_SERIES", "cpu some avg10"}},
       ""},
      {{{"STALLVIZ_PROMETHEUS", server}, {"STALLVIZ_INSTANCE", "a:9100;b:9100;c:9100"}}, ""},
      // What wants another source of the pressure beside the server.
      {{{"STALLVIZ_PROMETHEUS", server},
        {"STALLVIZ_INSTANCE", "a:9100"},
        {"STALLVIZ_CGROUPS", "top"}},
       beside + "STALLVIZ_CGROUPS cannot be used together: the pressure comes from the server, "
                "not this machine\n"},
      {{{"STALLVIZ_PROMETHEUS", server},
        {"STALLVIZ_INSTANCE", "a:9100"},
        {"STALLVIZ_NOTIFY", "cpu some exact > 5 for 2"}},
       beside + "STALLVIZ_NOTIFY cannot be used together: the notices are taken from this "
                "machine's readings, not the server's\n"},
      {{{"STALLVIZ_PROMETHEUS", server},
        {"STALLVIZ_INSTANCE", "a:9100"},
        {"STALLVIZ_REPLAY", "/nonexistent/run.csv"}},
       beside + "STALLVIZ_REPLAY cannot be used together: the pressure comes from the server, "
                "not a log\n"},
  };
  for (const Case& c : cases) {
    ProcessSpec invocation;
    invocation.argv = program({});
    // The STALLVIZ_ names are cleared so that the caller's environment cannot supply the half a
    // case leaves out, as where only STALLVIZ_INSTANCE is given. Some names are also in set_env,
    // so this relies on a set value winning over an unset one.
    invocation.unset_env = {"DISPLAY", "STALLVIZ_PROMETHEUS", "STALLVIZ_INSTANCE", "STALLVIZ_SERIES"};
    invocation.set_env = c.settings;
    const ProcessResult result = run_process(invocation);
    EXPECT_EQ(result.exit_code, 2) << c.settings.front().second;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of the prefix.
    EXPECT_EQ(result.err.rfind("error: STALLVIZ_", 0), 0u) << result.err;
    // The first newline must be the last character, so there is exactly one line. On empty output
    // both sides come to npos and agree; the prefix check above is what fails then.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    if (!c.error.empty()) {
      EXPECT_EQ(result.err, c.error);
    }
    EXPECT_EQ(result.out, "");
  }
}

void unhandled_signals_kill() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    ProcessResult result = signalled({}, signal_number);
    // An end by a signal has no exit status: exit_code is expected to be -1 and the number to be
    // in signal. That is why the table has words for this row.
    EXPECT_EQ(result.exit_code, -1);
    EXPECT_EQ(result.signal, signal_number);
  }
}

// The order is part of the test: the documents must list the same cases in the same order, and
// cases of one status must stand together. A new case needs its words at the same place in the
// README and the manual page.
const std::vector<ExitCase>& exit_cases() {
  static const std::vector<ExitCase> cases = {
      {"0", "The window closed", closed_window_ends_with_zero},
      {"0", "--help, --version or the theme list", answers_end_with_zero},
      {"0", "a screenshot written", written_screenshot_ends_with_zero},
      {"0", "SIGINT, SIGTERM or SIGHUP while logging or waiting for a screenshot",
       handled_signals_end_with_zero},
      {"1", "The display cannot be opened", missing_display_ends_with_one},
      {"1", "the screenshot failed (no partial file is left)", failed_screenshot_ends_with_one},
      {"1", "the connection to the X server lost", lost_server_ends_with_one},
      {"2", "A usage error", usage_error_ends_with_two},
      {"2", "an unknown theme", unknown_theme_ends_with_two},
      {"2", "a CSV log that cannot be opened", unopenable_log_ends_with_two},
      {"2",
       "a STALLVIZ_CGROUP, STALLVIZ_CGROUPS, STALLVIZ_TRIGGER or STALLVIZ_NOTIFY that cannot be "
       "used",
       unusable_pressure_settings_end_with_two},
      {"2", "a malformed STALLVIZ_SERIES", malformed_series_ends_with_two},
      {"2", "a STALLVIZ_PROMETHEUS, STALLVIZ_INSTANCE or STALLVIZ_SERIES that cannot be used",
       unusable_prometheus_settings_end_with_two},
      {"2", "a STALLVIZ_REPLAY log that is missing, unreadable or not a stallviz log",
       unusable_replay_ends_with_two},
      {"2", "the background worker of --logging or --screenshot cannot be started",
       worker_that_cannot_start_ends_with_two},
      {killed_by_signal, "SIGINT, SIGTERM or SIGHUP without --logging or --screenshot",
       unhandled_signals_kill},
  };
  return cases;
}

// ---- the tables in the documents

using Row = std::pair<std::string, std::vector<std::string>>;  // status, its cases in order

// Joins neighbouring cases of equal status: the sixteen cases become four rows, with 4, 3, 8 and 1
// of them. A status that came back after another would open a second row.
std::vector<Row> rows_of_cases() {
  std::vector<Row> rows;
  for (const ExitCase& c : exit_cases()) {
    if (rows.empty() || rows.back().first != c.status) rows.push_back({c.status, {}});
    rows.back().second.push_back(c.when);
  }
  return rows;
}

std::string trimmed(const std::string& text) {
  // For "  a b " first is 2 and last is 4, so three characters from 2 are kept: "a b". Text of
  // nothing but spaces gives npos and so an empty string.
  size_t first = text.find_first_not_of(' ');
  size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

void remove_all(std::string& text, const std::string& piece) {
  // The search starts again from the front after each cut, so a piece formed by the joining goes
  // too. The piece must not be empty: it would be found at 0 without end.
  for (size_t at; (at = text.find(piece)) != std::string::npos;) text.erase(at, piece.size());
}

// Markdown's code quotes and roff's escaped hyphens gone, the closing full stop too, and the
// text cut at each "; ".
std::vector<std::string> cases_in(std::string text) {
  remove_all(text, "`");
  // Only the backslash is erased, so "\-\-help" becomes "--help".
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  // Trimmed before the full stop is looked for, or a space after it would hide it.
  text = trimmed(text);
  if (!text.empty() && text.back() == '.') text.pop_back();
  std::vector<std::string> cases;
  for (size_t start = 0;;) {
    size_t end = text.find("; ", start);
    // With no further "; " end is npos, and substr cuts the oversized length down to the rest. "a;
    // b" gives "a" from 0 to 1, then "b" from 3; empty text gives one empty case, not none.
    cases.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return cases;
    start = end + 2;
  }
}

// The rows of the table under "## Exit status", after its header and rule.
std::vector<Row> readme_rows() {
  std::vector<Row> rows;
  bool in_section = false;
  for (const std::string& line : source_file_lines("README.md")) {
    // Any other "## " heading closes the section, while a "### " one does not begin with "## " and
    // leaves it open.
    if (line.compare(0, 3, "## ") == 0) in_section = line == "## Exit status";
    // The space after the bar is what tells rows from the rule, which has to be written as "|---"
    // to be passed over.
    if (!in_section || line.compare(0, 2, "| ") != 0) continue;
    // Searched from 2, past the leading bar: in "| 0 | The window closed |" it is found at 3, the
    // status is the one character at 2, and the case starts at 6.
    size_t middle = line.find(" | ", 2);
    std::string status = trimmed(line.substr(2, middle - 2));
    if (status == "status") continue;
    std::string when = line.substr(middle + 3);
    when = when.substr(0, when.rfind(" |"));
    rows.push_back({status, cases_in(when)});
  }
  return rows;
}

// The .TP entries of ".SH EXIT STATUS": a ".B status" line, then the text up to the next macro.
std::vector<Row> manual_rows() {
  std::vector<Row> rows;
  std::vector<std::string> lines = source_file_lines("data/stallviz.1");
  bool in_section = false;
  std::string status;
  std::string text;
  // Does nothing but clear when no entry is open, so it can be called at every macro of the
  // section.
  auto finish_entry = [&] {
    if (!status.empty()) rows.push_back({status, cases_in(text)});
    status.clear();
    text.clear();
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.compare(0, 4, ".SH ") == 0) in_section = line == ".SH EXIT STATUS";
    if (!in_section) continue;
    // Any macro ends the open entry. An empty line is no danger here, since line[0] of an empty
    // string is the null character.
    if (line[0] == '.') finish_entry();
    // Takes the ".B" line along with its ".TP" by moving i on; read by itself, that line would
    // count as a macro and close the entry just opened.
    if (line == ".TP" && i + 1 < lines.size() && lines[i + 1].compare(0, 3, ".B ") == 0)
      status = lines[++i].substr(3);
    else if (line[0] != '.' && !status.empty())
      text += (text.empty() ? "" : " ") + line;
  }
  // The last entry has no macro after it inside the section: a following ".SH" leaves the section
  // before finish_entry is reached, so the entry waits until here.
  finish_entry();
  return rows;
}

}  // namespace

TEST(ExitStatus, ReadmeAndManualPageShowTheTableOfCases) {
  // Whole lists are compared, so a missing, extra, reworded or moved case fails, not only a wrong
  // status.
  EXPECT_EQ(readme_rows(), rows_of_cases());
  EXPECT_EQ(manual_rows(), rows_of_cases());
}

TEST(ExitStatus, EveryCaseEndsTheRealProgramAsTheTableSays) {
  for (const ExitCase& c : exit_cases()) {
    // Names the case in each failure reported from inside run, where the helpers' own messages
    // would not tell which row they belong to.
    SCOPED_TRACE(c.status + ": " + c.when);
    c.run();
  }
}
