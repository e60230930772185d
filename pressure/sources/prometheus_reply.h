// SPDX-License-Identifier: MIT
// Picking a reply of the Prometheus HTTP API apart as it is parsed, without building its tree:
// the status, an error's type and message, a query's series (instance and points) and the
// configuration's YAML. Nothing else of the reply is kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct PromPoint {
  double time = 0;   // Unix seconds
  double value = 0;  // NaN where the value's text is not a finite number
};

struct PromSeries {
  std::string instance;  // the "instance" label; "" when there is none
  std::vector<PromPoint> points;
};

struct PromReply {
  std::string status;  // "success" or "error"
  std::string error_type;
  std::string error;
  std::string result_type;  // "vector", "matrix", ...
  std::vector<PromSeries> series;
  std::string yaml;       // data.yaml, of /api/v1/status/config
  std::string bad_value;  // the first value whose text was not a finite number
};

// Replies nest a handful of levels; deeper ones are refused rather than followed.
constexpr int max_reply_depth = 16;

// False with the reason when `body` is not JSON, nests deeper than max_reply_depth, or is not
// an object with a "status" text.
bool parse_prometheus_reply(std::string_view body, PromReply& out, std::string& error);
