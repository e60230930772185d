// SPDX-License-Identifier: MIT
// The Prometheus source between its worker and the ticks: over a server in the test's hands,
// the order of the start's requests, the hand-off of each tick's reply, gaps, the failures
// reported once and the recovery; over libcurl and a loopback stub, every kind of bad reply, a
// server that never answers, and a stop that does not wait for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "pressure/sources/prometheus_source.h"
#include "pressure/sources/retry_backoff.h"
#include "tests/support/fake_prometheus.h"
#include "tests/support/http_stub.h"

namespace {

// Polls `done` until it holds; the hand-offs below are quick, the limit generous.
template <typename Done>
bool eventually(Done done, double seconds = 20) {
  // The steady clock keeps the limit right even if the system's time is changed during the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the clock, so one that already holds returns without sleeping,
  // and one that came true during the last sleep still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Until the worker has finished every round the ticks have left.
bool worker_idle(const PrometheusSource& source) {
  // Gives false after the default 20 seconds, so callers wrap it in ASSERT_TRUE to end the test
  // there.
  return eventually([&] { return !describe_prometheus_source(source).busy; });
}

// Aborts on settings that do not parse, since the texts are the tests' own. A gtest ASSERT would
// not compile here, because it needs a function returning void.
PrometheusSettings settings_of(const char* url, const char* instances, const char* series) {
  PrometheusSettings settings;
  std::string error;
  if (!parse_prometheus_settings(url, instances, series, settings, error)) std::abort();
  return settings;
}

// Two instances times two series make four lines, ordered by series first: io some a:1, io some
// b:2, io full a:1, io full b:2. Values, histories and queries all keep this order, so index 3 is
// io full on b:2.
TEST(PrometheusSource, TheStartReadsIntervalsAndHistoryBeforeTheFirstValues) {
  FakeServer server;
  PrometheusSource source;
  std::string error;
  ASSERT_TRUE(start_prometheus_source(
      source, settings_of("http://fake:9090", "a:1;b:2", "io some exact; io full exact"),
      PrometheusWatch{2, 120}, server.transport(), error));
  ASSERT_TRUE(worker_idle(source));
  {
    // The worker's thread adds to this list, so it is read under the server's mutex. The braces
    // release the lock before the test goes on to ask for more rounds.
    std::lock_guard<std::mutex> lock(server.mutex);
    // One request for the configuration, four for the histories and four for the first values.
    ASSERT_EQ(server.urls.size(), 9u);
    EXPECT_EQ(server.urls[0], "http://fake:9090/api/v1/status/config");
    for (int k = 1; k <= 4; ++k)
      EXPECT_NE(server.urls[static_cast<std::size_t>(k)].find("/api/v1/query_range?"),
                std::string::npos);
    for (int k = 5; k <= 8; ++k)
      EXPECT_NE(server.urls[static_cast<std::size_t>(k)].find("/api/v1/query?"), std::string::npos);
    // The last line's query, percent-encoded: {instance="b:2"}[4s]. A full series reads the
    // stalled counter, while a some series reads the waiting one, as the description further down
    // shows.
    EXPECT_NE(server.urls[8].find(
                  "node_pressure_io_stalled_seconds_total%7Binstance%3D%22b%3A2%22%7D%5B4s%5D"),
              std::string::npos)
        << server.urls[8];
  }
  PrometheusBackfill backfill;
  ASSERT_TRUE(take_prometheus_backfill(source, backfill));
  // The history is handed over once; a second take finds nothing.
  EXPECT_FALSE(take_prometheus_backfill(source, backfill));
  ASSERT_EQ(backfill.values.size(), 4u);
  // 120 points at 2 seconds each, as PrometheusWatch{2, 120} asks.
  ASSERT_EQ(backfill.values[3].size(), 120u);
  EXPECT_DOUBLE_EQ(backfill.values[3][0], 0);
  EXPECT_DOUBLE_EQ(backfill.values[3][119], 19);  // the 119th step of the fake's
  EXPECT_DOUBLE_EQ(backfill.step_seconds, 2);

  // The fake numbers its instant queries 1, 2, 3 and so on, so a value tells which query it
  // answers. This take returns the start's 1 to 4 and leaves the worker the round that gets 5 to
  // 8.
  const PrometheusSample first = take_prometheus_sample(source);
  EXPECT_EQ(first.values, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(first.status, "");
  EXPECT_EQ(first.report, "");
  // Without this wait the next take could come before its reply and return gaps.
  ASSERT_TRUE(worker_idle(source));
  EXPECT_EQ(take_prometheus_sample(source).values, (std::vector<double>{5, 6, 7, 8}));

  // That take sent the next round (9 to 12); described once it is answered.
  ASSERT_TRUE(worker_idle(source));
  const PrometheusDescription described = describe_prometheus_source(source);
  EXPECT_EQ(described.intervals, (std::vector<std::string>{"1s (global)", "1s (global)"}));
  ASSERT_EQ(described.last_tick.size(), 4u);
  EXPECT_EQ(described.last_tick[1].what, "io some exact b:2");
  // The query is described unencoded. The rate is in seconds stalled per second, and times 100 it
  // becomes a percentage.
  EXPECT_EQ(described.last_tick[1].query,
            "rate(node_pressure_io_waiting_seconds_total{instance=\"b:2\"}[4s]) * 100");
  // The third round was answered 9 to 12, so index 1 holds 10, written with two decimals.
  EXPECT_EQ(described.last_tick[1].returned, "10.00");
  // The configuration and the four histories. The start's instant queries are not listed here;
  // they count as a tick's.
  ASSERT_EQ(described.start.size(), 5u);
  EXPECT_EQ(described.start[0].returned, "a:1 1s (global), b:2 1s (global)");
  EXPECT_EQ(described.start[4].returned, "120 of 120 points");
}

TEST(PrometheusSource, AReplyLaterThanItsTickIsAGapAndNeverTakenForTheNextTick) {
  FakeServer server;
  // Shut before the start, so that not even the first request can be answered.
  server.set_gate(false);
  PrometheusSource source;
  std::string error;
  ASSERT_TRUE(start_prometheus_source(source,
                                      settings_of("http://fake:9090", "a:1", "cpu some exact"),
                                      PrometheusWatch{2, 3}, server.transport(), error));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(server.mutex);
    return !server.urls.empty();
  }));  // the start's first request is held
  PrometheusBackfill backfill;
  EXPECT_FALSE(take_prometheus_backfill(source, backfill));
  // The take comes back although the gate is still shut, so it cannot be waiting for the reply.
  // The gap is a NaN in the line's place; the status is for display, and the report is a whole
  // line that also names the server.
  const PrometheusSample held = take_prometheus_sample(source);
  ASSERT_EQ(held.values.size(), 1u);
  EXPECT_TRUE(std::isnan(held.values[0]));
  EXPECT_EQ(held.status, "prometheus: no reply within 2 s");
  EXPECT_EQ(held.report, "stallviz: prometheus http://fake:9090: no reply within 2 s\n");

