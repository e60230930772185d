// SPDX-License-Identifier: MIT
// Odd targets for the CSV log and the screenshot: FIFOs, terminals, directories, read-only
// folders, a full device and a window larger than the screen.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

class Folder : public ::testing::Test {
 protected:
  void TearDown() override {
    [[maybe_unused]] int removed = std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string dir = make_temp_dir("faults-files");
};

ProcessResult run(const std::vector<std::string>& argv) {
  ProcessSpec invocation;
  invocation.argv = argv;
  invocation.timeout_seconds = 15;  // generous: only a hang fails here
  return run_process(invocation);
}

std::vector<std::string> folder_names(const std::string& folder) {
  ProcessSpec invocation;
  invocation.argv = {"ls", "-A", folder};
  std::vector<std::string> names;
  std::string out = run_process(invocation).out;
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos;
       start = end + 1)
    names.push_back(out.substr(start, end - start));
  return names;
}

void skip_without_namespaces() {
  std::string why;
  if (!psi_namespace_available(&why)) GTEST_SKIP() << "no private mount namespace: " << why;
}

}  // namespace

using LoggingTarget = Folder;
using ScreenshotTarget = Folder;

TEST_F(LoggingTarget, FifoWithoutReaderFailsAtOnceInsteadOfBlocking) {
  std::string fifo = dir + "/pipe.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ProcessResult result = run(program({"--logging", fifo}));
  ASSERT_FALSE(result.timed_out) << "start-up blocked on the FIFO";
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "error: cannot open logging file " + fifo + ": No such device or address\n");
}

TEST_F(LoggingTarget, TerminalReceivesHeaderAndRows) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string terminal = ptsname(master);
  // Held open here too, so the end of the program does not hang up the terminal before all it
  // wrote has come through.
  int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ProcessResult result = run_until_closed({"--logging", terminal, "--interval", "0.2"});
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The terminal passes what was written on to its master side a little later, in pieces:
  // read until it has stayed quiet for a while.
  std::string seen;
  char buffer[8192];
  pollfd readable{master, POLLIN, 0};
  while (poll(&readable, 1, 500) > 0) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  close(slave);
  close(master);
  ASSERT_FALSE(seen.empty());
  EXPECT_NE(seen.find("timestamp,app,event,psi_cpu_some_avg10"), std::string::npos) << seen;
  EXPECT_NE(seen.find(",stallviz,shutdown,,,"), std::string::npos) << seen;
}

TEST_F(LoggingTarget, StandardOutputGetsTheRowsBesideTheConsoleLog) {
  ProcessResult result = run_until_closed({"--logging", "/dev/stdout", "--interval", "0.2"});
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("timestamp,app,event,psi_cpu_some_avg10"), std::string::npos);
  EXPECT_NE(result.out.find(",stallviz,shutdown,,,\n"), std::string::npos) << result.out;
}

TEST_F(LoggingTarget, DirectoryIsRefusedWithStatusTwo) {
  ProcessResult result = run(program({"--logging", dir}));
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "error: cannot open logging file " + dir + ": Is a directory\n");
}

TEST_F(LoggingTarget, FileInReadOnlyFolderIsRefusedWithStatusTwo) {
  skip_without_namespaces();
  std::string path = dir + "/log.csv";
  ProcessResult result = run(with_read_only_folder(dir, program({"--logging", path})));
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 2) << result.err;
  EXPECT_EQ(result.err, "error: cannot open logging file " + path + ": Read-only file system\n");
}

// The refused rows are no longer silent: one line when writing fails, the count at the end.
TEST_F(LoggingTarget, FullDeviceTakesRowsWithoutACrash) {
  ProcessResult result = run_until_closed({"--logging", "/dev/full", "--interval", "0.1"});
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string failing =
      "error: cannot write logging file /dev/full: No space left on device\n";
  const std::string counted = " rows could not be written\n";
  EXPECT_EQ(result.err.compare(0, failing.size(), failing), 0) << result.err;
  EXPECT_EQ(result.err.find('\n', failing.size()), result.err.size() - 1) << result.err;
  EXPECT_EQ(result.err.compare(result.err.size() - counted.size(), counted.size(), counted), 0)
      << result.err;
}

