// SPDX-License-Identifier: MIT
// The series grammar, the texts and colours that name series, and a series' value from the
// reads of its file (the exact share from two reads of a total).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pressure/series.h"

namespace {

// The bar after each name keeps the borders visible, so that a wrong split of the text can't look
// like a right one.
std::string names_of(const SeriesChoice& choice) {
  std::string text;
  for (int k = 0; k < choice.count; ++k) text += series_name(choice.series[k]) + "|";
  return text;
}

// Series are separated by semicolons and their words by blanks or tabs. Empty parts are skipped,
// so a trailing semicolon is allowed, and the order of the text is kept. The last case has eight
// series, the most a choice can hold.
TEST(SeriesValue, WellFormedChoicesInOrder) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"memory full exact", "memory full exact|"},
      {" memory full exact; io\tfull exact ;cpu some avg10;",
       "memory full exact|io full exact|cpu some avg10|"},
      {"cpu some avg60;cpu some avg300;cpu full avg10",
       "cpu some avg60|cpu some avg300|cpu full avg10|"},
      {"irq full exact; irq full avg300", "irq full exact|irq full avg300|"},
      {"cpu some avg10;cpu some avg60;cpu some avg300;cpu some exact;"
       "io some avg10;io some avg60;io some avg300;io some exact",
       "cpu some avg10|cpu some avg60|cpu some avg300|cpu some exact|"
       "io some avg10|io some avg60|io some avg300|io some exact|"},
  };
  for (const Case& c : cases) {
    SeriesChoice choice;
    std::string error;
    ASSERT_TRUE(parse_series_choice(c.value, choice, error)) << c.value << ": " << error;
    EXPECT_EQ(names_of(choice), c.expected) << c.value;
  }
}

// The number of words is checked before their meaning, so cpu some fails for its shape. Names are
// case-sensitive. Duplicates are found by comparing parsed series, not text, so two blanks between
// words don't hide one.
TEST(SeriesValue, MalformedChoicesSayWhy) {
  struct Case {
    const char* value;
    const char* error;
  } cases[] = {
      {"", "no series"},
      {" ; ;", "no series"},
      {"disk some avg10", "'disk some avg10': unknown resource 'disk' (cpu, memory, io or irq)"},
      {"cpu partial avg10", "'cpu partial avg10': 'partial' is neither some nor full"},
      {"cpu some avg5", "'cpu some avg5': unknown measure 'avg5' (avg10, avg60, avg300 or exact)"},
      {"cpu some", "'cpu some': expected RESOURCE some|full avg10|avg60|avg300|exact"},
      {"cpu some avg10 extra",
       "'cpu some avg10 extra': expected RESOURCE some|full avg10|avg60|avg300|exact"},
      {"CPU some avg10", "'CPU some avg10': unknown resource 'CPU' (cpu, memory, io or irq)"},
      {"irq some exact", "'irq some exact': irq has only a full line"},
      {"irq full exact; irq some avg10", "'irq some avg10': irq has only a full line"},
      {"io full exact; io  full exact", "'io full exact' is chosen twice"},
      {"cpu some avg10;cpu some avg60;cpu some avg300;cpu some exact;"
       "io some avg10;io some avg60;io some avg300;io some exact;memory some exact",
       "more than 8 series"},
  };
  for (const Case& c : cases) {
    SeriesChoice choice;
    // A count that a failed parse must leave as it is; a parser that filled the caller's choice
    // while still reading would change it before finding the fault.
    choice.count = 1;  // untouched on failure
    std::string error;
    EXPECT_FALSE(parse_series_choice(c.value, choice, error)) << c.value;
    EXPECT_EQ(error, c.error) << c.value;
    EXPECT_EQ(choice.count, 1) << c.value;
  }
}

// The default is recognised from what the choice contains, so writing the default out in full is
// the same as choosing nothing.
TEST(SeriesValue, DefaultIsEverySomeAvg10) {
  SeriesChoice parsed;
  std::string error;
  ASSERT_TRUE(
      parse_series_choice("cpu some avg10; memory some avg10; io some avg10", parsed, error));
  EXPECT_TRUE(is_default_choice(parsed));
  ASSERT_TRUE(
      parse_series_choice("memory some avg10; cpu some avg10; io some avg10", parsed, error));
  EXPECT_FALSE(is_default_choice(parsed));  // the order is part of the choice
}

TEST(SeriesValue, CsvColumnsFollowTheResourceTable) {
  const SeriesChoice defaults = default_series_choice();
  std::string columns;
  for (int k = 0; k < defaults.count; ++k) columns += series_csv_column(defaults.series[k]) + ",";
  EXPECT_EQ(columns, "psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10,");
  // The first number is the index in the resource table, 1 for memory and 2 for io. The column
  // name uses the short mem, while the console name spells out memory.
  EXPECT_EQ(series_csv_column({1, PsiLineKind::full, SeriesMeasure::exact}), "psi_mem_full_exact");
  EXPECT_EQ(series_csv_column({2, PsiLineKind::some, SeriesMeasure::avg300}), "psi_io_some_avg300");
}

