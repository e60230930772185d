// SPDX-License-Identifier: MIT
// The pressure actions against fixture pressure directories: live watch start, ticks, stop,
// the example sequence, the check buttons and the full label.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "pressure/live_watch.h"
#include "tests/pressure/pressure_bench.h"
#include "tests/support/csv_lines.h"
#include "tests/support/psi_namespace.h"

namespace {

// Drives the pressure actions through a PressureBench, which records labels, list rows, graph
// series, redraws, printed output and errors, and checks those records together with the
// PressureState behind them. No timer runs: a test starts the watch, calls take_live_sample once
// for each tick it wants, and changes the fixture's files in between, so every tick's input is
// fixed. output.fresh() hands over only what was printed since the last call, so tests often call
// it just to drain earlier text before the step they check. Indexes stand for cpu 0, memory 1, io
// 2 and irq 3 in the checks, selections, readings and latest values alike.
const char* const not_available_message =
    "stallviz: /proc/pressure is not available on this system (kernel < 4.20 or PSI disabled);"
    " no pressure data to graph\n";
// Printed whenever a tick reads none of the selected resources, so it also appears when the files
// are still there but nothing readable is ticked.
const char* const lost_message = "stallviz: lost /proc/pressure; stopping\n";
const char* const all_header =
    "   t(s)          cpu       memory           io   (avg10 some-stall %)\n";

// A sample line without its time column, which depends on the clock.
std::string values_part(const std::string& line) { return line.size() > 7 ? line.substr(7) : ""; }

// The member order matters: bench is initialised with fixture.path(), so fixture has to be
// constructed first. The files are written only in the constructor body, which is early enough
// because the tests first read them through an action. The typical some avg10 values are cpu 1.25,
// memory 0.50 and io 3.00; the full ones are 0.00, 0.25 and 1.50.
struct LiveBench {
  PsiFixture fixture;
  PressureBench bench{fixture.path()};
  LiveBench() { fixture.write_typical(); }
};

// A refused start still redraws once, so that the message reaches the window, but leaves both live
// flags off and adds no row.
TEST(StartLiveWatch, MissingPressureFilesSayItOnceAndNeverSample) {
  PressureBench bench;
  start_live_watch(bench.context);
  EXPECT_EQ(bench.output.all(), not_available_message);
  EXPECT_EQ(bench.status_label.text, "/proc/pressure not available");
  EXPECT_EQ(bench.summary_label.text, "(no samples yet)");
  EXPECT_FALSE(bench.state.live_watch_on);
  EXPECT_FALSE(bench.state.data_is_live);
  EXPECT_EQ(bench.redraws, 1);
  EXPECT_TRUE(bench.sample_list.rows.empty());
}

TEST(StartLiveWatch, ReadableFilesStartWatchingWithAHeader) {
  LiveBench live;
  PressureBench& bench = live.bench;
  start_live_watch(bench.context);
  EXPECT_EQ(bench.output.all(), all_header);
  EXPECT_TRUE(bench.state.live_watch_on);
  EXPECT_TRUE(bench.state.data_is_live);
  EXPECT_EQ(bench.status_label.text, "watching live...");
  // Start reads the files once itself, which fills this label and the latest values, but it
  // appends no sample: the summary below still says there are none.
  EXPECT_EQ(bench.full_label.text, "full avg10:  cpu 0.00%  memory 0.25%  io 1.50%");
  EXPECT_EQ(bench.summary_label.text, "(no samples yet)");
  EXPECT_EQ(bench.state.latest[2].some_avg10, 3.0);
  EXPECT_GT(bench.state.watch_start, 0);
  EXPECT_EQ(bench.redraws, 1);
}

TEST(StartLiveWatch, NothingSelectedReadsNothingAndSaysWhatToDo) {
  LiveBench live;
  PressureBench& bench = live.bench;
  bench.select(false, false, false);
  // Set by hand so that the check below can tell "left alone" from "cleared". With nothing
  // selected, start returns before it touches any reading.
  bench.state.has_reading[0] = true;
  start_live_watch(bench.context);
  EXPECT_EQ(bench.output.all(), "");
  EXPECT_FALSE(bench.state.live_watch_on);
  EXPECT_EQ(bench.status_label.text, "no resources selected -- tick CPU, MEM or IO");
  EXPECT_TRUE(bench.state.has_reading[0]);
  EXPECT_EQ(bench.redraws, 1);
}

// Start clears the has_reading flag of a resource it does not read but leaves the old numbers in
// latest. Code that shows latest must therefore look at the flag first, as format_full_label does;
// here the stale 42 would otherwise pass for a current value.
TEST(StartLiveWatch, UnselectedResourceLosesItsReadingButKeepsItsLatest) {
  LiveBench live;
  PressureBench& bench = live.bench;
  bench.state.has_reading[1] = true;
  bench.state.latest[1].some_avg10 = 42;
  bench.select(true, false, true);
  start_live_watch(bench.context);
  EXPECT_FALSE(bench.state.has_reading[1]);
  EXPECT_EQ(bench.state.latest[1].some_avg10, 42);
  EXPECT_TRUE(bench.state.has_reading[0]);
}

// The example leaves eight samples behind. Start has to drop them, or made-up and live values
// would share one history and one summary.
TEST(StartLiveWatch, RestartsFromAnEmptyHistory) {
  LiveBench live;
  PressureBench& bench = live.bench;
  show_example_data(bench.context);
  start_live_watch(bench.context);
  EXPECT_EQ(bench.state.sample_count, 0);
  EXPECT_TRUE(bench.state.data_is_live);
  EXPECT_EQ(bench.summary_label.text, "(no samples yet)");
}

TEST(LiveTick, AppendsOneSampleWithoutRedrawing) {
  LiveBench live;
  PressureBench& bench = live.bench;
  start_live_watch(bench.context);
  bench.output.fresh();
  take_live_sample(bench.context);
  EXPECT_EQ(bench.state.sample_count, 1);
  EXPECT_EQ(values_part(bench.output.fresh()), "        1.25%        0.50%        3.00%\n");
  EXPECT_EQ(bench.status_label.text, "sample 1: cpu 1.25% memory 0.50% io 3.00%");
  EXPECT_EQ(bench.sample_list.rows.size(), 1u);
  // The first 15 characters are exactly "live: 1 samples"; the minimum and maximum of each
  // resource follow and are not checked here.
  EXPECT_EQ(bench.summary_label.text.substr(0, 15), "live: 1 samples");
  // Zero is allowed because the tick follows start immediately.
  EXPECT_GE(sample_row(bench.state, 0).t, 0);
  EXPECT_EQ(bench.redraws, 1);  // only start's
}

// One unreadable file among several does not end the watch. The tick still appends a sample, with
// a gap for memory, while has_reading and the latest memory values stay as the last good read left
// them. That is why the full label still shows memory 0.25% although the console line shows a
// dash.
TEST(LiveTick, VanishedFileIsAGapSaidOnce) {
  LiveBench live;
  PressureBench& bench = live.bench;
  start_live_watch(bench.context);
  take_live_sample(bench.context);
  live.fixture.remove("memory");
  // A changed cpu value shows that the files which can still be read are read anew in the tick
  // that has the gap.
  live.fixture.write("cpu", "some avg10=2.00 avg60=0.80 avg300=0.40 total=123456\n");
  bench.output.fresh();
  take_live_sample(bench.context);
  EXPECT_EQ(bench.state.sample_count, 2);
  EXPECT_EQ(values_part(bench.output.fresh()), "        2.00%            -        3.00%\n");
  // Memory fails a second time here, yet the errors hold a single message: a failure is reported
  // when it begins, not on each tick.
  take_live_sample(bench.context);
  EXPECT_EQ(bench.errors.all(), "stallviz: cannot read " + live.fixture.path() +
                                    "/memory (No such file or directory): memory some avg10 "
                                    "shown as not read\n");
  EXPECT_TRUE(bench.state.has_reading[1]);
  EXPECT_TRUE(bench.state.live_watch_on);
  // cpu's new reading has no full line, so its full avg10 reads 0
  EXPECT_EQ(bench.full_label.text, "full avg10:  cpu 0.00%  memory 0.25%  io 1.50%");
}

// Start succeeds because cpu and memory can be read. The missing io value takes three forms: NaN
// in the history, a dash in the status and an empty cell in the list.
TEST(LiveTick, UnreadableResourceNeverReadRecordsAGap) {
  LiveBench live;
  PressureBench& bench = live.bench;
  live.fixture.remove("io");
  start_live_watch(bench.context);
  take_live_sample(bench.context);
  // An assertion that ends the test, since the next line indexes the first element.
  ASSERT_EQ(bench.state.series_history[2].size(), 1u);
  // NaN compares unequal even to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(bench.state.series_history[2][0]));
  EXPECT_EQ(bench.status_label.text, "sample 1: cpu 1.25% memory 0.50% io -");
  EXPECT_EQ(bench.sample_list.rows[0].cells.back(), "");
}

// When no selected resource can be read, the tick appends nothing instead of a sample made only of
// gaps, so the count stays at 1. The watch ends, but data_is_live stays true because the samples
// kept are still live ones.
TEST(LiveTick, AllFilesGoneStopsTheWatchAndKeepsTheHistory) {
  LiveBench live;
  PressureBench& bench = live.bench;
  start_live_watch(bench.context);
  take_live_sample(bench.context);
  for (const char* r : {"cpu", "memory", "io"}) live.fixture.remove(r);
  bench.output.fresh();
  take_live_sample(bench.context);
  EXPECT_EQ(bench.output.fresh(), lost_message);
  EXPECT_FALSE(bench.state.live_watch_on);
  EXPECT_TRUE(bench.state.data_is_live);
  EXPECT_EQ(bench.status_label.text, "/proc/pressure went away");
  EXPECT_EQ(bench.state.sample_count, 1);
  EXPECT_EQ(bench.sample_list.rows.size(), 1u);
}

// Memory and io remain readable in the fixture. Only selected resources count towards keeping the
// watch alive, so losing cpu alone is enough to end it.
TEST(LiveTick, OnlyAnUnselectedResourceReadableStopsTheWatch) {
  LiveBench live;
  PressureBench& bench = live.bench;
  bench.select(true, false, false);
  start_live_watch(bench.context);
  live.fixture.remove("cpu");
  bench.output.fresh();
  take_live_sample(bench.context);
  EXPECT_EQ(bench.output.fresh(), lost_message);
  EXPECT_FALSE(bench.state.live_watch_on);
}

// Unticking does not stop the watch by itself. Each toggle while watching prints a new header for
// the columns that remain, and the last one prints none because no column is left. The watch stays
// on until the next tick finds nothing to read and takes the same path as vanished files.
TEST(ResourceToggle, UntickingAllThreeThenATickStopsTheWatch) {
  LiveBench live;
  PressureBench& bench = live.bench;
  start_live_watch(bench.context);
  take_live_sample(bench.context);
  bench.output.fresh();
  bench.set_check(0, false);
  EXPECT_EQ(bench.output.fresh(), "   t(s)       memory           io   (avg10 some-stall %)\n");
  // Sample number, time, memory and io.
  EXPECT_EQ(bench.sample_list.columns.size(), 4u);
  bench.set_check(1, false);
  EXPECT_EQ(bench.output.fresh(), "   t(s)           io   (avg10 some-stall %)\n");
  bench.set_check(2, false);
  EXPECT_EQ(bench.output.fresh(), "");
  EXPECT_EQ(bench.status_label.text, "no resources selected -- tick CPU, MEM or IO");
  EXPECT_EQ(bench.full_label.text, "full avg10: (no resources selected)");
  // The whole text this time, with no minimum or maximum after the count, since no selected
  // resource is left to supply one.
  EXPECT_EQ(bench.summary_label.text, "live: 1 samples");
  EXPECT_TRUE(bench.state.live_watch_on);
  // One redraw from start and one from each of the three toggles; the tick in between adds none.
  EXPECT_EQ(bench.redraws, 4);
  take_live_sample(bench.context);
  EXPECT_EQ(bench.output.fresh(), lost_message);
  EXPECT_FALSE(bench.state.live_watch_on);
  EXPECT_EQ(bench.status_label.text, "/proc/pressure went away");
  EXPECT_EQ(bench.state.sample_count, 1);
}

// The new header belongs to a running watch only. The label and the list columns still follow the
// toggle, and the status keeps the example's text.
TEST(ResourceToggle, NoHeaderWhileNotWatching) {
  PressureBench bench;
  show_example_data(bench.context);
  bench.output.fresh();
  bench.set_check(1, false);
  EXPECT_EQ(bench.output.fresh(), "");
  EXPECT_EQ(bench.full_label.text, "full avg10:  cpu 0.00%  io 0.50%");
  EXPECT_EQ(bench.sample_list.columns.size(), 4u);
  EXPECT_EQ(bench.status_label.text, "mock data (8 samples)");
}

// The check buttons are changed directly, without running their handler, so a single call has two
// changes to pick up. It must copy every button's state, not just that of the one last clicked.
TEST(ResourceToggle, CopiesAllThreeChecksAtOnce) {
  PressureBench bench;
  bench.checks[0].checked = false;
  bench.checks[2].checked = false;
  on_resource_toggled(bench.context);
  EXPECT_FALSE(bench.state.selected[0]);
  EXPECT_TRUE(bench.state.selected[1]);
  EXPECT_FALSE(bench.state.selected[2]);
}

// Stop goes by live_watch_on, not by whether there are samples: the example's eight samples must
// not earn a final report or replace the labels.
TEST(StopLiveWatch, DoesNothingWhenNotWatching) {
  PressureBench bench;
  show_example_data(bench.context);
  bench.output.fresh();
  int redraws = bench.redraws;
  stop_live_watch(bench.context);
  EXPECT_EQ(bench.output.fresh(), "");
  EXPECT_EQ(bench.redraws, redraws);
  EXPECT_EQ(bench.status_label.text, "mock data (8 samples)");
  EXPECT_EQ(bench.summary_label.text.substr(0, 15), "mock: 8 samples");
}

// The history rows come from the stored samples, but the final report comes from a fresh read made
// at stop. So memory, removed before the stop, keeps its history row and has no final line, while
// cpu shows the avg60 of 9.99 written after the last sample. The io file has only a some line by
// then, so its full half is left out.
TEST(StopLiveWatch, PrintsHistoryFinalReportAndSummary) {
  LiveBench live;
  PressureBench& bench = live.bench;
  start_live_watch(bench.context);
  take_live_sample(bench.context);
  live.fixture.write("io", "some avg10=5.00 avg60=2.50 avg300=1.25 total=1\n");
  take_live_sample(bench.context);
  live.fixture.remove("memory");
  live.fixture.write("cpu",
                     "some avg10=1.25 avg60=9.99 avg300=0.40 total=1\n"
                     "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
  bench.output.fresh();
  int redraws = bench.redraws;
  stop_live_watch(bench.context);
  // The maximum of io is 5.00, from the second tick. The same text must reach both the console and
  // the summary label.
  const char* summary = "stallviz: stopped after 2 samples; max cpu 1.25%; max memory 0.50%;"
                        " max io 5.00%";
  // A series that never changes gets the lowest bar throughout; io, going from its minimum to its
  // maximum, gets the lowest and then the highest.
  EXPECT_EQ(bench.output.fresh(),
            std::string("history (avg10 some-stall %):\n"
                        "cpu      ▁▁  min 1.25%  max 1.25%\n"
                        "memory   ▁▁  min 0.50%  max 0.50%\n"
                        "io       ▁█  min 3.00%  max 5.00%\n"
                        "final avg60/avg300 (some):\n"
                        "  cpu     some avg60= 9.99% avg300= 0.40%  full avg60= 0.00% avg300= 0.00%\n"
                        "  io      some avg60= 2.50% avg300= 1.25%\n") +
                summary + "\n");
  EXPECT_FALSE(bench.state.live_watch_on);
  EXPECT_EQ(bench.status_label.text, "stopped");
  EXPECT_EQ(bench.summary_label.text, summary);
  EXPECT_EQ(bench.redraws, redraws + 1);
  EXPECT_EQ(bench.sample_list.rows.size(), 2u);
  // the final readings are not stored
  EXPECT_EQ(bench.state.latest[0].some_avg60, 0.80);
  // Memory's final read failed, but the flag set by the earlier reads is not cleared.
  EXPECT_TRUE(bench.state.has_reading[1]);
}

// Without samples, the history heading and the maxima are left out, but the final report is still
// printed because it depends on the files and not on the history. The cpu and io files are
// readable here and stay out only because they are not selected.
TEST(StopLiveWatch, EmptyHistoryPrintsNoHistoryAndOnlySelectedResources) {
  LiveBench live;
  PressureBench& bench = live.bench;
  bench.select(false, true, false);
  start_live_watch(bench.context);
  bench.output.fresh();
  stop_live_watch(bench.context);
  EXPECT_EQ(bench.output.fresh(),
            "final avg60/avg300 (some):\n"
            "  memory  some avg60= 0.30% avg300= 0.10%  full avg60= 0.10% avg300= 0.05%\n"
            "stallviz: stopped after 0 samples\n");
  EXPECT_EQ(bench.summary_label.text, "stallviz: stopped after 0 samples");
}

const char* const example_output_all =
    "   t(s)          cpu       memory           io   (avg10 some-stall %)\n"
    "    2.0        1.00%        0.10%        5.00%\n"
    "    4.0        2.50%        0.30%       12.00%\n"
    "    6.0        0.50%        0.20%        3.00%\n"
    "    8.0        4.00%        0.80%       20.00%\n"
    "   10.0        3.00%        0.60%       15.00%\n"
    "   12.0        2.00%        0.40%        8.00%\n"
    "   14.0        1.50%        0.25%        6.00%\n"
    "   16.0        2.75%        0.50%       10.00%\n"
    "history (avg10 some-stall %):\n"
    "cpu      ▂▅▁█▆▄▃▆  min 0.50%  max 4.00%\n"
    "memory   ▁▃▂█▆▄▂▅  min 0.10%  max 0.80%\n"
    "io       ▂▅▁█▆▃▂▄  min 3.00%  max 20.00%\n"
    "final avg60/avg300 (some):\n"
    "  cpu     some avg60= 2.10% avg300= 1.85%  full avg60= 0.05% avg300= 0.02%\n"
    "  memory  some avg60= 0.35% avg300= 0.30%  full avg60= 0.10% avg300= 0.08%\n"
    "  io      some avg60= 9.50% avg300= 8.75%  full avg60= 2.00% avg300= 1.50%\n"
    "example: ok (8 samples, synthetic PSI sequence)\n";

// The memory bars equal those in the full output because no other resource affects their scale.
const char* const example_output_memory =
    "   t(s)       memory   (avg10 some-stall %)\n"
    "    2.0        0.10%\n"
    "    4.0        0.30%\n"
    "    6.0        0.20%\n"
    "    8.0        0.80%\n"
    "   10.0        0.60%\n"
    "   12.0        0.40%\n"
    "   14.0        0.25%\n"
    "   16.0        0.50%\n"
    "history (avg10 some-stall %):\n"
    "memory   ▁▃▂█▆▄▂▅  min 0.10%  max 0.80%\n"
    "final avg60/avg300 (some):\n"
    "  memory  some avg60= 0.35% avg300= 0.30%  full avg60= 0.10% avg300= 0.08%\n"
    "example: ok (8 samples, synthetic PSI sequence)\n";

TEST(ExampleData, ConsoleOutputWithAllThreeSelected) {
  PressureBench bench;
  show_example_data(bench.context);
  EXPECT_EQ(bench.output.all(), example_output_all);
  EXPECT_EQ(bench.status_label.text, "mock data (8 samples)");
  EXPECT_EQ(bench.full_label.text, "full avg10:  cpu 0.00%  memory 0.00%  io 0.50%");
  EXPECT_EQ(bench.summary_label.text,
            "mock: 8 samples; cpu min 0.50% max 4.00%; memory min 0.10% max 0.80%;"
            " io min 3.00% max 20.00%");
  EXPECT_EQ(bench.redraws, 1);
  EXPECT_EQ(bench.sample_list.rows.size(), 8u);
  // Row 6 is the seventh sample: the rows count from zero, the shown sample numbers from one.
  EXPECT_EQ(bench.sample_list.rows[6].cells,
            (std::vector<std::string>{"7", "14.0", "1.50%", "0.25%", "6.00%"}));
}

// The unticks come before the example, so the header, rows, report and summary are all built with
// memory alone.
TEST(ExampleData, ConsoleOutputWithOnlyMemorySelected) {
  PressureBench bench;
  bench.set_check(0, false);
  bench.set_check(2, false);
  bench.output.fresh();
  show_example_data(bench.context);
  EXPECT_EQ(bench.output.fresh(), example_output_memory);
  EXPECT_EQ(bench.full_label.text, "full avg10:  memory 0.00%");
  EXPECT_EQ(bench.summary_label.text, "mock: 8 samples; memory min 0.10% max 0.80%");
}

TEST(ExampleData, StopsTheWatchAndKeepsOtherLatestFields) {
  LiveBench live;
  PressureBench& bench = live.bench;
  start_live_watch(bench.context);
  take_live_sample(bench.context);
  show_example_data(bench.context);
  EXPECT_FALSE(bench.state.live_watch_on);
  EXPECT_FALSE(bench.state.data_is_live);
  // Eight and not nine: the live sample taken before is dropped, and the numbering starts again at
  // 1.
  EXPECT_EQ(bench.state.sample_count, 8);
  EXPECT_EQ(sample_row(bench.state, 0).index, 1);
  // The live read had left 0.25 here, so the example does overwrite this field.
  EXPECT_EQ(bench.state.latest[1].full_avg10, 0.0);
  EXPECT_EQ(bench.state.latest[1].some_avg10, 0.5);
  EXPECT_EQ(bench.state.latest[1].full_total, 32100u);
  EXPECT_EQ(bench.state.latest[2].full_avg10, 0.5);
  // a Stop after the example is not a watch to stop
  bench.output.fresh();
  stop_live_watch(bench.context);
  EXPECT_EQ(bench.output.fresh(), "");
}

// The 9.99 for cpu has no has_reading flag, so it must not be shown. The fresh state also shows
// that the three resources are selected by default.
TEST(FullLabel, NoReadingShowsZeroForThatResource) {
  PressureState state;
  state.latest[0].full_avg10 = 9.99;
  state.latest[1].full_avg10 = 1.5;
  state.has_reading[1] = true;
  EXPECT_EQ(format_full_label(state), "full avg10:  cpu 0.00%  memory 1.50%  io 0.00%");
}

// ---- a chosen set of series

std::string cpu_file(const char* avg10, const char* total) {
  // Only a some line, with avg60 and avg300 fixed because the tests vary nothing but avg10 and the
  // total. The total is stall time in microseconds and never affects the avg10 value.
  return std::string("some avg10=") + avg10 + " avg60=0.80 avg300=0.40 total=" + total + "\n";
}

// An exact share is the growth of a total between two reads divided by the time between them, so
// it needs an earlier good read. Start supplies the first one for cpu, which is why the first tick
// already has a share, of 0.00% because the total did not move. For irq the first good read comes
// in the fourth tick and shows a dash; the fifth compares 5 with 5 and shows 0.00%.
TEST(ChosenSeries, ExactSharesFromEachReadsTotalAndGapsWhereThereIsNone) {
  LiveBench live;
  PressureBench& bench = live.bench;
  // The order of the choice is the order of the console columns, the list columns and the graph
  // series.
  bench.choose("cpu some exact; cpu some avg10; irq full exact");
  start_live_watch(bench.context);
  EXPECT_EQ(bench.output.fresh(),
            "   t(s) cpu some exact cpu some avg10 irq full exact   (stall %)\n");
  const std::string irq_missing = "stallviz: cannot read " + live.fixture.path() +
                                  "/irq (No such file or directory): irq full exact shown as "
                                  "not read\n";
  // Start has already reported the missing irq file, before any tick.
  EXPECT_EQ(bench.errors.all(), irq_missing);
  // std::function lets lambdas of different types, some of them capturing the fixture by
  // reference, sit in one array. Each change is applied just before its tick, and the rows depend
  // on the reads of the rows above, so they cannot be reordered freely.
  struct Tick {
    std::function<void()> change;
    const char* values;  // the console line after its time
  } ticks[] = {
      {[] {}, "          0.00%          1.25%              -\n"},  // the total stood still
      {[&] { live.fixture.write("cpu", cpu_file("2.00", "999999999999")); },
       "        100.00%          2.00%              -\n"},  // far ahead of the clock: held
      {[&] { live.fixture.write("cpu", cpu_file("2.00", "5")); },
       "              -          2.00%              -\n"},  // went backwards: made anew
      {[&] { live.fixture.write("irq", "full avg10=0.40 avg60=0.20 avg300=0.10 total=5\n"); },
       "          0.00%          2.00%              -\n"},  // irq's first read
      {[] {}, "          0.00%          2.00%          0.00%\n"},
  };
  for (const Tick& tick : ticks) {
    tick.change();
    take_live_sample(bench.context);
    EXPECT_EQ(values_part(bench.output.fresh()), tick.values) << bench.state.sample_count;
  }
  EXPECT_EQ(bench.errors.all(), irq_missing) << "said once";
  // Gaps do not enter the minimum or maximum: the exact cpu share covers the four ticks that had a
  // value, and irq's 0.00% comes from the fifth tick alone.
  EXPECT_EQ(bench.summary_label.text,
            "live: 5 samples; cpu some exact min 0.00% max 100.00%; cpu some avg10 min 1.25% "
            "max 2.00%; irq full exact min 0.00% max 0.00%");
  EXPECT_EQ(titles(bench.sample_list),
            (std::vector<std::string>{"SAMPLE", "T(s)", "CPU some exact", "CPU some avg10",
                                      "IRQ full exact"}));
  // The third sample, where neither exact series had a share. Cell 2 is the first chosen series,
  // after the sample number and the time.
  EXPECT_EQ(bench.sample_list.rows[2].cells.back(), "");
  EXPECT_EQ(bench.sample_list.rows[2].cells[2], "");
  ASSERT_EQ(bench.graph.series.size(), 3u);
  EXPECT_EQ(bench.graph.series[2].name, "irq full exact");
}

// The steps fail, fail again, succeed and fail once more. The second failure is silent, the good
// read ends the run of failures, and the last step is therefore reported again, which makes two
// messages from three failed ticks.
TEST(ChosenSeries, AFailedReadIsSaidAgainOnlyAfterAReadWorked) {
  LiveBench live;
  PressureBench& bench = live.bench;
  const std::string said = "stallviz: cannot read " + live.fixture.path() +
                           "/memory (No such file or directory): memory some avg10 shown as "
                           "not read\n";
  start_live_watch(bench.context);
  const std::function<void()> steps[] = {
      [&] { live.fixture.remove("memory"); }, [] {},
      [&] { live.fixture.write_typical(); },  [&] { live.fixture.remove("memory"); }};
  for (const auto& step : steps) {
    step();
    take_live_sample(bench.context);
  }
  EXPECT_EQ(bench.errors.all(), said + said);
}

TEST(ChosenSeries, ExampleDataShowsTheChosenLinesAndMeasures) {
  PressureBench bench;
  bench.choose("cpu some avg10; cpu some exact; irq full avg10");
  show_example_data(bench.context);
  const std::vector<std::string> lines = lines_of(bench.output.all());
  // The header and eight sample lines must be there before the lines below are indexed.
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], "   t(s) cpu some avg10 cpu some exact irq full avg10   (stall %)");
  // The table's avg10 where it is chosen; no exact share for the first sample, whose read
  // had none before it; and irq's read that failed at sample 5.
  EXPECT_EQ(lines[1], "    2.0          1.00%              -          0.20%");
  // The time takes 7 characters and each column 15, so the first 22 hold the time and the cpu
  // avg10, and the last 15 hold irq.
  EXPECT_EQ(lines[5].substr(0, 22), "   10.0          3.00%");
  EXPECT_EQ(lines[5].substr(lines[5].size() - 15), "              -");
  const std::string all = bench.output.all();
  // The report goes by resource, not by series: cpu was chosen twice and gets one line. irq has no
  // some values, so its line holds only the full half.
  EXPECT_NE(all.find("final avg60/avg300 (some):\n"
                     "  cpu     some avg60= 2.10% avg300= 1.85%  full avg60= 0.05% avg300= 0.02%\n"
                     "  irq     full avg60= 0.45% avg300= 0.30%\n"
                     "example: ok (8 samples, synthetic PSI sequence)\n"),
            std::string::npos)
      << all;
  EXPECT_EQ(bench.full_label.text, "full avg10:  cpu 0.00%  irq 0.60%");
  EXPECT_EQ(bench.summary_label.text.substr(0, 51),
            "mock: 8 samples; cpu some avg10 min 0.50% max 4.00%");
}

