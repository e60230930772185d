// SPDX-License-Identifier: MIT
// Pixel regression of the real program's window: defined states, flat and themed, compared pixel
// by pixel with reference PNGs in tests/e2e/golden/. STALLVIZ_GOLDEN_UPDATE=1 rewrites them.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/app_session.h"
#include "tests/support/csv_lines.h"
#include "tests/support/psi_namespace.h"
#include "toolkit/sizes.h"

#ifndef STALLVIZ_GOLDEN_DIR
#error "STALLVIZ_GOLDEN_DIR must name the reference image directory"
#endif

namespace {

using Pixels = std::vector<std::uint32_t>;
constexpr int golden_width = 960;
constexpr int golden_height = 680;

// A part of the window, and the whole of it.
struct Region {
  int x = 0;
  int y = 0;
  int width = golden_width;
  int height = golden_height;
};

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The window (or the region of it) once two captures 150 ms apart agree, so the last event's
// frame is on screen.
Pixels settled_pixels(AppSession& app, const Region& region = Region{}) {
  auto capture = [&] {
    return app.x().pixels(app.window(), region.x, region.y, region.width, region.height);
  };
  Pixels last = capture();
  for (int i = 0; i < 40; ++i) {
    sleep_ms(150);
    Pixels now = capture();
    if (now == last && !now.empty()) return now;
    last = now;
  }
  return last;
}

std::vector<unsigned char> to_rgb(const Pixels& pixels) {
  std::vector<unsigned char> rgb;
  rgb.reserve(pixels.size() * 3);
  for (std::uint32_t p : pixels) {
    rgb.push_back(static_cast<unsigned char>(red_of(p)));
    rgb.push_back(static_cast<unsigned char>(green_of(p)));
    rgb.push_back(static_cast<unsigned char>(blue_of(p)));
  }
  return rgb;
}

// Written compressed through libpng; the program's own writer stores deflate blocks uncompressed.
bool write_compressed(const std::string& path, const Pixels& pixels, const Region& region) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(region.width);
  image.height = static_cast<png_uint_32>(region.height);
  image.format = PNG_FORMAT_RGB;
  const std::vector<unsigned char> rgb = to_rgb(pixels);
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool read_reference(const std::string& path, const Region& region, Pixels& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  if (image.width != static_cast<png_uint_32>(region.width) ||
      image.height != static_cast<png_uint_32>(region.height))
    return false;
  out.clear();
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.push_back((std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
  return true;
}

bool updating() {
  const char* v = std::getenv("STALLVIZ_GOLDEN_UPDATE");
  return v && std::string(v) == "1";
}

// Compares the window with the named reference (or rewrites it); a mismatch leaves the actual
// frame beside the build for inspection.
void expect_matches_reference(const Pixels& actual, const std::string& name,
                              const Region& region = Region{}) {
  const int width = region.width;
  ASSERT_EQ(actual.size(), to_size(width) * to_size(region.height)) << "capture failed";
  const std::string path = std::string(STALLVIZ_GOLDEN_DIR) + "/" + name + ".png";
  if (updating()) {
    ASSERT_TRUE(write_compressed(path, actual, region)) << "cannot write " << path;
    return;
  }
  Pixels expected;
  ASSERT_TRUE(read_reference(path, region, expected)) << "no usable reference " << path;
  int differing = 0;
  int first = -1;
  for (std::size_t i = 0; i < actual.size(); ++i)
    if (actual[i] != expected[i]) {
      if (first < 0) first = static_cast<int>(i);
      ++differing;
    }
  if (differing == 0) return;
  const std::string dump = "golden-actual-" + name + ".png";
  write_compressed(dump, actual, region);
  ADD_FAILURE() << name << ": " << differing << " pixels differ, first at (" << first % width
                << ", " << first / width << ") expected " << std::hex << expected[to_size(first)]
                << " got " << actual[to_size(first)] << std::dec << "; actual frame written to "
                << dump;
}

enum class Pose { example, hover_graph, pressed_button, focused_entry };

// Shows the example data (which stops the live watch, so nothing changes afterwards) and
// then puts the window into the pose.
void enter_pose(AppSession& app, Pose pose) {
  const Point example = centre_of_example();
  app.click(example.x, example.y);
  switch (pose) {
    case Pose::example: app.move_pointer(8, 672); break;
    case Pose::hover_graph: app.move_pointer(400, 190); break;
    case Pose::pressed_button: {
      const Point selftest = centre_of_selftest();
      app.move_pointer(selftest.x, selftest.y);
      xdotool({"mousedown", "1"});
      break;
    }
    case Pose::focused_entry: app.click(100, 562); break;
  }
}

std::vector<std::pair<std::string, std::string>> session_env(const char* theme) {
  return {{"MARIGOLD_THEME", theme},
          {"MARIGOLD_ROUNDED", ""},
          {"MARIGOLD_NO_CACHE", ""},
          {"MARIGOLD_RENDER_MODE", ""}};
}

struct Case {
  const char* name;
  const char* theme;  // empty: the flat look
  Pose pose;
};

const Case cases[] = {
    {"flat-example", "", Pose::example},
    {"flat-hover", "", Pose::hover_graph},
    {"flat-pressed", "", Pose::pressed_button},
    {"flat-entry", "", Pose::focused_entry},
    {"light-example", "github-light", Pose::example},
    {"light-hover", "github-light", Pose::hover_graph},
    {"light-pressed", "github-light", Pose::pressed_button},
    {"light-entry", "github-light", Pose::focused_entry},
    {"dark-example", "github-dark", Pose::example},
    {"dark-hover", "github-dark", Pose::hover_graph},
    {"dark-pressed", "github-dark", Pose::pressed_button},
};

void run_case(const Case& c, const std::string& psi_dir) {
  SCOPED_TRACE(c.name);
  AppSession app({}, psi_dir, session_env(c.theme));
  ASSERT_TRUE(app.wait_for_window());
  enter_pose(app, c.pose);
  expect_matches_reference(settled_pixels(app), c.name);
  if (c.pose == Pose::pressed_button) xdotool({"mouseup", "1"});
  app.close_window();
  app.finish();
}

}  // namespace

TEST(GoldenFrames, EveryPoseMatchesItsReference) {
  for (const Case& c : cases) run_case(c, "");
}

// Without pressure files the program starts with its "not available" state and no samples.
TEST(GoldenFrames, EmptyPressureDirectoryMatchesItsReference) {
  std::string why;
  if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
  for (const char* theme : {"", "github-light"}) {
    PsiFixture fixture;
    AppSession app({}, fixture.path(), session_env(theme));
    ASSERT_TRUE(app.wait_for_window());
    app.move_pointer(8, 672);
    expect_matches_reference(settled_pixels(app),
                             std::string(*theme ? "light" : "flat") + "-no-pressure");
    app.close_window();
    app.finish();
  }
}

// Four series, one of them irq's (its fixture file read at the start), over the example data:
// a line each in shades of its resource's colour, a legend name and a list column each, the
// IRQ check after IO, and gaps where the example has no value.
TEST(GoldenFrames, FourSeriesWithIrqMatchTheirReference) {
  std::string why;
  if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
  PsiFixture fixture;
  fixture.write_typical();
  fixture.write("irq", "full avg10=0.40 avg60=0.20 avg300=0.10 total=5000\n");
  auto env = session_env("");
  env.push_back({"STALLVIZ_SERIES", "memory full exact; io some avg10; cpu some avg60; irq full avg10"});
  AppSession app({}, fixture.path(), env);
  ASSERT_TRUE(app.wait_for_window());
  enter_pose(app, Pose::example);
  expect_matches_reference(settled_pixels(app), "flat-series-irq");
  app.close_window();
  const ProcessResult result = app.finish();
  EXPECT_EQ(result.err, "") << "every file was read";
}

// A live watch whose cpu file cannot be read at its third sample: neither cpu line crosses the
// gap, and the exact share, which needs the read before, has none at the fourth either. The
// totals run far ahead of the clock or stand still, so every share is 100% or 0% whatever the
// tick's length. Only the graph is compared: the list shows the samples' real times.
TEST(GoldenFrames, GapInALiveWatchMatchesItsReference) {
  std::string why;
  if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
  PsiFixture fixture;
  auto cpu = [&](const char* avg10, const char* total) {
    fixture.write("cpu", std::string("some avg10=") + avg10 + " avg60=1.00 avg300=1.00 total=" +
                             total + "\n");
  };
  cpu("10.00", "0");
  fixture.write("memory", "some avg10=1.00 avg60=1.00 avg300=1.00 total=0\n"
                          "full avg10=5.00 avg60=1.00 avg300=1.00 total=0\n");
  auto env = session_env("");
  env.push_back({"STALLVIZ_SERIES", "cpu some avg10; cpu some exact; memory full avg10"});
  AppSession app({}, fixture.path(), env);
  ASSERT_TRUE(app.wait_for_window());
  app.move_pointer(8, 672);
  // What each read from the second on finds, written as soon as the sample before is logged.
  const std::function<void()> before_sample[] = {
      [&] { cpu("30.00", "1000000000000"); },  // 2: exact 100%
      [&] { fixture.remove("cpu"); },          // 3: not read
      [&] { cpu("20.00", "2000000000000"); },  // 4: no exact share, the read before failed
      [&] { cpu("40.00", "3000000000000"); },  // 5: exact 100%
      [&] { cpu("25.00", "3000000000000"); },  // 6: exact 0%
  };
  auto samples_logged = [&] {
    int count = 0;
    for (const std::string& line : lines_of(app.process().out())) {
      double t = 0;
      count += std::sscanf(line.c_str(), "%lf", &t) == 1;  // a sample line starts with its time
    }
    return count;
  };
  auto wait_for_sample = [&](int count) {
    for (int waited = 0; waited < 40 && samples_logged() < count; ++waited)
      app.process().pump(0.25);
    return samples_logged() >= count;
  };
  for (int sample = 1; sample <= 5; ++sample) {
    ASSERT_TRUE(wait_for_sample(sample)) << app.process().out();
    before_sample[sample - 1]();
  }
  ASSERT_TRUE(wait_for_sample(6)) << app.process().out();
  const Point stop = centre_of_stop();
  app.click(stop.x, stop.y);
  ASSERT_TRUE(app.process().wait_for_out("stallviz: stopped after 6 samples", 5))
      << app.process().out();
  app.move_pointer(8, 672);
  expect_matches_reference(settled_pixels(app, Region{20, 100, 920, 190}), "flat-gap-graph",
                           Region{20, 100, 920, 190});
  app.close_window();
  app.finish();
}

// A set but empty STALLVIZ_REPLAY is no log: the frame is that of the program without it.
TEST(GoldenFrames, AnEmptyReplaySettingChangesNothing) {
  std::string why;
  if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
  PsiFixture fixture;
  auto env = session_env("");
  env.push_back({"STALLVIZ_REPLAY", ""});
  AppSession app({}, fixture.path(), env);
  ASSERT_TRUE(app.wait_for_window());
  app.move_pointer(8, 672);
  expect_matches_reference(settled_pixels(app), "flat-no-pressure");
  app.close_window();
  app.finish();
}

// "HH:MM:SS" of `seconds` after midnight, in hundredths "12.34".
std::string clock_text(int seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

std::string hundredths(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", value / 100, value % 100);
  return text;
}

// A day's log of two runs, a sample every 5 s: 08:00 to 12:00, a shutdown, and 13:00 to 18:00.
// CPU rises and falls each hour, memory climbs through each run, and I/O bursts for five
// minutes every forty, with its cells empty for a minute after the second run's first burst.
// Integer arithmetic only, so that every machine writes the same text.
std::string two_run_log() {
  std::string log = "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10\n";
  for (const auto& [from, to] : {std::pair{8 * 3600, 12 * 3600}, std::pair{13 * 3600, 18 * 3600}}) {
    for (int t = from; t < to; t += 5) {
      const int phase = t % 3600;
      const int cpu = 500 + (phase < 1800 ? phase : 3600 - phase) * 1000 / 1800;
      const int memory = 100 + (t - from) * 300 / (to - from);
      const bool burst = t % 2400 < 300;
      const bool io_gap = t >= 13 * 3600 + 300 && t < 13 * 3600 + 360;
      log += "2024-03-05T" + clock_text(t) + "Z,stallviz,sample," + hundredths(cpu) + "," +
             hundredths(memory) + "," + (io_gap ? "" : hundredths(burst ? 3000 : 200)) + "\n";
    }
    log += "2024-03-05T" + clock_text(to - 5) + "Z,stallviz,shutdown,,,\n";
  }
  return log;
}

// The graph draws every sample of the log, its two runs with no line across the hour between
// them and the I/O line broken where its cells are empty; the labels are times of day. The log
// lies in the working directory, so that the title and status name it the same on every run.
TEST(GoldenFrames, TwoRunLogMatchesItsReference) {
  const std::string name = "golden-two-runs.csv";
  write_file(name, two_run_log());
  auto env = session_env("");
  env.push_back({"STALLVIZ_REPLAY", name});
  env.push_back({"TZ", "UTC0"});
  AppSession app({}, "", env);
  ASSERT_TRUE(app.wait_for_window());
  ASSERT_TRUE(app.process().wait_for_out("stallviz: log " + name + ": 6480 samples", 10))
      << app.process().out();
  app.move_pointer(8, 672);
  expect_matches_reference(settled_pixels(app), "flat-replay-two-runs");
  app.close_window();
  const ProcessResult result = app.finish();
  std::remove(name.c_str());
  EXPECT_EQ(result.err, "");
}
