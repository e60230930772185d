// SPDX-License-Identifier: MIT
// Pressure fixtures and the mount-namespace wrapper.
#include "tests/support/psi_namespace.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/process.h"

// Builds throwaway directories of pressure files and the command line that shows one of them to a
// single program as /proc/pressure. A PsiFixture owns its directory for its whole lifetime: tests
// write files into it, then run what with_psi_directory returns for its path.
// psi_namespace_available sends a probe file down that same route and remembers the outcome for
// later calls. mkdtemp fills in the X letters in place, so the pattern string ends up as the
// created path.
std::string make_temp_dir(const char* tag, const char* base) {
  std::string pattern = std::string(base) + "/stallviz-" + tag + "-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

const char* memory_temp_base() {
  struct statfs about {};
  return statfs("/dev/shm", &about) == 0 && about.f_type == TMPFS_MAGIC ? "/dev/shm" : "/tmp";
}

// mkdtemp creates the directory with mode 0700; 0755 lets a process under another user enter and
// list it.
PsiFixture::PsiFixture() : path_(make_temp_dir("psi")) { chmod(path_.c_str(), 0755); }

PsiFixture::~PsiFixture() {
  // Whatever files a test wrote there (irq, files named by a test), so nothing stays in /tmp.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void PsiFixture::write(const std::string& resource, const std::string& content) {
  // Written beside and renamed, so a reader never sees a half-written file.
  std::string target = path_ + "/" + resource;
  std::string temporary = target + ".tmp";
  {
    // The inner scope closes the stream, so the content is flushed before the rename below
    // publishes it.
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << content;
  }
  // The mode is set before the rename, so the file appears under its final name already readable,
  // whatever the umask.
  chmod(temporary.c_str(), 0644);
  std::rename(temporary.c_str(), target.c_str());
}

void PsiFixture::remove(const std::string& resource) {
  std::remove((path_ + "/" + resource).c_str());
}

void PsiFixture::write_typical() {
  write("cpu",
        "some avg10=1.25 avg60=0.80 avg300=0.40 total=123456\n"
        "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
  write("memory",
        "some avg10=0.50 avg60=0.30 avg300=0.10 total=65432\n"
        "full avg10=0.25 avg60=0.10 avg300=0.05 total=32100\n");
  write("io",
        "some avg10=3.00 avg60=2.00 avg300=1.00 total=987654\n"
        "full avg10=1.50 avg60=1.00 avg300=0.50 total=456789\n");
}

static std::vector<std::string> unshare_prefix() {
  // Root may unshare mounts directly; another user needs -r, which maps them to root in a new user
  // namespace so that the mount is permitted.
  if (geteuid() == 0) return {"unshare", "-m"};
  return {"unshare", "-rm"};
}

std::vector<std::string> with_psi_directory(const std::string& fixture_dir,
                                            const std::vector<std::string>& argv) {
  std::vector<std::string> command = unshare_prefix();
  // After sh -c and the script, the next word becomes $0 and the rest "$@", so paths and arguments
  // need no quoting. exec makes the command take the shell's place, so its exit status comes
  // through unchanged.
  command.insert(command.end(), {"sh", "-c", "mount --bind \"$0\" /proc/pressure && exec \"$@\"",
                                 fixture_dir});
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

bool psi_namespace_available(std::string* why) {
  // -1 means not probed yet, then 0 or 1.
  static int state = -1;
  static std::string reason;
  if (state < 0) {
    PsiFixture fixture;
    fixture.write("cpu", "probe\n");
    ProcessSpec invocation;
    invocation.argv = with_psi_directory(fixture.path(), {"cat", "/proc/pressure/cpu"});
    invocation.timeout_seconds = 10;
    ProcessResult result = run_process(invocation);
    // Comparing the text proves that cat read the fixture and not the kernel's own file.
    state = result.exit_code == 0 && result.out == "probe\n";
    if (!state)
      reason = "cannot bind a fixture over /proc/pressure in a private mount namespace (" +
               invocation.argv[0] + " " + invocation.argv[1] + "): " + result.err;
  }
  if (why) *why = reason;
  return state == 1;
}
