// SPDX-License-Identifier: MIT
// libcurl behind the HTTP transport. Each GET runs through a multi handle of its own session,
// so that a stop from another thread (curl_multi_wakeup) cuts its wait short at once; the easy
// handle is reused, and with it the server's connection.
#include "pressure/sources/curl_transport.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

struct CurlSession {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  std::atomic<bool> stopped{false};
  char errors[CURL_ERROR_SIZE] = {};

  CurlSession() = default;
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;
  ~CurlSession() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
};

struct BodySink {
  std::string* body;
  bool too_large = false;
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t bytes = size * count;
  if (sink->body->size() + bytes > max_reply_bytes) {
    sink->too_large = true;
    return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
  sink->body->append(data, bytes);
  return bytes;
}

// libcurl's process-wide set-up, done once before the first session, never undone: sessions
// may be opened and closed many times, and its clean-up is not safe while another thread
// uses libcurl.
bool init_curl_once() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result == CURLE_OK;
}

void set_request(CurlSession& session, const std::string& url, int timeout_ms, BodySink& sink) {
  CURL* easy = session.easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for name lookups in a thread
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_reply_bytes));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, session.errors);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "stallviz");
}

// The transfer's result once it has ended, or the stop came.
CURLcode run_transfer(CurlSession& session) {
  if (curl_multi_add_handle(session.multi, session.easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  for (int running = 1; running > 0 && !session.stopped;) {
    if (curl_multi_perform(session.multi, &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(session.multi, &queued))
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    // libcurl shortens the wait to its own timers, the request's time limit among them.
    if (running > 0) curl_multi_poll(session.multi, nullptr, 0, 1000, nullptr);
  }
  curl_multi_remove_handle(session.multi, session.easy);
  return result;
}

// Stable texts: the status line and standard error report a failure again only when it changes.
std::string failure_text(CURLcode result, const BodySink& sink) {
  switch (result) {
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
      if (sink.too_large || result == CURLE_FILESIZE_EXCEEDED)
        return "the reply is larger than " + std::to_string(max_reply_bytes >> 20) + " MB";
      break;
    case CURLE_OPERATION_TIMEDOUT: return "timed out";
    case CURLE_COULDNT_RESOLVE_HOST: return "cannot resolve the server's name";
    case CURLE_COULDNT_CONNECT: return "cannot connect to the server";
    case CURLE_GOT_NOTHING: return "the server closed the connection without a reply";
    default: break;
  }
  return curl_easy_strerror(result);
}

HttpReply curl_get(CurlSession& session, const std::string& url, int timeout_ms) {
  HttpReply reply;
  if (session.stopped) {
    reply.failure = "stopped";
    return reply;
  }
  BodySink sink{&reply.body};
  set_request(session, url, timeout_ms, sink);
  const CURLcode result = run_transfer(session);
  if (session.stopped) {
    reply = HttpReply{};
    reply.failure = "stopped";
  } else if (result != CURLE_OK) {
    reply.body.clear();
    reply.failure = failure_text(result, sink);
    reply.timed_out = result == CURLE_OPERATION_TIMEDOUT;
  } else {
    curl_easy_getinfo(session.easy, CURLINFO_RESPONSE_CODE, &reply.status);
  }
  return reply;
}

}  // namespace

bool open_curl_transport(HttpTransport& out, std::string& error) {
  if (!init_curl_once()) {
    error = "libcurl cannot be set up";
    return false;
  }
  auto session = std::make_shared<CurlSession>();
  session->multi = curl_multi_init();
  session->easy = curl_easy_init();
  if (!session->multi || !session->easy) {
    error = "libcurl cannot open a session";
    return false;
  }
  out.get = [session](const std::string& url, int timeout_ms) {
    return curl_get(*session, url, timeout_ms);
  };
  out.interrupt = [session] {
    session->stopped = true;
    curl_multi_wakeup(session->multi);
  };
  return true;
}