// A mark holds the total, the time of the read, both in microseconds, and whether the read
// succeeded. Two seconds of stall in four seconds give 50, and 499 in 1000 give 49.9. A share
// above 100 is held at 100, but a total that falls is a gap and not 0, and two reads at the same
// time are a gap instead of a division by zero.
TEST(ExactShare, DeltaTotalOverDeltaTime) {
  const std::int64_t second = 1000000;
  struct Case {
    TotalMark before;
    TotalMark now;
    double expected;  // NaN: a gap
  } cases[] = {
      {{1000, 0, true}, {1000 + 2 * second, 4 * second, true}, 50.0},
      {{0, 10, true}, {0, 10 + second, true}, 0.0},
      {{5, 0, true}, {5 + 499, 1000, true}, 49.9},
      {{0, 0, true}, {3 * second, second, true}, 100.0},     // clamped: the counter ran ahead
      {{0, 0, false}, {second, second, true}, NAN},          // the first read of a watch
      {{0, 0, true}, {second, second, false}, NAN},          // a read that failed
      {{9 * second, 0, true}, {second, second, true}, NAN},  // counter went backwards
      {{0, second, true}, {100, second, true}, NAN},         // no time passed
  };
  for (const Case& c : cases) {
    const double share = exact_share_percent(c.before, c.now);
    // NaN is unequal to everything, itself included, so a gap needs its own check; EXPECT_NEAR
    // would fail on it even where it is expected.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(share)) << share;
    else
      EXPECT_NEAR(share, c.expected, 1e-9);
  }
}

// A read at `seconds` of a file whose lines stalled `some_s` and `full_s` seconds in all; the
// full line only where `full_s` is not negative, the averages from the totals so that each
// names its line.
ResourceReading read_at(double seconds, double some_s, double full_s, bool ok = true) {
  ResourceReading read;
  read.ok = ok;
  read.time_us = static_cast<std::int64_t>(seconds * 1e6);
  read.reading.some_total = static_cast<std::uint64_t>(some_s * 1e6);
  read.reading.some_avg10 = 10 + some_s;
  read.reading.some_avg60 = 60 + some_s;
  // A full_s of 0 still makes a full line with a total of 0, and only a negative one leaves it
  // out. The difference matters for the cases that expect a gap where the line is missing.
  if (full_s >= 0) {
    read.reading.has_full = 1;
    read.reading.full_total = static_cast<std::uint64_t>(full_s * 1e6);
    read.reading.full_avg300 = 300 + full_s;
  }
  return read;
}

// A text that doesn't parse is reported with the parser's own error, and the test goes on with
// whatever the series then holds.
SeriesSpec spec_of(const char* text) {
  SeriesSpec series_spec;
  std::string error;
  EXPECT_TRUE(parse_series_spec(text, series_spec, error)) << text << ": " << error;
  return series_spec;
}

// An exact share needs two good reads: totals of 1 and 3 seconds at 10 and 14 give 2 / 4 = 50. An
// average needs only the current one, so cpu some avg60 gives 61 although the read before failed.
// For memory full exact the some total grows by 9 seconds in 2, which would be held at 100, so the
// expected 50 proves that the full line was used.
TEST(SeriesFromReads, EachMeasureFromTheReadsOfItsFile) {
  struct Case {
    const char* series;
    ResourceReading before;
    ResourceReading now;
    double expected;  // NaN: a gap
  } cases[] = {
      {"cpu some exact", read_at(10, 1, 0), read_at(14, 3, 0), 50.0},
      {"memory full exact", read_at(0, 0, 0.5), read_at(2, 9, 1.5), 50.0},
      {"irq full exact", read_at(0, -1, 0), read_at(4, -1, 1), 25.0},  // irq's one line
      {"cpu some exact", read_at(0, 0, -1), read_at(2, 0, -1), 0.0},
      {"cpu some exact", read_at(0, 0, -1), read_at(1, 5, -1), 100.0},     // held inside 0..100
      {"cpu some exact", read_at(0, 0, 0, false), read_at(2, 1, 0), NAN},  // first read
      {"cpu some exact", read_at(0, 0, 0), read_at(2, 1, 0, false), NAN},  // failed read
      {"cpu some exact", read_at(0, 7, 0), read_at(2, 1, 0), NAN},         // counter went backwards
      {"cpu full exact", read_at(0, 0, 0), read_at(2, 1, -1), NAN},        // no full line now
      {"cpu some avg60", read_at(0, 0, 0, false), read_at(2, 1, 0), 61.0},
      {"cpu some avg10", read_at(0, 0, 0), read_at(2, 1, 0, false), NAN},
      {"io full avg300", read_at(0, 0, 0), read_at(2, 1, 4), 304.0},
      {"io full avg300", read_at(0, 0, 0), read_at(2, 1, -1), NAN},
  };
  for (const Case& c : cases) {
    const double value = series_value(spec_of(c.series), c.before, c.now);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(value)) << c.series << ": " << value;
    else
      EXPECT_NEAR(value, c.expected, 1e-9) << c.series;
  }
}

