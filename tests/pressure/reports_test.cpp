// SPDX-License-Identifier: MIT
// Console reports byte for byte: header, sparklines, history, final report and selftest.
#include <gtest/gtest.h>

#include <cmath>

#include "pressure/reports.h"
#include "tests/pressure/pressure_bench.h"
#include "tests/support/psi_namespace.h"

namespace {

// Which resources are selected, and the exact header line expected for them.
struct HeaderCase {
  bool cpu, memory, io;
  const char* expected;
};

// Each selected name is right-aligned in 13 characters, ten blanks before cpu, seven before memory
// and eleven before io. An unselected resource takes its whole column away, and the unit text
// follows even when no column is left.
TEST(HistoryHeader, ColumnsLineUpWithTheSampleLines) {
  const HeaderCase cases[] = {
      {true, true, true, "   t(s)          cpu       memory           io   (avg10 some-stall %)\n"},
      {false, true, false, "   t(s)       memory   (avg10 some-stall %)\n"},
      {true, false, true, "   t(s)          cpu           io   (avg10 some-stall %)\n"},
      {false, false, false, "   t(s)   (avg10 some-stall %)\n"},
  };
  for (const HeaderCase& c : cases) {
    // A new bench for each case, because output.all() returns everything printed so far and would
    // include the earlier headers.
    PressureBench bench;
    bench.select(c.cpu, c.memory, c.io);
    print_history_header(bench.context);
    EXPECT_EQ(bench.output.all(), c.expected);
  }
}

// Ties together two separate pieces of formatting: the header and the line that append_sample
// prints for a sample. If the column width changes in one of them alone, this test fails.
TEST(HistoryHeader, PercentSignOfASampleSitsUnderTheLastLetterOfItsName) {
  PressureBench bench;
  print_history_header(bench.context);
  const double values[psi_resource_count] = {1, 2, 3};
  append_sample(bench.context, values, 2);
  std::string text = bench.output.all();
  std::string header = text.substr(0, text.find('\n'));
  std::string line = text.substr(text.find('\n') + 1);
  // The offsets lead from the first letter of a name to its last, 2 for cpu and 5 for memory.
  EXPECT_EQ(line.find('%'), header.find("cpu") + 2);
  // The search restarts one character after the first percent sign; starting on it would find the
  // same one again.
  EXPECT_EQ(line.find('%', line.find('%') + 1), header.find("memory") + 5);
}

// The values of one line, its label and the exact text with the line break at its end.
struct SparkCase {
  std::vector<double> values;
  const char* label;
  const char* expected;
};

// A value is placed between the line's own minimum and maximum on a scale of 0 to 7 and rounded:
// between 0.5 and 4, the value 2.5 gives 2 / 3.5 * 7 = 4. A half goes up, as 1.5 between -2 and 5
// gives 3.5 and shows glyph 4. Equal values have no span to divide by and take the lowest glyph.
// Labels are padded to eight characters, and a longer one is kept whole.
TEST(Sparkline, GlyphsMinAndMax) {
  const SparkCase cases[] = {
      // glyph indexes 1, 4, 0, 7, 5, 3
      {{1, 2.5, 0.5, 4, 3, 2}, "cpu", "cpu      ▂▅▁█▆▄  min 0.50%  max 4.00%\n"},
      {{2, 2, 2}, "io", "io       ▁▁▁  min 2.00%  max 2.00%\n"},
      {{3.14159}, "memory", "memory   ▁  min 3.14%  max 3.14%\n"},
      {{0, 1}, "a-long-label", "a-long-label ▁█  min 0.00%  max 1.00%\n"},
      {{-2, 5, 1.5}, "cpu", "cpu      ▁█▅  min -2.00%  max 5.00%\n"},
      {{}, "memory", "memory   (no samples)\n"},
  };
  for (const SparkCase& c : cases) {
    PressureBench bench;
    print_sparkline(bench.context, c.values.data(), static_cast<int>(c.values.size()), c.label);
    EXPECT_EQ(bench.output.all(), c.expected) << c.label;
  }
}

// A negative count takes the same way out as 0, before a value is looked at.
TEST(Sparkline, NegativeCountPrintsNoSamples) {
  const double value = 1;
  EXPECT_EQ(format_sparkline(&value, -1, "cpu"), "cpu      (no samples)\n");
}

// A NaN is a gap: a blank in the line, and no value for its minimum and maximum.
TEST(Sparkline, GapsAreBlanksAndNoBound) {
  const double gap = NAN;
  // The gap must not reach the minimum and maximum, because comparisons with NaN are false and the
  // outcome would depend on where in the line it stands.
  const double middle[] = {0, gap, 1};
  EXPECT_EQ(format_sparkline(middle, 3, "cpu"), "cpu      ▁ █  min 0.00%  max 1.00%\n");
  const double first[] = {gap, 2, 4};
  EXPECT_EQ(format_sparkline(first, 3, "cpu"), "cpu       ▁█  min 2.00%  max 4.00%\n");
  const double only[] = {gap, gap};
  // Two gaps are samples without a value, so the text differs from the one for a count of 0.
  EXPECT_EQ(format_sparkline(only, 2, "irq"), "irq      (no values)\n");
}

// Memory is recorded with 9 in both samples but is not selected, so it must have no line.
TEST(History, OneSparklinePerSelectedResource) {
  PressureBench bench;
  bench.select(true, false, true);
  for (double v : {1.0, 3.0}) {
    const double values[psi_resource_count] = {v, 9, v * 10};
    append_sample(bench.context, values, v);
  }
  // append_sample prints its own lines while the samples go in; taking them out here leaves only
  // the history for the comparison below.
  bench.output.fresh();
  print_history(bench.context);
  EXPECT_EQ(bench.output.fresh(),
            "history (avg10 some-stall %):\n"
            "cpu      ▁█  min 1.00%  max 3.00%\n"
            "io       ▁█  min 10.00%  max 30.00%\n");
}

// Builds a reading with just the fields the final report prints. The flag has_full is given
// separately from the two full averages, so a case can carry full values that must not be shown.
PsiReading reading(double avg60, double avg300, double full60, double full300, int has_full) {
  PsiReading r;
  r.some_avg60 = avg60;
  r.some_avg300 = avg300;
  r.full_avg60 = full60;
  r.full_avg300 = full300;
  r.has_full = has_full;
  return r;
}

// A resource appears in the report only where both arrays hold true at its index; the heading is
// printed in any case.
struct FinalCase {
  bool selected[3];
  bool ok[3];
  const char* expected;
};

// Memory carries full averages but has_full is 0, so its line ends after the some part. Values are
// padded to five characters, and 100.00 is wider than that and simply pushes the rest along. In
// the second case cpu is selected but not read and memory is read but not selected, which leaves
// io alone.
TEST(FinalReport, OnlySelectedAndReadResourcesWithFullWhereParsed) {
  const PsiReading readings[psi_resource_count] = {reading(2.1, 1.85, 0.05, 0.02, 1),
                                                   reading(0.35, 0.3, 0.1, 0.08, 0),
                                                   reading(12.5, 100, 2, 1.5, 1)};
  const FinalCase cases[] = {
      {{true, true, true},
       {true, true, true},
       "final avg60/avg300 (some):\n"
       "  cpu     some avg60= 2.10% avg300= 1.85%  full avg60= 0.05% avg300= 0.02%\n"
       "  memory  some avg60= 0.35% avg300= 0.30%\n"
       "  io      some avg60=12.50% avg300=100.00%  full avg60= 2.00% avg300= 1.50%\n"},
      {{true, false, true},
       {false, true, true},
       "final avg60/avg300 (some):\n"
       "  io      some avg60=12.50% avg300=100.00%  full avg60= 2.00% avg300= 1.50%\n"},
      {{false, false, false}, {true, true, true}, "final avg60/avg300 (some):\n"},
  };
  for (const FinalCase& c : cases) {
    PressureBench bench;
    bench.select(c.selected[0], c.selected[1], c.selected[2]);
    print_final_report(bench.context, readings, c.ok);
    EXPECT_EQ(bench.output.all(), c.expected);
  }
}

// cpu's value is its sample's time; memory has none after 300 s; io is not shown.
TEST(HistoryMeans, TheLastMinuteAndFiveOfEachShownSeriesGapsLeftOut) {
  PressureBench bench;
  EXPECT_EQ(format_history_means(bench.state, "means:"), "means:\n");
  bench.select(true, true, false);
  // A sample every ten seconds, from 0 to 400, puts samples exactly on the edges of both windows,
  // at 340 and at 100.
  for (int t = 0; t <= 400; t += 10) {
    const double values[psi_resource_count] = {double(t), t > 300 ? gap_value : 1.0, 7};
    append_sample(bench.context, values, t);
  }
  // A sample exactly as old as the window is left out: the last minute holds 350 to 400, whose
  // mean is 375, and including 340 would give 370. In the same way 110 to 400 give 255. Memory's
  // gaps are not counted as zeros, so its five minute mean stays 1.00, and a window with gaps
  // alone shows a dash.
  EXPECT_EQ(format_history_means(bench.state, "means:"),
            "means:\n"
            "  cpu      60s=375.00% 300s=255.00%\n"
            "  memory   60s=- 300s= 1.00%\n");
}

const char* const no_psi_selftest =
    "stallviz --selftest\n"
    "cpu     /proc/pressure/cpu not available\n"
    "memory  /proc/pressure/memory not available\n"
    "io      /proc/pressure/io not available\n"
    "no PSI data on this host (kernel < 4.20 or PSI disabled).\n"
    "stallviz degrades gracefully: nothing to graph, exit 0.\n"
    "SELFTEST OK\n";

// A host without the pressure files is a result the selftest accepts: the status says PASS and no
// sparkline is printed, since there is no reading to show.
TEST(Selftest, HostWithoutPressureFilesStillPasses) {
  PressureBench bench;
  bench.set_check(2, false);
  // Clears the count of redraws made while the bench was set up, so that the 1 below is the
  // selftest's own.
  bench.redraws = 0;
  run_selftest(bench.context);
  EXPECT_EQ(bench.output.all(), no_psi_selftest);
  EXPECT_EQ(bench.status_label.text, "selftest: PASS");
  EXPECT_EQ(bench.redraws, 1);
}

TEST(Selftest, ReadsEveryResourceAndPutsLiveCpuIntoTheSparkline) {
  PsiFixture fixture;
  fixture.write_typical();
  // The total is 2^33 + 1, which 32 bits would turn into 1. The text has no full line, so the
  // output has no full part for memory either.
  fixture.write("memory", "some avg10=0.50 avg60=0.30 avg300=0.10 total=8589934593\n");
  fixture.remove("io");
  PressureBench bench(fixture.path());
  bench.select(false, true, false);  // the selftest reads all three whatever is ticked
  run_selftest(bench.context);
  // The live cpu avg10 of 1.25 takes the first place in a fixed row of values: 0.75 / 3.5 * 7 =
  // 1.5, rounded up to glyph 2. The other five glyphs don't depend on the files.
  EXPECT_EQ(bench.output.all(),
            "stallviz --selftest\n"
            "cpu     some avg10= 1.25% avg60= 0.80% avg300= 0.40% total=123456us"
            " | full avg10= 0.00% avg60= 0.00% total=0us\n"
            "memory  some avg10= 0.50% avg60= 0.30% avg300= 0.10% total=8589934593us\n"
            "io      /proc/pressure/io not available\n"
            "cpu      ▃▅▁█▆▄  min 0.50%  max 4.00%\n"
            "SELFTEST OK\n");
}

TEST(Selftest, LeavesThePressureStateAlone) {
  PsiFixture fixture;
  fixture.write_typical();
  PressureBench bench(fixture.path());
  const double values[psi_resource_count] = {7, 8, 9};
  append_sample(bench.context, values, 2);
  // A value the fixture doesn't contain, so an overwrite by the selftest's own reading of 1.25
  // would show.
  bench.state.latest[0].some_avg10 = 7;
  bench.state.has_reading[0] = true;
  run_selftest(bench.context);
  EXPECT_EQ(bench.state.sample_count, 1);
  EXPECT_EQ(bench.state.latest[0].some_avg10, 7);
  EXPECT_EQ(bench.state.latest[1].some_avg10, 0);
  // Memory is read by the selftest but was never read into the state, so neither its value nor its
  // flag may appear there.
  EXPECT_FALSE(bench.state.has_reading[1]);
  EXPECT_FALSE(bench.state.live_watch_on);
  EXPECT_FALSE(bench.state.data_is_live);
}

// A watched cgroup's files are named "<resource>.pressure", and the texts name its directory.
TEST(CgroupSource, SelftestAndWatchNameTheCgroupsFiles) {
  PsiFixture fixture;
  fixture.write("cpu.pressure", "some avg10=1.25 avg60=0.80 avg300=0.40 total=123456\n");
  fixture.write("io.pressure", "some avg10=3.00 avg60=2.00 avg300=1.00 total=987654\n");
  PressureBench bench;
  // Replaces the bench's source before the first read; the paths and texts that follow all come
  // from it. The cgroup has no memory.pressure file, which must not keep the other two from being
  // read.
  bench.source = cgroup_pressure_source(fixture.path(), "work.slice");
  const std::string& dir = fixture.path();
  run_selftest(bench.context);
  EXPECT_EQ(bench.output.fresh(),
            "stallviz --selftest\n"
            "cpu     some avg10= 1.25% avg60= 0.80% avg300= 0.40% total=123456us\n"
            "memory  " + dir + "/memory.pressure not available\n"
            "io      some avg10= 3.00% avg60= 2.00% avg300= 1.00% total=987654us\n"
            "read from " + dir + "/cpu.pressure, " + dir + "/io.pressure\n"
            "cpu      ▃▅▁█▆▄  min 0.50%  max 4.00%\n"
            "SELFTEST OK\n");

  start_live_watch(bench.context);
  take_live_sample(bench.context);
  EXPECT_EQ(bench.output.fresh().substr(0, 4), "   t");
  // The watch has been running without a memory file, so one missing file doesn't end it. Removing
  // the remaining two leaves nothing to read, and that is what makes the next sample stop it.
  for (const char* file : {"cpu.pressure", "io.pressure"}) fixture.remove(file);
  take_live_sample(bench.context);
  EXPECT_EQ(bench.output.fresh(), "stallviz: lost " + dir + "; stopping\n");
  EXPECT_EQ(bench.status_label.text, dir + " went away");
  // Starting again with no file left gives a different message from losing the files during a
  // watch.
  start_live_watch(bench.context);
  EXPECT_EQ(bench.output.fresh(), "stallviz: " + dir +
                                      " is not available on this system (kernel < 4.20 or PSI "
                                      "disabled); no pressure data to graph\n");
  EXPECT_EQ(bench.status_label.text, dir + " not available");
}

// With a chosen set of series the selftest reads only the files they need and shows the
// chosen lines and measures; an exact share needs two reads, so one read shows its total.
TEST(Selftest, ChosenSeriesShowTheirLinesAndMeasures) {
  PsiFixture fixture;
  fixture.write_typical();
  fixture.write("irq", "full avg10=0.40 avg60=0.20 avg300=0.10 total=5000\n");
  PressureBench bench(fixture.path());
  bench.choose("cpu some exact; cpu full avg60; irq full avg10; memory full exact");
  // Memory is part of the choice through its exact series, so its missing file must be named in
  // the output.
  fixture.remove("memory");
  run_selftest(bench.context);
  // The exact series has no share after one read, so the first place in the sparkline keeps its
  // fixed value 1: 0.5 / 3.5 * 7 = 1. Compare the avg10 case above, where a live value replaces
  // it. The irq line shows only its full average.
  EXPECT_EQ(bench.output.fresh(),
            "stallviz --selftest\n"
            "cpu     some total=123456us full avg60= 0.00%\n"
            "memory  /proc/pressure/memory not available\n"
            "irq     full avg10= 0.40%\n"
            "cpu some exact ▂▅▁█▆▄  min 0.50%  max 4.00%\n"
            "SELFTEST OK\n");
  // With irq alone, the memory file that is still missing isn't needed and must not be mentioned.
  // Its avg60 of 0.20 becomes the new minimum, so the fixed values shift as well: 0.5 now gives
  // 0.3 / 3.8 * 7 = 0.55, glyph 1.
  bench.choose("irq full avg60");
  run_selftest(bench.context);
  EXPECT_EQ(bench.output.fresh(),
            "stallviz --selftest\n"
            "irq     full avg60= 0.20%\n"
            "irq      ▁▅▂█▆▄  min 0.20%  max 4.00%\n"
            "SELFTEST OK\n");
}

}  // namespace
