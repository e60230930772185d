// SPDX-License-Identifier: MIT
// Building the PromQL of a series and the URLs of the Prometheus HTTP API.
#include "pressure/sources/prometheus_query.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pressure/resources.h"

namespace {

// Upper-case hex digits for both escapers below, indexed by the high and then the low four bits of
// a byte.
constexpr char hex_digits[] = "0123456789ABCDEF";

// Unix seconds to the millisecond, as the API takes them.
std::string seconds_text(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

// Matches the resource by its text, so the counter table may list resources in any order. The null
// result has two sources: no row for the resource, or a row whose column for this line is null, as
// with cpu "full" and irq "some".
const char* exporter_counter(const SeriesSpec& series_spec) {
  const char* resource = psi_resources[series_spec.resource].name;
  for (const ExporterCounters& counters : node_exporter_counters)
    if (std::strcmp(counters.resource, resource) == 0)
      return series_spec.line == PsiLineKind::some ? counters.some : counters.full;
  return nullptr;
}

std::string promql_string_escaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // Backslash and quote are the two characters that could end or alter the string literal, so
    // they get a backslash. Control characters become two-digit escapes: a newline turns into
    // \x0A.
    if (c == '\\' || c == '"') {
      escaped += '\\';
      escaped += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      escaped += "\\x";
      escaped += hex_digits[static_cast<unsigned char>(c) >> 4];
      escaped += hex_digits[c & 15];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string url_query_escaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned byte matters here: isalnum is undefined for a negative char. Each byte of a
    // multi-byte character is encoded on its own, and a space becomes %20, not a plus.
    if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      escaped += c;
    } else {
      escaped += '%';
      escaped += hex_digits[byte >> 4];
      escaped += hex_digits[byte & 15];
    }
  }
  return escaped;
}

std::string rate_window(double scrape_interval_seconds) {
  // Works in whole milliseconds because the duration is written as an integer with a unit. An
  // interval of 15 s gives 60000 and so "60s"; 1.625 s gives 6500, which is no whole second, and
  // so "6500ms".
  const long long window_ms = std::llround(4000.0 * scrape_interval_seconds);
  if (window_ms % 1000 == 0) return std::to_string(window_ms / 1000) + "s";
  return std::to_string(window_ms) + "ms";
}

std::string series_query(const SeriesSpec& series_spec, std::string_view instance,
                         double scrape_interval_seconds) {
  const char* counter = exporter_counter(series_spec);
  // The instance is escaped here for the PromQL string only. The URL functions below escape the
  // finished query a second time, so callers hand them this text as it is.
  return std::string("rate(") + (counter ? counter : "") + "{instance=\"" +
         promql_string_escaped(instance) + "\"}[" + rate_window(scrape_interval_seconds) +
         "]) * 100";
}

std::string config_url(std::string_view server_url) {
  return std::string(server_url) + "/api/v1/status/config";
}

std::string instant_query_url(std::string_view server_url, std::string_view query) {
  return std::string(server_url) + "/api/v1/query?query=" + url_query_escaped(query);
}

std::string range_query_url(std::string_view server_url, std::string_view query, double start,
                            double end, double step) {
  return std::string(server_url) + "/api/v1/query_range?query=" + url_query_escaped(query) +
         "&start=" + seconds_text(start) + "&end=" + seconds_text(end) +
         "&step=" + seconds_text(step);
}
