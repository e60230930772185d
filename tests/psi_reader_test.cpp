// SPDX-License-Identifier: MIT
// The PSI parser and the avg10 texts, read from small fixture files in a temporary directory,
// through fresh descriptors and through descriptors kept open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "pressure/pressure_source.h"
#include "pressure/psi_reader.h"
#include "pressure/resources.h"
#include "tests/support/psi_namespace.h"

namespace {

// Sets the directory alone; the other settings of the source keep their defaults.
PressureSource source_in(const std::string& directory) {
  PressureSource source;
  source.directory = directory;
  return source;
}

// The six averages and two totals all differ, so a value stored in the wrong field or taken from
// the wrong line shows up.
const char typical_cpu[] =
    "some avg10=1.25 avg60=0.50 avg300=0.10 total=123456\n"
    "full avg10=0.75 avg60=0.30 avg300=0.05 total=6543\n";

// Lines of at most 100 bytes, `length` bytes in all.
std::string filler_lines(size_t length) {
  std::string text;
  while (text.size() < length) {
    // A length of 250 gives lines of 100, 100 and 50 bytes, newline included. When one byte is
    // left the line is a bare newline, so the total is exact for every length.
    const size_t line = std::min<size_t>(100, length - text.size());
    text += std::string(line - 1, 'x') + "\n";
  }
  return text;
}

// Gives each test a temporary directory of its own that stands in for the pressure directory. A
// resource that a test does not write is therefore a missing file.
class PsiReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir("psi_reader"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const char* resource, const std::string& content) {
    // Mode "wb" cuts an existing file to nothing and fills it again without replacing it, so a
    // descriptor already open on it sees the new content. The kept-file test relies on this
    // difference from a rename.
    std::FILE* file = std::fopen((dir_ + "/" + resource).c_str(), "wb");
    // A failed assertion here leaves only this helper; the calling test goes on with whatever file
    // was there before.
    ASSERT_NE(file, nullptr);
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }

  // Names no required line, so the default applies: success depends on the "some" line, as the
  // test with a lone "full" line shows.
  int read(PsiReading& out) { return read_psi("cpu", out, dir_); }

  std::string dir_;
};

TEST_F(PsiReaderTest, TypicalFileParsesBothLines) {
  write("cpu", typical_cpu);
  PsiReading r;
  ASSERT_EQ(read(r), 0);
  EXPECT_DOUBLE_EQ(r.some_avg10, 1.25);
  EXPECT_DOUBLE_EQ(r.some_avg60, 0.50);
  EXPECT_DOUBLE_EQ(r.some_avg300, 0.10);
  EXPECT_EQ(r.some_total, 123456u);
  EXPECT_DOUBLE_EQ(r.full_avg10, 0.75);
  EXPECT_DOUBLE_EQ(r.full_avg60, 0.30);
  EXPECT_DOUBLE_EQ(r.full_avg300, 0.05);
  EXPECT_EQ(r.full_total, 6543u);
  EXPECT_EQ(r.has_full, 1);
}

TEST_F(PsiReaderTest, FullLineAloneFailsButKeepsFullValues) {
  // The result speaks only for the required "some" line. The "full" line is still parsed and
  // stored, so a caller can use its values after a -1.
  write("cpu", "full avg10=2.00 avg60=3.00 avg300=4.00 total=99\n");
  PsiReading r;
  EXPECT_EQ(read(r), -1);
  EXPECT_EQ(r.has_full, 1);
  EXPECT_DOUBLE_EQ(r.full_avg10, 2.0);
  EXPECT_DOUBLE_EQ(r.full_avg60, 3.0);
  EXPECT_DOUBLE_EQ(r.full_avg300, 4.0);
  EXPECT_EQ(r.full_total, 99u);
}

