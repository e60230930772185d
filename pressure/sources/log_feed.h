// SPDX-License-Identifier: MIT
// A recorded log in place of the live watch: read whole into the history at start and by
// Refresh, then followed while it grows, a bounded piece each tick, until Stop. Its samples
// carry the log's calendar times; each followed row prints its console line as a live sample
// does.
#pragma once

#include "pressure/sources/log_format.h"
#include "pressure/sources/replay_source.h"
#include "pressure/sources/sample_source.h"

struct PressureContext;
struct PressureState;

struct LogFeed {
  ReplaySource source;       // opened and checked before any window (open_replay_source)
  bool read_before = false;  // a later start opens the log anew by name
};

inline bool log_feed_open(const LogFeed& feed) { return feed.source.fd >= 0; }

// One row into the history without a word: a sample at t = its time less that of the log's
// first sample, or the end of a run.
void store_log_row(PressureState& state, const LogRow& row);

// The history anew from the whole log as it is now (opened anew by name after the first
// time; one of other series, or none, leaves the history as it was): "stallviz: " and its
// status line on standard output, the rows passed over on standard error, and the following
// on where the log can be followed. A frame saying that it is read is drawn first.
void load_log(PressureContext& context, LogFeed& feed);
// What the log gained since: at most replay_tick_bytes of it, each sample with its console
// line. The views are refreshed only where samples came, so a zoom or pan stays until then.
void follow_log(PressureContext& context, LogFeed& feed);
// Stop: the log is no longer followed.
void stop_following_log(PressureContext& context, LogFeed& feed);

// The three as the active source of samples, titled "recorded in FILE".
SampleSource log_sample_source(LogFeed& feed);
