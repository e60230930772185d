// SPDX-License-Identifier: MIT
// Child processes for tests, with pipes for their output and a wall-clock timeout.
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

// Runs a command with its output on two pipes and follows it from the test. The constructor forks
// and executes; read_available() alone reads the pipes, adding to out_ and err_, and the waiting
// calls repeat it until the text, the exit or the deadline comes. Once the child has been waited
// for, reaped_ keeps later calls from signalling its pid, which the system may have given to
// another process.
extern char** environ;

namespace {

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> child_environment(const ProcessSpec& invocation) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& u : invocation.unset_env) drop = drop || u == name;
    // Names about to be set are dropped too, so the entry added below is the only one of its name.
    for (const auto& s : invocation.set_env) drop = drop || s.first == name;
    if (!drop) env.push_back(entry);
  }
  for (const auto& s : invocation.set_env) env.push_back(s.first + "=" + s.second);
  return env;
}

// The pointers lead into the strings of items, which must stay alive and unchanged until the exec;
// the null ends the list.
std::vector<char*> c_strings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const ProcessSpec& invocation) {
  if (invocation.argv.empty()) throw std::invalid_argument("empty argv");
  int out_pipe[2];
  int err_pipe[2];
  // The dup2 copies in the child lose the close-on-exec flag, while the original ends vanish at
  // its exec. Nor do they leak into other programs the test starts, which would hold back the end
  // of file.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // Allocated before the fork: another thread may hold the heap's lock at that moment, and in the
  // child nobody would release it.
  std::vector<std::string> args = invocation.argv;
  std::vector<std::string> env = child_environment(invocation);
  std::vector<char*> argv = c_strings(args);
  std::vector<char*> envp = c_strings(env);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // A shell that started the tests in the background leaves SIGINT ignored; the program
    // under test starts as from a terminal.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    execvpe(argv[0], argv.data(), envp.data());
    // Leaves without running the exit handlers or flushing the buffers copied from the test; 127
    // is the shell's code for a command not found.
    _exit(127);
  }
  // While the parent kept a write end open, its reads would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

ChildProcess::~ChildProcess() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool ChildProcess::read_available(int timeout_ms) {
  pollfd fds[2];
  nfds_t n = 0;
  if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
  if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
  if (n == 0) return false;
  if (poll(fds, n, timeout_ms) <= 0) return false;
  for (nfds_t i = 0; i < n; ++i) {
    // A hang-up is read as well: it may leave output in the pipe, and the read of 0 bytes after it
    // closes the descriptor.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[65536];
    ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    bool is_out = fds[i].fd == out_fd_;
    if (got > 0) {
      (is_out ? out_ : err_).append(buffer, static_cast<size_t>(got));
    } else {
      close(fds[i].fd);
      (is_out ? out_fd_ : err_fd_) = -1;
    }
  }
  return true;
}

void ChildProcess::pump(double seconds) {
  double end = now_seconds() + seconds;
  // The added 1 rounds the timeout up: 0.0004 s left polls for 1 ms instead of spinning with 0.
  for (double left = seconds; left > 0; left = end - now_seconds())
    read_available(static_cast<int>(left * 1000) + 1);
}

bool ChildProcess::wait_for(const std::string& needle, const std::string& stream,
                            double timeout_seconds) {
  double end = now_seconds() + timeout_seconds;
  // stream is out_ or err_ itself, which grows with each read, so text split over two reads is
  // found, as is text that came before the call.
  while (stream.find(needle) == std::string::npos) {
    double left = end - now_seconds();
    if (left <= 0) return false;
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    read_available(static_cast<int>(left * 1000) + 1);
  }
  return true;
}

bool ChildProcess::wait_for_out(const std::string& needle, double timeout_seconds) {
  return wait_for(needle, out_, timeout_seconds);
}

bool ChildProcess::wait_for_err(const std::string& needle, double timeout_seconds) {
  return wait_for(needle, err_, timeout_seconds);
}

void ChildProcess::send_signal(int signal_number) {
  if (!reaped_) kill(pid_, signal_number);
}

bool ChildProcess::running() {
  if (reaped_) return false;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

ProcessResult ChildProcess::wait(double timeout_seconds) {
  ProcessResult result;
  double end = now_seconds() + timeout_seconds;
  while (running()) {
    if (now_seconds() > end) {
      result.timed_out = true;
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      reaped_ = true;
      break;
    }
    // Reading on matters here: a child blocked on a full pipe would never exit.
    read_available(20);
  }
  // Collects what was left in the pipes at the exit; the timeout of 0 avoids waiting on a
  // grandchild that still holds them open.
  while (read_available(0)) {
  }
  // After a timeout the exit code stays -1, and signal normally shows the SIGKILL sent above.
  if (!result.timed_out && WIFEXITED(status_)) result.exit_code = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
  result.out = out_;
  result.err = err_;
  return result;
}

ProcessResult run_process(const ProcessSpec& invocation) {
  ChildProcess child(invocation);
  return child.wait(invocation.timeout_seconds);
}

std::string stallviz_binary() {
  const char* path = std::getenv("STALLVIZ_BIN");
  return path ? path : "stallviz";
}

std::vector<std::string> source_file_lines(const std::string& relative_path) {
  const char* dir = std::getenv("STALLVIZ_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/" + relative_path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
