// SPDX-License-Identifier: MIT
// A server that accepts and never answers, for the motion burst with a Prometheus server that
// holds every request:
//   bench_silent_server PORT_FILE
// listens on a free loopback port, writes the port to PORT_FILE, and then takes every
// connection and reads what comes without ever replying, until it is killed.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

int listen_on_loopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(fd, 64) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  port = ntohs(address.sin_port);
  return fd;
}

bool write_port(const char* path, int port) {
  std::FILE* file = std::fopen(path, "w");
  if (!file) return false;
  std::fprintf(file, "%d\n", port);
  return std::fclose(file) == 0;
}

// Accepts and drains for ever; a connection the client closed is closed too.
void hold_every_request(int listen_fd) {
  std::vector<pollfd> fds{{listen_fd, POLLIN, 0}};
  char buffer[4096];
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (std::size_t i = fds.size(); i-- > 1;) {
      if (fds[i].revents == 0) continue;
      if (read(fds[i].fd, buffer, sizeof buffer) > 0) continue;
      close(fds[i].fd);
      fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (fds[0].revents & POLLIN) {
      const int connection = accept(listen_fd, nullptr, nullptr);
      if (connection >= 0) fds.push_back({connection, POLLIN, 0});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_silent_server PORT_FILE\n");
    return 2;
  }
  int port = 0;
  const int fd = listen_on_loopback(port);
  if (fd < 0 || !write_port(argv[1], port)) return 1;
  hold_every_request(fd);
}