TEST_F(ScreenshotTarget, DirectoryOrReadOnlyFolderCannotBeWritten) {
  struct Case {
    const char* name;
    std::string path;
    bool read_only;
  } cases[] = {
      {"directory", dir, false},
      {"read-only folder", dir + "/shot.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.read_only && !psi_namespace_available()) continue;
    std::vector<std::string> argv = program({"--screenshot", c.path});
    ProcessResult result = run(c.read_only ? with_read_only_folder(dir, argv) : argv);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "error: cannot write screenshot " + c.path + "\n");
  }
  EXPECT_FALSE(file_exists(dir + "/shot.png"));
}

TEST_F(ScreenshotTarget, WindowLargerThanTheScreenGivesNoImageAndNoFile) {
  std::string path = dir + "/shot.png";
  ProcessResult result = run(program({"--geometry", "7680x4320", "--screenshot", path}));
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "error: XGetImage failed\n");
  EXPECT_FALSE(file_exists(path));
}

// A reader that takes the header and leaves: later rows go nowhere, but the run goes on.
TEST_F(LoggingTarget, FifoWhoseReaderLeavesDoesNotEndTheRun) {
  std::string fifo = dir + "/pipe.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  AppSession app({"--logging", fifo, "--interval", "0.1"});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  char buffer[4096];
  EXPECT_GT(read(reader, buffer, sizeof buffer), 0);
  close(reader);
  sleep_seconds(0.5);  // several rows into the abandoned pipe
  EXPECT_TRUE(app.process().running());
  app.close_window();
  ProcessResult result = app.finish(10);
  EXPECT_EQ(result.exit_code, 0) << "signal " << result.signal << " " << result.err;
}

TEST_F(ScreenshotTarget, FifoWithoutReaderFailsInsteadOfHanging) {
  std::string fifo = dir + "/shot.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ProcessResult result = run(program({"--screenshot", fifo}));
  ASSERT_FALSE(result.timed_out) << "the capture blocked on the FIFO";
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "error: cannot write screenshot " + fifo + "\n");
}

// A screenshot the disk cannot hold is an error with its reason and status 1, and leaves no
// partial file behind: on /dev/full, and on a full 64 kB disk.
TEST_F(ScreenshotTarget, FullDiskIsAnErrorAndLeavesNoPartialFile) {
  const std::string disk = dir + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::string path;
    bool on_small_disk;
  } cases[] = {
      {"/dev/full", "/dev/full", false},
      {"full disk", disk + "/shot.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    if (c.on_small_disk && !small_tmpfs_available(&why)) {
      std::printf("skipped the full disk: %s\n", why.c_str());
      continue;
    }
    std::vector<std::string> argv = program({"--screenshot", c.path});
    ProcessResult result = run(c.on_small_disk ? with_small_tmpfs(disk, 64, argv) : argv);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err,
              "error: cannot write screenshot " + c.path + ": No space left on device\n");
    if (c.on_small_disk) {
      EXPECT_EQ(folder_names(disk + ".after"), std::vector<std::string>{});
    }
  }
}

// A symlink planted at the screenshot's path in a shared sticky folder is replaced by the
// image; the file it pointed at keeps its content.
TEST_F(ScreenshotTarget, PlantedSymlinkIsReplacedNotFollowed) {
  const std::string shared = dir + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  chmod(shared.c_str(), 01777);
  const std::string victim = dir + "/victim";
  {
    std::FILE* file = std::fopen(victim.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("secret\n", file);
    std::fclose(file);
  }
  chmod(victim.c_str(), 0600);
  const std::string shot = shared + "/shot.png";
  ASSERT_EQ(symlink(victim.c_str(), shot.c_str()), 0);
  ProcessResult result = run(program({"--screenshot", shot}));
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(read_lines(victim), std::vector<std::string>{"secret"});
  struct stat info;
  ASSERT_EQ(lstat(shot.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_GT(info.st_size, 1000);
}