  server.set_gate(true);
  ASSERT_TRUE(worker_idle(source));  // the late start, then the round the tick left
  // The history is still wanted when it comes late, unlike the start's value, whose tick has
  // passed.
  EXPECT_TRUE(take_prometheus_backfill(source, backfill));
  const PrometheusSample next = take_prometheus_sample(source);
  EXPECT_EQ(next.values, std::vector<double>{2});  // the start's own value 1 came too late
  EXPECT_EQ(next.status, "");
}

TEST(PrometheusSource, AnUnreachableServerGivesGapsReportedOnceAndIsAskedAgainUntilItIsBack) {
  FakeServer server;
  // Set without the lock because the worker does not run yet. Once it does, the same field is
  // changed under the mutex, as further down.
  server.reachable = false;
  PrometheusSource source;
  std::string error;
  ASSERT_TRUE(start_prometheus_source(source,
                                      settings_of("http://u:pw@fake:9090", "a:1", "cpu some exact"),
                                      PrometheusWatch{2, 3}, server.transport(), error));
  std::string reports;
  // The status is repeated at every tick but the report comes once, so the six reports joined must
  // equal a single line. Waiting for the worker before each take makes the number of requests the
  // same on every run.
  for (int tick = 0; tick < 6; ++tick) {
    ASSERT_TRUE(worker_idle(source));
    const PrometheusSample sample = take_prometheus_sample(source);
    EXPECT_TRUE(std::isnan(sample.values[0])) << tick;
    EXPECT_EQ(sample.status, "prometheus: cannot connect to the server") << tick;
    reports += sample.report;
  }
  // The user and password in the URL given above must not appear in the report.
  EXPECT_EQ(reports, "stallviz: prometheus http://fake:9090: cannot connect to the server\n");
  {
    std::lock_guard<std::mutex> lock(server.mutex);
    EXPECT_EQ(server.urls.size(), 3u);  // asked at the start and two ticks of six: backing off
  }

  {
    std::lock_guard<std::mutex> lock(server.mutex);
    server.reachable = true;
  }
  PrometheusSample sample;
  // Retries are spaced out in ticks, so the first one after the server's return may take a while.
  // The limit makes a source that no longer asks fail the checks below instead of looping for
  // ever.
  for (int tick = 0; tick < 2 * max_retry_ticks; ++tick) {
    ASSERT_TRUE(worker_idle(source));
    sample = take_prometheus_sample(source);
    if (!std::isnan(sample.values[0])) break;
  }
  EXPECT_EQ(sample.values, std::vector<double>{1});  // the start's own value, once it got through
  EXPECT_EQ(sample.status, "");
  PrometheusBackfill backfill;
  EXPECT_TRUE(take_prometheus_backfill(source, backfill));  // the start made once it was back
}