TEST_F(PsiReaderTest, KeywordNeedsExactlyOneBlank) {
  // A blank in a scanf format would accept the tab and the double blanks, so the keyword has to be
  // checked more strictly than that. A refused line must leave its fields at zero and has_full
  // unset.
  for (const char* line : {"some\tavg10=1.00 avg60=1.00 avg300=1.00 total=1\n",
                           "some  avg10=1.00 avg60=1.00 avg300=1.00 total=1\n",
                           "some \tavg10=1.00 avg60=1.00 avg300=1.00 total=1\n",
                           " some avg10=1.00 avg60=1.00 avg300=1.00 total=1\n",
                           "Some avg10=1.00 avg60=1.00 avg300=1.00 total=1\n",
                           "full  avg10=1.00 avg60=1.00 avg300=1.00 total=1\n",
                           "full\tavg10=1.00 avg60=1.00 avg300=1.00 total=1\n"}) {
    write("cpu", line);
    PsiReading r;
    EXPECT_EQ(read(r), -1) << line;
    EXPECT_EQ(r.some_avg10, 0.0) << line;
    EXPECT_EQ(r.full_avg10, 0.0) << line;
    EXPECT_EQ(r.has_full, 0) << line;
  }
}

TEST_F(PsiReaderTest, PartialSomeLineKeepsParsedValues) {
  write("cpu", "some avg10=5.50 avg60=6.50 avg300=oops total=7\n");
  PsiReading r;
  // The 42 must come back as 0: once the file is open the record is cleared, so a field the line
  // never reached holds zero and not an older reading.
  r.some_total = 42;
  EXPECT_EQ(read(r), -1);
  EXPECT_DOUBLE_EQ(r.some_avg10, 5.5);
  EXPECT_DOUBLE_EQ(r.some_avg60, 6.5);
  EXPECT_EQ(r.some_avg300, 0.0);
  EXPECT_EQ(r.some_total, 0u);
}

TEST_F(PsiReaderTest, LaterPartialLineNeverResetsSuccess) {
  // The second line parses only its avg10, which replaces 1.00 with 9.00. The avg60 of 2.00 stays
  // from the first line, and so does the success that line earned.
  write("cpu",
        "some avg10=1.00 avg60=2.00 avg300=3.00 total=4\n"
        "some avg10=9.00 broken\n");
  PsiReading r;
  EXPECT_EQ(read(r), 0);
  EXPECT_DOUBLE_EQ(r.some_avg10, 9.0);
  EXPECT_DOUBLE_EQ(r.some_avg60, 2.0);
}

TEST_F(PsiReaderTest, TotalAboveTwoToThe32SurvivesWhole) {
  // The first total is 2^64 - 1, the largest a 64-bit field holds. The second is 2^32 + 1, which
  // would shrink to 1 if it passed through 32 bits.
  write("cpu", "some avg10=0.00 avg60=0.00 avg300=0.00 total=18446744073709551615\n"
               "full avg10=0.00 avg60=0.00 avg300=0.00 total=4294967297\n");
  PsiReading r;
  ASSERT_EQ(read(r), 0);
  EXPECT_EQ(r.some_total, 18446744073709551615ull);
  EXPECT_EQ(r.full_total, 4294967297ull);
}

TEST_F(PsiReaderTest, MissingFileLeavesRecordUntouched) {
  PsiReading r;
  // A file that cannot be opened must not clear the record, unlike one that opens and fails to
  // parse, so both seeds have to survive.
  r.some_avg10 = 7.0;
  r.has_full = 1;
  EXPECT_EQ(read(r), -1);
  EXPECT_EQ(r.some_avg10, 7.0);
  EXPECT_EQ(r.has_full, 1);
}

TEST_F(PsiReaderTest, NoDirectoryGivesFailureAndThreeEmptyTexts) {
  const std::string missing = dir_ + "/no-such-dir";
  for (const PsiResource& resource : psi_resources) {
    PsiReading r;
    EXPECT_EQ(read_psi(resource.file_name, r, missing), -1) << resource.file_name;
  }
  // The list keeps its three entries even when nothing can be read; a missing file gives an empty
  // text and not a shorter list.
  EXPECT_EQ(read_avg10_texts(missing), (std::vector<std::string>{"", "", ""}));
}

