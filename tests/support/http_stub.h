// SPDX-License-Identifier: MIT
// A tiny HTTP server on loopback for tests, on a thread of its own: each request's target
// ("/api/v1/query?query=...") is answered as the test's function says: a reply, no reply at
// all (the connection held open until the client gives up), or a body streamed until the
// client stops reading. It keeps what it saw for the test to check.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct StubResponse {
  enum class Kind { reply, hang, stream };
  Kind kind = Kind::reply;
  int status = 200;
  std::string body;
  std::size_t stream_bytes = 0;  // for Kind::stream: offered in all
  bool announce_length = true;   // for Kind::stream: a Content-Length, else chunks
};

StubResponse stub_reply(int status, std::string body);
// A request accepted and never answered.
StubResponse stub_hang(const std::string& target);

class HttpStub {
 public:
  using Responder = std::function<StubResponse(const std::string& target)>;

  explicit HttpStub(Responder respond);
  HttpStub(const HttpStub&) = delete;
  HttpStub& operator=(const HttpStub&) = delete;
  ~HttpStub();  // closes every connection

  std::string url() const;  // http://127.0.0.1:PORT
  std::vector<std::string> targets() const;
  // Waits until `count` requests have come in; false when the time is up.
  bool wait_for_requests(std::size_t count, double seconds);
  // Waits until the client has closed a connection the stub held without a reply; gives how
  // long it held it.
  bool wait_for_hang_closed(double seconds, double& held_seconds);
  bool hang_open() const;  // a held connection is still open
  // Waits until a streamed body has ended, all sent or the client gone; gives what was sent.
  bool wait_for_stream_end(double seconds, std::size_t& sent);

 private:
  struct Connection;
  void serve();
  void read_from(Connection& connection);
  void answer(Connection& connection, const std::string& target);
  void stream(Connection& connection, const StubResponse& response);

  Responder respond_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> targets_;
  bool hang_open_ = false;
  int hangs_closed_ = 0;
  double held_seconds_ = 0;
  bool stream_ended_ = false;
  std::size_t streamed_ = 0;
};