TEST(PrometheusSource, StopDoesNotWaitForAHeldRequest) {
  FakeServer server;
  server.set_gate(false);
  PrometheusSource source;
  std::string error;
  ASSERT_TRUE(start_prometheus_source(source, settings_of("http://fake:9090", "a:1", ""),
                                      PrometheusWatch{2, 3}, server.transport(), error));
  // The request has to be in flight, or the stop would have nothing to cut short.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(server.mutex);
    return !server.urls.empty();
  }));
  stop_prometheus_source(source);  // would hang here if the stop waited for the gate
  EXPECT_EQ(source.worker, nullptr);
  // Taking a sample after the stop is allowed and gives a gap.
  EXPECT_TRUE(std::isnan(take_prometheus_sample(source).values[0]));
}

// ---- over libcurl and a loopback stub

const char* const stub_config =
    R"({"status":"success","data":{"yaml":"global:\n  scrape_interval: 1s\n"}})";
// Holds a single point. The instance is only a label that must match the one in the tests'
// settings; the requests themselves go to the stub's own URL.
const char* const stub_history =
    R"({"status":"success","data":{"resultType":"matrix","result":[{"metric":{"instance":"127.0.0.1:1"},"values":[[1,"1"]]}]}})";

// The stub's answers: the configuration and the history as a server gives them, each instant
// query `instant`.
HttpStub::Responder answering_queries_with(StubResponse instant) {
  // The reply is captured by value because the responder outlives this call. rfind with position 0
  // matches at the start of the target only, so it tests for a prefix.
  return [instant](const std::string& target) {
    if (target.rfind("/api/v1/status/config", 0) == 0) return stub_reply(200, stub_config);
    if (target.rfind("/api/v1/query_range?", 0) == 0) return stub_reply(200, stub_history);
    return instant;
  };
}

// 64 << 20 is 67108864 bytes, far beyond the 8 MB the source accepts, so a client that stops at
// its limit leaves much of it unsent.
StubResponse streamed(bool announce_length) {
  StubResponse response;
  response.kind = StubResponse::Kind::stream;
  response.stream_bytes = std::size_t{64} << 20;
  response.announce_length = announce_length;
  return response;
}

// Leaves out the transport argument, so the source opens its own over libcurl. The checks are
// EXPECTs because the function returns a value, and the source belongs to the caller, who can go
// on using it.
PrometheusSample first_tick_over(HttpStub& stub, PrometheusSource& source) {
  std::string error;
  EXPECT_TRUE(start_prometheus_source(
      source, settings_of(stub.url().c_str(), "127.0.0.1:1", "cpu some exact"),
      PrometheusWatch{2, 3}, error))
      << error;
  EXPECT_TRUE(worker_idle(source));
  return take_prometheus_sample(source);
}

