// SPDX-License-Identifier: MIT
// The Prometheus source's worker thread and the hand-off to the ticks. One job waits at most
// (a newer one replaces it), one result is kept (the newest), and the ticks count which job
// they wait for, so a reply that comes too late is never taken for a later tick's.
#include "pressure/sources/prometheus_source.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "pressure/sources/curl_transport.h"
#include "pressure/sources/prometheus_answer.h"
#include "pressure/sources/prometheus_requests.h"
#include "pressure/sources/retry_backoff.h"

namespace {

// Runs numbered jobs for the ticks on one thread. Starting a source leaves job 1, a start job,
// before the thread exists; from then on a tick takes the result of the job it awaits, settles the
// failure text and the back-off, and may leave the next job. The thread picks up the pending job,
// makes its requests without holding the mutex, and publishes the result under it. Jobs stay start
// jobs until one is answered, then become plain ticks. The newest values travel apart, under a
// mutex of their own, so their readers never touch the worker.
enum class JobKind { none, start, tick };

}  // namespace

// Lives on the heap and must not move while the thread runs, since the thread holds a reference to
// it. It is destroyed only after the join in stop_prometheus_source, or when the thread never
// started.
struct PrometheusWorker {
  HttpTransport transport;
  std::shared_ptr<PrometheusLatest> latest;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;

  // Shared with the thread, under the mutex.
  JobKind pending = JobKind::none;
  // The number `pending` was left under; it comes back as answered_job, which is how a tick
  // recognises its own reply.
  long pending_job = 0;
  bool stopping = false;
  bool running = false;   // a job is under way
  // Back to 0 once the answer is taken, so the same result cannot fill two ticks.
  long answered_job = 0;  // whose result `answer` is
  TickResult answer;
  bool started = false;  // a start job got through: its backfill and intervals are here
  // Never reset within one worker: should a second start job get through, its backfill is stored
  // but not handed out.
  bool backfill_taken = false;
  PrometheusBackfill backfill;
  std::vector<ScrapeInterval> intervals;
  std::vector<PrometheusExchange> start_exchanges;
  std::vector<PrometheusExchange> tick_exchanges;

  // The ticks' own, main thread only.
  long awaited_job = 0;  // 0: no request left at the last tick (backing off)
  // Only grows, so the first job is 1 and 0 stays free to mean none.
  long last_job = 0;
  RetryBackoff backoff;
  std::string failure;   // the newest tick's, shown while backing off
  std::string reported;  // the failure last written to standard error
};