// The counterpart of spec_of for a whole choice; an empty or partly filled result after a failure
// shows up in the callers' comparisons too.
SeriesChoice choice_of(const char* text) {
  SeriesChoice choice;
  std::string error;
  EXPECT_TRUE(parse_series_choice(text, choice, error)) << text << ": " << error;
  return choice;
}

// Every name a series is shown by, in each view, for each series of a choice.
std::string texts_of(const SeriesChoice& choice) {
  // The unit text comes first, then for each series its console label, column width, list title
  // and CSV column, so that one comparison covers all the places where a name is shown.
  std::string text = choice_unit_text(choice) + ":";
  for (int k = 0; k < choice.count; ++k)
    text += " [" + series_label(choice, k) + "|" + std::to_string(console_column_width(choice, k)) +
            "|" + series_column_title(choice, k) + "|" + series_csv_column(choice.series[k]) + "]";
  return text;
}

// The label is the bare resource while all series share one line and one measure, since the name
// then tells them apart; otherwise it is the whole name. The column is as wide as the label but at
// least 12, so memory gives 12 and memory full avg300 gives 18. List titles shorten only for the
// default avg10 choice, and the CSV names are the same in every choice.
TEST(SeriesTexts, TheDefaultsAsTheyWereAndWholeNamesWhereTheSeriesDiffer) {
  struct Case {
    const char* choice;
    const char* texts;
  } cases[] = {
      {"cpu some avg10; memory some avg10; io some avg10",
       "avg10 some-stall %: [cpu|12|CPU%|psi_cpu_some_avg10] [memory|12|MEM%|psi_mem_some_avg10]"
       " [io|12|IO%|psi_io_some_avg10]"},
      {"memory full exact; io full exact",
       "stall %: [memory|12|MEM full exact|psi_mem_full_exact] [io|12|IO full exact|"
       "psi_io_full_exact]"},
      {"cpu some exact; cpu some avg10",
       "stall %: [cpu some exact|14|CPU some exact|psi_cpu_some_exact] [cpu some avg10|14|"
       "CPU some avg10|psi_cpu_some_avg10]"},
      {"memory full avg300; irq full exact",
       "stall %: [memory full avg300|18|MEM full avg300|psi_mem_full_avg300] "
       "[irq full exact|14|IRQ full exact|psi_irq_full_exact]"},
  };
  for (const Case& c : cases) EXPECT_EQ(texts_of(choice_of(c.choice)), c.texts) << c.choice;
}

// The choice's series once per instance, series by series, as a server's lines run.
SeriesChoice on_instances(const char* series, const std::vector<std::string>& instances) {
  // The number of series times the number of instances must not exceed max_series: the loop fills
  // the choice directly and does not check the bound the parser keeps.
  const SeriesChoice chosen = choice_of(series);
  SeriesChoice lines;
  for (int k = 0; k < chosen.count; ++k)
    for (const std::string& instance : instances) {
      lines.series[lines.count] = chosen.series[k];
      // Only this second statement moves the count on, so both write to the same entry. Copying
      // the series first matters, as it would otherwise overwrite the instance.
      lines.series[lines.count++].instance = instance;
    }
  return lines;
}