// Each tick's reads, with their times, are there for any series, plotted or not: a resource no
// chosen series reads is read when asked for, and its failing file is not said.
TEST(ChosenSeries, ReadsOfResourcesAskedForBesideTheChoice) {
  LiveBench live;
  PressureBench& bench = live.bench;
  bench.choose("memory some avg10");
  bench.state.extra_reads[0] = true;  // cpu
  bench.state.extra_reads[3] = true;  // irq, which the fixture lacks
  start_live_watch(bench.context);
  take_live_sample(bench.context);
  const ResourceReading& cpu = bench.state.readings[0];
  EXPECT_TRUE(cpu.ok);
  EXPECT_EQ(cpu.reading.some_total, 123456u);
  // readings_before holds the previous round of reads, here the one start made. The two times give
  // the interval that any share between the rounds needs.
  EXPECT_GT(cpu.time_us, bench.state.readings_before[0].time_us);
  EXPECT_TRUE(bench.state.readings_before[0].ok);
  EXPECT_FALSE(bench.state.readings[3].ok);
  EXPECT_FALSE(bench.state.readings[2].ok) << "io is neither chosen nor asked for";
  EXPECT_EQ(bench.errors.all(), "");
}

// A resource is selected only if its button is ticked and some chosen series uses it. Unticking
// memory and irq therefore leaves nothing selected, and the hint names just those two buttons,
// since ticking CPU would not help.
TEST(ChosenSeries, ChecksAndTheNoSelectionTextOnlyForResourcesThatTakePart) {
  PressureBench bench;
  bench.choose("memory full exact; irq full exact");
  EXPECT_FALSE(bench.state.selected[0]);
  bench.set_check(1, false);
  bench.set_check(3, false);
  EXPECT_EQ(bench.status_label.text, "no resources selected -- tick MEM or IRQ");
  bench.checks[0].checked = true;  // a check button no series needs changes nothing
  on_resource_toggled(bench.context);
  EXPECT_FALSE(bench.state.selected[0]);
}

// Runs every action with no widgets, no redraw callback and a null output. The state must still be
// updated: the example, called last, leaves its eight samples, and a toggle without check buttons
// leaves the selection as it was.
TEST(Actions, MissingWidgetsAndRedrawAreSkipped) {
  PressureState state;
  PsiFixture fixture;
  fixture.write_typical();
  PressureContext bare;
  bare.state = &state;
  bare.out = nullptr;
  PressureSource source{fixture.path()};
  bare.source = &source;
  start_live_watch(bare);
  take_live_sample(bare);
  on_resource_toggled(bare);
  stop_live_watch(bare);
  show_example_data(bare);
  EXPECT_EQ(state.sample_count, 8);
  EXPECT_TRUE(state.selected[0]);
}

}  // namespace