namespace {

// ---- the worker thread

void set_latest(PrometheusLatest& latest, std::vector<double> values) {
  std::lock_guard<std::mutex> lock(latest.mutex);
  latest.values = std::move(values);
}

// Must run before the tick is moved into worker.answer, which would take its lines away. It is
// also called before worker.mutex is locked, so the two mutexes are never held together.
void publish_latest(PrometheusWorker& worker, const TickResult& tick) {
  std::vector<double> values;
  for (const LineValue& line : tick.lines) values.push_back(line.value);
  set_latest(*worker.latest, std::move(values));
}

void publish_start(PrometheusWorker& worker, long job, StartResult& start, TickResult& tick) {
  publish_latest(worker, tick);
  std::lock_guard<std::mutex> lock(worker.mutex);
  // An unanswered start leaves `started` false, which makes leave_request choose a start job
  // again.
  if (start.answered) {
    worker.started = true;
    worker.backfill = std::move(start.backfill);
    // A copy for the descriptions; the thread's queries use the one in work(), which needs no
    // lock.
    worker.intervals = start.intervals;
  }
  worker.start_exchanges = std::move(start.exchanges);
  // Copied before the tick itself is moved away below.
  worker.tick_exchanges = tick.exchanges;
  worker.answered_job = job;
  worker.answer = std::move(tick);
  // Cleared under the same lock that stores the answer, so a description never sees the job as
  // finished without its result.
  worker.running = false;
}

void publish_tick(PrometheusWorker& worker, long job, TickResult& tick) {
  publish_latest(worker, tick);
  std::lock_guard<std::mutex> lock(worker.mutex);
  worker.tick_exchanges = tick.exchanges;
  worker.answered_job = job;
  worker.answer = std::move(tick);
  worker.running = false;
}

// The intervals the next ticks' queries use, when the server answered the start.
void run_start(PrometheusWorker& worker, const RequestContext& context, long job,
               std::vector<ScrapeInterval>& intervals) {
  StartResult start = run_start_requests(context, unix_seconds_now());
  // The first values are asked for in the same job, right after the start requests. When the start
  // went unanswered there are no intervals to query with, so a failed tick with the start's reason
  // stands in for them.
  TickResult tick = start.answered
                        ? run_tick_requests(context, start.intervals)
                        : failed_tick(prometheus_line_count(context.settings), start.failure);
  // An answered start may still carry a failure text. It is passed on only when the tick has none
  // of its own, and server_failed stays as the tick set it.
  if (start.answered && tick.failure.empty() && !start.failure.empty())
    tick.failure = start.failure;
  if (start.answered) intervals = start.intervals;
  publish_start(worker, job, start, tick);
}

// Settings and watch are the thread's own copies, so it never reads the source's, which the main
// thread may assign. `intervals` outlives each round: a start job fills it and later tick jobs
// query with it.
void work(PrometheusWorker& worker, PrometheusSettings settings, PrometheusWatch watch) {
  const RequestContext context{settings, watch, worker.transport};
  std::vector<ScrapeInterval> intervals;
  for (;;) {
    JobKind kind = JobKind::none;
    long job = 0;
    {
      std::unique_lock<std::mutex> lock(worker.mutex);
      // The condition is tested before sleeping, so a job left before the thread got here is found
      // even though its notification woke nobody.
      worker.wake.wait(lock, [&] { return worker.stopping || worker.pending != JobKind::none; });
      // Stopping comes before any pending job, which is then dropped unrun.
      if (worker.stopping) return;
      kind = worker.pending;
      job = worker.pending_job;
      // Emptying the slot and marking the job as running happen under one lock, so `busy` has no
      // false moment between them. The lock ends with this block, which lets ticks leave a newer
      // job while the requests run.
      worker.pending = JobKind::none;
      worker.running = true;
    }
    if (kind == JobKind::start) {
      run_start(worker, context, job, intervals);
    } else {
      TickResult tick = run_tick_requests(context, intervals);
      publish_tick(worker, job, tick);
    }
  }
}

// ---- the ticks

void leave_request(PrometheusWorker& worker) {
  {
    std::lock_guard<std::mutex> lock(worker.mutex);
    // Overwrites a job the thread has not picked up yet. If job 1 is still running when job 2 is
    // left, and job 3 follows, job 2 is never run.
    worker.pending = worker.started ? JobKind::tick : JobKind::start;
    worker.pending_job = ++worker.last_job;
  }
  worker.wake.notify_one();
  worker.awaited_job = worker.last_job;
}

// The result of the job the last tick left, when it has come.
bool take_answer(PrometheusWorker& worker, TickResult& answer) {
  std::lock_guard<std::mutex> lock(worker.mutex);
  // The test for 0 is needed because answered_job is 0 too when nothing is there; without it an
  // empty answer would pass as a match. Otherwise the numbers must agree: if job 1 ends after a
  // tick has left job 2, its result is not taken.
  if (worker.awaited_job == 0 || worker.answered_job != worker.awaited_job) return false;
  answer = std::move(worker.answer);
  worker.answered_job = 0;
  return true;
}

// Fills the sample's values from the answer, or notes the failure; then decides whether to ask.
void settle_tick(PrometheusWorker& worker, PrometheusSample& sample) {
  // Read before leave_request or the last branch changes awaited_job.
  const bool waited = worker.awaited_job != 0;
  TickResult answer;
  // Stays true when no reply came, so a missing reply counts against the server in the back-off.
  bool server_failed = true;
  if (take_answer(worker, answer)) {
    // Bounded by both lengths; lines the answer lacks keep the gap they were given.
    for (std::size_t line = 0; line < answer.lines.size() && line < sample.values.size(); ++line)
      sample.values[line] = answer.lines[line].value;
    worker.failure = answer.failure;
    server_failed = answer.server_failed;
  } else if (waited) {
    worker.failure = no_reply_text();
  }
  // A tick that awaited nothing is neither a failure nor a success, and it keeps the earlier
  // failure text.
  if (waited) server_failed ? note_failure(worker.backoff) : note_success(worker.backoff);
  if (ask_this_tick(worker.backoff))
    leave_request(worker);
  else
    worker.awaited_job = 0;
}

// The status is set at each failing tick, the report only when the text changes: failures A, A, B,
// A give reports for A, B and A. A tick without failure clears `reported`, so the same text is
// reported again after a recovery.
void word_failure(PrometheusWorker& worker, const PrometheusSettings& settings,
                  PrometheusSample& sample) {
  if (worker.failure.empty()) {
    worker.reported.clear();
    return;
  }
  sample.status = "prometheus: " + worker.failure;
  if (worker.failure == worker.reported) return;
  sample.report = "stallviz: prometheus " + settings.server.shown + ": " + worker.failure + "\n";
  worker.reported = worker.failure;
}

// The caller must hold worker.mutex, since a start job replaces the intervals. They are empty
// until one gets through, which leaves the default text.
std::vector<std::string> interval_texts(const PrometheusWorker& worker, std::size_t instances) {
  std::vector<std::string> texts(instances, "not read yet");
  for (std::size_t i = 0; i < worker.intervals.size() && i < instances; ++i)
    texts[i] = describe_interval(worker.intervals[i]);
  return texts;
}

}  // namespace