TEST_F(PsiReaderTest, LongLineContinuationIsNotALine) {
  // The second piece of the long line starts exactly with a valid "some" line.
  std::string filler(255, 'x');
  write("cpu", filler + "some avg10=1.00 avg60=1.00 avg300=1.00 total=1\n");
  PsiReading r;
  EXPECT_EQ(read(r), -1);
  EXPECT_EQ(r.some_avg10, 0.0);
}

TEST_F(PsiReaderTest, LineOfExactlyBufferLengthIsFollowedByARealLine) {
  // With its newline this line is 255 characters, as long as the filler in the test above. Here
  // the newline ends the line, so the text after it does count as a new one.
  std::string first(254, 'x');
  write("cpu", first + "\nsome avg10=3.00 avg60=1.00 avg300=1.00 total=1\n");
  PsiReading r;
  EXPECT_EQ(read(r), 0);
  EXPECT_DOUBLE_EQ(r.some_avg10, 3.0);
}

TEST_F(PsiReaderTest, LinesBeyondTheFirstFullReadAreRead) {
  // The file is read 4096 bytes at a time: the "some" line across that edge, right after it,
  // ending on it, and in the third read.
  const std::string some = "some avg10=3.00 avg60=1.00 avg300=1.00 total=1\n";
  // The line is 47 bytes long. At 4076 it has 20 bytes before the edge and 27 after it; at 4096 -
  // 47 = 4049 its newline is the last byte of the first read.
  for (size_t offset : {size_t{4096 - 20}, size_t{4096}, 4096 - some.size(), size_t{8192 + 5}}) {
    write("cpu", filler_lines(offset) + some);
    PsiReading r;
    EXPECT_EQ(read(r), 0) << offset;
    EXPECT_DOUBLE_EQ(r.some_avg10, 3.0) << offset;
  }
}

TEST_F(PsiReaderTest, HostileFilesDoNotCrash) {
  // The third case passes its length of 21, since a string built from the bare literal would stop
  // at the first zero byte. In the last case the 5000 digits run past one piece of a line, so the
  // averages behind them are never reached and the read fails.
  const std::string cases[] = {
      "",
      "some avg10=",
      std::string("some \0avg10=1.00\n\0\0\xff\xfe", 21),
      std::string(100000, 's'),
      "some avg10=" + std::string(5000, '9') + " avg60=1 avg300=1 total=1\n",
  };
  for (const std::string& content : cases) {
    write("cpu", content);
    PsiReading r;
    EXPECT_EQ(read(r), -1);
    write("memory", content);
    EXPECT_EQ(read_avg10_texts(dir_).size(), 3u);
  }
}

