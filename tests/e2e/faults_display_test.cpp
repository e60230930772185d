// SPDX-License-Identifier: MIT
// Unusual X servers: a reparenting window manager that maps the window only after the first
// frame was drawn, with every theme; and servers of depth 16 and 8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"

namespace {

std::vector<std::string> theme_names() {
  ProcessSpec invocation;
  invocation.argv = program({"--theme"});
  std::istringstream lines(run_process(invocation).out);
  std::vector<std::string> names;
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name;
    if (words >> name) names.push_back(name);
  }
  return names;
}

std::size_t distinct_pixels(XClient& x, Window window) {
  XClient::Geometry g = x.geometry(window);
  std::vector<std::uint32_t> pixels = x.pixels(window, 0, 0, g.width, g.height);
  return std::set<std::uint32_t>(pixels.begin(), pixels.end()).size();
}

// Shows the window, checks that it drew, closes it; `theme` empty means no theme.
void expect_draws_and_closes(const std::string& theme) {
  SCOPED_TRACE(theme.empty() ? "no theme" : theme);
  std::vector<std::string> args;
  if (!theme.empty()) args = {"--theme", theme};
  AppSession app(args, "", {{"MARIGOLD_THEME", ""}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  EXPECT_GT(distinct_pixels(app.x(), app.window()), 2u) << "only the background was drawn";
  EXPECT_TRUE(app.process().running());
  app.close_window();
  ProcessResult result = app.finish(10);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "") << "X errors or other complaints";
}

}  // namespace

TEST(ReparentingWindowManager, EveryThemeDrawsOnceMappedWithoutXErrors) {
  // Large enough that a random placement keeps the whole window on the screen.
  PrivateXvfb server(24, "2560x1600");
  ASSERT_TRUE(server.ready()) << "Xvfb did not start";
  if (!server.start_twm()) GTEST_SKIP() << "twm could not be started";
  DisplayOverride use(server.display());
  std::vector<std::string> themes = theme_names();
  ASSERT_EQ(themes.size(), 12u);
  themes.push_back("");
  for (const std::string& theme : themes) expect_draws_and_closes(theme);
}

TEST(ServerDepth, ShallowVisualsDrawFlatAndClose) {
  for (int depth : {16, 8}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    PrivateXvfb server(depth);
    ASSERT_TRUE(server.ready()) << "Xvfb did not start";
    DisplayOverride use(server.display());
    expect_draws_and_closes("");
    expect_draws_and_closes("dracula");
  }
}