TEST(SeriesTexts, AServersSeriesNameTheirInstanceWhereverTheyAreShown) {
  struct Case {
    const char* choice;
    const char* texts;
  } cases[] = {
      {"cpu some exact; io some exact",
       "stall %: [cpu 10.0.0.7:9100|17|CPU 10.0.0.7:9100|psi_cpu_some_exact@10.0.0.7:9100] "
       "[cpu [::1]:9100|14|CPU [::1]:9100|psi_cpu_some_exact@[::1]:9100] "
       "[io 10.0.0.7:9100|16|IO 10.0.0.7:9100|psi_io_some_exact@10.0.0.7:9100] "
       "[io [::1]:9100|13|IO [::1]:9100|psi_io_some_exact@[::1]:9100]"},
      {"memory some exact; memory full exact",
       "stall %: [memory some exact 10.0.0.7:9100|31|MEM some 10.0.0.7:9100|"
       "psi_mem_some_exact@10.0.0.7:9100] [memory some exact [::1]:9100|28|MEM some [::1]:9100|"
       "psi_mem_some_exact@[::1]:9100] [memory full exact 10.0.0.7:9100|31|MEM full 10.0.0.7:9100|"
       "psi_mem_full_exact@10.0.0.7:9100] [memory full exact [::1]:9100|28|MEM full [::1]:9100|"
       "psi_mem_full_exact@[::1]:9100]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(texts_of(on_instances(c.choice, {"10.0.0.7:9100", "[::1]:9100"})), c.texts)
        << c.choice;
  const SeriesChoice lines = on_instances("cpu some exact", {"10.0.0.7:9100", "[::1]:9100"});
  EXPECT_EQ(series_name(lines.series[1]), "cpu some exact [::1]:9100");
  // The instance is part of a series' identity, so the same measure on two instances counts as two
  // series.
  EXPECT_FALSE(same_series(lines.series[0], lines.series[1]));
  // The same three series as the default, in the same order, but bound to an instance, which is
  // enough to make the choice a different one.
  EXPECT_FALSE(is_default_choice(
      on_instances("cpu some avg10; memory some avg10; io some avg10", {"10.0.0.7:9100"})));
}

// A plain sum of the channels, enough to order shades of one hue: 30, 120, 200 gives 350.
int brightness(Rgb c) { return c.r + c.g + c.b; }

// In the default choice a resource has one series and keeps the colour of the resource table. The
// eight cpu series are every combination of line and measure, so each shade that one resource can
// need without instances is compared.
TEST(SeriesColours, TheTablesColourAloneFullDarkerThanSomeAndEveryShadeItsOwn) {
  const SeriesChoice defaults = default_series_choice();
  for (int k = 0; k < defaults.count; ++k)
    EXPECT_EQ(series_color(defaults, k), psi_resources[defaults.series[k].resource].series_color);
  const SeriesChoice cpu = choice_of(
      "cpu some avg10; cpu full avg10; cpu some exact; cpu full exact; cpu some avg60; "
      "cpu full avg60; cpu some avg300; cpu full avg300");
  // Both orders of a pair are visited, because the brightness check applies only when a is the
  // full line and b the some line.
  for (int a = 0; a < cpu.count; ++a)
    for (int b = 0; b < cpu.count; ++b) {
      if (a == b) continue;
      EXPECT_FALSE(series_color(cpu, a) == series_color(cpu, b)) << a << " and " << b;
      // This holds across measures as well: the brightest full shade must still be darker than the
      // darkest some shade.
      if (cpu.series[a].line == PsiLineKind::full && cpu.series[b].line == PsiLineKind::some) {
        EXPECT_LT(brightness(series_color(cpu, a)), brightness(series_color(cpu, b)))
            << a << " and " << b;
      }
    }
}

TEST(SeriesColours, EveryInstanceOfASeriesHasAShadeOfItsOwn) {
  const std::vector<std::string> eight = {"a:1", "b:1", "c:1", "d:1", "e:1", "f:1", "g:1", "h:1"};
  const SeriesChoice lines = on_instances("io full exact", eight);
  // Eight instances of one series fill a choice completely, the largest number of shades that one
  // series can need.
  ASSERT_EQ(lines.count, max_series);
  for (int a = 0; a < lines.count; ++a)
    for (int b = a + 1; b < lines.count; ++b)
      EXPECT_FALSE(series_color(lines, a) == series_color(lines, b)) << a << " and " << b;
  const SeriesChoice both = on_instances("memory some exact; memory full exact", {"a:1", "b:1"});
  // The first series of a resource keeps the table's colour even when further instances and lines
  // share the resource.
  EXPECT_EQ(series_color(both, 0), psi_resources[resource_named("memory")].series_color);
  // on_instances puts series before instances, so entries 0 and 1 are the some line on both
  // instances and 2 and 3 the full line.
  for (int some = 0; some < 2; ++some)
    for (int full = 2; full < 4; ++full)
      EXPECT_LT(brightness(series_color(both, full)), brightness(series_color(both, some)));
}

TEST(SeriesChoiceParts, AResourceTakesPartOnlyWhereASeriesReadsIt) {
  const SeriesChoice defaults = default_series_choice();
  const int irq = resource_named("irq");
  // A name that isn't in the table would give a negative index; stopping here keeps it from being
  // used in the calls below.
  ASSERT_GE(irq, 0);
  EXPECT_FALSE(takes_part(defaults, irq));
  // Relies on irq standing after the three default resources in the table, so that the indexes
  // below it are exactly those the default choice reads.
  for (int r = 0; r < irq; ++r) EXPECT_TRUE(takes_part(defaults, r)) << r;
  const SeriesChoice chosen = choice_of("irq full exact; memory some avg10");
  EXPECT_TRUE(takes_part(chosen, irq));
  EXPECT_TRUE(takes_part(chosen, resource_named("memory")));
  EXPECT_FALSE(takes_part(chosen, resource_named("cpu")));
}

}  // namespace