PrometheusSource::PrometheusSource() = default;

PrometheusSource::~PrometheusSource() { stop_prometheus_source(*this); }

bool start_prometheus_source(PrometheusSource& source, const PrometheusSettings& settings,
                             const PrometheusWatch& watch, std::string& error) {
  HttpTransport transport;
  if (!open_curl_transport(transport, error)) return false;
  return start_prometheus_source(source, settings, watch, std::move(transport), error);
}

bool start_prometheus_source(PrometheusSource& source, const PrometheusSettings& settings,
                             const PrometheusWatch& watch, HttpTransport transport,
                             std::string& error) {
  // An earlier worker is joined before the settings change. The new one begins afresh, with its
  // own job numbers, back-off and backfill to take.
  stop_prometheus_source(source);
  source.settings = settings;
  source.watch = watch;
  auto worker = std::make_unique<PrometheusWorker>();
  worker->transport = std::move(transport);
  // The same shared object as before, so readers that already hold it see the new worker's values
  // too.
  worker->latest = source.latest;
  leave_request(*worker);  // the start job: intervals, backfill and the first values
  try {
    worker->thread = std::thread(work, std::ref(*worker), settings, watch);
  } catch (const std::system_error& failure) {
    error = std::string("cannot start the thread that asks the server: ") + failure.what();
    return false;
  }
  // Moving the pointer leaves the worker at its address, so the thread's reference stays valid.
  // After a failed start source.worker is null and samples are all gaps.
  source.worker = std::move(worker);
  return true;
}

PrometheusSample take_prometheus_sample(PrometheusSource& source) {
  PrometheusSample sample;
  // Sized from the settings, so the caller gets one gap per line even with no worker.
  sample.values.assign(static_cast<std::size_t>(prometheus_line_count(source.settings)), no_value);
  if (!source.worker) return sample;
  settle_tick(*source.worker, sample);
  word_failure(*source.worker, source.settings, sample);
  return sample;
}

bool take_prometheus_backfill(PrometheusSource& source, PrometheusBackfill& out) {
  if (!source.worker) return false;
  PrometheusWorker& worker = *source.worker;
  std::lock_guard<std::mutex> lock(worker.mutex);
  if (!worker.started || worker.backfill_taken) return false;
  out = std::move(worker.backfill);
  worker.backfill_taken = true;
  return true;
}

PrometheusDescription describe_prometheus_source(const PrometheusSource& source) {
  PrometheusDescription description;
  description.server = source.settings.server.shown;
  description.instances = source.settings.instances;
  description.intervals.assign(source.settings.instances.size(), "not read yet");
  if (!source.worker) return description;
  PrometheusWorker& worker = *source.worker;
  std::lock_guard<std::mutex> lock(worker.mutex);
  description.intervals = interval_texts(worker, source.settings.instances.size());
  description.start = worker.start_exchanges;
  description.last_tick = worker.tick_exchanges;
  description.busy = worker.running || worker.pending != JobKind::none;
  return description;
}

std::string prometheus_source_name(const PrometheusSettings& settings) {
  std::string name = "prometheus " + settings.server.shown + " (";
  for (std::size_t i = 0; i < settings.instances.size(); ++i)
    name += (i ? ", " : "") + settings.instances[i];
  return name + ")";
}

void stop_prometheus_source(PrometheusSource& source) {
  if (!source.worker) return;
  PrometheusWorker& worker = *source.worker;
  {
    std::lock_guard<std::mutex> lock(worker.mutex);
    // Set under the mutex so that the thread cannot miss the wake-up between testing its condition
    // and going to sleep. It is also set before the interrupt, so a job cut short is followed by
    // the end of the loop and not by another job.
    worker.stopping = true;
  }
  worker.wake.notify_one();
  if (worker.transport.interrupt) worker.transport.interrupt();
  // The join must come before the reset, as the thread uses the worker until it returns.
  if (worker.thread.joinable()) worker.thread.join();
  source.worker.reset();
  // Only after the join, or a round just finishing could put values back.
  set_latest(*source.latest, {});
}

std::vector<double> prometheus_latest_values(PrometheusLatest& latest) {
  std::lock_guard<std::mutex> lock(latest.mutex);
  return latest.values;
}

double unix_seconds_now() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}