TEST(PrometheusSourceOverHttp, EveryKindOfBadReplyIsAGapThatSaysWhat) {
  // A fault in one line's result names that line, while a fault of the whole reply, such as an
  // HTTP error or a body that is not JSON, does not.
  const std::string line = "cpu some exact 127.0.0.1:1: ";
  struct Case {
    StubResponse instant;
    std::string status;  // its start
  } cases[] = {
      {stub_reply(
           200,
           R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{"instance":"127.0.0.1:1"},"value":[1,"42.5"]}]}})"),
       ""},
      {stub_reply(200, "<html><body>Proxy error</body></html>"),
       "prometheus: the reply is not JSON (parse error at line 1, column 1"},
      {stub_reply(
           400,
           R"({"status":"error","errorType":"bad_data","error":"invalid parameter \"query\""})"),
       "prometheus: HTTP 400: bad_data: invalid parameter \"query\""},
      {stub_reply(200, R"({"status":"error","errorType":"timeout","error":"query timed out"})"),
       "prometheus: timeout: query timed out"},
      {stub_reply(404, "404 page not found"), "prometheus: HTTP 404"},
      {stub_reply(503, "Service Unavailable"), "prometheus: HTTP 503"},
      {streamed(true), "prometheus: the reply is larger than 8 MB"},
      {streamed(false), "prometheus: the reply is larger than 8 MB"},
      {stub_reply(
           200,
           R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{"instance":"127.0.0.1:1"},"value":[1,"many"]}]}})"),
       "prometheus: " + line + "the value 'many' is not a number"},
      {stub_reply(200, R"({"status":"success","data":{"resultType":"vector","result":[]}})"),
       "prometheus: " + line + "no data for this instance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instant.body.substr(0, 60));
    // Declared before the source, so the stub is destroyed after it at the end of each case.
    HttpStub stub(answering_queries_with(c.instant));
    PrometheusSource source;
    const PrometheusSample sample = first_tick_over(stub, source);
    ASSERT_EQ(sample.values.size(), 1u);
    // A value and a complaint exclude each other: the line is a gap exactly when a status is
    // expected.
    EXPECT_EQ(std::isnan(sample.values[0]), !c.status.empty());
    // Compared only as far as the expected text goes, because the JSON parser's own wording
    // follows "column 1" and is not fixed here.
    EXPECT_EQ(sample.status.substr(0, c.status.size()), c.status);
    std::size_t sent = 0;
    if (c.instant.kind == StubResponse::Kind::stream) {
      // The stub sends on its own, so the count of bytes is read only after the stream has ended.
      ASSERT_TRUE(stub.wait_for_stream_end(20, sent));
      EXPECT_LT(sent, c.instant.stream_bytes);  // the client stopped reading
    }
    if (c.status.empty()) {
      EXPECT_DOUBLE_EQ(sample.values[0], 42.5);
    }
  }
}

TEST(PrometheusSourceOverHttp, AServerThatNeverAnswersIsGivenUpAfterTwoSecondsWhileTicksGoOn) {
  HttpStub stub(stub_hang);
  PrometheusSource source;
  std::string error;
  ASSERT_TRUE(start_prometheus_source(
      source, settings_of(stub.url().c_str(), "127.0.0.1:1", "cpu some exact"),
      PrometheusWatch{2, 3}, error))
      << error;
  // Makes sure the tick below meets a request already under way.
  ASSERT_TRUE(stub.wait_for_requests(1, 20));
  const PrometheusSample held = take_prometheus_sample(source);
  EXPECT_TRUE(stub.hang_open());  // the tick came back while the request was still held
  EXPECT_TRUE(std::isnan(held.values[0]));
  EXPECT_EQ(held.status, "prometheus: no reply within 2 s");

  double held_seconds = 0;
  ASSERT_TRUE(stub.wait_for_hang_closed(20, held_seconds));
  // The bounds lie well to either side of the two seconds, so that slack in timers or a busy
  // machine does not fail the test.
  EXPECT_GE(held_seconds, 1.5);
  EXPECT_LT(held_seconds, 10);
  // The worker is idle now, so this status comes from a finished attempt, not from a tick that
  // found the request pending. Both are worded alike.
  ASSERT_TRUE(worker_idle(source));
  EXPECT_EQ(take_prometheus_sample(source).status, "prometheus: no reply within 2 s");
}

TEST(PrometheusSourceOverHttp, StopCutsAHeldRequestShort) {
  HttpStub stub(stub_hang);
  PrometheusSource source;
  std::string error;
  ASSERT_TRUE(start_prometheus_source(source, settings_of(stub.url().c_str(), "127.0.0.1:1", ""),
                                      PrometheusWatch{2, 3}, error))
      << error;
  ASSERT_TRUE(stub.wait_for_requests(1, 20));
  stop_prometheus_source(source);
  double held_seconds = 0;
  // The stub sees the stop as the client closing the connection, and measures how long the request
  // was held until then.
  ASSERT_TRUE(stub.wait_for_hang_closed(20, held_seconds));
  EXPECT_LT(held_seconds, 1.5);  // well before the two seconds' limit
}

}  // namespace
