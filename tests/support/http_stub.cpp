// SPDX-License-Identifier: MIT
// The loopback HTTP stub: one thread polls the listening socket, the connections and a pipe
// that ends it.
#include "tests/support/http_stub.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <list>
#include <stdexcept>

namespace {

// Serves HTTP answers on a loopback port from one background thread. serve() polls the sockets,
// read_from() cuts whole request heads out of a connection's bytes, and answer() asks the
// responder, then replies, holds the connection or streams. The connections belong to that thread
// alone; what a test may ask for (targets, hang and stream results) is shared under mutex_ and
// announced through changed_. The destructor wakes the poll through the pipe and joins the thread
// before it closes the descriptors.
double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
    // gone into an error return instead of a SIGPIPE, which would by default end the test process.
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// length_or_chunked is a whole header line with its own line end, so the last CRLF here makes the
// blank line that closes the head.
std::string head_of(int status, const std::string& length_or_chunked) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) +
         "\r\nContent-Type: application/json\r\n" + length_or_chunked + "\r\n";
}

}  // namespace

StubResponse stub_reply(int status, std::string body) {
  StubResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

StubResponse stub_hang(const std::string&) {
  StubResponse hang;
  hang.kind = StubResponse::Kind::hang;
  return hang;
}

struct HttpStub::Connection {
  int fd = -1;
  std::string in;
  bool closed = false;
  bool hung = false;
  double hung_since = 0;
};

HttpStub::HttpStub(Responder respond) : respond_(std::move(respond)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so bind picks a free one, and getsockname writes it back into address for
  // port_.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listen_fd_, 16) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(wake_pipe_, O_CLOEXEC) != 0)
    throw std::runtime_error("the HTTP stub cannot listen on loopback");
  port_ = ntohs(address.sin_port);
  // Started last, since serve() uses the listening socket and the pipe without a lock.
  thread_ = std::thread([this] { serve(); });
}

HttpStub::~HttpStub() {
  // The poll has no timeout, so without this byte the join below would never return.
  if (write(wake_pipe_[1], "x", 1) != 1) std::terminate();
  thread_.join();
  close(listen_fd_);
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
}

std::string HttpStub::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> HttpStub::targets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_;
}

bool HttpStub::wait_for_requests(std::size_t count, double seconds) {
  // The count is tested before the first wait, so requests that came in earlier satisfy it at
  // once.
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return targets_.size() >= count; });
}

bool HttpStub::wait_for_hang_closed(double seconds, double& held_seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool closed = changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                        [&] { return hangs_closed_ > 0; });
  // Stays 0 if no held connection has closed yet; after several, it is the time of the last one
  // closed.
  held_seconds = held_seconds_;
  return closed;
}

bool HttpStub::hang_open() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hang_open_;
}

bool HttpStub::wait_for_stream_end(double seconds, std::size_t& sent) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool ended = changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                       [&] { return stream_ended_; });
  sent = streamed_;
  return ended;
}

void HttpStub::serve() {
  std::list<Connection> connections;
  for (;;) {
    // Rebuilt each round: slot 0 is the pipe, slot 1 the listening socket, and the connections
    // follow from slot 2 in list order, which row counts on.
    std::vector<pollfd> fds = {{wake_pipe_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const Connection& c : connections) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) break;
    std::size_t row = 2;
    for (Connection& c : connections)
      if (fds[row++].revents != 0) read_from(c);
    // Closed connections are erased only after the loop above, so that each one still matches its
    // row in fds.
    for (auto it = connections.begin(); it != connections.end();) {
      if (!it->closed) {
        ++it;
        continue;
      }
      close(it->fd);
      it = connections.erase(it);
    }
    // Accepting comes last because a new connection has no row in this round's fds.
    if (fds[1].revents != 0) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) connections.push_back(Connection{fd, "", false, false, 0});
    }
  }
  for (Connection& c : connections) close(c.fd);
}

void HttpStub::read_from(Connection& connection) {
  char buffer[4096];
  const ssize_t n = recv(connection.fd, buffer, sizeof buffer, 0);
  // 0 means the client closed, a negative value that the connection failed; both end it, and for a
  // held one they also end the hang.
  if (n <= 0) {
    connection.closed = true;
    if (connection.hung) {
      std::lock_guard<std::mutex> lock(mutex_);
      hang_open_ = false;
      ++hangs_closed_;
      held_seconds_ = now_seconds() - connection.hung_since;
      changed_.notify_all();
    }
    return;
  }
  // Bytes on a held connection are read and dropped; left unread, they would make every poll
  // return at once.
  if (connection.hung) return;
  connection.in.append(buffer, static_cast<std::size_t>(n));
  // One read may bring part of a head, which stays in the buffer, or several heads, which are
  // answered in turn until an answer closes or holds the connection.
  for (std::size_t end; !connection.closed && !connection.hung &&
                        (end = connection.in.find("\r\n\r\n")) != std::string::npos;) {
    const std::string line = connection.in.substr(0, connection.in.find("\r\n"));
    connection.in.erase(0, end + 4);
    // In "GET /a HTTP/1.1" the first space is at 3 and the last at 6, so the target is the 2
    // characters from 4: "/a".
    const std::size_t first = line.find(' ');
    answer(connection, line.substr(first + 1, line.rfind(' ') - first - 1));
  }
}

void HttpStub::answer(Connection& connection, const std::string& target) {
  // Called without mutex_, so the responder may itself call targets() or hang_open().
  const StubResponse response = respond_(target);
  {
    // Recorded before the reply goes out, so a client that has its answer can count on finding its
    // target in targets(). The hang flag is set under the same lock, so a test woken by the
    // request sees both.
    std::lock_guard<std::mutex> lock(mutex_);
    targets_.push_back(target);
    if (response.kind == StubResponse::Kind::hang) hang_open_ = true;
    changed_.notify_all();
  }
  switch (response.kind) {
    case StubResponse::Kind::reply:
      if (!send_all(connection.fd,
                    head_of(response.status,
                            "Content-Length: " + std::to_string(response.body.size()) + "\r\n") +
                        response.body))
        connection.closed = true;
      break;
    case StubResponse::Kind::hang:
      connection.hung = true;
      connection.hung_since = now_seconds();
      break;
    case StubResponse::Kind::stream: stream(connection, response); break;
  }
}

// Offers the body in 64 kB pieces until it is all sent or the client stops reading.
void HttpStub::stream(Connection& connection, const StubResponse& response) {
  timeval limit{10, 0};  // a client that neither reads nor closes does not hold the stub
  setsockopt(connection.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const std::string length =
      response.announce_length ? "Content-Length: " + std::to_string(response.stream_bytes) + "\r\n"
                               : std::string("Transfer-Encoding: chunked\r\n");
  const std::string piece(65536, '[');
  char size_line[32];
  // A chunk's size is written in hex: 65536 gives "10000" and a line end.
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
  bool open = send_all(connection.fd, head_of(response.status, length));
  std::size_t sent = 0;
  while (open && sent < response.stream_bytes) {
    open = response.announce_length ? send_all(connection.fd, piece)
                                    : send_all(connection.fd, size_line + piece + "\r\n");
    // Counts body bytes of pieces sent in full, without the chunk framing or a piece cut off
    // midway.
    if (open) sent += piece.size();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  streamed_ = sent;
  stream_ended_ = true;
  changed_.notify_all();
  // serve() closes the descriptor later in the same round, so a streamed connection takes no
  // further request.
  connection.closed = true;
}
