// SPDX-License-Identifier: MIT
// The reply parser: nlohmann-json's event interface (SAX) hands each key and value over as it
// reads them, and a stack of the enclosing objects' keys and arrays' places says where each one
// stands. The memory it takes follows what is kept, not the reply's size.
#include "pressure/sources/prometheus_reply.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// One enclosing object (with the key last read in it) or array (with the place of the
// element being read).
struct Frame {
  bool array = false;
  std::string key;
  std::size_t index = 0;
};

constexpr const char* any_index = "[]";

// Whether the enclosing frames are exactly `path`: keys for objects, any_index for arrays.
bool at_path(const std::vector<Frame>& frames, std::initializer_list<const char*> path) {
  if (frames.size() != path.size()) return false;
  std::size_t depth = 0;
  for (const char* step : path) {
    const Frame& frame = frames[depth++];
    const bool wants_array = std::string_view(step) == any_index;
    if (frame.array != wants_array || (!frame.array && frame.key != step)) return false;
  }
  return true;
}

bool finite_number(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// The handler nlohmann::json::sax_parse calls: every event returns whether to go on.
struct ReplyEvents {
  PromReply& reply;
  std::string& error;
  std::vector<Frame> frames;
  PromPoint point;
  bool point_has_time = false;
  bool point_has_value = false;
  bool too_deep = false;

  bool in_series_point() const {
    return at_path(frames, {"data", "result", any_index, "value", any_index}) ||
           at_path(frames, {"data", "result", any_index, "values", any_index, any_index});
  }

  // The element just read of the innermost array moves its place on.
  void element_done() {
    if (!frames.empty() && frames.back().array) ++frames.back().index;
  }

  void point_part(double value, const std::string* text) {
    const std::size_t place = frames.back().index;
    if (place == 0) {
      point.time = value;
      point_has_time = true;
    } else if (place == 1) {
      point.value = value;
      point_has_value = true;
      if (text && reply.bad_value.empty() && !std::isfinite(value)) reply.bad_value = *text;
    }
  }

  bool number(double value) {
    if (in_series_point()) point_part(value, nullptr);
    element_done();
    return true;
  }

  void keep_text(std::string& text) {
    if (at_path(frames, {"status"}))
      reply.status = text;
    else if (at_path(frames, {"errorType"}))
      reply.error_type = text;
    else if (at_path(frames, {"error"}))
      reply.error = text;
    else if (at_path(frames, {"data", "resultType"}))
      reply.result_type = text;
    else if (at_path(frames, {"data", "yaml"}))
      reply.yaml = std::move(text);
    else if (at_path(frames, {"data", "result", any_index, "metric", "instance"}) &&
             !reply.series.empty())
      reply.series.back().instance = text;
  }

  bool open(bool array) {
    if (frames.size() >= static_cast<std::size_t>(max_reply_depth)) {
      too_deep = true;
      return false;
    }
    if (!array && at_path(frames, {"data", "result", any_index})) reply.series.emplace_back();
    frames.push_back(Frame{array, {}, 0});
    if (array && in_series_point()) point_has_time = point_has_value = false;
    return true;
  }

  bool close() {
    if (frames.back().array && in_series_point() && point_has_time && point_has_value &&
        !reply.series.empty())
      reply.series.back().points.push_back(point);
    frames.pop_back();
    element_done();
    return true;
  }

  // ---- the events
  bool null() { return number(not_a_number); }
  bool boolean(bool) { return number(not_a_number); }
  bool number_integer(Json::number_integer_t value) { return number(static_cast<double>(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return number(static_cast<double>(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return number(value); }
  bool string(Json::string_t& text) {
    if (in_series_point()) {
      double value = not_a_number;
      if (!finite_number(text, value)) value = not_a_number;
      point_part(value, &text);
    } else {
      keep_text(text);
    }
    element_done();
    return true;
  }
  bool binary(Json::binary_t&) { return number(not_a_number); }
  bool start_object(std::size_t) { return open(false); }
  bool key(Json::string_t& name) {
    frames.back().key = name;
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(true); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception& problem) {
    // Without nlohmann's "[json.exception.parse_error.101] " in front.
    const std::string_view what = problem.what();
    const std::size_t tag_end = what.find("] ");
    error = std::string(tag_end == std::string_view::npos ? what : what.substr(tag_end + 2));
    return false;
  }
};

}  // namespace

bool parse_prometheus_reply(std::string_view body, PromReply& out, std::string& error) {
  PromReply reply;
  std::string problem;
  ReplyEvents events{reply, problem, {}, {}, false, false, false};
  if (!Json::sax_parse(body.begin(), body.end(), &events)) {
    error = events.too_deep
                ? "the reply nests deeper than " + std::to_string(max_reply_depth) + " levels"
                : "the reply is not JSON (" + problem + ")";
    return false;
  }
  if (reply.status.empty()) {
    error = "the reply is JSON but not Prometheus's: it has no \"status\"";
    return false;
  }
  out = std::move(reply);
  return true;
}
