// SPDX-License-Identifier: MIT
// libcurl behind the HTTP transport, opened when a server is first asked rather than linked:
// a run that reads no server loads neither it nor the thirty libraries it brings (about 6 MB
// more resident at start). Each GET runs through a multi handle of its own session, so that a
// stop from another thread (curl_multi_wakeup) cuts its wait short at once; the easy handle is
// reused, and with it the server's connection.
#include "pressure/sources/curl_transport.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// The libcurl functions the transport calls, looked up once in the library.
struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_wakeup) multi_wakeup;
  decltype(&curl_multi_info_read) multi_info_read;
};

// The names libcurl 4 goes by: the OpenSSL build, then the GnuTLS one.
constexpr const char* library_names[] = {"libcurl.so.4", "libcurl-gnutls.so.4"};

template <typename Function>
bool look_up(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

bool look_up_all(void* library, CurlLibrary& curl) {
  return look_up(library, "curl_global_init", curl.global_init) &&
         look_up(library, "curl_easy_init", curl.easy_init) &&
         look_up(library, "curl_easy_cleanup", curl.easy_cleanup) &&
         look_up(library, "curl_easy_setopt", curl.easy_setopt) &&
         look_up(library, "curl_easy_getinfo", curl.easy_getinfo) &&
         look_up(library, "curl_easy_strerror", curl.easy_strerror) &&
         look_up(library, "curl_multi_init", curl.multi_init) &&
         look_up(library, "curl_multi_cleanup", curl.multi_cleanup) &&
         look_up(library, "curl_multi_add_handle", curl.multi_add_handle) &&
         look_up(library, "curl_multi_remove_handle", curl.multi_remove_handle) &&
         look_up(library, "curl_multi_perform", curl.multi_perform) &&
         look_up(library, "curl_multi_poll", curl.multi_poll) &&
         look_up(library, "curl_multi_wakeup", curl.multi_wakeup) &&
         look_up(library, "curl_multi_info_read", curl.multi_info_read);
}

// Whether the library takes the protocol list the transport restricts itself to (7.85 on).
bool takes_protocol_list(const CurlLibrary& curl) {
  CURL* easy = curl.easy_init();
  if (!easy) return false;
  const bool taken = curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  curl.easy_cleanup(easy);
  return taken;
}

// Why libcurl cannot serve the transport; "" when it can.
std::string load_library(CurlLibrary& curl) {
  void* library = nullptr;
  for (const char* name : library_names)
    if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
  if (!library)
    return std::string("libcurl cannot be loaded (Debian package libcurl4): ") + dlerror();
  if (!look_up_all(library, curl)) return "the libcurl found is older than 7.85";
  if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return "libcurl cannot be set up";
  if (!takes_protocol_list(curl)) return "the libcurl found is older than 7.85";
  return "";
}

// Process-wide, loaded at the first session and never unloaded nor cleaned up: sessions come
// and go, and libcurl's clean-up is not safe while another thread may still use it. Trivially
// destroyed, so the exit order does not matter.
const CurlLibrary* curl_library(std::string& error) {
  static CurlLibrary curl{};
  static const char* failure = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    static const std::string reason = load_library(curl);
    failure = reason.empty() ? nullptr : reason.c_str();
  });
  if (failure) error = failure;
  return failure ? nullptr : &curl;
}

struct CurlSession {
  const CurlLibrary& curl;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  std::atomic<bool> stopped{false};
  char errors[CURL_ERROR_SIZE] = {};

  explicit CurlSession(const CurlLibrary& library) : curl(library) {}
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;
  ~CurlSession() {
    if (easy) curl.easy_cleanup(easy);
    if (multi) curl.multi_cleanup(multi);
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

// Through a pointer, libcurl's setopt takes its values as a varargs call does: longs, curl_off_t,
// and pointers, each of the type the option expects.
void set_request(CurlSession& session, const std::string& url, int timeout_ms, BodySink& sink) {
  const auto setopt = session.curl.easy_setopt;
  CURL* easy = session.easy;
  setopt(easy, CURLOPT_URL, url.c_str());
  setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  setopt(easy, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for name lookups in a thread
  setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
  setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_reply_bytes));
  setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
  setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(&sink));
  setopt(easy, CURLOPT_ERRORBUFFER, session.errors);
  setopt(easy, CURLOPT_USERAGENT, "stallviz");
}

// The transfer's result once it has ended, or the stop came.
CURLcode run_transfer(CurlSession& session) {
  const CurlLibrary& curl = session.curl;
  if (curl.multi_add_handle(session.multi, session.easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  for (int running = 1; running > 0 && !session.stopped;) {
    if (curl.multi_perform(session.multi, &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* message = curl.multi_info_read(session.multi, &queued))
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    // libcurl shortens the wait to its own timers, the request's time limit among them.
    if (running > 0) curl.multi_poll(session.multi, nullptr, 0, 1000, nullptr);
  }
  curl.multi_remove_handle(session.multi, session.easy);
  return result;
}

// Stable texts: the status line and standard error report a failure again only when it changes.
std::string failure_text(const CurlLibrary& curl, CURLcode result, const BodySink& sink) {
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
  return curl.easy_strerror(result);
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
    reply.failure = failure_text(session.curl, result, sink);
    reply.timed_out = result == CURLE_OPERATION_TIMEDOUT;
  } else {
    session.curl.easy_getinfo(session.easy, CURLINFO_RESPONSE_CODE, &reply.status);
  }
  return reply;
}

}  // namespace

std::string curl_transport_missing() {
  std::string error;
  return curl_library(error) ? "" : error;
}

bool open_curl_transport(HttpTransport& out, std::string& error) {
  const CurlLibrary* curl = curl_library(error);
  if (!curl) return false;
  auto session = std::make_shared<CurlSession>(*curl);
  session->multi = curl->multi_init();
  session->easy = curl->easy_init();
  if (!session->multi || !session->easy) {
    error = "libcurl cannot open a session";
    return false;
  }
  out.get = [session](const std::string& url, int timeout_ms) {
    return curl_get(*session, url, timeout_ms);
  };
  out.interrupt = [session] {
    session->stopped = true;
    session->curl.multi_wakeup(session->multi);
  };
  return true;
}