TEST_F(PsiReaderTest, Avg10TextsComeVerbatimFromFirstLines) {
  write("cpu", typical_cpu);
  write("memory", "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
  write("io", "some avg10=12.345abc avg60=0.00\n");
  // A token that is not a plain number leaves its cell empty instead of going in verbatim.
  EXPECT_EQ(read_avg10_texts(dir_), (std::vector<std::string>{"1.25", "0.00", ""}));
}

TEST_F(PsiReaderTest, Avg10TextIsKeptOnlyWhenItIsAPlainNumber) {
  // A kept token has an optional sign and then digits, with digits on both sides of any point, or
  // is nan or inf. Exponents, hexadecimal and trailing characters are refused, even where strtod
  // would take them.
  struct Case {
    const char* token;
    bool kept;
  } cases[] = {
      {"0.00", true}, {"12", true},   {"-1.5", true},  {"+3.25", true},  {"nan", true},
      {"-INF", true}, {"1,2", false}, {"=1+2", false}, {"1.2.3", false}, {"1.", false},
      {".5", false},  {"1e3", false}, {"-", false},    {"nanx", false},  {"0x1p3", false},
  };
  for (const Case& c : cases) {
    write("cpu", std::string("some avg10=") + c.token + " avg60=0.00 avg300=0.00 total=0\n");
    EXPECT_EQ(read_avg10_texts(dir_)[0], c.kept ? c.token : "") << c.token;
  }
}

TEST_F(PsiReaderTest, Avg10TextCases) {
  struct Case {
    std::string first_lines;
    std::string expected;
  };
  // Only the first line is searched, so an avg10 on the second gives nothing. The key may stand
  // anywhere in that line, blanks after the equals sign are skipped, and a tab ends the token. A
  // token is cut at 31 characters, so 40 sevens come back as 31.
  const Case cases[] = {
      {"total=1\nsome avg10=1.00\n", ""},
      {"avg10=\n", ""},
      {"avg10=  4.5 rest\n", "4.5"},
      {"junk avg10=2.5\tavg60=1\n", "2.5"},
      {"avg10=" + std::string(40, '7') + "\n", std::string(31, '7')},
      {"", ""},
  };
  for (const Case& c : cases) {
    write("cpu", c.first_lines);
    EXPECT_EQ(read_avg10_texts(dir_)[0], c.expected) << c.first_lines;
  }
}

TEST_F(PsiReaderTest, AverageTextsComeFromTheirOwnLine) {
  struct Case {
    std::string content;
    PsiLineKind line;
    PsiAverage average;
    std::string expected;
  } cases[] = {
      {typical_cpu, PsiLineKind::some, PsiAverage::avg60, "0.50"},
      {typical_cpu, PsiLineKind::full, PsiAverage::avg300, "0.05"},
      {typical_cpu, PsiLineKind::full, PsiAverage::avg10, "0.75"},
      {"full avg10=0.40 avg60=0.20 avg300=0.10 total=5\n", PsiLineKind::full, PsiAverage::avg60,
       "0.20"},  // irq's one line comes first
      {"some avg10=1.00 avg60=2.00 avg300=3.00 total=1\n", PsiLineKind::full, PsiAverage::avg10,
       ""},  // no full line
      {"some avg10=1.00 avg60=2,5 avg300=3.00 total=1\n", PsiLineKind::some, PsiAverage::avg60,
       ""},  // not a plain number
      {std::string(300, 'x') + "full avg10=1.00\nfull avg10=2.00\n", PsiLineKind::full,
       PsiAverage::avg10, "2.00"},  // a long line's rest is not a line of its own
  };
  for (const Case& c : cases) {
    write("cpu", c.content);
    EXPECT_EQ(read_average_text(dir_ + "/cpu", c.line, c.average), c.expected) << c.content;
  }
  // A missing file and a missing line give the same empty text, so the caller cannot tell them
  // apart.
  EXPECT_EQ(read_average_text(dir_ + "/none", PsiLineKind::some, PsiAverage::avg10), "");
}

// A file that has only a "full" line (irq's) reads when that is the line required.
TEST_F(PsiReaderTest, FullLineAloneReadsWhenItIsTheRequiredOne) {
  write("cpu", "full avg10=0.40 avg60=0.20 avg300=0.10 total=5000\n");
  PsiReading r;
  // The same file is read twice and only the required line differs: success when "full" is asked
  // for, -1 when the default "some" is.
  EXPECT_EQ(read_psi("cpu", r, dir_, PsiLineKind::full), 0);
  EXPECT_EQ(r.full_total, 5000u);
  EXPECT_EQ(read_psi("cpu", r, dir_), -1);
}

TEST(PsiAverage, EachLineAndAverageNamesItsOwnField) {
  PsiReading r;
  // Six different values make each wrong pairing of line and average visible, and small whole
  // numbers are exact in a double, so plain equality will do.
  r.some_avg10 = 1;
  r.some_avg60 = 2;
  r.some_avg300 = 3;
  r.full_avg10 = 4;
  r.full_avg60 = 5;
  r.full_avg300 = 6;
  struct Case {
    PsiLineKind line;
    PsiAverage average;
    double expected;
  };
  const Case cases[] = {
      {PsiLineKind::some, PsiAverage::avg10, 1}, {PsiLineKind::some, PsiAverage::avg60, 2},
      {PsiLineKind::some, PsiAverage::avg300, 3}, {PsiLineKind::full, PsiAverage::avg10, 4},
      {PsiLineKind::full, PsiAverage::avg60, 5}, {PsiLineKind::full, PsiAverage::avg300, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(psi_average(r, c.line, c.average), c.expected) << c.expected;
}

TEST_F(PsiReaderTest, MissingResourceGivesEmptyTextOnlyForIt) {
  write("cpu", typical_cpu);
  write("io", typical_cpu);
  // The gap stays in the middle: io keeps the third place and does not move up into memory's.
  EXPECT_EQ(read_avg10_texts(dir_), (std::vector<std::string>{"1.25", "", "1.25"}));
}

// Neither reader waits on a FIFO nor reads a device that never ends; both read as missing.
TEST_F(PsiReaderTest, OnlyRegularFilesAreRead) {
  const std::string cpu = dir_ + "/cpu";
  const std::function<void()> makers[] = {
      [&] { ASSERT_EQ(mkfifo(cpu.c_str(), 0600), 0); },
      [&] { std::filesystem::create_symlink("/dev/zero", cpu); },
      [&] { std::filesystem::create_directory(cpu); },
  };
  for (const auto& make : makers) {
    // Clears what the previous maker left; on the first round there is nothing to remove, which is
    // no error. For the symbolic link this removes the link and not the device it points to.
    std::filesystem::remove(cpu);
    make();
    PsiReading r;
    r.some_avg10 = 7;
    EXPECT_EQ(read(r), -1);
    EXPECT_EQ(r.some_avg10, 7) << "left untouched, as for a missing file";
    EXPECT_EQ(read_avg10_texts(dir_)[0], "");
    // A new set each round, so the kept read has to open the odd file itself and cannot lean on an
    // earlier descriptor.
    PressureFiles files;
    EXPECT_EQ(read_psi_kept(files, 0, r, source_in(dir_)), -1);
    EXPECT_EQ(r.some_avg10, 7);
  }
}

TEST_F(PsiReaderTest, OnlyTheFirst64KilobytesOfALongFileAreRead) {
  const std::string some = "some avg10=3.00 avg60=1.00 avg300=1.00 total=1\n";
  PressureFiles files;
  PsiReading r;
  // The filler is 65536 - 47 = 65489 bytes, so the line ends exactly on the last byte that is
  // read. With 65536 bytes of filler, further down, it starts on the first byte that is not.
  write("cpu", filler_lines(65536 - some.size()) + some);
  EXPECT_EQ(read(r), 0);
  EXPECT_EQ(read_psi_kept(files, 0, r, source_in(dir_)), 0);
  write("cpu", filler_lines(65536) + some);
  EXPECT_EQ(read(r), -1);
  EXPECT_EQ(read_psi_kept(files, 0, r, source_in(dir_)), -1);
}

std::string some_line(const char* avg10) {
  return std::string("some avg10=") + avg10 + " avg60=0.00 avg300=0.00 total=1\n";
}

// A kept descriptor follows the file through every way it can change, reading at each step
// what a fresh open reads.
TEST_F(PsiReaderTest, KeptFileReadsWhatAFreshOpenReads) {
  const std::string cpu = dir_ + "/cpu";
  // After the rename an open descriptor still refers to the old file, whose content has not
  // changed. The kept reader has to notice that the path now names another file, or it would go on
  // returning the old average.
  auto replace = [&](const char* avg10) {  // a new file renamed over the old one
    const std::string temporary = dir_ + "/cpu.new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    std::fputs(some_line(avg10).c_str(), file);
    std::fclose(file);
    std::filesystem::rename(temporary, cpu);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    int result;
    double avg10;  // 7: the record left untouched
  };
  // The steps run in order and each starts from the file the last one left. "Cut to nothing"
  // expects 0.0 because an empty file still opens and clears the record, while a removed file or a
  // FIFO leaves the 7.
  const Step steps[] = {
      {"first read", [&] { write("cpu", some_line("1.00")); }, 0, 1.0},
      {"rewritten in place", [&] { write("cpu", some_line("2.00")); }, 0, 2.0},
      {"unchanged", [] {}, 0, 2.0},
      {"replaced", [&] { replace("3.00"); }, 0, 3.0},
      {"removed", [&] { std::filesystem::remove(cpu); }, -1, 7.0},
      {"back", [&] { write("cpu", some_line("4.00")); }, 0, 4.0},
      {"cut to nothing", [&] { write("cpu", ""); }, -1, 0.0},
      {"a FIFO now",
       [&] {
         std::filesystem::remove(cpu);
         mkfifo(cpu.c_str(), 0600);
       },
       -1, 7.0},
      {"regular again",
       [&] {
         std::filesystem::remove(cpu);
         replace("5.00");
       },
       0, 5.0},
  };
  // One set serves all the steps; made inside the loop, it would open the file anew each time and
  // test nothing about keeping it.
  PressureFiles files;
  for (const Step& step : steps) {
    step.change();
    PsiReading kept, fresh;
    kept.some_avg10 = fresh.some_avg10 = 7;
    EXPECT_EQ(read_psi_kept(files, 0, kept, source_in(dir_)), step.result) << step.what;
    EXPECT_EQ(kept.some_avg10, step.avg10) << step.what;
    EXPECT_EQ(read(fresh), step.result) << step.what;
    EXPECT_EQ(fresh.some_avg10, step.avg10) << step.what;
  }
}

int open_descriptors() {
  // The iterator holds a descriptor on the folder while it counts, and that one is counted too. It
  // is the same in each call, so only the difference between two counts means anything.
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator()));
}

TEST_F(PsiReaderTest, OneDescriptorPerFileKeptUntilClosedOrTheDirectoryChanges) {
  const std::string other = dir_ + "/other";
  std::filesystem::create_directory(other);
  // Both lines, as the kernel writes them: irq's read needs its "full" one.
  const std::string full = "full avg10=0.00 avg60=0.00 avg300=0.00 total=1\n";
  for (const PsiResource& resource : psi_resources) {
    write(resource.file_name, some_line("1.00") + full);
    std::FILE* file = std::fopen((other + "/" + resource.file_name).c_str(), "wb");
    std::fputs((some_line("9.00") + full).c_str(), file);
    std::fclose(file);
  }
  const int before = open_descriptors();
  PressureFiles files;
  PsiReading r;
  // The second round must reuse what the first opened; opening again without closing would leave
  // two descriptors for each file.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < psi_resource_count; ++i)
      EXPECT_EQ(read_psi_kept(files, i, r, source_in(dir_)), 0);
  EXPECT_EQ(open_descriptors(), before + psi_resource_count);
  // Asking for a single file from another directory drops the whole kept set, so one descriptor
  // remains and not one for each resource. The 9.0 shows that it belongs to the new directory.
  EXPECT_EQ(read_psi_kept(files, 1, r, source_in(other)), 0);
  EXPECT_EQ(r.some_avg10, 9.0);
  EXPECT_EQ(open_descriptors(), before + 1) << "the first directory's files were closed";
  close_pressure_files(files);
  EXPECT_EQ(open_descriptors(), before);
}

TEST(KernelPressureFiles, KeptDescriptorIsReadAgainFromItsStart) {
  // A kernel without pressure files skips this test, as there is nothing to read.
  if (access("/proc/pressure/cpu", R_OK) != 0) GTEST_SKIP() << "no /proc/pressure on this kernel";
  PressureFiles files;
  PsiReading r;
  ASSERT_EQ(read_psi_kept(files, 0, r, source_in("/proc/pressure")), 0);
  const int descriptor = files.kept[0].fd;
  for (int i = 0; i < 3; ++i) {
    // The first read left the descriptor's offset past the data. With the same descriptor, a
    // further read succeeds only if it starts from the beginning again.
    EXPECT_EQ(read_psi_kept(files, 0, r, source_in("/proc/pressure")), 0) << i;
    EXPECT_EQ(files.kept[0].fd, descriptor) << i;
  }
  EXPECT_TRUE(files.kept[0].kernel_file);
}

}  // namespace
