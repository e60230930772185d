// SPDX-License-Identifier: MIT
// Trigger bursts in the pressure state: the console line, counting, the summary's piece, and
// the marks a refresh puts on the graph between the samples they came between.
#include <gtest/gtest.h>

#include "pressure/bursts.h"
#include "pressure/trigger_set.h"
#include "pressure/view_refresh.h"
#include "tests/pressure/pressure_bench.h"
#include "tests/support/psi_namespace.h"

namespace {

const Rgb cpu_colour = psi_resources[0].series_color;
const Rgb memory_colour = psi_resources[1].series_color;

// Samples at t = 2, 4, 6, ... as the live watch would take them.
void fill(PressureBench& bench, int count) {
  for (int i = 1; i <= count; ++i) {
    const double values[psi_resource_count] = {1.0 * i, 2.0 * i, 3.0 * i};
    append_sample(bench.context, values, 2.0 * bench.state.sample_count + 2.0);
  }
}

void add_burst(PressureState& state, int resource, double t, std::int32_t samples_before) {
  state.bursts.push_back(BurstEvent{resource, t, samples_before});
}

struct Mark {
  double position;
  Rgb color;
};

void expect_marks(const GraphWidget& graph, const std::vector<Mark>& expected) {
  ASSERT_EQ(graph.marks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ(graph.marks[i].position, expected[i].position) << "mark " << i;
    EXPECT_EQ(graph.marks[i].color, expected[i].color) << "mark " << i;
  }
}

TEST(BurstMarks, SitBetweenTheirSamplesInTheirResourcesColour) {
  PressureBench bench;
  fill(bench, 4);                     // t = 2, 4, 6, 8
  add_burst(bench.state, 0, 1.0, 0);  // before the first sample: nowhere to stand
  add_burst(bench.state, 0, 3.0, 1);
  add_burst(bench.state, 1, 5.0, 2);
  add_burst(bench.state, 0, 7.5, 3);
  add_burst(bench.state, 1, 9.0, 4);  // after the last: waits for the next sample
  refresh_graph_and_list(bench.context);
  expect_marks(bench.graph, {{0.5, cpu_colour}, {1.5, memory_colour}, {2.75, cpu_colour}});

  fill(bench, 1);  // t = 10
  refresh_graph_and_list(bench.context);
  expect_marks(bench.graph,
               {{0.5, cpu_colour}, {1.5, memory_colour}, {2.75, cpu_colour}, {3.5, memory_colour}});

  bench.set_check(1, false);  // an unticked resource's marks go with its line
  expect_marks(bench.graph, {{0.5, cpu_colour}, {2.75, cpu_colour}});
}

TEST(BurstMarks, LeaveWithThePointsTheWindowDrops) {
  PressureBench bench;
  fill(bench, graph_window_points + 5);  // the window starts at sample index 5
  add_burst(bench.state, 0, 9.0, 4);     // between indices 3 and 4
  add_burst(bench.state, 0, 13.0, 6);    // between indices 5 and 6
  add_burst(bench.state, 0, 2.0 * graph_window_points + 11.0, graph_window_points + 5);
  refresh_graph_and_list(bench.context);
  expect_marks(bench.graph, {{0.5, cpu_colour}});
  clear_history(bench.state);
  refresh_graph_and_list(bench.context);
  EXPECT_TRUE(bench.graph.marks.empty());
}

TEST(BurstRecord, PrintsEveryBurstAndCountsThoseOfALiveHistory) {
  PsiFixture fixture;
  fixture.write_typical();
  PressureBench bench(fixture.path());
  const TriggerRule memory_trigger{1, PsiLineKind::some, 500000, 2000000};
  bench.state.bursts_watched[1] = true;

  show_example_data(bench.context);  // not live: printed only
  record_burst(bench.context, memory_trigger, bench.state.watch_start + 3.04);
  EXPECT_EQ(bench.errors.fresh(), "trigger: memory some 500000/2000000 at 3.0s\n");
  EXPECT_TRUE(bench.state.bursts.empty());

  start_live_watch(bench.context);
  take_live_sample(bench.context);
  record_burst(bench.context, memory_trigger, bench.state.watch_start + 12.44);
  EXPECT_EQ(bench.errors.fresh(), "trigger: memory some 500000/2000000 at 12.4s\n");
  ASSERT_EQ(bench.state.bursts.size(), 1u);
  EXPECT_EQ(bench.state.bursts[0].samples_before, 1);
  EXPECT_EQ(bench.state.burst_counts[1], 1);
  EXPECT_EQ(bench.summary_label.text,
            "live: 1 samples; cpu min 1.25% max 1.25%; memory min 0.50% max 0.50%;"
            " io min 3.00% max 3.00%; bursts memory 1");
  EXPECT_EQ(bench.output.all().find("trigger"), std::string::npos);  // not on the console log

  bench.output.fresh();
  stop_live_watch(bench.context);  // the console's summary keeps its format, the label counts
  const std::string stopped =
      "stallviz: stopped after 1 samples; max cpu 1.25%; max memory 0.50%; max io 3.00%";
  EXPECT_NE(bench.output.fresh().find(stopped + "\n"), std::string::npos);
  EXPECT_EQ(bench.summary_label.text, stopped + "; bursts memory 1");
}

TEST(BurstSummary, CountsOnlyResourcesWithArmedTriggers) {
  PressureBench bench;
  fill(bench, 1);
  bench.state.burst_counts[0] = 4;
  EXPECT_EQ(format_summary(bench.state).find("bursts"), std::string::npos);
  TriggerSet set;
  set.armed.push_back(ArmedTrigger{TriggerRule{2, PsiLineKind::full, 1, 2}, -1});
  set.armed.push_back(ArmedTrigger{TriggerRule{0, PsiLineKind::some, 1, 2}, -1});
  note_armed_triggers(bench.state, set);
  EXPECT_EQ(format_burst_counts(bench.state), "; bursts cpu 4, io 0");
  set.armed.clear();
  note_armed_triggers(bench.state, set);
  EXPECT_EQ(format_burst_counts(bench.state), "");
}

}  // namespace
